// Checking the timesheet grid before a save, and reading it into the entries the save stores.
#include "timesheet/timesheet_entries.h"

#include <algorithm>

#include "data/datefns.h"
#include "data/textfns.h"
#include "session/app_page.h"
#include "timesheet/hours.h"
#include "timesheet/timesheet_columns.h"

namespace hw {
namespace {

bool IsBlank(const std::string& text)
{
    return TrimText(text).empty();
}

}  // namespace

GridEntries::GridEntries(AppPage& page, TimesheetGrid& grid, TimesheetData& data, const FormatSettings& formats,
                         const GridPeriod& period)
    : page_(page), grid_(grid), data_(data), formats_(formats), period_(period)
{}

Result<void> GridEntries::Check(const std::vector<AccountIds>& ids)
{
    const AccountIdSets existing = ExistingShownAccounts(ids);
    for (int row = 1; row <= grid_.DataRows(); ++row) {
        if (Result<void> checked = CheckRow(row, ids, existing); !checked)
            return checked;
    }
    return Result<void>::Done();
}

// Hidden columns are not checked: their accounts were stored or derived from the data, and a
// message could not name their column (it has no title).
AccountIdSets GridEntries::ExistingShownAccounts(const std::vector<AccountIds>& ids)
{
    AccountIdSets shown;
    for (const AccountIds& row : ids) {
        const std::string* id[] = {&row.client, &row.project, &row.task, &row.phase, &row.action};
        for (int col = kClientCol; col <= kActionCol; ++col) {
            if (!id[col]->empty() && !grid_.ColumnHidden(col))
                shown[col].insert(*id[col]);
        }
    }
    return data_.ExistingAccounts(shown);
}

Result<void> GridEntries::CheckRow(int row, const std::vector<AccountIds>& ids, const AccountIdSets& existing)
{
    const AccountIds& accounts = ids[row - 1];
    const Result<bool> hasHours = CheckDayCells(row);
    if (!hasHours)
        return Refusal{hasHours.Message()};
    if (hasHours.Value()) {
        if (Result<void> checked = CheckRequiredAccounts(accounts); !checked)
            return checked;
    }
    if (Result<void> checked = CheckAccountsExist(accounts, existing); !checked)
        return checked;

    const bool anyAccount = !accounts.client.empty() || !accounts.project.empty() || !accounts.task.empty();
    const auto sameAccounts = [&accounts](const AccountIds& other) {
        return other.client == accounts.client && other.project == accounts.project && other.task == accounts.task;
    };
    if (anyAccount && std::any_of(ids.begin() + row, ids.end(), sameAccounts))
        return Refusal{
            page_.Tr("You cannot have more than one timesheet entry with the same Client Project and Task.")};
    return Result<void>::Done();
}

// Every non-blank day cell must read as a number of hours: a text that does not is never
// guessed at (it used to be stored as its first number, or as 0), and neither is a number below
// what a day can take away.
Result<bool> GridEntries::CheckDayCells(int row)
{
    bool hasHours = false;
    for (int col = kFirstDayCol; col < grid_.CommentsColumn(); ++col) {
        web::Edit& cell = grid_.CellBox(row, col);
        if (IsBlank(cell.Text()))
            continue;
        const std::optional<double> hours = ReadHours(cell.Text(), formats_);
        if (!hours || *hours < -kMaxHoursPerDay)
            return Refusal{UnreadableHoursMessage(row, col)};
        if (*hours > 0)
            hasHours = true;
        if (*hours > kMaxHoursPerDay)
            cell.SetText("24");
    }
    return hasHours;
}

// Names the text, the day (weekday and date) and the row, so that the box can be found in any
// period length.
std::string GridEntries::UnreadableHoursMessage(int row, int col) const
{
    const DateTime day = IncDay(period_.start, col - kFirstDayCol);
    return TrimText(grid_.CellBox(row, col).Text()) + " " + page_.Tr("is not a number of hours.") + " " +
           page_.Tr("Row") + " " + std::to_string(row) + ", " + WeekdayPrefix(DayOfWeek(day), 2) + " " +
           FormatShortDate(day, formats_) + ".";
}

Result<void> GridEntries::CheckRequiredAccounts(const AccountIds& ids) const
{
    const TConfig& cfg = page_.Options();
    struct Rule {
        bool forced;
        int col;
        const std::string* id;
        const std::string* term;
    };
    const Rule rules[] = {
        {.forced = cfg.ForceProject, .col = kProjectCol, .id = &ids.project, .term = &cfg.ProjectTerm},
        {.forced = cfg.ForceTask, .col = kTaskCol, .id = &ids.task, .term = &cfg.TaskTerm},
        {.forced = cfg.ForceClient, .col = kClientCol, .id = &ids.client, .term = &cfg.ClientTerm},
        {.forced = cfg.ForcePhase, .col = kPhaseCol, .id = &ids.phase, .term = &cfg.PhaseTerm},
        {.forced = cfg.ForceAction, .col = kActionCol, .id = &ids.action, .term = &cfg.ActionTerm},
    };
    for (const Rule& rule : rules) {
        if (rule.forced && !grid_.ColumnHidden(rule.col) && rule.id->empty())
            return Refusal{page_.Tr("You must enter a") + " " + *rule.term + " " +
                           page_.Tr("for every timesheet entry.")};
    }
    return Result<void>::Done();
}

// A record chosen when the page was drawn may have been deleted (or its ID renamed) since: the
// save is refused rather than storing an ID that names nothing. `existing`: the row's shown IDs
// that name a record.
Result<void> GridEntries::CheckAccountsExist(const AccountIds& ids, const AccountIdSets& existing)
{
    const std::string* id[] = {&ids.client, &ids.project, &ids.task, &ids.phase, &ids.action};
    for (int col = kClientCol; col <= kActionCol; ++col) {
        if (!id[col]->empty() && !grid_.ColumnHidden(col) && !existing[col].contains(*id[col]))
            return Refusal{*id[col] + " " + page_.Tr("is not a valid") + " " + grid_.ColumnTitle(col) + "."};
    }
    return Result<void>::Done();
}

double GridEntries::HoursToStore(double hours) const
{
    const double increment = page_.Options().MinimumBillingIncrement;
    return increment > 0 && increment > hours ? increment : hours;
}

std::vector<TimeEntry> GridEntries::Collect(const std::vector<AccountIds>& ids)
{
    std::vector<TimeEntry> entries;
    const int commentsColumn = grid_.CommentsColumn();
    for (int row = 1; row <= grid_.DataRows(); ++row) {
        const AccountIds& accounts = ids[row - 1];
        const std::string comment = grid_.CellBox(row, commentsColumn).Text();
        for (int col = kFirstDayCol; col < commentsColumn; ++col) {
            web::Edit& cell = grid_.CellBox(row, col);
            if (IsBlank(cell.Text()))
                continue;
            // The checks have passed: every non-blank cell reads, and none is above a day.
            const double hours = HoursToStore(ReadHours(cell.Text(), formats_).value_or(0));
            const std::string shown = HoursText(hours, formats_);
            if (cell.Text() != shown)
                cell.SetText(shown);
            entries.push_back({accounts.client, accounts.project, accounts.task, accounts.phase, accounts.action,
                               IncDay(period_.start, col - kFirstDayCol), hours, comment});
        }
    }
    AddHiddenEntries(entries);
    return entries;
}

// Stored rows the grid had no room for are written back as they were loaded, so that saving
// never drops time the user could not see.
void GridEntries::AddHiddenEntries(std::vector<TimeEntry>& entries) const
{
    const int commentsColumn = grid_.CommentsColumn();
    for (const std::string& line : period_.hiddenLines) {
        const auto field = [&line](int k) { return GetDelimitedField(line, kRowLineDelimiter, k); };
        for (int col = kFirstDayCol; col < commentsColumn; ++col) {
            double hours = 0;
            if (!TryTextToFloat(field(col), formats_, hours))
                continue;
            entries.push_back({field(kClientCol), field(kProjectCol), field(kTaskCol), field(kPhaseCol),
                               field(kActionCol), IncDay(period_.start, col - kFirstDayCol), hours,
                               field(commentsColumn)});
        }
    }
}

}  // namespace hw
