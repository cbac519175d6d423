#include "data/textfns.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

#include "base/ascii.h"

namespace hw {

namespace {

bool IsBlankOrControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte <= ' ' || byte == 0x7f;
}

std::string_view TrimView(std::string_view text)
{
    while (!text.empty() && IsBlankOrControl(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlankOrControl(text.back()))
        text.remove_suffix(1);
    return text;
}

// The shortest fixed-notation text that reads back as x ("7.125", "1.005", "-2").
std::string ShortestFixedText(double x)
{
    std::array<char, 400> buffer{};  // the longest double in fixed notation needs about 330
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, std::chars_format::fixed);
    return std::string(buffer.data(), result.ptr);
}

// Adds one unit in the last place of a string of decimal digits; may grow it by one digit.
void IncrementDigits(std::string& digits)
{
    for (size_t k = digits.size(); k-- > 0;) {
        if (digits[k] != '9') {
            ++digits[k];
            return;
        }
        digits[k] = '0';
    }
    digits.insert(digits.begin(), '1');
}

// x with the given number of decimals and "." as separator. Rounds half away from zero on the
// shortest decimal form of x, i.e. on the number as it was typed: 1.005 gives 1.01 although its
// binary value lies just below 1.005.
std::string RoundedDecimalText(double x, int decimals)
{
    std::string text = ShortestFixedText(x);
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.erase(0, 1);
    const size_t point = text.find('.');
    const std::string integral = text.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);

    const auto wanted = static_cast<size_t>(decimals);
    const bool roundUp = fraction.size() > wanted && fraction[wanted] >= '5';
    fraction.resize(wanted, '0');
    std::string digits = integral + fraction;
    if (roundUp)
        IncrementDigits(digits);

    const bool isZero = std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0'; });
    std::string result = (negative && !isZero) ? "-" : "";
    result += digits.substr(0, digits.size() - wanted);
    if (wanted > 0)
        result += '.' + digits.substr(digits.size() - wanted);
    return result;
}

std::string WithSeparator(std::string text, char separator)
{
    std::replace(text.begin(), text.end(), '.', separator);
    return text;
}

double RoundHalfToEven(double q)
{
    const double nearest = std::round(q);  // halves away from zero
    if (std::fabs(q - std::trunc(q)) == 0.5)
        return 2.0 * std::round(q / 2.0);
    return nearest;
}

// A quotient meant to be whole or half (7.7 / 0.7) can come out a hair off in binary; such
// noise must not push ceil or the half-to-even rule to the wrong multiple.
double SnapToHalves(double q)
{
    const double nearestHalf = std::round(q * 2.0) / 2.0;
    const double tolerance = 1e-9 * std::max(1.0, std::fabs(q));
    return std::fabs(q - nearestHalf) <= tolerance ? nearestHalf : q;
}

// Reads optional digits into `out`; returns how many were read.
size_t AppendDigits(std::string_view text, size_t& pos, std::string& out)
{
    const size_t start = pos;
    while (pos < text.size() && IsDigit(text[pos]))
        out += text[pos++];
    return pos - start;
}

// ---- delimited fields ----

// End of a field read the way GetDelimitedField reads it: at the next delimiter outside quotes.
size_t QuoteAwareFieldEnd(const std::string& line, size_t start, char delimiter)
{
    bool inQuotes = false;
    for (size_t j = start; j < line.size(); ++j) {
        if (line[j] == '"') {
            if (inQuotes && j + 1 < line.size() && line[j + 1] == '"') {
                ++j;
                continue;
            }
            inQuotes = !inQuotes;
        } else if (line[j] == delimiter && !inQuotes) {
            return j;
        }
    }
    return line.size();
}

