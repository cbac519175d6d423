#include "admin/references.h"

#include <map>
#include <utility>

#include "data/dialect.h"

namespace hw::test {
namespace {

// The columns a row needs besides the reference: (columns, values) with {n} for the number.
std::pair<std::string, std::string> Required(const std::string& protocol, std::string_view table,
                                             std::string_view column, int n)
{
    const std::string tag = std::to_string(n);
    const std::string date = SqlDateLiteral(protocol, EncodeDate(2019, 1, 14));
    if (table == "EmployeeTime")
        return {"WorkDate", date};
    if (table == "Holidays")
        return {"HolidayDate", date};
    if (table == "Invoices")
        return {"Invoice", "'INV" + tag + "'"};
    if (table == "Projects")
        return {"ProjectID", "'refp" + tag + "'"};
    if (table == "Tasks")
        return {"TaskID", "'reft" + tag + "'"};
    if (table == "Phases")
        return {"PhaseID", "'refh" + tag + "'"};
    if (table == "Employees")
        return {"EmployeeID", "'refe" + tag + "'"};
    if (table == "Divisions")
        return {"DivisionID", "'refd" + tag + "'"};
    if (table == "EmployeeProjects")
        return column == "EmployeeID" ? std::pair<std::string, std::string>{"ProjectID", "'refp" + tag + "'"}
                                      : std::pair<std::string, std::string>{"EmployeeID", "'refe" + tag + "'"};
    if (table == "EmployeeTasks")
        return column == "EmployeeID" ? std::pair<std::string, std::string>{"TaskID", "'reft" + tag + "'"}
                                      : std::pair<std::string, std::string>{"EmployeeID", "'refe" + tag + "'"};
    return {};
}

std::string TableName(const std::string& protocol, std::string_view table)
{
    return table == "Audit" ? AuditTable(protocol) : std::string(table);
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
