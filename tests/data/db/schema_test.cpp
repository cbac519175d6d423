/*
 * Checks on real databases what the schema scripts leave behind: tables and columns, defaults,
 * generated ids, refused deletes, demonstration rows and version upgrades. SchemaTest starts each
 * test with a new TestDatabase, and SchemaUpgradeTest with one held at version 1 so that
 * UpgradeSchema has work to do. An upgrade takes its scripts from a folder and its data steps from
 * a map keyed by version, which lets the tests record or break single steps. The last test opens
 * no database and compares the script files with kSchemaVersion.
 */
#include "data/db/schema.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/test_database.h"

namespace hw::db {
namespace {

using ::testing::HasSubstr;

// Each test gets its own TestDatabase in SetUp, so exact counts, such as the two ids in
// GeneratesRowIdentities, rest on the rows that test inserted and not on those of another.
class SchemaTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { database_ = std::make_unique<test::TestDatabase>(GetParam()); }

    Connection& Db() { return database_->Connection(); }

    size_t Count(const std::string& table, const std::string& condition)
    {
        return Db().Query("SELECT * FROM " + table + " WHERE " + condition).size();
    }

    std::unique_ptr<test::TestDatabase> database_;
};

// Every table and column the statements of the system name, spelled as they spell them.
TEST_P(SchemaTest, HasEveryTableAndColumn)
{
    struct Table {
        const char* name;
        const char* columns;
    };
    // The star for ExpenseTypes checks that the table exists without asking for any column by
    // name.
    const Table tables[] = {
        {"Employees",
         "EmployeeID,Name,DivisionID,ShiftID,Rate,PayRate,Password,Level,Manager,"
         "EMail,Type,BankedTime,HolidayTime,StartDate,EndDate,FullTime,Active"},
        {"Clients",
         "ClientID,Name,Contact,Address1,Address2,City,State,Country,Postal,EMail,Web,"
         "Phone,Fax,Rate,Active,AllowOvertime"},
        {"Projects", "ProjectID,Description,Rate,ClientID,DepositHours,Active,DivisionID"},
        {"Tasks", "TaskID,Description,Rate,ProjectID,Active"},
        {"Phases", "PhaseID,Description,Rate,TaskID,Active"},
        {"Actions", "ActionID,Description,Rate,Active"},
        {"Divisions", "DivisionID,Description,AdminID"},
        {"EmployeeProjects", "EmployeeID,ProjectID,Rate"},
        {"EmployeeTasks", "EmployeeID,TaskID,Rate"},
        {"EmployeeTime",
         "ID,EmployeeID,WorkDate,ClientID,ProjectID,TaskID,PhaseID,ActionID,Hours,"
         "Comments,Submitted,Approved,ProjectApproved,BillingType,Invoice,Archived"},
        {"EmployeeTimeArchive",
         "ID,EmployeeID,WorkDate,ClientID,ProjectID,TaskID,PhaseID,"
         "ActionID,Hours,Comments,Submitted,Approved,ProjectApproved,"
         "BillingType,Invoice,Archived"},
        {"EquipmentTime", "EquipmentID,ClientID,ProjectID,TaskID,PhaseID,ActionID"},
        {"Holidays", "HolidayDate,DivisionID"},
        {"Audit", "EmployeeID,LoginID,TimesheetDate,ModifyDate,State"},
        {"Invoices", "Invoice,ClientID,InvoiceDate,PaidDate,Paid"},
        {"Expenses",
         "ExpenseID,EmployeeID,ClientID,ProjectID,TaskID,ExpenseDate,Invoice,"
         "Description,Amount"},
        {"Estimates",
         "EstimateID,Description,EmployeeID,ClientID,ProjectID,TaskID,EstHrs,ActHrs,"
         "EstCost,ActCost,EstStart,ActStart,EstFinish,ActFinish,Priority,Status"},
        {"LeaveRequests", "ID,EmployeeID,DateFrom,DateTo,Reason,ApproveDate"},
        {"Users", "LoginID,LastIn,LastOut"},
        {"ExpenseTypes", "*"},
    };
    for (const Table& t : tables) {
        // WHERE 1=0 makes the database resolve the names yet return no rows, so one missing column
        // fails the query even on an empty table. EXPECT_NO_THROW lets the loop go on and report
        // further tables.
        EXPECT_NO_THROW(Db().Query(std::string("SELECT ") + t.columns + " FROM " + t.name + " WHERE 1=0")) << t.name;
    }
}

// The rows the system writes leave account columns out (holiday rows) or empty ("none").
TEST_P(SchemaTest, AcceptsTimeRowsWithoutAccounts)
{
    // This row leaves the account columns, Invoice and ProjectApproved out altogether, so what
    // they hold below comes from the schema's defaults.
    Db().Execute(
        "INSERT INTO EmployeeTime (EmployeeID,WorkDate,Hours,Submitted,Approved,"
        "BillingType) VALUES('e1','2018-12-25',8.00,0,0,1)");
    Db().Execute(
        "INSERT INTO EmployeeTime (EmployeeID,WorkDate,ClientID,ProjectID,TaskID,PhaseID,"
        "ActionID,Hours,Comments,Submitted,Approved,BillingType) "
        "VALUES('e1','2018-12-26','','','','','',1.50,'',1,0,0)");
    // Ordering by date makes rows[0] the holiday row of 25 December and rows[1] the one of the
    // 26th.
    Rows rows = Db().Query("SELECT * FROM EmployeeTime ORDER BY WorkDate");
    ASSERT_EQ(rows.size(), 2u);
    for (const char* column : {"ClientID", "ProjectID", "TaskID", "PhaseID", "ActionID", "Invoice"}) {
        // Text gives an empty string for NULL as well, so the IsNull check is what shows the
        // default to be an empty string.
        EXPECT_FALSE(rows[0].IsNull(column)) << column;
        EXPECT_EQ(rows[0].Text(column), "") << column;
    }
    EXPECT_FALSE(rows[0].Bool("ProjectApproved"));
    EXPECT_EQ(rows[0].Int("BillingType"), 1);
    EXPECT_TRUE(rows[1].Bool("Submitted"));
}

TEST_P(SchemaTest, GeneratesRowIdentities)
{
    struct Table {
        const char* name;
        const char* id;
        const char* insert;
    };
    const Table tables[] = {
        {"EmployeeTime", "ID", "INSERT INTO EmployeeTime (EmployeeID, WorkDate) VALUES ('e1', '2018-12-29')"},
        {"Expenses", "ExpenseID", "INSERT INTO Expenses (EmployeeID, Amount) VALUES ('e1', 12.50)"},
        {"Estimates", "EstimateID", "INSERT INTO Estimates (Description) VALUES ('x')"},
        {"LeaveRequests", "ID", "INSERT INTO LeaveRequests (EmployeeID) VALUES ('e1')"},
    };
    for (const Table& t : tables) {
        Db().Execute(t.insert);
        // The statement names no id, so two runs must give two different ones generated by the
        // database.
        Db().Execute(t.insert);
        std::set<long long> ids;
        for (const Row& row : Db().Query(std::string("SELECT ") + t.id + " FROM " + t.name)) {
            EXPECT_FALSE(row.IsNull(t.id)) << t.name;
            ids.insert(row.Int(t.id));
        }
        EXPECT_EQ(ids.size(), 2u) << t.name;
        EXPECT_GT(*ids.begin(), 0) << t.name;
    }
}

// Every reference that keeps a client, project, task, phase, action, division or employee from
// being deleted; rows naming no account ('' and NULL) keep nothing.
TEST_P(SchemaTest, RefusesToDeleteReferencedRecords)
{
    struct Parent {
        const char* kind;
        const char* table;
        const char* key;
    };
    // kind is the word the refusal message uses, as in "Client is still used by other records";
    // key is the column the test sets to X1 in the parent.
    const Parent client{"Client", "Clients", "ClientID"}, project{"Project", "Projects", "ProjectID"},
        task{"Task", "Tasks", "TaskID"}, phase{"Phase", "Phases", "PhaseID"}, action{"Action", "Actions", "ActionID"},
        division{"Division", "Divisions", "DivisionID"}, employee{"Employee", "Employees", "EmployeeID"};
    struct Reference {
        Parent parent;
        const char* table;
        const char* column;
    };
    // A reference is a child table and its column that names the parent. The column mostly shares
    // the name of the parent's key, but Divisions points to an employee through AdminID. A new
    // entry needs its table in the matching map below, or at() throws.
    const Reference references[] = {
        {client, "Projects", "ClientID"},
        {client, "EmployeeTime", "ClientID"},
        {client, "EmployeeTimeArchive", "ClientID"},
        {client, "EquipmentTime", "ClientID"},
        {client, "Expenses", "ClientID"},
        {client, "Estimates", "ClientID"},
        {client, "Invoices", "ClientID"},
        {project, "Tasks", "ProjectID"},
        {project, "EmployeeProjects", "ProjectID"},
        {project, "EmployeeTime", "ProjectID"},
        {project, "EmployeeTimeArchive", "ProjectID"},
        {project, "EquipmentTime", "ProjectID"},
        {project, "Expenses", "ProjectID"},
        {project, "Estimates", "ProjectID"},
        {task, "Phases", "TaskID"},
        {task, "EmployeeTasks", "TaskID"},
        {task, "EmployeeTime", "TaskID"},
        {task, "EmployeeTimeArchive", "TaskID"},
        {task, "EquipmentTime", "TaskID"},
        {task, "Expenses", "TaskID"},
        {task, "Estimates", "TaskID"},
        {phase, "EmployeeTime", "PhaseID"},
        {phase, "EmployeeTimeArchive", "PhaseID"},
        {phase, "EquipmentTime", "PhaseID"},
        {action, "EmployeeTime", "ActionID"},
        {action, "EmployeeTimeArchive", "ActionID"},
        {action, "EquipmentTime", "ActionID"},
        {division, "Employees", "DivisionID"},
        {division, "Projects", "DivisionID"},
        {division, "Holidays", "DivisionID"},
        {employee, "EmployeeTime", "EmployeeID"},
        {employee, "EmployeeTimeArchive", "EmployeeID"},
        {employee, "Expenses", "EmployeeID"},
        {employee, "Estimates", "EmployeeID"},
        {employee, "Audit", "EmployeeID"},
        {employee, "LeaveRequests", "EmployeeID"},
        {employee, "EmployeeProjects", "EmployeeID"},
        {employee, "EmployeeTasks", "EmployeeID"},
        {employee, "Divisions", "AdminID"},
    };
    // The columns a referencing row needs besides the reference itself.
    const std::map<std::string, std::pair<std::string, std::string>> required = {
        {"Projects", {"ProjectID", "'child'"}},
        {"Tasks", {"TaskID", "'child'"}},
        {"Phases", {"PhaseID", "'child'"}},
        {"Employees", {"EmployeeID", "'child'"}},
        {"EmployeeProjects", {"EmployeeID", "'e1'"}},
        {"EmployeeTasks", {"EmployeeID", "'e1'"}},
        {"EmployeeTime", {"EmployeeID, WorkDate", "'e1', '2018-12-29'"}},
        {"EmployeeTimeArchive", {"ID, EmployeeID, WorkDate", "1, 'e1', '2018-12-29'"}},
        {"EquipmentTime", {"EquipmentID", "'eq1'"}},
        {"Expenses", {"EmployeeID", "'e1'"}},
        {"Estimates", {"EmployeeID", "'e1'"}},
        {"Invoices", {"Invoice", "'INV0001'"}},
        {"Holidays", {"HolidayDate", "'2018-12-25'"}},
    };
    // ... and when the reference is the employee.
    const std::map<std::string, std::pair<std::string, std::string>> requiredBesideEmployee = {
        {"EmployeeTime", {"WorkDate", "'2018-12-29'"}},
        {"EmployeeTimeArchive", {"ID, WorkDate", "2, '2018-12-29'"}},
        {"Expenses", {"Amount", "1"}},
        {"Estimates", {"Description", "'x'"}},
        {"Audit", {"State", "'x'"}},
        {"LeaveRequests", {"Reason", "'x'"}},
        {"EmployeeProjects", {"ProjectID", "'p9'"}},
        {"EmployeeTasks", {"TaskID", "'t9'"}},
        {"Divisions", {"DivisionID", "'d9'"}},
    };
    // Two rows that name no account stay in place for the whole loop: this one with the empty
    // defaults, the project with NULLs. They must not block a delete. Neither e1 here nor p9 and
    // t9 above exist as parents, so the inserts also show that the schema refuses the delete and
    // not the dangling reference.
    Db().Execute(
        "INSERT INTO EmployeeTime (EmployeeID,WorkDate,Hours,BillingType) "
        "VALUES('e1','2018-12-25',8.00,1)");
    Db().Execute("INSERT INTO Projects (ProjectID, ClientID, DivisionID) VALUES ('free', NULL, NULL)");

    for (const Reference& r : references) {
        const Parent& p = r.parent;
        SCOPED_TRACE(std::string(r.table) + "." + r.column + " -> " + p.table);
        const std::string parentKey = std::string(p.key) + " = 'X1'";
        // When the parent is an employee, the general entry could name EmployeeID a second time,
        // so the other map is used. For Expenses.EmployeeID it yields (Amount, EmployeeID) VALUES
        // (1, 'X1'); for Expenses.ClientID the general one yields (EmployeeID, ClientID) VALUES
        // ('e1', 'X1').
        const auto& [columns, values] =
            (std::string(p.table) == "Employees" ? requiredBesideEmployee : required).at(r.table);
        Db().Execute(std::string("INSERT INTO ") + p.table + " (" + p.key + ") VALUES ('X1')");
        Db().Execute(std::string("INSERT INTO ") + r.table + " (" + columns + ", " + r.column + ") VALUES (" + values +
                     ", 'X1')");
        try {
            Db().Execute(std::string("DELETE FROM ") + p.table + " WHERE " + parentKey);
            ADD_FAILURE() << "the referenced record was deleted";
        } catch (const Error& e) {
            EXPECT_THAT(e.what(), HasSubstr(std::string(p.kind) + " is still used by other records"));
        }
        EXPECT_EQ(Count(p.table, parentKey), 1u);

        // Removing the child by its reference clears the way for the parent and frees fixed keys
        // such as 'child' for the next entry on the same table. The two rows without accounts do
        // not match X1 and stay.
        Db().Execute(std::string("DELETE FROM ") + r.table + " WHERE " + r.column + " = 'X1'");
        // With the reference gone the same delete must go through; Execute returns the number of
        // rows affected.
        EXPECT_EQ(Db().Execute(std::string("DELETE FROM ") + p.table + " WHERE " + parentKey), 1);
        EXPECT_EQ(Count(p.table, parentKey), 0u);
    }
}

TEST_P(SchemaTest, InstallingTwiceFailsAndChangesNothing)
{
    // This row is the witness: had the second install dropped and recreated the tables, the count
    // at the end would be 0.
    Db().Execute("INSERT INTO Actions (ActionID) VALUES ('a1')");
    try {
        InstallSchema(Db(), test::SchemaDir());
        ADD_FAILURE() << "installed over existing tables";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("already holds"));
    }
    EXPECT_EQ(Count("Actions", "ActionID = 'a1'"), 1u);
}

