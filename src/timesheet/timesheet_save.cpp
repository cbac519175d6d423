// Saving, clearing and deleting the period shown on the timesheet page.
//
// A save first checks every row, in grid order, and stops at the first broken rule with its
// message and nothing written. Only then are the period's stored entries replaced, in one
// transaction, by one entry per filled day cell.
#include <algorithm>

#include "data/datefns.h"
#include "data/textfns.h"
#include "session/user_session.h"
#include "timesheet/hours.h"
#include "timesheet/period.h"
#include "timesheet/timesheet_columns.h"
#include "timesheet/timesheet_page.h"
#include "web/basic_controls.h"
#include "web/grid.h"

namespace hw {
namespace {

constexpr const char* kNotLoadedMessage = "The timesheet could not be loaded. Load it again before saving.";

bool IsBlank(const std::string& text)
{
    return TrimText(text).empty();
}

}  // namespace

DateTime TfrmTimesheet::PeriodEnd() const
{
    return PeriodStartingAt(cfg_.TimesheetEntryPeriod, dte).last;
}

bool TfrmTimesheet::SaveTimeSheet()
{
    if (!loaded_) {
        Session().ShowMessage(Translated(kNotLoadedMessage));
        return false;
    }
    if (IsAdministratorOrManager() && user_.state.EmployeeID.empty()) {
        Session().ShowMessage(Translated("You must select an employee before saving."));
        return false;
    }
    const std::vector<AccountIds> ids = ShownIdsOfRows();
    if (const std::optional<std::string> broken = CheckRows(ids)) {
        Session().ShowMessage(*broken);
        return false;
    }

    PeriodSave save;
    save.billingType = shownBillingType_;  // the type the grid holds, whatever was posted since
    save.entries = CollectEntries(ids);
    AddHiddenEntries(save.entries);
    const PeriodResult result = Operations().Save(ShownPeriod(), loadedVersion_, save);
    if (!Accepted(result, Translated("Nothing was saved; your entries are kept in this browser.")))
        return false;
    loadedVersion_ = result.version;
    // The rows now hold what is stored: the next save starts from these accounts.
    loadedIds_.assign(ids.size() + 1, AccountIds{});
    std::copy(ids.begin(), ids.end(), loadedIds_.begin() + 1);
    Get<web::Label>("lblStatusBar").SetCaption(Translated("Saved"));
    RememberStoredGrid();
    MarkGridClean();
    return true;
}

std::vector<TfrmTimesheet::AccountIds> TfrmTimesheet::ShownIdsOfRows()
{
    std::vector<AccountIds> ids;
    ids.reserve(dataRows_);
    for (int row = 1; row <= dataRows_; ++row)
        ids.push_back(IdsOfRow(row));
    return ids;
}

// The sick-day allowance is checked by the save itself, inside its transaction.
std::optional<std::string> TfrmTimesheet::CheckRows(const std::vector<AccountIds>& ids)
{
    const AccountIdSets existing = ExistingShownAccounts(ids);
    for (int row = 1; row <= dataRows_; ++row) {
        if (std::optional<std::string> broken = CheckRow(row, ids, existing))
            return broken;
    }
    return std::nullopt;
}

// Hidden columns are not checked: their accounts were stored or derived from the data, and a
// message could not name their column (it has no title).
AccountIdSets TfrmTimesheet::ExistingShownAccounts(const std::vector<AccountIds>& ids)
{
    AccountIdSets shown;
    for (const AccountIds& row : ids) {
        const std::string* id[] = {&row.client, &row.project, &row.task, &row.phase, &row.action};
        for (int col = kClientCol; col <= kActionCol; ++col) {
            if (!id[col]->empty() && !ColumnHidden(col))
                shown[col].insert(*id[col]);
        }
    }
    return data_.ExistingAccounts(shown);
}

std::optional<std::string> TfrmTimesheet::CheckRow(int row, const std::vector<AccountIds>& ids,
                                                   const AccountIdSets& existing)
{
    const AccountIds& accounts = ids[row - 1];
    bool hasHours = false;
    if (std::optional<std::string> broken = CheckDayCells(row, hasHours))
        return broken;
    if (hasHours) {
        if (std::optional<std::string> broken = CheckRequiredAccounts(accounts))
            return broken;
    }
    if (std::optional<std::string> broken = CheckAccountsExist(accounts, existing))
        return broken;

    const bool anyAccount = !accounts.client.empty() || !accounts.project.empty() || !accounts.task.empty();
    const auto sameAccounts = [&accounts](const AccountIds& other) {
        return other.client == accounts.client && other.project == accounts.project && other.task == accounts.task;
    };
    if (anyAccount && std::any_of(ids.begin() + row, ids.end(), sameAccounts))
        return Translated("You cannot have more than one timesheet entry with the same Client Project and Task.");
    return std::nullopt;
}

// Every non-blank day cell must read as a number of hours: a text that does not is never
// guessed at (it used to be stored as its first number, or as 0), and neither is a number below
// what a day can take away. hasHours tells whether any cell holds more than 0 hours. A cell
// above 24 hours is set to 24 on the way; the text stays so even when a later check stops the
// save.
std::optional<std::string> TfrmTimesheet::CheckDayCells(int row, bool& hasHours)
{
    for (int col = kFirstDayCol; col < commentsColumn_; ++col) {
        web::Edit& cell = CellBox(row, col);
        if (IsBlank(cell.Text()))
            continue;
        const std::optional<double> hours = ReadHours(cell.Text(), formatSettings);
        if (!hours || *hours < -kMaxHoursPerDay)
            return UnreadableHoursMessage(row, col);
        if (*hours > 0)
            hasHours = true;
        if (*hours > kMaxHoursPerDay)
            cell.SetText("24");
    }
    return std::nullopt;
}

// Names the text, the day (weekday and date) and the row, so that the box can be found in any
// period length.
std::string TfrmTimesheet::UnreadableHoursMessage(int row, int col) const
{
    const DateTime day = IncDay(dte, col - kFirstDayCol);
    return TrimText(CellBox(row, col).Text()) + " " + Translated("is not a number of hours.") + " " +
           Translated("Row") + " " + std::to_string(row) + ", " + WeekdayPrefix(DayOfWeek(day), 2) + " " +
           FormatShortDate(day, formatSettings) + ".";
}

std::optional<std::string> TfrmTimesheet::CheckRequiredAccounts(const AccountIds& ids) const
{
    struct Rule {
        bool forced;
        int col;
        const std::string* id;
        const std::string* term;
    };
    const Rule rules[] = {
        {cfg_.ForceProject, kProjectCol, &ids.project, &cfg_.ProjectTerm},
        {cfg_.ForceTask, kTaskCol, &ids.task, &cfg_.TaskTerm},
        {cfg_.ForceClient, kClientCol, &ids.client, &cfg_.ClientTerm},
        {cfg_.ForcePhase, kPhaseCol, &ids.phase, &cfg_.PhaseTerm},
        {cfg_.ForceAction, kActionCol, &ids.action, &cfg_.ActionTerm},
    };
    for (const Rule& rule : rules) {
        if (rule.forced && !ColumnHidden(rule.col) && rule.id->empty())
            return Translated("You must enter a") + " " + *rule.term + " " + Translated("for every timesheet entry.");
    }
    return std::nullopt;
}

// A record chosen when the page was drawn may have been deleted (or its ID renamed) since: the
// save is refused rather than storing an ID that names nothing. `existing`: the row's shown IDs
// that name a record.
std::optional<std::string> TfrmTimesheet::CheckAccountsExist(const AccountIds& ids, const AccountIdSets& existing)
{
    const std::string* id[] = {&ids.client, &ids.project, &ids.task, &ids.phase, &ids.action};
    for (int col = kClientCol; col <= kActionCol; ++col) {
        if (!id[col]->empty() && !ColumnHidden(col) && !existing[col].contains(*id[col]))
            return *id[col] + " " + Translated("is not a valid") + " " + Sheet().CellText(0, col) + ".";
    }
    return std::nullopt;
}

double TfrmTimesheet::HoursToStore(double hours) const
{
    const double increment = cfg_.MinimumBillingIncrement;
    return increment > 0 && increment > hours ? increment : hours;
}

// One entry per non-blank day cell. Hours below the minimum billing increment are raised to it,
// and the cell shows the raised value.
std::vector<TimeEntry> TfrmTimesheet::CollectEntries(const std::vector<AccountIds>& ids)
{
    std::vector<TimeEntry> entries;
    for (int row = 1; row <= dataRows_; ++row) {
        const AccountIds& accounts = ids[row - 1];
        const std::string comment = CellBox(row, commentsColumn_).Text();
        for (int col = kFirstDayCol; col < commentsColumn_; ++col) {
            web::Edit& cell = CellBox(row, col);
            if (IsBlank(cell.Text()))
                continue;
            // The checks have passed: every non-blank cell reads, and none is above a day.
            const double hours = HoursToStore(ReadHours(cell.Text(), formatSettings).value_or(0));
            const std::string shown = HoursText(hours, formatSettings);
            if (cell.Text() != shown)
                cell.SetText(shown);
            entries.push_back({accounts.client, accounts.project, accounts.task, accounts.phase, accounts.action,
                               IncDay(dte, col - kFirstDayCol), hours, comment});
        }
    }
    return entries;
}

// Stored rows the grid had no room for are written back as they were loaded, so that saving
// never drops time the user could not see.
void TfrmTimesheet::AddHiddenEntries(std::vector<TimeEntry>& entries) const
{
    for (const std::string& line : hiddenLines_) {
        const auto field = [&line](int k) { return GetDelimitedField(line, kRowLineDelimiter, k); };
        for (int col = kFirstDayCol; col < commentsColumn_; ++col) {
            double hours = 0;
            if (!TryTextToFloat(field(col), formatSettings, hours))
                continue;
            entries.push_back({field(kClientCol), field(kProjectCol), field(kTaskCol), field(kPhaseCol),
                               field(kActionCol), IncDay(dte, col - kFirstDayCol), hours, field(commentsColumn_)});
        }
    }
}

// Clears the stored rows beyond the grid too: a save after clearing stores an empty period.
void TfrmTimesheet::ClearTimesheet()
{
    loadedIds_.assign(dataRows_ + 1, AccountIds{});
    hiddenLines_.clear();
    for (int row = 1; row <= dataRows_; ++row) {
        for (int col = kFirstDayCol; col <= commentsColumn_; ++col)
            CellBox(row, col).SetText("");
        for (int col = kClientCol; col <= kActionCol; ++col)
            RowList(row, col).SetItemIndex(0);
    }
}

void TfrmTimesheet::DeleteTimesheet()
{
    const PeriodResult result = Operations().Delete(ShownPeriod(), loadedVersion_, shownBillingType_);
    if (!Accepted(result))
        return;
    loadedVersion_ = result.version;
    hiddenLines_.clear();
    ClearTimesheet();
    UpdateTimeSheetTotals();
    ReadPeriodState(false);
    Get<web::Label>("lblStatusBar").SetCaption(StatusText());
    RememberStoredGrid();
    MarkGridClean();
}

// Deleting is offered exactly where saving is; the menu entry asks first.
void TfrmTimesheet::DeleteTimesheet1Click()
{
    if (!Get<web::ImageButton>("btnSave").Visible())
        return;
    if (!loaded_) {
        Session().ShowMessage(Translated(kNotLoadedMessage));
        return;
    }
    DeleteTimesheet();
}

}  // namespace hw
