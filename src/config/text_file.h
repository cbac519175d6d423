#pragma once
// Whole-file text I/O for option and log files: encoding detection on read, the same encoding
// on write, and atomic replacement so that a crash never leaves half a file.
#include <optional>
#include <string>
#include <string_view>

namespace hw {

enum class TextEncoding {
    Utf8,  // no byte-order mark (also every new file)
    Utf8Bom,
    Utf16LeBom,
    Windows1252,  // no byte-order mark and not valid UTF-8
};

struct DecodedText {
    std::string text;  // UTF-8
    TextEncoding encoding = TextEncoding::Utf8;
};

// Never fails: bytes that do not decode become U+FFFD (or their Windows-1252 character).
DecodedText DecodeText(std::string_view bytes);
// Byte-order mark included where the encoding has one.
std::string EncodeText(std::string_view text, TextEncoding encoding);

// "\r\n" when the text already uses it, else "\n".
std::string DetectLineBreak(std::string_view text);

// The bytes of the file, or nullopt when it does not exist. Throws ConfigError when the file
// exists but cannot be read.
std::optional<std::string> ReadFileIfExists(const std::string& path);

enum class FileMode {
    Normal,   // keeps the mode of the file it replaces; 0644 for a new file
    Private,  // 0600: the file holds a password
};

// Replaces the file with the bytes through a temporary file in the same folder and a rename.
// Throws ConfigError on failure; the old file is then untouched.
void WriteFileAtomic(const std::string& path, std::string_view bytes, FileMode mode);

}  // namespace hw
