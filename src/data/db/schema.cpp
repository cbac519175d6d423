/*
 * Creates the database tables from script files and brings older databases up to kSchemaVersion. A
 * script is read whole, cut into statements by SplitScript and run one by one. A new database gets
 * the family's base script, which is version 1, and then the same numbered upgrade scripts that an
 * existing one gets, so both arrive at the same schema by the same steps. SchemaVersionOf tells
 * where an upgrade starts. Where the database can undo DDL, the whole run is one transaction; on
 * MySQL each step stands by itself.
 */
#include "data/db/schema.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "base/ascii.h"
#include "data/db/driver_text.h"

namespace hw::db {
namespace {

// Takes off "\r" too, because scripts are read in binary mode and a file with Windows line ends
// must still match "-- go". The result points into the caller's line.
std::string_view Trimmed(std::string_view line)
{
    size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    size_t last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

bool HasContent(const std::string& statement)
{
    return statement.find_first_not_of(" \t\r\n") != std::string::npos;
}

// Drops the blanks and the one ";" that end a statement.
std::string WithoutEnd(std::string statement)
{
    // The cast matters: isspace is undefined for negative values, which bytes of UTF-8 text can be
    // where char is signed.
    while (!statement.empty() && std::isspace(static_cast<unsigned char>(statement.back())))
        statement.pop_back();
    if (!statement.empty() && statement.back() == ';')
        statement.pop_back();
    return statement;
}

std::string ReadScript(const std::string& schemaDir, const std::string& fileName)
{
    std::string path = schemaDir;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += fileName;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Error(fmt::format("Cannot read the script file \"{}\".", path));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Stops at the first statement that fails and adds its place, counted from 1 over the pieces
// SplitScript returns, not over the lines of the file. The statements before it have already run;
// undoing them is up to the caller's transaction.
void RunScript(Connection& c, const std::string& fileName, const std::string& script)
{
    std::vector<std::string> statements = SplitScript(script);
    for (size_t i = 0; i < statements.size(); ++i) {
        try {
            c.Execute(statements[i]);
        } catch (const Error& e) {
            throw Error(fmt::format("{} (statement {} of {})", DriverMessageOf(e), i + 1, fileName));
        }
    }
}

// WHERE 1=0 fetches no rows, so the statement tests only whether the table and column can be read.
// Ask before a transaction begins: on PostgreSQL a failed statement makes the rest of its
// transaction fail.
bool TablesExist(Connection& c)
{
    try {
        c.Query("SELECT EmployeeID FROM Employees WHERE 1=0");
        return true;
    } catch (const Error&) {
        return false;  // the expected answer of an empty database
    }
}

// MySQL commits implicitly at each CREATE or ALTER TABLE, so a transaction around a script could
// not take it back.
bool AllowsDdlInTransactions(const std::string& protocol)
{
    return BackendName(protocol) != "mysql";
}

bool VersionTableExists(Connection& c)
{
    try {
        c.Query("SELECT Version FROM SchemaVersion WHERE 1=0");
        return true;
    } catch (const Error&) {
        return false;  // a database of version 1
    }
}

// "sqlite", "postgresql" or "mysql": the folder of the family's upgrade scripts.
std::string FamilyFolder(const std::string& protocol)
{
    std::string file = SchemaFileName(protocol);
    // Cuts off the four characters of ".sql": "postgresql.sql" gives "postgresql".
    return file.substr(0, file.size() - 4);
}

// The version a script file's name begins with ("007-periods.sql" -> 7), or 0.
int VersionOfFileName(const std::string& name)
{
    int version = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), version);
    // Reading *end is valid even when the digits fill the name, since a std::string ends in a null
    // character. A number too large for int sets ec and gives 0 as well.
    if (ec != std::errc() || end == name.data() || *end != '-' || !name.ends_with(".sql"))
        return 0;
    return version;
}

// The version is written last, after the script and its data step, so without a transaction a step
// that stops halfway still leaves the previous number recorded. The UPDATE needs an existing row:
// a version 1 database has no SchemaVersion table, so the script of version 2 must create it and
// fill in its one row.
void RunUpgradeStep(Connection& c, int version, const std::string& path, const UpgradeDataSteps& dataSteps)
{
    std::string fileName = std::filesystem::path(path).filename().string();
    std::string folder = std::filesystem::path(path).parent_path().string();
    RunScript(c, fileName, ReadScript(folder, fileName));
    if (auto step = dataSteps.find(version); step != dataSteps.end()) {
        try {
            step->second(c);
        } catch (const std::exception& e) {
            throw Error(fmt::format("{} (data of {})", DriverMessageOf(e), fileName));
        }
    }
    c.Execute(fmt::format("UPDATE SchemaVersion SET Version={}", version));
}

// Runs the steps after `from` up to `to` (all of them must be there).
void RunUpgradeSteps(Connection& c, const std::string& schemaDir, int from, int to, const UpgradeDataSteps& dataSteps)
{
    std::map<int, std::string> files = UpgradeScriptFiles(c.Protocol(), schemaDir);
    // From 3 to 5 this runs 4 and then 5; with from equal to to it runs nothing.
    for (int version = from + 1; version <= to; ++version) {
        auto file = files.find(version);
        if (file == files.end())
            throw Error(
                fmt::format("The upgrade script of schema version {} is missing from \"{}\".", version, schemaDir));
        RunUpgradeStep(c, version, file->second, dataSteps);
    }
}

// Every column name of the schema, spelled as the statements of the system spell it.
constexpr std::array kColumnNames = {
    "AdminID",      "ActCost",      "ActFinish",    "ActHrs",      "ActStart",
    "ActionID",     "Active",       "Address1",     "Address2",    "AllowOvertime",
    "Amount",       "ApproveDate",  "Approved",     "Archived",    "BankedTime",
    "BillingType",  "BankedCharge", "BankedChange", "ChangedAt",   "ChangedByLoginID",
    "LastAction",   "PeriodStart",  "RejectReason", "City",        "ClientID",
    "Comments",     "Contact",      "Country",      "DateFrom",    "DateTo",
    "DepositHours", "Description",  "DivisionID",   "EMail",       "EmployeeID",
    "EndDate",      "EquipmentID",  "EstCost",      "EstFinish",   "EstHrs",
    "EstStart",     "EstimateID",   "ExpenseDate",  "ExpenseID",   "ExpenseType",
    "Fax",          "FullTime",     "HolidayDate",  "HolidayTime", "Hours",
    "ID",           "Invoice",      "InvoiceDate",  "LastIn",      "LastOut",
    "Level",        "LoginID",      "Manager",      "ModifyDate",  "MustChangePassword",
    "Name",         "Paid",         "PaidDate",     "Password",    "PayRate",
    "PhaseID",      "Phone",        "Postal",       "Priority",    "ProjectApproved",
    "ProjectID",    "Rate",         "Reason",       "ShiftID",     "StartDate",
    "State",        "Status",       "Submitted",    "TaskID",      "TimesheetDate",
    "Type",         "Version",      "Web",          "WorkDate",
};

}  // namespace

// Only the beginning of the protocol is compared, so "sqlite3" gives "sqlite.sql" too.
std::string SchemaFileName(const std::string& protocol)
{
    std::string_view p(protocol);
    if (p.substr(0, 6) == "sqlite")
        return "sqlite.sql";
    if (p.substr(0, 10) == "postgresql")
        return "postgresql.sql";
    if (p.substr(0, 5) == "mysql")
        return "mysql.sql";
    throw Error(fmt::format("There is no schema file for protocol \"{}\".", protocol));
}

// Only a line "-- go" separates statements; a semicolon does not, so a trigger body with several
// of them stays whole. Other lines that begin with "--" are dropped, while a comment after code on
// the same line stays. "A;", "-- go", "-- note", "B;" gives "A" and "B".
std::vector<std::string> SplitScript(const std::string& script)
{
    std::vector<std::string> statements;
    std::string current;
    auto finish = [&] {
        if (HasContent(current))
            statements.push_back(WithoutEnd(current));
        current.clear();
    };
    std::istringstream lines(script);
    std::string line;
    while (std::getline(lines, line)) {
        std::string_view trimmed = Trimmed(line);
        if (trimmed == "-- go")
            finish();
        else if (trimmed.substr(0, 2) != "--")
            current += line + '\n';
    }
    // The last statement needs no "-- go" after it; if the script ends with one, HasContent keeps
    // an empty statement out.
    finish();
    return statements;
}

void InstallSchema(Connection& c, const std::string& schemaDir)
{
    InstallSchema(c, schemaDir, kSchemaVersion);
}

// The script is read and the tables are looked for before anything is written, so a missing base
// file or a filled database changes nothing. Upgrades start from 1 and get no data steps.
void InstallSchema(Connection& c, const std::string& schemaDir, int version)
{
    std::string fileName = SchemaFileName(c.Protocol());
    std::string script = ReadScript(schemaDir, fileName);
    if (TablesExist(c))
        throw Error("The database already holds the Hourwise tables; nothing was changed.");
    if (!AllowsDdlInTransactions(c.Protocol())) {
        RunScript(c, fileName, script);
        RunUpgradeSteps(c, schemaDir, 1, version, {});
        return;
    }
    Transaction transaction(c);
    RunScript(c, fileName, script);
    RunUpgradeSteps(c, schemaDir, 1, version, {});
    transaction.Commit();
}

// Gives 0 without tables and 1 when there are tables but no SchemaVersion; otherwise the number in
// its single row.
int SchemaVersionOf(Connection& c)
{
    if (!TablesExist(c))
        return 0;
    if (!VersionTableExists(c))
        return 1;
    Rows rows = c.Query("SELECT Version FROM SchemaVersion");
    if (rows.size() != 1)
        throw Error(fmt::format("The SchemaVersion table holds {} rows instead of one.", rows.size()));
    return static_cast<int>(rows.front().Int("Version"));
}

// Equal numbers in the result mean that nothing had to be done. On MySQL the steps finished before
// an error stay, and the next run starts at the step that failed.
UpgradeResult UpgradeSchema(Connection& c, const std::string& schemaDir, const UpgradeDataSteps& dataSteps)
{
    const int from = SchemaVersionOf(c);
    if (from == 0)
        throw Error("The database holds no Hourwise tables: create them with hourwise --init-db.");
    if (from > kSchemaVersion)
        throw Error(
            fmt::format("The database's schema is version {}, newer than this program's version {}: "
                        "run a newer Hourwise.",
                        from, kSchemaVersion));
    if (from == kSchemaVersion)
        return {from, from};
    if (!AllowsDdlInTransactions(c.Protocol())) {
        RunUpgradeSteps(c, schemaDir, from, kSchemaVersion, dataSteps);
        return {from, kSchemaVersion};
    }
    Transaction transaction(c);
    RunUpgradeSteps(c, schemaDir, from, kSchemaVersion, dataSteps);
    transaction.Commit();
    return {from, kSchemaVersion};
}

std::map<int, std::string> UpgradeScriptFiles(const std::string& protocol, const std::string& schemaDir)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(schemaDir) / "upgrades" / FamilyFolder(protocol);
    std::map<int, std::string> files;
    std::error_code ec;
    // With ec given, a folder that cannot be opened yields an empty map instead of an exception;
    // RunUpgradeSteps then reports the script it misses.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        int version = VersionOfFileName(entry.path().filename().string());
        // Drops files without a version (0) and version 1, which is the base script. "007-a.sql"
        // and "7-b.sql" are both 7 and are refused below.
        if (version < 2)
            continue;
        auto [at, added] = files.emplace(version, entry.path().string());
        if (!added)
            throw Error(fmt::format("Two upgrade scripts of version {}: \"{}\" and \"{}\".", version, at->second,
                                    entry.path().string()));
    }
    return files;
}

void LoadDemoData(Connection& c, const std::string& schemaDir)
{
    std::string script = ReadScript(schemaDir, "demo.sql");
    // Used for MySQL too, so demo.sql should hold rows only: a DDL statement in it would commit
    // what came before.
    Transaction transaction(c);
    RunScript(c, "demo.sql", script);
    transaction.Commit();
}

// PostgreSQL folds unquoted names to lower case, so a result may say "employeeid" where the code
// asks for "EmployeeID". A name not in the list, such as an alias, comes back unchanged. The map
// is built once, on the first call.
std::string CanonicalColumnName(const std::string& name)
{
    static const std::unordered_map<std::string, std::string> byLowerName = [] {
        std::unordered_map<std::string, std::string> map;
        for (const char* column : kColumnNames)
            map.emplace(AsciiLowerCase(column), column);
        return map;
    }();
    auto found = byLowerName.find(AsciiLowerCase(name));
    return found == byLowerName.end() ? name : found->second;
}

}  // namespace hw::db
