/*
 * Keeps an INI file as a list of lines, each with its original text beside the parsed section, key
 * and value. Loading decodes the bytes and classifies the lines; reads search that list and
 * convert the stored string; writes change or insert a line in memory, and only Save touches the
 * disk. All typed writes end in WriteString, so quoting and placement are decided in one place.
 * DecodeValue and EncodeValue must stay inverse to each other, or values change between a save and
 * the next load.
 */
#include "config/ini_file.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <optional>

#include <fmt/format.h>

#include "base/ascii.h"
#include "config/config_error.h"

namespace hw {
namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool IsQuote(char c)
{
    return c == '"' || c == '\'';
}

bool IsControl(char c)
{
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and pass
    // as control characters. A tab may stand raw inside a value.
    return static_cast<unsigned char>(c) < 0x20 && c != '\t';
}

bool IsHexEscapeAt(std::string_view s, std::size_t i)
{
    // Needs all four characters of \xHH; a shorter or malformed sequence is ordinary text.
    return i + 3 < s.size() && s[i] == '\\' && s[i + 1] == 'x' && HexDigitValue(s[i + 2]) >= 0 &&
           HexDigitValue(s[i + 3]) >= 0;
}

std::string DecodeEscapes(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (IsHexEscapeAt(s, i)) {
            // For \x41 this is 4 * 16 + 1 = 65, the letter A. Skipping 3 here plus the loop's own
            // step passes the four characters.
            out += static_cast<char>(HexDigitValue(s[i + 2]) * 16 + HexDigitValue(s[i + 3]));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string DecodeValue(std::string_view raw)
{
    // Trimming comes before the quotes are taken off, so blanks inside them survive. Escapes are
    // decoded in double quotes only: '\x41' keeps its four characters, "\x41" becomes A. A lone
    // quote is too short to be a pair and stays.
    const std::string_view v = Trim(raw);
    if (v.size() >= 2 && IsQuote(v.front()) && v.front() == v.back()) {
        const std::string_view inner = v.substr(1, v.size() - 2);
        return v.front() == '"' ? DecodeEscapes(inner) : std::string(inner);
    }
    return std::string(v);
}

// Plain text that merely contains \x41 needs no quotes, since unquoted values are never decoded. A
// quote at just one end is enough to ask for quoting.
bool NeedsQuoting(std::string_view value)
{
    if (value.empty())
        return false;
    if (IsBlank(value.front()) || IsBlank(value.back()))
        return true;
    if (IsQuote(value.front()) || IsQuote(value.back()))
        return true;
    return std::any_of(value.begin(), value.end(), IsControl);
}

std::string EncodeValue(std::string_view value)
{
    if (!NeedsQuoting(value))
        return std::string(value);
    std::string out = "\"";
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash that would read as an escape is itself escaped.
        if (IsControl(value[i]) || IsHexEscapeAt(value, i))
            out += fmt::format("\\x{:02X}", static_cast<unsigned char>(value[i]));
        else
            out += value[i];
    }
    return out + "\"";
}

std::string KeyLineText(std::string_view key, std::string_view value)
{
    return fmt::format("{}={}", key, EncodeValue(value));
}

// The views point into the given text, which must outlive them. A final break adds no empty line:
// "a\n" gives one line, and empty text gives none.
std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::optional<long long> ParseInteger(std::string_view text)
{
    text = Trim(text);
    // from_chars rejects a leading plus, so it is dropped here. "+-5" keeps its plus and therefore
    // fails instead of reading as -5.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, so "12abc" is refused, as is a number beyond long long.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// [sign] digits [separator digits] [e [sign] digits], at least one mantissa digit.
std::optional<double> ParseFloat(std::string_view text, char decimalSeparator)
{
    text = Trim(text);
    std::string normalized;
    std::size_t i = 0;
    // Copies a run of digits to the normalized text and returns its length, which lets the callers
    // insist on at least one.
    auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            normalized += text[i++];
        return i - start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-')
            normalized += '-';
        ++i;
    }
    std::size_t mantissaDigits = digits();
    if (i < text.size() && text[i] == decimalSeparator) {
        // from_chars expects a point whatever the regional setting: with a comma as separator,
        // "1,5e3" is normalized to "1.5e3" and gives 1500.
        normalized += '.';
        ++i;
        mantissaDigits += digits();
    }
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        normalized += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            normalized += text[i++];
        if (digits() == 0)
            return std::nullopt;
    }
    // Leftover characters, such as a thousand separator, refuse the whole value rather than
    // cutting it short.
    if (i != text.size())
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(normalized.data(), normalized.data() + normalized.size(), value);
    if (error != std::errc() || end != normalized.data() + normalized.size())
        return std::nullopt;
    return value;
}

}  // namespace

