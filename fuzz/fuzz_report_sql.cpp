// The SQL of report templates and the filters put into it. Template SQL is rewritten for every
// database family; the pages' filter goes in whole; the sub-report parameter and the chosen IDs
// reach the SQL only as quoted literals.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/dialect.h"
#include "report_sql/report_filter.h"
#include "report_sql/sql_text.h"

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string protocol =
        input.PickValueInArray({"sqlite", "postgresql", "mysql-5", "mariadb", "mssql", "ado", "oracle", "firebird"});
    const std::string filter = input.ConsumeRandomLengthString(40);
    const std::string parameter = input.ConsumeRandomLengthString(20);
    const std::string id = input.ConsumeRandomLengthString(12);
    const bool manager = input.ConsumeBool();
    const std::string sql = input.ConsumeRemainingBytesAsString();

    const std::string rewritten = hw::RewriteReportSql(protocol, sql);
    Require(hw::InsertFilter(rewritten, "") == rewritten);
    if (!filter.empty())
        Require(hw::InsertFilter(rewritten, filter).find(filter) != std::string::npos);
    (void)hw::SelectListPrefix(sql, "EmployeeID");
    (void)hw::JoinTableAlias(sql, "Clients,EmployeeTime, Users");
    (void)hw::FiltersForSql(sql, manager, manager);

    // Without a quote of its own the query keeps the parameter inside one literal.
    const std::string withParameter = hw::WithReportParameter(sql, parameter);
    if (sql.find('\'') == std::string::npos && withParameter != sql)
        Require(withParameter.find(hw::SqlTextLiteral(parameter)) != std::string::npos);

    hw::ReportChoice choice;
    choice.protocol = protocol;
    choice.managerLevel = manager;
    choice.employee = id;
    choice.client = id;
    choice.project = id;
    choice.task = id;
    choice.division = id;
    choice.from = 45355;
    choice.to = 45361;
    choice.fromText = "04.03.2024";
    choice.toText = "10.03.2024";
    choice.divisionEmployees = [](const std::string& division) {
        return "EmployeeID = " + hw::SqlTextLiteral(division);
    };
    choice.translate = [](const std::string& text) { return text; };
    const hw::Filter chosen = hw::ReportFilter(sql, choice);
    if (!id.empty() && !chosen.condition.empty())
        Require(chosen.condition.find(hw::SqlTextLiteral(id)) != std::string::npos);
    return 0;
}
