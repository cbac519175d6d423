/*
 * Turns a date and the entry-period option into the first day, last day and length of a period,
 * and into the grid's comment column. KindOf first reduces the option to four cases. PeriodFor
 * finds the first day and hands it to PeriodStartingAt, which sets the last day and the length.
 */
#include "timesheet/period.h"

#include "data/datefns.h"

namespace hw {
namespace {

enum EntryPeriod { kDaily = 0, kWeekly = 1, kBiWeekly = 2, kMonthly = 3 };

EntryPeriod KindOf(int entryPeriod)
{
    switch (entryPeriod) {
    case kDaily:
        return kDaily;
    case kBiWeekly:
        return kBiWeekly;
    case kMonthly:
        return kMonthly;
    default:
        return kWeekly;
    }
}

}  // namespace

Period PeriodStartingAt(int entryPeriod, DateTime s)
{
    const DateTime start = DateOf(s);
    switch (KindOf(entryPeriod)) {
    case kDaily:
        return {start, start, 1};
    case kWeekly:
        return {start, IncDay(start, 6), 7};
    case kBiWeekly:
        return {start, IncDay(start, 13), 14};
    case kMonthly:
        break;
    }
    return {start, LastDayOfMonth(YearNumber(start), MonthNumber(start)), DaysOfMonth(start)};
}

Period PeriodFor(int entryPeriod, int startOfWeek, DateTime d)
{
    const DateTime day = DateOf(d);
    switch (KindOf(entryPeriod)) {
    case kDaily:
        return PeriodStartingAt(entryPeriod, day);
    case kMonthly:
        return PeriodStartingAt(entryPeriod, FirstDayOfMonth(day));
    case kWeekly:
    case kBiWeekly:
        break;
    }
    return PeriodStartingAt(entryPeriod, WeekStartOn(startOfWeek + 1, day));
}

DateTime PreviousPeriodStart(int entryPeriod, DateTime s)
{
    const DateTime start = DateOf(s);
    switch (KindOf(entryPeriod)) {
    case kDaily:
        return IncDay(start, -1);
    case kWeekly:
        return IncDay(start, -7);
    case kBiWeekly:
        return IncDay(start, -14);
    case kMonthly:
        break;
    }
    // The day before a month's first lies in the month before: 1 March gives the last of February,
    // then 1 February.
    return FirstDayOfMonth(IncDay(start, -1));
}

int CommentsColumnFor(int entryPeriod, DateTime dateShown)
{
    switch (KindOf(entryPeriod)) {
    case kDaily:
        return 6;
    case kWeekly:
        return 12;
    case kBiWeekly:
        return 19;
    case kMonthly:
        break;
    }
    // Day columns start at 5: a 30-day month fills 5 to 34, so the comments stand in 35.
    return 5 + DaysOfMonth(dateShown);
}

}  // namespace hw