// Reads the field that starts at `pos` and moves `pos` to the delimiter after it (or the end).
std::string ReadSplitField(const std::string& line, size_t& pos, char delimiter)
{
    const size_t start = pos;
    if (start < line.size() && line[start] == '"') {
        std::string content;
        size_t j = start + 1;
        bool closed = false;
        while (j < line.size()) {
            if (line[j] == '"') {
                if (j + 1 < line.size() && line[j + 1] == '"') {
                    content += '"';
                    j += 2;
                    continue;
                }
                closed = true;
                ++j;
                break;
            }
            content += line[j++];
        }
        if (closed && (j == line.size() || line[j] == delimiter)) {
            pos = j;
            return content;
        }
        // An unclosed quote, or text after the closing quote: keep the field as written, so that
        // re-joining it changes nothing that GetDelimitedField would read from it.
        pos = QuoteAwareFieldEnd(line, start, delimiter);
        return line.substr(start, pos - start);
    }
    pos = std::min(line.find(delimiter, start), line.size());
    return line.substr(start, pos - start);
}

std::vector<std::string> SplitFields(const std::string& line, char delimiter)
{
    std::vector<std::string> fields;
    size_t pos = 0;
    for (;;) {
        fields.push_back(ReadSplitField(line, pos, delimiter));
        if (pos >= line.size())
            break;
        ++pos;  // the delimiter; a line that ends in one ends in an empty field
    }
    return fields;
}

