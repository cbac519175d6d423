/*
 * Builds week, month and SQL text helpers on the encoding and decoding functions of datetime.
 */
#include "data/datefns.h"

#include <fmt/format.h>

#include <string_view>

namespace hw {

namespace {

int FloorMod(int a, int b)
{
    return ((a % b) + b) % b;
}

}  // namespace

// Steps back 0 to 6 days. For a Sunday (1) and weeks starting on Monday (2), 1 - 2 = -1 becomes 6,
// so the result is the Monday six days earlier.
DateTime WeekStartOn(int weekday, DateTime d)
{
    return IncDay(d, -FloorMod(DayOfWeek(d) - weekday, 7));
}

DateTime FirstDayOfMonth(DateTime d)
{
    const CivilDate date = DecodeDate(d);
    return EncodeDate(date.year, date.month, 1);
}

DateTime LastDayOfMonth(int year, int month)
{
    // Month 13 is January of the following year.
    return EncodeDate(year, month + 1, 1) - 1;
}

int DaysOfMonth(DateTime d)
{
    const CivilDate date = DecodeDate(d);
    return DaysInMonth(date.year, date.month);
}

int MonthNumber(DateTime d)
{
    return DecodeDate(d).month;
}

int YearNumber(DateTime d)
{
    return DecodeDate(d).year;
}

bool IsWorkday(DateTime d)
{
    const int weekday = DayOfWeek(d);
    return weekday >= 2 && weekday <= 6;
}

std::string WeekdayPrefix(int weekday, int length)
{
    if (weekday < 1 || length <= 0)
        return {};
    // Larger numbers wrap round the week: 9 becomes 2, Monday.
    if (weekday >= 8)
        weekday %= 7;
    if (weekday == 0)
        return {};
    // substr stops at the end of the name, so a large length gives the whole name.
    return std::string(EnglishWeekdayName(weekday).substr(0, static_cast<size_t>(length)));
}

std::string DateToSqlText(DateTime d)
{
    const CivilDate date = DecodeDate(d);
    return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
}

std::string DateTimeToSqlText(DateTime t)
{
    // Date and time are decoded together, so a time that rounds up to midnight also moves the
    // date.
    const CivilDateTime stamp = DecodeDateTime(t);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", stamp.date.year, stamp.date.month, stamp.date.day,
                       stamp.time.hour, stamp.time.minute, stamp.time.second, stamp.time.millisecond);
}

}  // namespace hw
