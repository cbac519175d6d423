#pragma once
// Reading what was typed into an hours box of the timesheet.
#include <optional>
#include <string>

#include "data/format_settings.h"
#include "data/typed_number.h"

namespace hw {

// The most hours one day holds: a day cell above it is saved as this, and one below its
// negative is refused.
constexpr double kMaxHoursPerDay = 24;

// The hours a box's text stands for, or nothing when the text is not a number of hours: a
// decimal number or h:mm, as every page reads typed numbers (data/typed_number.h). A number whose
// whole part has more than nine digits reads as kTooManyHours with its sign.
constexpr double kTooManyHours = kTooManyDigits;
std::optional<double> ReadHours(const std::string& text, const FormatSettings& fs);

// How an hours box shows a value: the shortest general form with the regional separator.
std::string HoursText(double hours, const FormatSettings& fs);

// The hours a box adds to the totals: the hours it reads as, else the first number in its text
// ("8h" counts 8, "abc" nothing), as the totals have always counted typed text.
double HoursForTotals(const std::string& text, const FormatSettings& fs);

}  // namespace hw
