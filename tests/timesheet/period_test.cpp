/*
 * Checks the date arithmetic behind timesheet periods, without a database: which days belong to
 * the period around a date, where the previous one starts, and which grid column follows the day
 * columns. The entry period is 0 for a day, 1 for a week, 2 for two weeks and 3 for a calendar
 * month. Expected dates are compared as text, so a failure shows readable days.
 */
#include "timesheet/period.h"

#include <gtest/gtest.h>

#include "data/datefns.h"

namespace hw {
namespace {

struct PeriodCase {
    int entryPeriod;
    int startOfWeek;
    DateTime date;
    DateTime start;
    // The last day belongs to the period, so days is last - start + 1: 14 to 20 January is 7.
    DateTime last;
    int days;
};

TEST(PeriodFor, FollowsTheEntryPeriod)
{
    // The time of 15:30 is there on purpose: a period computed from it must still start at
    // midnight.
    const DateTime wed16Jan2019 = EncodeDateTime(2019, 1, 16, 15, 30, 0);
    // The week start counts from 0 for Sunday. For this Wednesday, 0 goes back to the 13th, 1 to
    // the 14th, and 3 is the day itself.
    const PeriodCase cases[] = {
        {0, 1, wed16Jan2019, EncodeDate(2019, 1, 16), EncodeDate(2019, 1, 16), 1},
        {1, 1, wed16Jan2019, EncodeDate(2019, 1, 14), EncodeDate(2019, 1, 20), 7},
        {1, 0, wed16Jan2019, EncodeDate(2019, 1, 13), EncodeDate(2019, 1, 19), 7},
        {1, 3, wed16Jan2019, EncodeDate(2019, 1, 16), EncodeDate(2019, 1, 22), 7},
        {2, 1, wed16Jan2019, EncodeDate(2019, 1, 14), EncodeDate(2019, 1, 27), 14},
        {3, 1, wed16Jan2019, EncodeDate(2019, 1, 1), EncodeDate(2019, 1, 31), 31},
        {3, 1, EncodeDate(2016, 2, 29), EncodeDate(2016, 2, 1), EncodeDate(2016, 2, 29), 29},
        {3, 1, EncodeDate(2018, 12, 31), EncodeDate(2018, 12, 1), EncodeDate(2018, 12, 31), 31},
        // A week reaching into the next year.
        {1, 1, EncodeDate(2019, 1, 1), EncodeDate(2018, 12, 31), EncodeDate(2019, 1, 6), 7},
        // An entry period the options should never hold behaves as weekly.
        {7, 1, wed16Jan2019, EncodeDate(2019, 1, 14), EncodeDate(2019, 1, 20), 7},
    };
    for (const PeriodCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "period " << c.entryPeriod << ", week start " << c.startOfWeek << ", "
                                        << DateToSqlText(c.date));
        const Period p = PeriodFor(c.entryPeriod, c.startOfWeek, c.date);
        EXPECT_EQ(DateToSqlText(p.start), DateToSqlText(c.start));
        EXPECT_EQ(p.start, DateOf(p.start)) << "the start is a whole day";
        EXPECT_EQ(DateToSqlText(p.last), DateToSqlText(c.last));
        EXPECT_EQ(p.days, c.days);
    }
}

TEST(PreviousPeriodStart, StepsBackOnePeriod)
{
    // Days and weeks step back by 1, 7 or 14 days, months by the calendar: 1 March goes to 1
    // February, 28 days earlier, and 1 January to 1 December of the year before.
    const struct {
        int entryPeriod;
        DateTime start;
        DateTime previous;
    } cases[] = {
        {0, EncodeDate(2019, 3, 1), EncodeDate(2019, 2, 28)},  {1, EncodeDate(2019, 1, 7), EncodeDate(2018, 12, 31)},
        {2, EncodeDate(2019, 1, 7), EncodeDate(2018, 12, 24)}, {3, EncodeDate(2019, 3, 1), EncodeDate(2019, 2, 1)},
        {3, EncodeDate(2019, 1, 1), EncodeDate(2018, 12, 1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateToSqlText(PreviousPeriodStart(c.entryPeriod, c.start)), DateToSqlText(c.previous))
            << "period " << c.entryPeriod << " from " << DateToSqlText(c.start);
}

TEST(CommentsColumnFor, GivesOneColumnPerDayAfterTheAccounts)
{
    // Five columns come before the days, so the result is 5 plus the days in the period: 5 + 7 =
    // 12 for a week. The date matters only for months, 5 + 28 = 33 in February 2019 and 34 in the
    // leap year 2020.
    const DateTime feb2019 = EncodeDate(2019, 2, 10);
    EXPECT_EQ(CommentsColumnFor(0, feb2019), 6);
    EXPECT_EQ(CommentsColumnFor(1, feb2019), 12);
    EXPECT_EQ(CommentsColumnFor(2, feb2019), 19);
    EXPECT_EQ(CommentsColumnFor(3, feb2019), 33);
    EXPECT_EQ(CommentsColumnFor(3, EncodeDate(2019, 1, 10)), 36);
    EXPECT_EQ(CommentsColumnFor(3, EncodeDate(2020, 2, 10)), 34);
}

}  // namespace
}  // namespace hw
