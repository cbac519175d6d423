#pragma once
// INI files as Windows reads and writes them: sections and keys matched without regard to
// letter case and kept in file order with their first spelling; comments, unknown lines and
// keys that are not written survive a save. The text encoding of the file is kept.
//
// Values are trimmed of blanks and lose one pair of surrounding quotes on reading, as Windows
// does. A value that would not come back as written (blanks or quotes at its ends, control
// characters such as line breaks) is written in double quotes with the control characters as
// \xHH, so every text round-trips and no value can start a new line or section.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/text_file.h"
#include "data/datetime.h"
#include "data/format_settings.h"

namespace hw {

class IniFile {
public:
    // Reads the file. A missing file gives an empty one, saved as UTF-8 without byte-order
    // mark. Throws ConfigError when the file exists but cannot be read.
    static IniFile Open(const std::string& path, const FormatSettings& formats);
    // Parses bytes already in memory; such a file has no path and cannot be saved.
    static IniFile FromBytes(std::string_view bytes, const FormatSettings& formats);

    // The whole file in its encoding.
    std::string ToBytes() const;
    // Replaces the file atomically. Throws ConfigError on failure.
    void Save(FileMode mode) const;

    const std::string& Path() const { return path_; }
    TextEncoding Encoding() const { return encoding_; }
    bool ValueExists(std::string_view section, std::string_view key) const;

    // Missing keys and values that do not parse give the default.
    std::string ReadString(std::string_view section, std::string_view key, const std::string& defaultValue) const;
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
    // True for any non-zero integer.
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
    // In the regional number format: its decimal separator, no thousand separators.
    double ReadFloat(std::string_view section, std::string_view key, double defaultValue) const;
    // Stored as a day number (a float).
    DateTime ReadDateTime(std::string_view section, std::string_view key, DateTime defaultValue) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);  // "1"/"0"
    void WriteFloat(std::string_view section, std::string_view key, double value);
    void WriteDateTime(std::string_view section, std::string_view key, DateTime value);

private:
    enum class LineKind { Other, Section, Key };
    struct Line {
        LineKind kind = LineKind::Other;
        std::string text;     // as it stands in the file
        std::string name;     // section name, or key name of a key line
        std::string section;  // the section a key line belongs to
        std::string value;    // decoded value of a key line
    };

    IniFile(std::string path, const FormatSettings& formats) : path_(std::move(path)), formats_(formats) {}
    void Parse(std::string_view text);
    std::size_t FindKeyIndex(std::string_view section, std::string_view key) const;
    const Line* FindKey(std::string_view section, std::string_view key) const;
    std::size_t InsertPosition(std::string_view section) const;
    std::string FormatFloat(double value) const;

    std::string path_;
    FormatSettings formats_;
    TextEncoding encoding_ = TextEncoding::Utf8;
    std::string lineBreak_ = "\n";
    std::vector<Line> lines_;
};

}  // namespace hw
