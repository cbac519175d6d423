#pragma once
// The period a timesheet shows: a day, a week, two weeks or a month, after the
// TimesheetEntryPeriod option (0 daily, 1 weekly, 2 bi-weekly, 3 monthly). Any other value is
// treated as weekly, the option's default.
#include "data/datetime.h"

namespace hw {

struct Period {
    DateTime start = 0;  // whole day
    DateTime last = 0;   // whole day, the period's last day
    int days = 0;
};

// The period that holds the date d. Weeks start on the weekday StartOfWeek + 1 (startOfWeek
// 0 = Sunday ... 6 = Saturday); a monthly period is the calendar month of d.
Period PeriodFor(int entryPeriod, int startOfWeek, DateTime d);

// The period that starts at the whole day s (s is a period start as PeriodFor gives it).
Period PeriodStartingAt(int entryPeriod, DateTime s);

// The start of the period before the one that starts at s: s - 1, s - 7, s - 14 days, or the
// first day of the month before.
DateTime PreviousPeriodStart(int entryPeriod, DateTime s);

// The grid's comment column C: day columns run from 5 to C - 1. For a monthly period it
// depends on the month of dateShown (5 + its number of days).
int CommentsColumnFor(int entryPeriod, DateTime dateShown);

}  // namespace hw
