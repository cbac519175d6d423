/*
 * Pins down how calendar dates map to and from a double that counts days from 30 December 1899,
 * with the time of day as its fraction, and how such values are written and read as short dates.
 * The first tests fix the encoding with literal day numbers; later ones build their expected
 * values with EncodeDate, so a break in the encoding also shows in the formatting and parsing
 * tests. Patterns reach FormatShortDate and ParseShortDate through the shortDateFormat of a
 * FormatSettings made for each case or pattern. One test changes the process-wide TZ variable and
 * restores it before checking anything.
 */
#include "data/datetime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace hw {
namespace {

TEST(DateTime, EncodeAndDecodeKnownDayNumbers)
{
    struct Case {
        int y, m, d;
        double dayNumber;
    };
    // The rows sit on the edges of the leap year rule. 1 January 2000 is 36526, so 29 February is
    // 36526 + 59 = 36585. 2100 is no leap year: 1 January is 73051 and 1 March comes just 59 days
    // later, 73110.
    const std::vector<Case> cases = {
        {1899, 12, 30, 0},    {1899, 12, 31, 1},     {1900, 1, 1, 2},     {1899, 12, 29, -1},    {1970, 1, 1, 25569},
        {2000, 2, 29, 36585}, {2018, 12, 29, 43463}, {2100, 3, 1, 73110}, {1600, 3, 1, -109511},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.dayNumber);
        const CivilDate back = DecodeDate(c.dayNumber);
        EXPECT_EQ(back.year, c.y);
        EXPECT_EQ(back.month, c.m);
        EXPECT_EQ(back.day, c.d);
    }
}

TEST(DateTime, TimeOfDayCountsForwardAlsoBeforeDayZero)
{
    // 29 December 1899, 06:00 is -1.25: the day is the integral part, the time counts forward.
    EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0), -1.25);
    const CivilDateTime stamp = DecodeDateTime(-1.25);
    EXPECT_EQ(stamp.date.day, 29);
    EXPECT_EQ(stamp.time.hour, 6);
    // The fraction is cut off towards zero. Rounding down would give -2, which is 28 December.
    EXPECT_EQ(DateOf(-1.25), -1.0);
    EXPECT_EQ(DayOfWeek(-1.25), 6);  // a Friday

    // Plain addition fails across day zero: 0.25 - 1 is -0.75, which reads as day 0 at 18:00. The
    // day and the time have to be moved apart and joined again, giving day -1 at 06:00, which is
    // -1.25.
    EXPECT_EQ(IncDay(0.25, -1), -1.25);
    EXPECT_EQ(IncDay(-1.25, 2), 1.25);
    EXPECT_EQ(IncDay(43463.5, 7), 43470.5);
}

TEST(DateTime, DecodeRoundsToMillisecondsAndCarriesIntoTheDate)
{
    // This time of day has no exact binary fraction, so a decoder that cut off instead of rounding
    // could come out one millisecond short.
    const DateTime t = EncodeDateTime(2018, 12, 29, 14, 5, 9, 250);
    const CivilTime time = DecodeTime(t);
    EXPECT_EQ(time.hour, 14);
    EXPECT_EQ(time.minute, 5);
    EXPECT_EQ(time.second, 9);
    EXPECT_EQ(time.millisecond, 250);

    // 0.4 ms before midnight. The nearest millisecond is number 86,400,000 of the day, which is
    // 00:00:00.000 on the 30th.
    const DateTime almostMidnight = EncodeDate(2018, 12, 29) + (86'400'000 - 0.4) / 86'400'000;
    const CivilDateTime carried = DecodeDateTime(almostMidnight);
    EXPECT_EQ(carried.date.day, 30);
    EXPECT_EQ(carried.time.hour, 0);
    EXPECT_EQ(carried.time.millisecond, 0);
    // Time alone cannot carry: it stays on the last millisecond of the day.
    EXPECT_EQ(DecodeTime(almostMidnight).hour, 23);
    EXPECT_EQ(DecodeTime(almostMidnight).millisecond, 999);
    // DecodeDate does not carry either, so the two separate calls agree on the 29th at
    // 23:59:59.999, while DecodeDateTime gives the 30th at 00:00.
    EXPECT_EQ(DecodeDate(almostMidnight).day, 29);
}

