#pragma once
// Number parsing for typed cells, number text forms, and the ";"-separated row-line fields.
#include <string>

#include "data/format_settings.h"

namespace hw {

std::string FloatToSqlText(double x);  // fixed, two decimals, ".", half away from zero
// Shortest general decimal form with the regional separator (7.5 -> "7.5", 40 -> "40").
std::string FloatToDisplayText(double x, const FormatSettings& fs);
// Fixed notation with the given decimals and the regional separator (8 -> "8.00").
std::string FloatToFixedText(double x, int decimals, const FormatSettings& fs);

double FirstNumberIn(const std::string& text, const FormatSettings& fs);
long long FirstIntegerIn(const std::string& text);
bool IsNumberText(const std::string& text, const FormatSettings& fs);
bool IsAllDigits(const std::string& text);
double TextToFloatOrZero(const std::string& text, const FormatSettings& fs);
// Strict parse of a whole text in the regional format; false when it is not a number.
bool TryTextToFloat(const std::string& text, const FormatSettings& fs, double& out);
double RoundToIncrement(bool roundUp, double increment, double value);

std::string GetDelimitedField(const std::string& line, char delimiter, int index);
std::string SetDelimitedField(const std::string& line, const std::string& value, char delimiter, int index);

std::string LeftText(const std::string& text, int n);   // characters, not bytes (UTF-8)
std::string RightText(const std::string& text, int n);
std::string JoinNonEmpty(const std::string& a, const std::string& separator, const std::string& b);

// Trims leading and trailing blanks and control characters.
std::string TrimText(const std::string& text);

}  // namespace hw
