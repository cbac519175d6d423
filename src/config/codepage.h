#pragma once
// Conversions between UTF-8 (the text form used everywhere in the system), Windows-1252 bytes
// and UTF-16LE bytes.
//
// The five bytes that Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the
// C1 control characters of the same number, as Windows itself converts them. This makes the
// byte <-> character mapping one-to-one for all 256 bytes, so byte-wise transforms of a text
// (password scrambling) survive a trip through text.
#include <string>
#include <string_view>

namespace hw {

// Every byte becomes one character.
std::string Cp1252ToUtf8(std::string_view bytes);
// Characters that Windows-1252 cannot hold become "?". Invalid UTF-8 sequences become "?".
std::string Utf8ToCp1252(std::string_view text);

bool IsValidUtf8(std::string_view bytes);

// Little-endian UTF-16 without byte-order mark. Unpaired surrogates and a trailing odd byte
// become U+FFFD; invalid UTF-8 input sequences become U+FFFD.
std::string Utf16LeToUtf8(std::string_view bytes);
std::string Utf8ToUtf16Le(std::string_view text);

// Invalid sequences become U+FFFD, so the result is always valid UTF-8.
std::string SanitizeUtf8(std::string_view bytes);

}  // namespace hw
