/*
 * Gives each employee's period with approved time a row in TimesheetPeriods. One grouped query
 * fills two collections: hours per employee and day, and the employee and start date of each
 * period with an approved row. Only when both are complete does a second pass sum the hours from
 * each start and insert the rows, since a window may reach days read later.
 */
#include "timesheet/period_upgrade.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "data/datefns.h"
#include "data/dialect.h"
#include "data/textfns.h"
#include "timesheet/period.h"

namespace hw {
namespace {

constexpr int kWindowDays = 7;

// The charge one approval made before periods had rows of their own.
double EarlierCharge(double hoursPerWeek, double windowHours)
{
    if (hoursPerWeek <= 0)
        return 0;
    // With 40 hours per week, a window of 46 hours gives -40 + 6 = -34, while 38 hours gives the
    // full -40.
    return std::round((-hoursPerWeek + std::max(0.0, windowHours - hoursPerWeek)) * 100) / 100;
}

}  // namespace

PeriodUpgradeOptions PeriodUpgradeOptionsOf(const TConfig& cfg)
{
    return {cfg.TimesheetEntryPeriod, cfg.StartOfWeek, cfg.HoursPerWeek};
}

void FillTimesheetPeriods(db::Connection& db, const PeriodUpgradeOptions& options)
{
    // Hours per employee and day, and whether any of the day's rows is approved: a short read
    // even for a large table.
    std::map<std::pair<std::string, DateTime>, double> hours;
    std::set<std::pair<std::string, DateTime>> approvedPeriods;
    for (const db::Row& row : db.Query("SELECT EmployeeID, WorkDate, SUM(Hours) AS DayHours, MAX(Approved) AS "
                                       "AnyApproved FROM EmployeeTime GROUP BY EmployeeID, WorkDate")) {
        const std::optional<DateTime> day = row.Date("WorkDate");
        if (!day)
            continue;
        const std::string employee = row.Text("EmployeeID");
        // Adds rather than assigns, because WorkDate values differing only in time of day are
        // separate query groups but share one key here.
        hours[{employee, DateOf(*day)}] += row.Float("DayHours");
        if (row.Int("AnyApproved") != 0)
            approvedPeriods.insert(
                {employee, PeriodFor(options.timesheetEntryPeriod, options.startOfWeek, *day).start});
    }
    for (const auto& [employee, start] : approvedPeriods) {
        double windowHours = 0;
        for (int offset = 0; offset < kWindowDays; ++offset) {
            // Days without entries have no key and count as zero.
            const auto found = hours.find({employee, IncDay(start, offset)});
            if (found != hours.end())
                windowHours += found->second;
        }
        db.Execute(
            "INSERT INTO TimesheetPeriods (EmployeeID,PeriodStart,Version,LastAction,BankedCharge) VALUES (:employee," +
                SqlDateLiteral(db.Protocol(), start) + ",1,'approved'," +
                FloatToSqlText(EarlierCharge(options.hoursPerWeek, windowHours)) + ")",
            {employee});
    }
}

}  // namespace hw