std::string QuoteFieldIfNeeded(const std::string& field, char delimiter)
{
    if (field.find(delimiter) == std::string::npos && field.find('"') == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

bool IsUtf8Continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string TrimText(const std::string& text)
{
    return std::string(TrimView(text));
}

std::string FloatToSqlText(double x)
{
    // No number form exists for these; null keeps them out of arithmetic columns.
    if (!std::isfinite(x))
        return "null";
    return RoundedDecimalText(x, 2);
}

std::string FloatToDisplayText(double x, const FormatSettings& fs)
{
    if (x == 0.0)
        return "0";  // also for -0
    return WithSeparator(fmt::format("{:.15g}", x), fs.decimalSeparator);
}

std::string FloatToFixedText(double x, int decimals, const FormatSettings& fs)
{
    if (!std::isfinite(x))
        return fmt::format("{}", x);
    return WithSeparator(RoundedDecimalText(x, std::clamp(decimals, 0, 18)), fs.decimalSeparator);
}

bool TryTextToFloat(const std::string& text, const FormatSettings& fs, double& out)
{
    const std::string_view t = TrimView(text);
    size_t pos = 0;
    std::string normal;
    if (pos < t.size() && (t[pos] == '+' || t[pos] == '-')) {
        if (t[pos] == '-')
            normal += '-';
        ++pos;
    }
    normal += '0';  // so that ".5" reads as "0.5"
    size_t digits = AppendDigits(t, pos, normal);
    if (pos < t.size() && t[pos] == fs.decimalSeparator) {
        ++pos;
        normal += '.';
        digits += AppendDigits(t, pos, normal);
    }
    if (digits == 0)
        return false;
    if (pos < t.size() && (t[pos] == 'e' || t[pos] == 'E')) {
        ++pos;
        normal += 'e';
        if (pos < t.size() && (t[pos] == '+' || t[pos] == '-'))
            normal += t[pos++];
        if (AppendDigits(t, pos, normal) == 0)
            return false;
    }
    if (pos != t.size())
        return false;

    double value = 0.0;
    const auto result = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    if (result.ec != std::errc() || result.ptr != normal.data() + normal.size() || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

bool IsNumberText(const std::string& text, const FormatSettings& fs)
{
    double ignored = 0.0;
    return TryTextToFloat(text, fs, ignored);
}

double TextToFloatOrZero(const std::string& text, const FormatSettings& fs)
{
    double value = 0.0;
    return TryTextToFloat(text, fs, value) ? value : 0.0;
}

double FirstNumberIn(const std::string& text, const FormatSettings& fs)
{
    const std::string_view t = TrimView(text);
    const char separator = fs.decimalSeparator;
    size_t pos = 0;
    while (pos < t.size() && !IsDigit(t[pos]) && t[pos] != separator && t[pos] != '-')
        ++pos;

    std::string collected;
    bool sawSeparator = false;
    for (; pos < t.size(); ++pos) {
        const char c = t[pos];
        if (IsDigit(c)) {
            collected += c;
        } else if (c == separator && !sawSeparator) {
            sawSeparator = true;
            collected += c;
        } else if (c == '-' && collected.empty()) {
            collected += c;
        } else {
            break;
        }
    }
    return TextToFloatOrZero(collected, fs);
}

long long FirstIntegerIn(const std::string& text)
{
    std::string collected;
    size_t pos = 0;
    for (;;) {
        while (pos < text.size() && !IsDigit(text[pos]) && text[pos] != '-')
            ++pos;
        collected.clear();
        while (pos < text.size() && (IsDigit(text[pos]) || (text[pos] == '-' && collected.empty())))
            collected += text[pos++];
        // "- 5" is read as 5: a minus sign parted from its digits by a blank is dropped.
        const bool detachedMinus = collected == "-" && pos < text.size() && text[pos] == ' ';
        if (!detachedMinus)
            break;
    }
    long long value = 0;
    const auto result = std::from_chars(collected.data(), collected.data() + collected.size(), value);
    // Nothing, a lone "-", or more digits than a 64-bit integer holds.
    if (result.ec != std::errc())
        return 0;
    return value;
}

bool IsAllDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

double RoundToIncrement(bool roundUp, double increment, double value)
{
    if (increment == 0.0)
        return 0.0;
    const double quotient = SnapToHalves(value / increment);
    const double multiple = roundUp ? std::ceil(quotient) : RoundHalfToEven(quotient);
    return multiple * increment + 0.0;  // + 0.0 turns -0 into 0
}

std::string GetDelimitedField(const std::string& line, char delimiter, int index)
{
    if (index < 0)
        return {};
    const size_t n = line.size();
    size_t pos = 0;
    bool inQuotes = false;
    for (int passed = 0; passed < index; ++pos) {
        if (pos >= n)
            return {};
        if (line[pos] == '"') {
            if (inQuotes && pos + 1 < n && line[pos + 1] == '"') {
                ++pos;  // a doubled quote stands for one and does not switch
                continue;
            }
            inQuotes = !inQuotes;
        } else if (line[pos] == delimiter && !inQuotes) {
            ++passed;
        }
    }

    std::string field;
    for (; pos < n; ++pos) {
        const char c = line[pos];
        if (c == '"') {
            if (inQuotes && pos + 1 < n && line[pos + 1] == '"') {
                field += '"';
                ++pos;
                continue;
            }
            inQuotes = !inQuotes;
            field += c;
        } else if (c == delimiter && !inQuotes) {
            break;
        } else {
            field += c;
        }
    }
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
        field = field.substr(1, field.size() - 2);
    return TrimText(field);
}

std::string SetDelimitedField(const std::string& line, const std::string& value, char delimiter, int index)
{
    std::vector<std::string> fields = SplitFields(line, delimiter);
    if (index >= 0 && static_cast<size_t>(index) < fields.size())
        fields[static_cast<size_t>(index)] = value;
    std::string result;
    for (size_t k = 0; k < fields.size(); ++k) {
        if (k > 0)
            result += delimiter;
        result += QuoteFieldIfNeeded(fields[k], delimiter);
    }
    return result;
}

std::string LeftText(const std::string& text, int n)
{
    if (n <= 0)
        return {};
    int count = 0;
    for (size_t k = 0; k < text.size(); ++k) {
        if (IsUtf8Continuation(text[k]))
            continue;
        if (count == n)
            return text.substr(0, k);
        ++count;
    }
    return text;
}

std::string RightText(const std::string& text, int n)
{
    if (n <= 0)
        return {};
    size_t k = text.size();
    int count = 0;
    while (k > 0 && count < n) {
        --k;
        if (!IsUtf8Continuation(text[k]))
            ++count;
    }
    return text.substr(k);
}

std::string JoinNonEmpty(const std::string& a, const std::string& separator, const std::string& b)
{
    if (!a.empty() && !b.empty())
        return a + separator + b;
    return a + b;
}

}  // namespace hw