TEST(DateTime, EncodeDateRollsOverAndTryEncodeDateRefuses)
{
    // Month 13 becomes January of the next year, month 0 December of the year before, and a day
    // past the end of its month runs on into the next one.
    EXPECT_EQ(EncodeDate(2018, 13, 1), EncodeDate(2019, 1, 1));
    EXPECT_EQ(EncodeDate(2018, 0, 1), EncodeDate(2017, 12, 1));
    EXPECT_EQ(EncodeDate(2019, 2, 29), EncodeDate(2019, 3, 1));

    struct Case {
        int y, m, d;
        bool valid;
    };
    // The accepted years end at 9999, and year 0 is refused. 2000 is a leap year because 400
    // divides it; 2100 is not.
    const std::vector<Case> cases = {
        {2016, 2, 29, true},  {2000, 2, 29, true},  {2019, 2, 29, false}, {2100, 2, 29, false},
        {2018, 4, 31, false}, {2018, 13, 1, false}, {2018, 0, 1, false},  {2018, 1, 0, false},
        {0, 1, 1, false},     {9999, 12, 31, true}, {10000, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
        const auto encoded = TryEncodeDate(c.y, c.m, c.d);
        EXPECT_EQ(encoded.has_value(), c.valid);
        // A failed EXPECT_EQ above does not stop the loop, and an empty optional must not be
        // dereferenced.
        if (encoded) {
            EXPECT_EQ(*encoded, EncodeDate(c.y, c.m, c.d));
        }
    }
}

TEST(DateTime, DayOfWeekRunsFromSunday)
{
    const DateTime sunday = EncodeDate(2018, 12, 30);
    // Two weeks show the wrap from 7 back to 1: k = 6 gives 7 and k = 7 gives 1. The added 0.9
    // would move to the next weekday if the value were rounded instead of cut.
    for (int k = 0; k < 14; ++k)
        EXPECT_EQ(DayOfWeek(sunday + k + 0.9), k % 7 + 1) << k;
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7);
    // The day number is negative here, and the C++ remainder of a negative number is not positive,
    // so the result has to be brought back into 1 to 7.
    EXPECT_EQ(DayOfWeek(EncodeDate(1800, 1, 1)), 4);  // a Wednesday
}

TEST(DateTime, NowAndTodayUseTheLocalTimeZone)
{
    const char* previous = std::getenv("TZ");
    // Copied because the pointer from getenv may no longer hold the old text once setenv has run;
    // afterwards it serves only as a null test.
    const std::string saved = previous ? previous : "";
    setenv("TZ", "XYZ-14", 1);  // fourteen hours east of UTC, no daylight saving
    tzset();

    // 25569 is the day number of 1 January 1970, where time() starts counting its seconds.
    const DateTime utcNow = static_cast<double>(std::time(nullptr)) / 86400.0 + 25569.0;
    const DateTime before = Now();
    const DateTime today = Today();
    const DateTime after = Now();

    // Restored before the first expectation, so later tests see the old zone whatever the outcome.
    // A variable that was not set is removed again, not left empty.
    if (previous)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();

    EXPECT_NEAR(before, utcNow + 14.0 / 24.0, 60.0 / 86400.0);
    // Midnight may pass between the calls, so Today may match the date read just before it or just
    // after it.
    EXPECT_TRUE(today == DateOf(before) || today == DateOf(after));
}

TEST(DateTime, FormatShortDateFollowsThePattern)
{
    const DateTime d = EncodeDateTime(2019, 3, 5, 14, 5, 0);
    struct Case {
        const char* pattern;
        const char* text;
    };
    // Text in single or double quotes is copied as it stands; unquoted, the d of "de" would be a
    // day field. The UTF-8 pattern is split before "dd" because a hex escape swallows the hex
    // digits that follow it.
    const std::vector<Case> cases = {
        {"yyyy-MM-dd", "2019-03-05"},
        {"dd.MM.yyyy", "05.03.2019"},
        {"M/d/yyyy", "3/5/2019"},
        {"d/M/yy", "5/3/19"},
        {"dd-MMM-yy", "05-Mar-19"},
        {"d. MMMM yyyy", "5. March 2019"},
        {"dddd, d MMM yyyy", "Tuesday, 5 Mar 2019"},
        {"ddd dd.MM.", "Tue 05.03."},
        {"d \"de\" MMMM \"de\" yyyy", "5 de March de 2019"},
        {"yyyy'y'MM", "2019y03"},
        {"yyyy\xe5\xb9\xb4MM\xe6\x9c\x88"
         "dd\xe6\x97\xa5",
         "2019\xe5\xb9\xb4"
         "03\xe6\x9c\x88"
         "05\xe6\x97\xa5"},
    };
    for (const Case& c : cases) {
        FormatSettings fs;
        fs.shortDateFormat = c.pattern;
        EXPECT_EQ(FormatShortDate(d, fs), c.text) << c.pattern;
    }
}