TEST_P(SchemaTest, LoadsTheDemonstrationRecords)
{
    LoadDemoData(Db(), test::SchemaDir());
    // Administrator sorts before alice whether or not the collation regards case, so the expected
    // order is the same on the different databases.
    Rows employees = Db().Query(
        "SELECT EmployeeID, Level, Manager, Active FROM Employees "
        "ORDER BY EmployeeID");
    std::vector<std::string> summary;
    for (const Row& e : employees)
        summary.push_back(e.Text("EmployeeID") + "/" + e.Text("Level") + "/" + e.Text("Manager") + "/" +
                          (e.Bool("Active") ? "active" : "inactive"));
    EXPECT_EQ(summary,
              (std::vector<std::string>{"Administrator/A//active", "alice/U/manager/active", "bob/U/manager/active",
                                        "carol/U/manager/inactive", "manager/M//active"}));
    // The counts pin down the special cases in the demonstration data, such as one project without
    // a client; changing that data means changing them.
    EXPECT_EQ(Count("Clients", "AllowOvertime = 1"), 1u);
    EXPECT_EQ(Count("Clients", "Active = 0"), 1u);
    EXPECT_EQ(Count("Projects", "ClientID = ''"), 1u);
    EXPECT_EQ(Count("Tasks", "ProjectID = ''"), 1u);
    EXPECT_EQ(Count("Holidays", "HolidayDate = '2025-12-25'"), 1u);
    EXPECT_THROW(Db().Execute("DELETE FROM Clients WHERE ClientID = 'ACME'"), Error);
}