IniFile IniFile::Open(const std::string& path, const FormatSettings& formats)
{
    IniFile file(path, formats);
    // Without a file the object keeps its defaults: no lines and "\n" as line break.
    if (const auto bytes = ReadFileIfExists(path)) {
        DecodedText decoded = DecodeText(*bytes);
        file.encoding_ = decoded.encoding;
        file.Parse(decoded.text);
    }
    return file;
}

IniFile IniFile::FromBytes(std::string_view bytes, const FormatSettings& formats)
{
    IniFile file("", formats);
    DecodedText decoded = DecodeText(bytes);
    file.encoding_ = decoded.encoding;
    file.Parse(decoded.text);
    return file;
}

void IniFile::Parse(std::string_view text)
{
    lineBreak_ = DetectLineBreak(text);
    // Lines before the first section header belong to no section and are kept as they are.
    std::optional<std::string> currentSection;
    for (std::string_view raw : SplitLines(text)) {
        Line line;
        line.text = std::string(raw);
        const std::string_view trimmed = Trim(raw);
        if (!trimmed.empty() && trimmed.front() == '[') {
            const std::size_t close = trimmed.find(']');
            line.kind = LineKind::Section;
            // The count close - 1 leaves out both brackets; without a closing one the rest of the
            // line is the name. Text after the bracket is ignored for the name but stays in the
            // line's text.
            line.name = std::string(
                Trim(trimmed.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
            currentSection = line.name;
        } else if (currentSection && !trimmed.empty() && trimmed.front() != ';') {
            // The first "=" divides the line, so a=b=c has the key a and the value b=c. A line
            // without "=" or with nothing before it stays of kind Other and is only carried along.
            const std::size_t equals = trimmed.find('=');
            const std::string_view key =
                equals == std::string_view::npos ? std::string_view() : Trim(trimmed.substr(0, equals));
            if (!key.empty()) {
                line.kind = LineKind::Key;
                line.name = std::string(key);
                line.section = *currentSection;
                line.value = DecodeValue(trimmed.substr(equals + 1));
            }
        }
        lines_.push_back(std::move(line));
    }
}

std::string IniFile::ToBytes() const
{
    std::string text;
    // Lines go out from their stored text, so untouched ones keep their spacing. Every line gets
    // the same break, which evens out mixed breaks and ends the last line.
    for (const Line& line : lines_) {
        text += line.text;
        text += lineBreak_;
    }
    return EncodeText(text, encoding_);
}

void IniFile::Save(FileMode mode) const
{
    if (path_.empty())
        throw ConfigError("An options file without a name cannot be saved.");
    WriteFileAtomic(path_, ToBytes(), mode);
}

std::size_t IniFile::FindKeyIndex(std::string_view section, std::string_view key) const
{
    // With duplicate keys the first one wins, for reading and writing alike. Key lines carry their
    // section name, so a section split over several blocks is searched as one.
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == LineKind::Key && EqualsIgnoreCase(lines_[i].name, key) &&
            EqualsIgnoreCase(lines_[i].section, section))
            return i;
    return std::string::npos;
}

const IniFile::Line* IniFile::FindKey(std::string_view section, std::string_view key) const
{
    const std::size_t index = FindKeyIndex(section, key);
    // The pointer leads into the line list and must not be kept across a write, which may insert
    // lines and move them.
    return index == std::string::npos ? nullptr : &lines_[index];
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const
{
    return FindKey(section, key) != nullptr;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, const std::string& defaultValue) const
{
    const Line* line = FindKey(section, key);
    return line ? line->value : defaultValue;
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const
{
    const Line* line = FindKey(section, key);
    if (!line)
        return defaultValue;
    const auto value = ParseInteger(line->value);
    // Parsing is done in long long, so 3000000000 parses but is out of range for int and gives the
    // default.
    if (!value || *value < INT_MIN || *value > INT_MAX)
        return defaultValue;
    return static_cast<int>(*value);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    // Words such as "true" are not integers and give the default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double IniFile::ReadFloat(std::string_view section, std::string_view key, double defaultValue) const
{
    const Line* line = FindKey(section, key);
    if (!line)
        return defaultValue;
    return ParseFloat(line->value, formats_.decimalSeparator).value_or(defaultValue);
}

DateTime IniFile::ReadDateTime(std::string_view section, std::string_view key, DateTime defaultValue) const
{
    return ReadFloat(section, key, defaultValue);
}

// After the last non-blank line of the first block of that section; npos when it is missing.
std::size_t IniFile::InsertPosition(std::string_view section) const
{
    std::size_t i = 0;
    while (i < lines_.size() && !(lines_[i].kind == LineKind::Section && EqualsIgnoreCase(lines_[i].name, section)))
        ++i;
    if (i == lines_.size())
        return std::string::npos;
    // Starts right after the header, which is the answer for a section without content. For the
    // lines [A], x=1, blank, [B] the result is 2, so a new key lands before the blank line that
    // separates the sections.
    std::size_t position = ++i;
    for (; i < lines_.size() && lines_[i].kind != LineKind::Section; ++i)
        if (!Trim(lines_[i].text).empty())
            position = i + 1;
    return position;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    if (const std::size_t index = FindKeyIndex(section, key); index != std::string::npos) {
        Line& line = lines_[index];
        line.value = std::string(value);
        // Text and value must change together: reads use the value, saving uses the text. Building
        // from the stored name keeps the key's first spelling.
        line.text = KeyLineText(line.name, value);
        return;
    }
    Line keyLine{LineKind::Key, KeyLineText(key, value), std::string(key), std::string(section), std::string(value)};
    const std::size_t position = InsertPosition(section);
    if (position != std::string::npos) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(position), std::move(keyLine));
        return;
    }
    // Sets a new section off with one blank line, unless the file is empty or already ends in one.
    if (!lines_.empty() && !Trim(lines_.back().text).empty())
        lines_.push_back(Line{});
    lines_.push_back(Line{LineKind::Section, fmt::format("[{}]", section), std::string(section), "", ""});
    lines_.push_back(std::move(keyLine));
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value)
{
    WriteString(section, key, fmt::format("{}", value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

std::string IniFile::FormatFloat(double value) const
{
    // 15 significant digits read like the numbers people type; 17 when 15 would not give the
    // same double back.
    std::string text = fmt::format("{:.15g}", value);
    // Reading the text back shows whether 15 digits were enough. 0.1 passes as "0.1"; the sum 0.1
    // + 0.2 prints as "0.3", which is a different double, so it is written as 0.30000000000000004.
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    if (back != value)
        text = fmt::format("{:.17g}", value);
    // Comes last because the check above needs the point. ParseFloat turns the separator back when
    // reading, so both must use the same format settings.
    std::replace(text.begin(), text.end(), '.', formats_.decimalSeparator);
    return text;
}

void IniFile::WriteFloat(std::string_view section, std::string_view key, double value)
{
    WriteString(section, key, FormatFloat(value));
}

void IniFile::WriteDateTime(std::string_view section, std::string_view key, DateTime value)
{
    WriteFloat(section, key, value);
}

}  // namespace hw
