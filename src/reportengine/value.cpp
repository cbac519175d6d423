/*
 * Converts report values between numbers, texts and truth values. ParseNumber alone decides
 * whether a text is a number; ToNumber and IsNumeric both ask it, so they agree on which texts
 * count. The functions keep no state between calls.
 */
#include "reportengine/value.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace hw::report {

bool ParseNumber(const std::string& text, double& out)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return false;
    size_t last = text.find_last_not_of(" \t");
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    if (*begin == '+')
        ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, out);
    // Anything left over after the number refuses the text, so "12abc" fails; isfinite refuses
    // "inf" and "nan", which from_chars accepts.
    return ec == std::errc() && ptr == end && std::isfinite(out);
}

double ToNumber(const Value& v)
{
    double n = 0;
    if (v.kind == Value::Kind::Number)
        return v.number;
    if (v.kind == Value::Kind::Text && ParseNumber(v.text, n))
        return n;
    // Returns 0 and not n: for "12abc" ParseNumber has already stored 12 there before it refuses
    // the text.
    return 0;
}

bool IsNumeric(const Value& v)
{
    double n = 0;
    return v.kind != Value::Kind::Text || ParseNumber(v.text, n);
}

std::string ToText(const Value& v)
{
    switch (v.kind) {
    case Value::Kind::Null:
        return {};
    case Value::Kind::Text:
        return v.text;
    case Value::Kind::Number:
        break;
    }
    // Sums of decimals carry binary noise: 15 significant digits show what was meant.
    std::string text = fmt::format("{:.15g}", v.number);
    return text == "-0" ? "0" : text;
}

bool ToBool(const Value& v)
{
    switch (v.kind) {
    case Value::Kind::Null:
        return false;
    case Value::Kind::Number:
        return v.number != 0;
    case Value::Kind::Text:
        break;
    }
    // Compared as text, not as a number, so "0.0" and " 0" are true.
    if (v.text.empty() || v.text == "0")
        return false;
    std::string lower;
    for (char c : v.text)
        lower += static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    return lower != "false";
}

}  // namespace hw::report