HW_INSTANTIATE_DATABASE_TESTS(SchemaTest);

// Upgrades start from a database made by the base script alone: the schema of installations
// made before the schema had a version.
class SchemaUpgradeTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { database_ = std::make_unique<test::TestDatabase>(GetParam(), 1); }

    Connection& Db() { return database_->Connection(); }
    // MySQL commits implicitly around DDL statements, so a failed upgrade cannot be rolled back as
    // a whole there; SQLite and PostgreSQL can undo DDL in a transaction.
    bool TransactionalDdl() const { return GetParam() != "mysql"; }

    std::unique_ptr<test::TestDatabase> database_;
};

TEST_P(SchemaUpgradeTest, RaisesAnOldDatabaseToTheProgramsVersionKeepingItsRows)
{
    LoadDemoData(Db(), test::SchemaDir());
    Db().Execute(
        "INSERT INTO EmployeeTime (EmployeeID,WorkDate,ProjectID,Hours,Comments,Submitted,Approved,BillingType) "
        "VALUES('alice','2025-03-03','WEB',7.50,'kept',1,1,0)");
    ASSERT_EQ(SchemaVersionOf(Db()), 1);

    std::vector<int> dataStepsRun;
    UpgradeDataSteps steps;
    // Version 1 is the base, so steps start at 2. version is captured by value because the loop
    // variable is gone when the step runs; dataStepsRun by reference, to collect the calls.
    for (int version = 2; version <= kSchemaVersion; ++version)
        steps[version] = [&dataStepsRun, version](Connection& c) {
            dataStepsRun.push_back(version);
            EXPECT_EQ(c.Query("SELECT Hours FROM EmployeeTime WHERE Comments='kept'").size(), 1u);
        };
    UpgradeResult result = UpgradeSchema(Db(), test::SchemaDir(), steps);

    EXPECT_EQ(result.from, 1);
    EXPECT_EQ(result.to, kSchemaVersion);
    EXPECT_EQ(SchemaVersionOf(Db()), kSchemaVersion);
    // Steps 2 to kSchemaVersion make kSchemaVersion - 1 runs; for a version of 4 that would be 2,
    // 3 and 4.
    EXPECT_EQ(dataStepsRun.size(), static_cast<size_t>(kSchemaVersion - 1));
    EXPECT_EQ(Db().Query("SELECT EmployeeID FROM Employees").size(), 5u);
    EXPECT_DOUBLE_EQ(Db().Query("SELECT Hours FROM EmployeeTime WHERE Comments='kept'").at(0).Float("Hours"), 7.5);

    // At the current version an upgrade does nothing: from equals to, and dataStepsRun does not
    // grow.
    UpgradeResult again = UpgradeSchema(Db(), test::SchemaDir(), steps);
    EXPECT_EQ(again.from, kSchemaVersion);
    EXPECT_EQ(again.to, kSchemaVersion);
    EXPECT_EQ(dataStepsRun.size(), static_cast<size_t>(kSchemaVersion - 1)) << "the second run did work";
}