TEST(DateTime, ParseShortDateAcceptsValidDates)
{
    struct Case {
        const char* pattern;
        const char* text;
        int y, m, d;
    };
    // Years may have two or four digits whatever the pattern says; 49 becomes 2049 and 50 becomes
    // 1950. Month names match in either case, short or long, and a number may stand in for them. A
    // final literal may be left out, and without separators the pattern's widths split the digits.
    const std::vector<Case> cases = {
        {"dd.MM.yyyy", "29.12.2018", 2018, 12, 29},
        {"dd.MM.yyyy", "1.2.2019", 2019, 2, 1},
        {"dd.MM.yyyy", "  29.12.2018 ", 2018, 12, 29},
        {"dd.MM.yyyy", "29.12.18", 2018, 12, 29},
        {"dd.MM.yy", "29.12.2018", 2018, 12, 29},
        {"dd.MM.yy", "31.12.49", 2049, 12, 31},
        {"dd.MM.yy", "1.1.50", 1950, 1, 1},
        {"M/d/yyyy", "3/5/2019", 2019, 3, 5},
        {"dd-MMM-yy", "05-mar-19", 2019, 3, 5},
        {"d MMMM yyyy", "5 September 2019", 2019, 9, 5},
        {"d MMMM yyyy", "5 Sep 2019", 2019, 9, 5},
        {"d MMMM yyyy", "5   9 2019", 2019, 9, 5},
        {"dd.MM.yyyy.", "29.12.2018", 2018, 12, 29},
        {"dd.MM.yyyy.", "29.12.2018.", 2018, 12, 29},
        {"yyyyMMdd", "20181229", 2018, 12, 29},
        {"yyyy-MM-dd", "2016-02-29", 2016, 2, 29},
        {"dddd, d MMM yyyy", "tuesday, 5 Mar 2019", 2019, 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pattern << " / " << c.text);
        FormatSettings fs;
        fs.shortDateFormat = c.pattern;
        const auto parsed = ParseShortDate(c.text, fs);
        // ASSERT, because the next line dereferences the result; a failure ends the whole test.
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, EncodeDate(c.y, c.m, c.d));
    }
}

TEST(DateTime, ParseShortDateRefusesInvalidDatesAndJunk)
{
    struct Case {
        const char* pattern;
        const char* text;
    };
    // A weekday name has to fit the date: 5 March 2019 was a Tuesday, so "Friday" is refused. So
    // are three-digit years, missing fields, other separators and text left over.
    const std::vector<Case> cases = {
        {"dd.MM.yyyy", "31.02.2019"},
        {"dd.MM.yyyy", "29.02.2019"},
        {"dd.MM.yyyy", "29.13.2018"},
        {"dd.MM.yyyy", "00.12.2018"},
        {"dd.MM.yyyy", ""},
        {"dd.MM.yyyy", "   "},
        {"dd.MM.yyyy", "abc"},
        {"dd.MM.yyyy", "29.12.2018x"},
        {"dd.MM.yyyy", "29-12-2018"},
        {"dd.MM.yyyy", "29..2018"},
        {"dd.MM.yyyy", "29.12.218"},
        {"dd.MM.yyyy", "29.12"},
        {"dd.MM.yyyy", "129.12.2018"},
        {"dd.MM.yyyy", "-1.12.2018"},
        {"yyyy-MM-dd", "2018-12-29 10:00"},
        {"d MMMM yyyy", "5 Smarch 2019"},
        {"dddd, d MMM yyyy", "Friday, 5 Mar 2019"},
        {"dd/MM/yyyy", "29.12.2018"},
        {"ddMMyyyy", "2912"},
    };
    for (const Case& c : cases) {
        FormatSettings fs;
        fs.shortDateFormat = c.pattern;
        EXPECT_FALSE(ParseShortDate(c.text, fs).has_value()) << c.pattern << " / " << c.text;
    }
}

TEST(DateTime, ParseReadsBackWhatFormatWrote)
{
    const std::vector<std::string> patterns = {"yyyy-MM-dd",
                                               "dd.MM.yyyy",
                                               "M/d/yyyy",
                                               "d/M/yy",
                                               "dd-MMM-yyyy",
                                               "dddd d MMMM yyyy",
                                               "d \"de\" MMMM \"de\" yyyy"};
    // With "d/M/yy" only years from 1950 to 2049 can survive the round trip, so new dates must
    // stay in that range. The one with a time shows that parsing returns the bare day.
    const std::vector<DateTime> dates = {EncodeDate(2018, 12, 29), EncodeDateTime(2019, 1, 1, 23, 59, 0),
                                         EncodeDate(2016, 2, 29), EncodeDate(1999, 10, 10)};
    for (const std::string& pattern : patterns) {
        FormatSettings fs;
        fs.shortDateFormat = pattern;
        for (DateTime d : dates) {
            const auto parsed = ParseShortDate(FormatShortDate(d, fs), fs);
            ASSERT_TRUE(parsed.has_value()) << pattern << " / " << FormatShortDate(d, fs);
            EXPECT_EQ(*parsed, DateOf(d)) << pattern;
        }
    }
}

}  // namespace
}  // namespace hw
