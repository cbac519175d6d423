#pragma once
// The columns of the timesheet grid and the entry periods, shared by the page's source files.
namespace hw {

// Billing types: the index of rgBillingType and the value stored in EmployeeTime.BillingType.
enum BillingTypeIndex { kRegularHours = 0, kHolidayHours = 1, kSickdayHours = 2, kOvertimeHours = 3 };

// Account lists in columns 0-4; the day columns start at 5 and end before the comment column.
enum TimesheetColumn { kClientCol = 0, kProjectCol = 1, kTaskCol = 2, kPhaseCol = 3, kActionCol = 4, kFirstDayCol = 5 };

// TimesheetEntryPeriod values; any other value counts as weekly, the option's default.
constexpr int kDailyPeriod = 0;
constexpr int kMonthlyPeriod = 3;

// Weekly and bi-weekly periods start on the week's first day and are titled by weekday.
constexpr bool IsWeeklyPeriod(int entryPeriod)
{
    return entryPeriod != kDailyPeriod && entryPeriod != kMonthlyPeriod;
}

}  // namespace hw
