// Letters and digits of the ASCII range, read the same way whatever the process's locale: the
// names, keys and numbers of protocols, option files and SQL are ASCII, and bytes of other
// characters pass through unchanged.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace hw {

constexpr char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text with its ASCII letters in lower case.
std::string AsciiLowerCase(std::string_view text);

// Equal but for the case of ASCII letters.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);

constexpr bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The value of a text of decimal digits only, at most `maxDigits` of them (at most nine, so
// that the value fits); nothing for an empty text, a sign, a space or any other character.
std::optional<int> ParseDigits(std::string_view digits, std::size_t maxDigits);

// 0 to 15 for 0-9, a-f and A-F; -1 for any other character.
int HexDigitValue(char c);

}  // namespace hw