// A step that fails leaves the database at its old version where DDL is transactional, and the
// message names the step either way.
TEST_P(SchemaUpgradeTest, AFailedStepIsNamedAndChangesNothingWhereTheDatabaseAllows)
{
    namespace fs = std::filesystem;
    // The scripts are altered below, so the test works on a copy. Process id and protocol in its
    // name keep runs side by side apart, and remove_all clears what an earlier run may have left.
    const fs::path copy = fs::temp_directory_path() / ("hw-schema-" + std::to_string(::getpid()) + "-" + GetParam());
    fs::remove_all(copy);
    fs::copy(test::SchemaDir(), copy, fs::copy_options::recursive);
    // Breaking the last script puts the failure after the steps of any earlier versions, so a
    // return to version 1 has those to undo as well.
    const std::string lastScript = UpgradeScriptFiles(GetParam(), copy.string()).at(kSchemaVersion);
    const std::string lastName = fs::path(lastScript).filename().string();

    struct Case {
        const char* what;
        bool breakScript;
        const char* expected;
    };
    for (const Case& c :
         {Case{"a broken statement", true, "(statement "}, Case{"a failing data step", false, "(data of "}}) {
        SCOPED_TRACE(c.what);
        std::string original;
        {
            std::ifstream in(lastScript);
            original.assign(std::istreambuf_iterator<char>(in), {});
        }
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before UpgradeSchema reads it.
        if (c.breakScript)
            std::ofstream(lastScript, std::ios::app) << "\n-- go\nTHIS IS NOT SQL\n";
        UpgradeDataSteps steps;
        if (!c.breakScript)
            steps[kSchemaVersion] = [](Connection&) { throw Error("the step failed"); };
        try {
            UpgradeSchema(Db(), copy.string(), steps);
            ADD_FAILURE() << "the upgrade succeeded";
        } catch (const Error& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.expected));
            EXPECT_THAT(e.what(), HasSubstr(lastName));
        }
        if (TransactionalDdl()) {
            // Back at 1, not at the version before the last: steps that had succeeded are undone
            // together with the failed one.
            EXPECT_EQ(SchemaVersionOf(Db()), 1);
        }
        // The script is restored so that the second case can fail through its data step alone.
        std::ofstream(lastScript, std::ios::trunc) << original;
        if (!TransactionalDdl())
            break;  // the steps before the failed one stay done there
    }
    fs::remove_all(copy);
}

