#pragma once
// Number parsing for typed cells, number text forms, and the ";"-separated row-line fields.
#include <string>

#include "data/format_settings.h"

namespace hw {

// Fixed, two decimals, "." and no grouping (1234.5 -> "1234.50"). The third decimal rounds half
// away from zero on the shortest decimal form of x, i.e. on the number as typed: 7.125 -> 7.13,
// 1.005 -> 1.01 (although its binary value lies just below). Infinities and NaN give "null".
std::string FloatToSqlText(double x);
// General form with up to 15 significant digits and the regional separator (7.5 -> "7.5",
// 40 -> "40", 0.1 + 0.2 -> "0.3"); an exponent only for very large or small values.
std::string FloatToDisplayText(double x, const FormatSettings& fs);
// Fixed notation with the given decimals (0..18) and the regional separator (8 -> "8.00");
// rounds like FloatToSqlText.
std::string FloatToFixedText(double x, int decimals, const FormatSettings& fs);

// The first number in a text ("abc 7.5h" -> 7.5, "1.2.3" -> 1.2, "8-9" -> 8), 0 when none.
double FirstNumberIn(const std::string& text, const FormatSettings& fs);
// The first whole number ("x-12y" -> -12, "- 5" -> 5); 0 when none or beyond 64 bits.
long long FirstIntegerIn(const std::string& text);
bool IsNumberText(const std::string& text, const FormatSettings& fs);
bool IsAllDigits(const std::string& text);  // non-empty and only 0-9
double TextToFloatOrZero(const std::string& text, const FormatSettings& fs);
// Strict parse of a whole text in the regional format; false when it is not a number.
// Accepted: surrounding blanks, a sign, digits with at most one regional decimal separator
// (digits on at least one side), an exponent ("1e3"). No grouping, no "." in place of a
// regional ",", no infinities or NaN.
bool TryTextToFloat(const std::string& text, const FormatSettings& fs, double& out);
// 0 for increment 0; else the increment times the quotient rounded up (roundUp) or to the
// nearest integer with halves to the even one. Quotients within binary noise of a whole or
// half number count as that number (7.7 / 0.7 is 11, not 11.000000000000002).
double RoundToIncrement(bool roundUp, double increment, double value);

// Field `index` (0-based) of a line; delimiters inside double quotes do not count, a doubled
// quote inside quotes is one quote, enclosing quotes are dropped and the field trimmed.
std::string GetDelimitedField(const std::string& line, char delimiter, int index);
// The line with field `index` replaced (the line re-joined unchanged when it has no such
// field). Fields holding the delimiter or a quote are written quoted, inner quotes doubled.
std::string SetDelimitedField(const std::string& line, const std::string& value, char delimiter, int index);

std::string LeftText(const std::string& text, int n);  // characters, not bytes (UTF-8)
std::string RightText(const std::string& text, int n);
std::string JoinNonEmpty(const std::string& a, const std::string& separator, const std::string& b);

// Trims leading and trailing blanks and control characters.
std::string TrimText(const std::string& text);

}  // namespace hw
