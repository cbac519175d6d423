/*
 * Works byte by byte through AsciiLower and IsDigit, and reports unusable input in the return
 * value rather than by an exception.
 */
#include "base/ascii.h"

#include <algorithm>
#include <cassert>

namespace hw {

std::string AsciiLowerCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = AsciiLower(c);
    return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal, given only the start of b, reads as many
    // bytes from it as a holds.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

std::optional<int> ParseDigits(std::string_view digits, std::size_t maxDigits)
{
    assert(maxDigits <= 9);
    // Leading zeros count towards the limit: with maxDigits 2, "07" gives 7 but "007" gives
    // nothing.
    if (digits.empty() || digits.size() > maxDigits)
        return std::nullopt;
    int value = 0;
    for (char c : digits) {
        if (!IsDigit(c))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

int HexDigitValue(char c)
{
    if (IsDigit(c))
        return c - '0';
    c = AsciiLower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace hw
