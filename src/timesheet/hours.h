#pragma once
// Reading what was typed into an hours box of the timesheet.
#include <optional>
#include <string>

#include "data/format_settings.h"

namespace hw {

// The most hours one day holds: a day cell above it is saved as this, and one below its
// negative is refused.
constexpr double kMaxHoursPerDay = 24;

// The hours a box's text stands for, or nothing when the text is not a number of hours.
// Read are, with blanks around them and an optional sign:
//   - a decimal number with the regional decimal separator or the other one of "." and ","
//     ("7.5", "7,5", ",5", "8"), so that a typist used to either is read right;
//   - hours and minutes, h:mm ("1:30" is 1.5, "0:05" is 0.08); the minutes are two digits
//     below 60.
// The result is rounded to hundredths, half away from zero on the digits as typed (what a save
// stores). A number whose whole part has more than nine digits reads as kTooManyHours with its
// sign: every such number is read alike however many digits it has, and is beyond a day.
// Anything else (empty text, "abc", "8h", "1h30", "1.2.3", "1e3") reads as nothing.
constexpr double kTooManyHours = 1e9;
std::optional<double> ReadHours(const std::string& text, const FormatSettings& fs);

// How an hours box shows a value: the shortest general form with the regional separator.
std::string HoursText(double hours, const FormatSettings& fs);

// The hours a box adds to the totals: the hours it reads as, else the first number in its text
// ("8h" counts 8, "abc" nothing), as the totals have always counted typed text.
double HoursForTotals(const std::string& text, const FormatSettings& fs);

}  // namespace hw
