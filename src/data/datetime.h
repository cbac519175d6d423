#pragma once
// Dates are real numbers counting days since 30 December 1899; the fraction is the time of day.
// This is also how date-times are stored in option files.
#include <optional>
#include <string>
#include <string_view>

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

struct CivilDateTime {
    CivilDate date;
    CivilTime time;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);  // 28..31; 0 for a month outside 1..12

// Months outside 1..12 move into the neighbouring years and days outside the month run on
// into the neighbouring months (EncodeDate(2019, 2, 29) is 1 March 2019); callers that take
// parts from outside use TryEncodeDate.
DateTime EncodeDate(int year, int month, int day);
DateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms = 0);
// nullopt unless year 1..9999, month 1..12 and the day exists in that month.
std::optional<DateTime> TryEncodeDate(int year, int month, int day);

// Before 30 December 1899 the day number is negative while the time of day still counts
// forward: -1.25 is 29 December 1899, 06:00. The day of d is therefore its integral part.
CivilDate DecodeDate(DateTime d);
CivilTime DecodeTime(DateTime d);          // rounded to the millisecond, at most 23:59:59.999
CivilDateTime DecodeDateTime(DateTime d);  // rounded to the millisecond, carrying into the date
DateTime DateOf(DateTime d);               // the day of d at midnight
DateTime IncDay(DateTime d, int days);     // keeps the time of day, also across 30 December 1899
DateTime Today();                          // local date of the server
DateTime Now();                            // local date and time of the server
int DayOfWeek(DateTime d);                 // 1 = Sunday ... 7 = Saturday

// English names, never translated: "Sunday" for 1 ... "Saturday" for 7, "January" for 1 ...
// "December" for 12; the empty text outside.
std::string_view EnglishWeekdayName(int weekday);
std::string_view EnglishMonthName(int month);

// Short date text in the regional pattern (FormatSettings::shortDateFormat). Pattern letters:
// d dd (day), ddd dddd (English weekday name), M MM (month), MMM MMMM (English month name),
// yy yyyy (year); text in double or single quotes and every other character stand for
// themselves.
std::string FormatShortDate(DateTime d, const FormatSettings& fs);
// Parses a date typed in the regional short pattern; nullopt when it is not a valid date or
// anything but blanks surrounds it. Days and months take one or two digits, month names are
// English (full or three letters, any case), and so are weekday names, which must fit the date;
// a year of one or two digits is 1950..2049, of four digits as written. A blank in the pattern matches any run of
// blanks, and separators that end the pattern may be left out ("29.12.2018" for "dd.MM.yyyy.").
std::optional<DateTime> ParseShortDate(const std::string& text, const FormatSettings& fs);

}  // namespace hw
