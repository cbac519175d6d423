/*
 * Builds the SQL that reads the timesheet's data and turns the results into what the page shows:
 * pick-lists of accounts, yes/no answers about a period, and row lines for the grid. The
 * pick-lists go through a process-wide cache keyed by the statement text, while period data is
 * queried afresh on each call. Row lines come from stored entries, or else from the previous
 * period or a default file, and are cut to the layout in shape_, so SetLayout has to run before
 * BuildTimesheetRows. The employee, project and options are taken from the session's state and
 * configuration at the moment of each call.
 */
#include "timesheet/timesheet_data.h"

#include <functional>
#include <optional>
#include <unordered_map>

#include "config/config_error.h"
#include "config/text_file.h"
#include "data/datefns.h"
#include "data/db/read_cache.h"
#include "data/dialect.h"
#include "data/textfns.h"
#include "timesheet/period.h"

namespace hw {
namespace {

// These repeat the values of BillingTypeIndex in timesheet_columns.h, which are also the numbers
// stored in EmployeeTime.BillingType, so a change has to be made in both places.
constexpr int kHolidayBillingType = 1;
constexpr int kSickDayBillingType = 2;
constexpr int kOvertimeBillingType = 3;

const char* const kDefaultTimesheetFile = "DefaultTimeSheet.csv";

// A row of LoadEntries' statement, read by position in its select list.
TimeEntry EntryOf(const db::Row& row)
{
    TimeEntry entry;
    entry.clientID = row.Text(0);
    entry.projectID = row.Text(1);
    entry.taskID = row.Text(2);
    entry.phaseID = row.Text(3);
    entry.actionID = row.Text(4);
    // Never null here: the statement's date range leaves rows without a date out.
    entry.workDate = row.Date(5).value_or(0);
    entry.hours = row.Float(6);
    entry.comments = row.Text(7);
    return entry;
}

}  // namespace

// A linear search, because the map keeps statement order and is not sorted by ID. The comparison
// is exact, so IDs that differ in case do not match.
std::string NameOf(const IdNameMap& map, const std::string& id)
{
    for (const auto& [key, name] : map)
        if (key == id)
            return name;
    return {};
}

// fns and its configuration are held by reference and must outlive this object; fs is copied.
// Until SetLayout is called, shape_ has its defaults of comment column 12 and 10 rows.
TimesheetData::TimesheetData(DataFns& fns, const FormatSettings& fs) : fns_(fns), cfg_(fns.Config()), fs_(fs) {}

const std::string& TimesheetData::Protocol()
{
    return fns_.Protocol();
}

std::string TimesheetData::DateLiteral(DateTime d)
{
    return SqlDateLiteral(Protocol(), DateOf(d));
}

// Only the presence of a row counts, so the column a caller selects has no influence on the
// answer.
bool TimesheetData::AnyRow(const std::string& sql)
{
    return !fns_.Db().Query(sql).empty();
}

// --- Maps and pick-lists ---

AccountIdSets TimesheetData::ExistingAccounts(const AccountIdSets& ids)
{
    // The position in this table is the AccountKind number of the statement and the index into
    // AccountIdSets, so the order must stay clients, projects, tasks, phases, actions.
    static constexpr std::array<std::pair<const char*, const char*>, 5> kTables = {{
        {"Clients", "ClientID"},
        {"Projects", "ProjectID"},
        {"Tasks", "TaskID"},
        {"Phases", "PhaseID"},
        {"Actions", "ActionID"},
    }};
    std::string sql;
    // Adds one SELECT per kind that has IDs. With two clients and one task, the statement is a
    // SELECT tagged 0 and one tagged 2, joined by UNION ALL; the empty kinds are skipped because
    // IN () with nothing in it is not valid standard SQL.
    for (std::size_t kind = 0; kind < ids.size(); ++kind) {
        if (ids[kind].empty())
            continue;
        const auto& [table, column] = kTables[kind];
        std::string list;
        for (const std::string& id : ids[kind])
            list += (list.empty() ? "" : ",") + SqlTextLiteral(id);
        if (!sql.empty())
            sql += " UNION ALL ";
        sql += "SELECT " + std::to_string(kind) + " AS AccountKind," + column + " AS AccountID FROM " + table +
               " WHERE " + column + " IN (" + list + ")";
    }
    AccountIdSets existing;
    if (sql.empty())
        return existing;
    for (const db::Row& row : fns_.Db().Query(sql)) {
        const long long kind = row.Int(0);
        // The kind comes back from the database as a plain number, so it is checked before it
        // indexes the array.
        if (kind >= 0 && kind < static_cast<long long>(existing.size()))
            existing[kind].insert(row.Text(1));
    }
    return existing;
}

// An estimate of a map's memory, handed to the read cache with the map. Each pair counts as two
// string objects plus their characters: ID "C1" with name "North" adds 2 * sizeof(std::string) +
// 7.
static std::size_t MapBytes(const AccountMap& map)
{
    std::size_t bytes = db::TextsBytes(map.items) + db::TextsBytes(map.ids);
    for (const auto& [id, name] : map.names)
        bytes += 2 * sizeof(std::string) + id.size() + name.size();
    return bytes;
}

// The item of the map's last record, and its ID beside it when names are shown.
void TimesheetData::AddItem(AccountMap& map) const
{
    // The caller must have appended the record to map.names just before, since back() on an empty
    // vector is undefined.
    const auto& [id, name] = map.names.back();
    if (cfg_.IDsInFirstColumn) {
        map.items.push_back(id);
        return;
    }
    // Keeps ids in step with items, whose blank first item the callers add before any record.
    // After records C1 "North" and C2 "South", items is "", North, South and ids is "", C1, C2, so
    // one index serves both.
    if (map.ids.empty())
        map.ids.emplace_back();  // the empty item
    map.items.push_back(name);
    map.ids.push_back(id);
}

// The statement selects the ID first and the name or description second. Read once for the
// process while its tables are not written (db::ReadCache).
AccountMap TimesheetData::LoadMap(const std::string& sql, const std::vector<std::string>& tables)
{
    // Captures by reference, so this reader is valid only during the call to LoadMap.
    const std::function<AccountMap()> read = [&] {
        AccountMap map;
        const db::Rows rows = fns_.Db().Query(sql);
        map.names.reserve(rows.size());
        map.items.reserve(rows.size() + 1);
        map.items.emplace_back();
        for (const db::Row& row : rows) {
            map.names.emplace_back(row.Text(0), row.Text(1));
            AddItem(map);
        }
        return map;
    };
    // The option is part of the key because it decides what the items contain. The statement text
    // is too, so a list limited to one employee, whose ID appears in its WHERE clause, gets an
    // entry of its own.
    const std::string key = std::string("timesheet map|") + (cfg_.IDsInFirstColumn ? "ids|" : "names|") + sql;
    // Returns a copy, so a caller can change its map without altering the cached one.
    return *db::ReadCache::Shared().Get<AccountMap>(fns_.Db(), key, tables, read, MapBytes);
}

AccountMap TimesheetData::LoadClientMap()
{
    const std::string sql = "SELECT ClientID,Name,Active FROM Clients WHERE Active=" + cfg_.SQLTrue +
                            (cfg_.IDsInFirstColumn ? " ORDER BY ClientID" : " ORDER BY Name");
    return LoadMap(sql, {"Clients"});
}

AccountMap TimesheetData::LoadProjectMap(int billingType)
{
    std::string sql;
    const std::vector<std::string> tables = {"Projects", "EmployeeProjects"};
    // Both branches select the same three columns and alias Projects as P: the shared ORDER BY
    // needs the alias, and ReadOvertimeProjects reads ClientID at position 2.
    if (cfg_.LimitProjectsByEmployee && !IsAdministrator(UserLevelOf(fns_.GetSecurityLevel(fns_.State().EmployeeID)))) {
        sql =
            "SELECT P.ProjectID,Description,ClientID FROM Projects P JOIN EmployeeProjects E "
            "ON(P.ProjectID=E.ProjectID) WHERE Active=" +
            cfg_.SQLTrue + " AND EmployeeID=" + SqlTextLiteral(fns_.State().EmployeeID);
    } else {
        sql = "SELECT ProjectID,Description,ClientID FROM Projects P WHERE Active=" + cfg_.SQLTrue;
    }
    sql += cfg_.IDsInFirstColumn ? " ORDER BY P.ProjectID" : " ORDER BY Description";
    if (billingType != kOvertimeBillingType)
        return LoadMap(sql, tables);
    const std::function<AccountMap()> read = [&] { return ReadOvertimeProjects(sql); };
    const std::string key =
        std::string("timesheet overtime projects|") + (cfg_.IDsInFirstColumn ? "ids|" : "names|") + sql;
    // Clients is listed here as well, because a changed AllowOvertime alters the result even when
    // no project is written.
    return *db::ReadCache::Shared().Get<AccountMap>(fns_.Db(), key, {"Projects", "EmployeeProjects", "Clients"}, read,
                                                    MapBytes);
}

// The overtime rule of every client is read in one statement rather than one lookup per
// project. A project of no client passes; one whose client does not exist does not.
AccountMap TimesheetData::ReadOvertimeProjects(const std::string& sql)
{
    const db::Rows projects = fns_.Db().Query(sql);
    std::unordered_map<std::string, bool> allowsOvertime;
    // There is no filter on Active, so the rule of an inactive client still applies to its
    // projects.
    for (const db::Row& client : fns_.Db().Query("SELECT ClientID,AllowOvertime FROM Clients"))
        allowsOvertime.emplace(client.Text(0), client.Bool(1));

    AccountMap map;
    map.items.emplace_back();
    for (const db::Row& row : projects) {
        const std::string clientID = row.Text(2);
        const auto client = allowsOvertime.find(clientID);
        // If C1 allows overtime and C2 does not, projects of C1 and projects with an empty
        // ClientID stay, while those of C2 and of an ID without a client record are left out.
        if (!clientID.empty() && (client == allowsOvertime.end() || !client->second))
            continue;
        map.names.emplace_back(row.Text(0), row.Text(1));
        AddItem(map);
    }
    return map;
}

// Works like LoadProjectMap without the overtime case; the alias T is needed in both branches for
// the shared ORDER BY.
AccountMap TimesheetData::LoadTaskMap()
{
    std::string sql;
    if (cfg_.LimitTasksByEmployee && !IsAdministrator(UserLevelOf(fns_.GetSecurityLevel(fns_.State().EmployeeID)))) {
        sql =
            "SELECT T.TaskID,Description FROM Tasks T JOIN EmployeeTasks E ON(T.TaskID=E.TaskID) "
            "WHERE Active=" +
            cfg_.SQLTrue + " AND EmployeeID=" + SqlTextLiteral(fns_.State().EmployeeID);
    } else {
        sql = "SELECT TaskID,Description FROM Tasks T WHERE Active=" + cfg_.SQLTrue;
    }
    sql += cfg_.IDsInFirstColumn ? " ORDER BY T.TaskID" : " ORDER BY Description";
    return LoadMap(sql, {"Tasks", "EmployeeTasks"});
}

AccountMap TimesheetData::LoadPhaseMap()
{
    const std::string sql = "SELECT PhaseID,Description FROM Phases WHERE Active=" + cfg_.SQLTrue +
                            (cfg_.IDsInFirstColumn ? " ORDER BY PhaseID" : " ORDER BY Description");
    return LoadMap(sql, {"Phases"});
}

AccountMap TimesheetData::LoadActionMap()
{
    const std::string sql = "SELECT ActionID,Description FROM Actions WHERE Active=" + cfg_.SQLTrue +
                            (cfg_.IDsInFirstColumn ? " ORDER BY ActionID" : " ORDER BY Description");
    return LoadMap(sql, {"Actions"});
}

// --- State of a period ---

// In project mode the project chosen for approval; otherwise the shown employee, or the
// logged-in user while no employee is chosen.
std::string TimesheetData::ShownEmployeeCondition(bool projectMode) const
{
    if (projectMode)
        return "ProjectID=" + SqlTextLiteral(fns_.State().ApproveProject);
    const std::string& employee = fns_.State().EmployeeID.empty() ? fns_.State().LoginID : fns_.State().EmployeeID;
    return "EmployeeID=" + SqlTextLiteral(employee);
}

// One approved entry is enough for the answer to be true. BETWEEN includes both ends, so adding 6
// days covers seven. Project mode changes both the entries searched and the flag tested.
bool TimesheetData::IsTimesheetApproved(int billingType, bool projectMode, DateTime dte)
{
    const std::string flag = projectMode ? "ProjectApproved=" : "Approved=";
    return AnyRow("SELECT Approved FROM EmployeeTime WHERE " + ShownEmployeeCondition(projectMode) +
                  " AND BillingType=" + SqlIntegerLiteral(billingType) + " AND WorkDate BETWEEN " + DateLiteral(dte) +
                  " AND " + DateLiteral(IncDay(dte, 6)) + " AND " + flag + cfg_.SQLTrue);
}

// Unlike approval, submission has a single flag: project mode changes only whose entries are
// searched.
bool TimesheetData::IsTimesheetSubmitted(int billingType, bool projectMode, DateTime dte)
{
    return AnyRow("SELECT Submitted FROM EmployeeTime WHERE " + ShownEmployeeCondition(projectMode) +
                  " AND BillingType=" + SqlIntegerLiteral(billingType) + " AND WorkDate BETWEEN " + DateLiteral(dte) +
                  " AND " + DateLiteral(IncDay(dte, 6)) + " AND Submitted=" + cfg_.SQLTrue);
}

// The holiday table is asked first, so the second statement runs only for days that are holidays.
bool TimesheetData::IsUnbookedHoliday(DateTime d)
{
    if (!fns_.IsConnected())
        return false;
    if (!AnyRow("SELECT HolidayDate FROM Holidays WHERE HolidayDate = " + DateLiteral(d)))
        return false;
    return !AnyRow("SELECT Approved FROM EmployeeTime WHERE EmployeeID = " + SqlTextLiteral(fns_.State().EmployeeID) +
                   " AND WorkDate = " + DateLiteral(d));
}

// While NoHolidaysOnWeekends is on, holidays on Saturday and Sunday are neither proposed nor
// booked. Tested before the holiday lookups, so weekend days cost no statement.
bool TimesheetData::HolidayMayBeBooked(DateTime d) const
{
    return !cfg_.NoHolidaysOnWeekends || IsWorkday(d);
}

// --- Row lines of a period ---

std::vector<TimeEntry> TimesheetData::LoadEntries(int n, bool projectMode, DateTime s, DateTime last)
{
    // EntryOf reads these columns by position, so the two must change together. The sort brings
    // equal accounts next to each other, which GroupEntriesIntoRowLines relies on because it joins
    // only consecutive entries.
    const db::Rows rows = fns_.Db().Query(
        "SELECT ClientID,ProjectID,TaskID,PhaseID,ActionID,WorkDate,Hours,Comments FROM EmployeeTime "
        "WHERE " +
        ShownEmployeeCondition(projectMode) + " AND BillingType=" + SqlIntegerLiteral(n) + " AND WorkDate BETWEEN " +
        DateLiteral(s) + " AND " + DateLiteral(last) + " ORDER BY ClientID,ProjectID,TaskID,PhaseID,ActionID");
    std::vector<TimeEntry> entries;
    entries.reserve(rows.size());
    for (const db::Row& row : rows)
        entries.push_back(EntryOf(row));
    return entries;
}

// The default timesheet file's lines; blank lines when there is no file. A file that exists
// but cannot be read counts as missing, so that the period can still be entered; the reason
// goes to the error log.
std::vector<std::string> TimesheetData::DefaultRowLines(const RowLineShape& shape)
{
    std::optional<std::string> bytes;
    try {
        // The path and file name are joined as they are, so UserDataPath has to end with a
        // separator. Only ConfigError is handled here; other exceptions reach the caller.
        bytes = ReadFileIfExists(cfg_.UserDataPath + kDefaultTimesheetFile);
    } catch (const ConfigError& e) {
        cfg_.AppendToErrorLog(e.what());
    }
    return DefaultTimesheetRowLines(bytes ? DecodeText(*bytes).text : std::string(), shape);
}

// Writes HoursPerDay into the first line for each unbooked holiday of the period. If the period
// starts on a Monday and Thursday is a holiday, the offset is 3 and the text goes to field 8. A
// day without a column in the grid is left out by SetDayField.
void TimesheetData::ProposeHolidayHours(std::vector<std::string>& rows, DateTime s, DateTime last)
{
    if (rows.empty())
        return;
    const std::string hours = FloatToFixedText(cfg_.HoursPerDay, 2, fs_);
    for (DateTime t = DateOf(s); t <= last; t = IncDay(t, 1)) {
        if (HolidayMayBeBooked(t) && IsUnbookedHoliday(t))
            SetDayField(rows.front(), static_cast<int>(t - DateOf(s)), shape_.commentsColumn, hours);
    }
}

// Chooses the source of the lines in order: stored entries, then the previous period if the option
// allows it, then the default file. The result speaks only of the requested period, so lines taken
// from elsewhere still return false.
bool TimesheetData::BuildTimesheetRows(std::vector<std::string>& rows, int n, bool projectMode, bool fallback,
                                       bool withoutHours, DateTime s)
{
    const Period period = PeriodStartingAt(cfg_.TimesheetEntryPeriod, s);
    const std::vector<TimeEntry> entries = LoadEntries(n, projectMode, period.start, period.last);
    const bool found = !entries.empty();
    if (found) {
        rows = GroupEntriesIntoRowLines(entries, period.start, shape_, withoutHours, fs_);
    } else if (!cfg_.DefaultToPreviousWeeksTimesheet || fallback) {
        rows = DefaultRowLines(shape_);
    } else {
        // Passing true for fallback limits this to one step back: if the previous period is empty
        // too, the inner call takes the default file. Day fields are offsets from the period
        // start, so hours carried over from day 2 of the old period appear on day 2 of the new
        // one. The inner result is ignored on purpose, as found concerns the requested period.
        BuildTimesheetRows(rows, n, projectMode, true, !cfg_.IncludePreviousData,
                           PreviousPeriodStart(cfg_.TimesheetEntryPeriod, period.start));
    }
    // Runs for stored lines as well, so a holiday not yet booked is proposed in a partly filled
    // period. Project mode is left out because the holiday test looks at a single employee's
    // entries.
    if (!projectMode && !withoutHours && n == kHolidayBillingType)
        ProposeHolidayHours(rows, period.start, period.last);
    return found;
}

// --- Sick days ---

double TimesheetData::SickHoursOutsidePeriod(const std::string& employeeID, DateTime dte, DateTime last)
{
    const int year = YearNumber(Today());
    // The parentheses around the OR are essential: AND binds tighter, so without them sick-day,
    // employee and year limits would not apply to days after last. With 16 hours stored before the
    // period and 8 within it, the result is 16.
    const db::Rows rows = fns_.Db().Query(
        "SELECT SUM(Hours) AS SickHours FROM EmployeeTime WHERE BillingType=" + SqlIntegerLiteral(kSickDayBillingType) +
        " AND EmployeeID=" + SqlTextLiteral(employeeID) + " AND WorkDate BETWEEN " +
        DateLiteral(EncodeDate(year, 1, 1)) + " AND " + DateLiteral(EncodeDate(year, 12, 31)) + " AND (WorkDate<" +
        DateLiteral(dte) + " OR WorkDate>" + DateLiteral(last) + ")");
    return rows.empty() ? 0 : rows.front().Float("SickHours");
}

// An empty ID returns at once without a statement, and so does ActionDescription.
std::string TimesheetData::PhaseDescription(const std::string& phaseID)
{
    if (phaseID.empty())
        return {};
    const db::Rows rows = fns_.Db().Query("SELECT Description FROM Phases WHERE PhaseID=" + SqlTextLiteral(phaseID));
    return rows.empty() ? std::string() : rows.front().Text("Description");
}

std::string TimesheetData::ActionDescription(const std::string& actionID)
{
    if (actionID.empty())
        return {};
    const db::Rows rows = fns_.Db().Query("SELECT Description FROM Actions WHERE ActionID=" + SqlTextLiteral(actionID));
    return rows.empty() ? std::string() : rows.front().Text("Description");
}

}  // namespace hw