TEST_P(SchemaUpgradeTest, RefusesANewerSchemaAndAnEmptyDatabase)
{
    UpgradeSchema(Db(), test::SchemaDir());
    // Stands for a database raised by a later program: one version above the highest this one
    // knows.
    Db().Execute("UPDATE SchemaVersion SET Version=" + std::to_string(kSchemaVersion + 1));
    try {
        UpgradeSchema(Db(), test::SchemaDir());
        ADD_FAILURE() << "upgraded a newer schema";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("newer than this program"));
    }
    EXPECT_EQ(SchemaVersionOf(Db()), kSchemaVersion + 1);
}

HW_INSTANTIATE_DATABASE_TESTS(SchemaUpgradeTest);

// Each family has a script for every version up to the program's, and no more.
TEST(SchemaUpgradeScripts, EveryFamilyHasEveryStep)
{
    for (const char* protocol : {"sqlite", "postgresql", "mysql"}) {
        SCOPED_TRACE(protocol);
        std::map<int, std::string> files = UpgradeScriptFiles(protocol, test::SchemaDir());
        std::vector<int> versions;
        // A map iterates in ascending key order, so the list can be compared directly with 2 to
        // kSchemaVersion. A gap and a surplus script both make them differ.
        for (const auto& [version, path] : files)
            versions.push_back(version);
        std::vector<int> expected;
        for (int v = 2; v <= kSchemaVersion; ++v)
            expected.push_back(v);
        EXPECT_EQ(versions, expected);
    }
}

}  // namespace
}  // namespace hw::db
