#pragma once
// Dates are real numbers counting days since 30 December 1899; the fraction is the time of day.
// This is also how date-times are stored in option files.
#include <optional>
#include <string>

#include "data/format_settings.h"

namespace hw {

using DateTime = double;

struct CivilDate {
    int year = 1899;
    int month = 12;
    int day = 30;
};

struct CivilTime {
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

DateTime EncodeDate(int year, int month, int day);
DateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms = 0);
CivilDate DecodeDate(DateTime d);
CivilTime DecodeTime(DateTime d);
DateTime DateOf(DateTime d);  // whole day, time dropped (truncated towards the earlier day)
DateTime Today();             // local date of the server
DateTime Now();               // local date and time of the server
int DayOfWeek(DateTime d);    // 1 = Sunday ... 7 = Saturday

// Short date text in the regional pattern (FormatSettings::shortDateFormat).
std::string FormatShortDate(DateTime d, const FormatSettings& fs);
// Parses a date typed in the regional short pattern; nullopt when it is not a valid date.
std::optional<DateTime> ParseShortDate(const std::string& text, const FormatSettings& fs);

}  // namespace hw
