#pragma once
// Reading a number typed into a box: the one reader of every page (the timesheet's hours, the
// record pages' rates, the data manager's number columns, the options' hours and days).
#include <optional>
#include <string>

#include "data/format_settings.h"

namespace hw {

// What a box holds: hours (a decimal number, or hours and minutes as h:mm), a decimal number
// (a rate, an amount), or a whole number.
enum class NumberForm { Hours, Decimal, Whole };

// A number whose whole part has more than nine digits reads as this, with its sign: every such
// number is read alike however many digits it has (the columns hold no more).
inline constexpr double kTooManyDigits = 1e9;

// The number a box's text stands for, or nothing when the text is not one. Read are, with blanks
// around them and an optional sign:
//   - a decimal number with the regional decimal separator or the other one of "." and ","
//     ("7.5", "7,5", ",5", "8"), so that a typist used to either is read right; a number with
//     both ("1,234.5") is ambiguous and is not read;
//   - for hours also hours and minutes, h:mm ("1:30" is 1.5, "0:05" is 0.08); the minutes are
//     two digits below 60;
//   - for whole numbers digits only ("052" is 52).
// Decimals are rounded to hundredths, half away from zero on the digits as typed (what the
// columns store). Anything else (empty text, "abc", "8h", "1h30", "1.2.3", "1e3") reads as
// nothing.
std::optional<double> ReadTypedNumber(const std::string& text, const FormatSettings& fs, NumberForm form);

}  // namespace hw
