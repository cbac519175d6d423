/*
 * Checks the date functions against tables of chosen dates, mostly at the edges of weeks, months
 * and years. A DateTime counts days and carries the time of day as a fraction, so the tests move
 * through time by plain addition, with 0.75 meaning 18:00. Day 0 is 1899-12-30, and dates on both
 * sides of it are included because the sign of the number changes there.
 */
#include "data/datefns.h"

#include <gtest/gtest.h>

#include <vector>

namespace hw {
namespace {

TEST(DateFns, WeekStartOnFindsTheLatestStartDayAndKeepsTheTime)
{
    struct Case {
        int weekday;
        DateTime d;
        DateTime expected;
    };
    // Weekdays run from 1 for Sunday to 7 for Saturday. For weekday 4 and Tuesday 2019-01-01, the
    // latest Wednesday lies six days back, on 2018-12-26.
    const DateTime monday24 = EncodeDate(2018, 12, 24);
    const std::vector<Case> cases = {
        {2, EncodeDate(2018, 12, 30), monday24},                  // Sunday -> Monday before
        {2, monday24, monday24},                                  // already the start day
        {1, EncodeDate(2018, 12, 29), EncodeDate(2018, 12, 23)},  // Saturday -> Sunday before
        {7, EncodeDate(2018, 12, 29), EncodeDate(2018, 12, 29)},
        {7, EncodeDate(2018, 12, 28), EncodeDate(2018, 12, 22)},
        {4, EncodeDate(2019, 1, 1), EncodeDate(2018, 12, 26)},  // across the year
        {2, EncodeDate(2018, 12, 30) + 0.75, monday24 + 0.75},
        {2, EncodeDateTime(1899, 12, 29, 6, 0, 0), EncodeDateTime(1899, 12, 25, 6, 0, 0)},
        {2, EncodeDateTime(1899, 12, 31, 6, 0, 0), EncodeDateTime(1899, 12, 25, 6, 0, 0)},  // across day 0
        {7, EncodeDateTime(1900, 1, 1, 6, 0, 0), EncodeDateTime(1899, 12, 30, 6, 0, 0)},
        {1, EncodeDateTime(1900, 1, 1, 6, 0, 0), EncodeDateTime(1899, 12, 31, 6, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "weekday " << c.weekday << ", d " << c.d);
        EXPECT_EQ(WeekStartOn(c.weekday, c.d), c.expected);
    }
}

TEST(DateFns, MonthBounds)
{
    EXPECT_EQ(FirstDayOfMonth(EncodeDateTime(2018, 12, 29, 14, 5, 0)), EncodeDate(2018, 12, 1));
    EXPECT_EQ(FirstDayOfMonth(EncodeDate(2019, 3, 1)), EncodeDate(2019, 3, 1));

    struct LastDay {
        int year, month;
        DateTime expected;
    };
    // 2100 is divisible by 100 but not by 400, so its February has 28 days, while 2016 is an
    // ordinary leap year.
    const std::vector<LastDay> lastDays = {
        {2018, 12, EncodeDate(2018, 12, 31)}, {2019, 2, EncodeDate(2019, 2, 28)}, {2016, 2, EncodeDate(2016, 2, 29)},
        {2100, 2, EncodeDate(2100, 2, 28)},   {2019, 4, EncodeDate(2019, 4, 30)}, {2019, 1, EncodeDate(2019, 1, 31)},
    };
    for (const LastDay& c : lastDays)
        EXPECT_EQ(LastDayOfMonth(c.year, c.month), c.expected) << c.year << "-" << c.month;

    struct Length {
        DateTime d;
        int days;
    };
    // 2000 is divisible by 400 and therefore keeps its 29 February. The last entry is late on 31
    // December and must not be rounded into January.
    const std::vector<Length> lengths = {
        {EncodeDate(2016, 2, 10), 29},         {EncodeDate(2100, 2, 1), 28},  {EncodeDate(2000, 2, 15), 29},
        {EncodeDate(2019, 2, 28), 28},         {EncodeDate(2019, 1, 31), 31}, {EncodeDate(2019, 4, 30), 30},
        {EncodeDate(2019, 12, 31) + 0.99, 31},
    };
    for (const Length& c : lengths)
        EXPECT_EQ(DaysOfMonth(c.d), c.days) << c.d;

    // One second before midnight, the date still belongs to December 2018; adding one day has to
    // change both month and year.
    const DateTime newYearsEve = EncodeDateTime(2018, 12, 31, 23, 59, 59);
    EXPECT_EQ(MonthNumber(newYearsEve), 12);
    EXPECT_EQ(YearNumber(newYearsEve), 2018);
    EXPECT_EQ(MonthNumber(newYearsEve + 1), 1);
    EXPECT_EQ(YearNumber(newYearsEve + 1), 2019);
}

TEST(DateFns, IsWorkdayIsMondayToFriday)
{
    const DateTime sunday = EncodeDate(2018, 12, 30);
    const bool expected[] = {false, true, true, true, true, true, false};
    // Adding 0.5 tests each day at noon, so a time of day must not affect the answer.
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(IsWorkday(sunday + k + 0.5), expected[k]) << k;
}

TEST(DateFns, WeekdayPrefix)
{
    struct Case {
        int weekday, length;
        const char* expected;
    };
    // Numbers above 7 wrap round, so 8 and 15 are Sunday and 13 is Friday, but 14 gives an empty
    // text although 7 is Saturday. Zero and negative weekdays or lengths also give an empty text,
    // and a length beyond the name returns the whole name.
    const std::vector<Case> cases = {
        {1, 2, "Su"}, {4, 9, "Wednesday"}, {8, 2, "Su"}, {7, 3, "Sat"}, {2, 100, "Monday"}, {13, 3, "Fri"},
        {14, 3, ""},  {15, 3, "Sun"},      {0, 3, ""},   {-1, 3, ""},   {3, 0, ""},         {3, -2, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WeekdayPrefix(c.weekday, c.length), c.expected) << c.weekday << "," << c.length;
}

TEST(DateFns, SqlTextFormsAreFixed)
{
    struct Case {
        DateTime t;
        const char* date;
        const char* dateTime;
    };
    // The third time is 0.4 milliseconds before midnight. The date form drops the time and stays
    // on the 29th, while the other form rounds to whole milliseconds and moves on to the 30th.
    // Year 5 shows that years are padded to four digits.
    const std::vector<Case> cases = {
        {EncodeDateTime(2018, 12, 29, 14, 5, 9, 250), "2018-12-29", "2018-12-29 14:05:09.250"},
        {EncodeDate(2019, 1, 2), "2019-01-02", "2019-01-02 00:00:00.000"},
        {EncodeDate(2018, 12, 29) + (86'400'000 - 0.4) / 86'400'000, "2018-12-29", "2018-12-30 00:00:00.000"},
        {EncodeDateTime(1899, 12, 29, 6, 0, 0), "1899-12-29", "1899-12-29 06:00:00.000"},
        {EncodeDate(5, 3, 7), "0005-03-07", "0005-03-07 00:00:00.000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DateToSqlText(c.t), c.date);
        EXPECT_EQ(DateTimeToSqlText(c.t), c.dateTime);
    }
}

}  // namespace
}  // namespace hw
