/*
 * Writes and counts rows that name a given record, whatever table they sit in. InsertReference
 * gets the extra columns a row needs from Required and adds the tested column with the ID after
 * them; CountReferences counts the rows holding that ID. Both resolve the table through TableName,
 * so they look at the same one. Nothing is remembered between calls, so callers must pass a
 * different n wherever two rows would otherwise share a key.
 */
#include "admin/references.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

#include "data/dialect.h"

namespace hw::test {
namespace {

// Table names as the catalogue of a database spells them ("employeetime" on PostgreSQL) are
// the same tables.
bool Is(std::string_view table, std::string_view name)
{
    // The sizes are compared first because std::equal reads as many characters from name as table
    // has.
    return table.size() == name.size() && std::equal(table.begin(), table.end(), name.begin(), [](char a, char b) {
               // tolower is undefined for a negative char, hence the casts.
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// The columns a row needs besides the reference: (columns, values) with {n} for the number.
std::pair<std::string, std::string> Required(const std::string& protocol, std::string_view table,
                                             std::string_view column, int n)
{
    // The column under test must not be among those returned, or the INSERT would name it twice.
    const std::string tag = std::to_string(n);
    const std::string date = SqlDateLiteral(protocol, EncodeDate(2019, 1, 14));
    if (Is(table, "EmployeeTime"))
        return {"WorkDate", date};
    if (Is(table, "EmployeeTimeArchive"))
        return {"ID,WorkDate", std::to_string(1000 + n) + "," + date};
    if (Is(table, "TimesheetPeriods")) {
        // One period per row: the key is the employee and the period's start.
        const std::string start = SqlDateLiteral(protocol, EncodeDate(2019, 1, 14) + n);
        // When EmployeeID is the column under test it is left out here; otherwise the row gets a
        // made-up employee, 'refe3' for n = 3.
        return column == "EmployeeID"
                   ? std::pair<std::string, std::string>{"PeriodStart", start}
                   : std::pair<std::string, std::string>{"EmployeeID,PeriodStart", "'refe" + tag + "'," + start};
    }
    if (Is(table, "Holidays"))
        return {"HolidayDate", date};
    if (Is(table, "Invoices"))
        return {"Invoice", "'INV" + tag + "'"};
    if (Is(table, "Projects"))
        return {"ProjectID", "'refp" + tag + "'"};
    if (Is(table, "Tasks"))
        return {"TaskID", "'reft" + tag + "'"};
    if (Is(table, "Phases"))
        return {"PhaseID", "'refh" + tag + "'"};
    if (Is(table, "Employees"))
        return {"EmployeeID", "'refe" + tag + "'"};
    if (Is(table, "Divisions"))
        return {"DivisionID", "'refd" + tag + "'"};
    // Whichever half of the pair is not under test gets the made-up value.
    if (Is(table, "EmployeeProjects"))
        return column == "EmployeeID" ? std::pair<std::string, std::string>{"ProjectID", "'refp" + tag + "'"}
                                      : std::pair<std::string, std::string>{"EmployeeID", "'refe" + tag + "'"};
    if (Is(table, "EmployeeTasks"))
        return column == "EmployeeID" ? std::pair<std::string, std::string>{"TaskID", "'reft" + tag + "'"}
                                      : std::pair<std::string, std::string>{"EmployeeID", "'refe" + tag + "'"};
    // An empty pair tells InsertReference that the reference alone makes a row.
    return {};
}

std::string TableName(const std::string& protocol, std::string_view table)
{
    // The audit table's name depends on the protocol, so it cannot go into SQL as given.
    return Is(table, "Audit") ? AuditTable(protocol) : std::string(table);
}

}  // namespace

void InsertReference(db::Connection& db, std::string_view table, std::string_view column, const std::string& id, int n)
{
    const auto [columns, values] = Required(db.Protocol(), table, column, n);
    const std::string name = TableName(db.Protocol(), table);
    if (columns.empty()) {
        db.Execute("INSERT INTO " + name + " (" + std::string(column) + ") VALUES (" + SqlTextLiteral(id) + ")");
        return;
    }
    db.Execute("INSERT INTO " + name + " (" + columns + "," + std::string(column) + ") VALUES (" + values + "," +
               SqlTextLiteral(id) + ")");
}

long long CountReferences(db::Connection& db, std::string_view table, std::string_view column, const std::string& id)
{
    const db::Rows rows = db.Query("SELECT COUNT(*) AS N FROM " + TableName(db.Protocol(), table) + " WHERE " +
                                   std::string(column) + "=" + SqlTextLiteral(id));
    return rows.empty() ? 0 : rows.front().Int("N");
}

}  // namespace hw::test
