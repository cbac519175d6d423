/*
 * Builds the surroundings of the lookup tests: the rows they expect, a configuration with its own
 * temporary folder, and a connection that fails on demand. The IDs, flags and missing parents
 * written by InsertReferenceData are what the expected lists are worked out from, so a changed row
 * changes those too. FailingConnection wraps a working connection and checks each statement before
 * handing it on.
 */
#include "fixture.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "data/dialect.h"
#include "data/password_hash.h"

namespace hw::test {

// The hash is made on the first call and kept, so later callers get the same record for the life
// of the process.
const std::string& SecretRecord()
{
    static const std::string record = HashPassword("secret");
    return record;
}

void InsertReferenceData(db::Connection& db)
{
    // The name of the level column depends on the database, so it is asked for by protocol and
    // spliced into the column list.
    const std::string level = LevelColumn(db.Protocol());
    const std::string pw = SqlTextLiteral(SecretRecord());
    const std::string employees =
        "INSERT INTO Employees (EmployeeID,Name," + level + ",Manager,Active,DivisionID,EMail,Type,Password) VALUES ";
    // p3, t3 and h3 have a NULL parent and p4, t4 and h4 an empty one, which covers both forms of
    // having none. IDs and names sort differently, so a list sorted by the wrong column is
    // noticed.
    const char* const statements[] = {
        "INSERT INTO Clients (ClientID,Name,Active,AllowOvertime) VALUES ('c1','Zeta Corp',1,1)",
        "INSERT INTO Clients (ClientID,Name,Active,AllowOvertime) VALUES ('c2','Alpha Ltd',1,0)",
        "INSERT INTO Clients (ClientID,Name,Active,AllowOvertime) VALUES ('c3','Mid Old',0,1)",
        "INSERT INTO Projects (ProjectID,Description,ClientID,Active) VALUES ('p1','Build','c1',1)",
        "INSERT INTO Projects (ProjectID,Description,ClientID,Active) VALUES ('p2','Audit','c2',1)",
        "INSERT INTO Projects (ProjectID,Description,ClientID,Active) VALUES "
        "('p3','Common',NULL,1)",
        "INSERT INTO Projects (ProjectID,Description,ClientID,Active) VALUES ('p4','Shared','',1)",
        "INSERT INTO Projects (ProjectID,Description,ClientID,Active) VALUES "
        "('p5','Legacy','c1',0)",
        "INSERT INTO Tasks (TaskID,Description,ProjectID,Active) VALUES ('t1','Design','p1',1)",
        "INSERT INTO Tasks (TaskID,Description,ProjectID,Active) VALUES ('t2','Test','p2',1)",
        "INSERT INTO Tasks (TaskID,Description,ProjectID,Active) VALUES ('t3','General',NULL,1)",
        "INSERT INTO Tasks (TaskID,Description,ProjectID,Active) VALUES ('t4','Misc','',1)",
        "INSERT INTO Tasks (TaskID,Description,ProjectID,Active) VALUES ('t5','Retired','p1',0)",
        "INSERT INTO Phases (PhaseID,Description,TaskID,Active) VALUES ('h1','Start','t1',1)",
        "INSERT INTO Phases (PhaseID,Description,TaskID,Active) VALUES ('h2','Finish','t2',1)",
        "INSERT INTO Phases (PhaseID,Description,TaskID,Active) VALUES ('h3','Any',NULL,1)",
        "INSERT INTO Phases (PhaseID,Description,TaskID,Active) VALUES ('h4','Blank','',1)",
        "INSERT INTO Phases (PhaseID,Description,TaskID,Active) VALUES ('h5','Dropped','t1',0)",
        "INSERT INTO Actions (ActionID,Description,Active) VALUES ('a1','Write',1)",
        "INSERT INTO Actions (ActionID,Description,Active) VALUES ('a2','Call',1)",
        "INSERT INTO Actions (ActionID,Description,Active) VALUES ('a3','Gone',0)",
        "INSERT INTO Divisions (DivisionID,Description) VALUES ('d1','North')",
        "INSERT INTO Divisions (DivisionID,Description) VALUES ('d2','South')",
    };
    for (const char* sql : statements)
        db.Execute(sql);

    // The values must follow the column order of the employees text above. boss has two active
    // reports, lead only the inactive e3, and tess none.
    const std::string people[] = {
        "('Administrator','Administrator','A',NULL,1,'d2',NULL,'0'," + pw + ")",
        "('boss','Boss','M',NULL,1,'d1',NULL,'0'," + pw + ")",
        "('e1','Carl','U','boss',1,'d1','carl@example.org','1'," + pw + ")",
        "('e2','Dora','U','boss',1,'d1',NULL,'0'," + pw + ")",
        "('lead','Lead','M',NULL,1,NULL,NULL,'0'," + pw + ")",
        "('e3','Eve','U','lead',0,'d2',NULL,'0'," + pw + ")",
        "('tess','Tess','T',NULL,1,NULL,NULL,'0'," + pw + ")",
    };
    for (const std::string& values : people)
        db.Execute(employees + values);

    db.Execute("INSERT INTO EmployeeProjects (EmployeeID,ProjectID) VALUES ('e1','p2')");
    db.Execute("INSERT INTO EmployeeTasks (EmployeeID,TaskID) VALUES ('e1','t1')");
    // t5 is inactive, so this assignment must not show up in e1's limited task list.
    db.Execute("INSERT INTO EmployeeTasks (EmployeeID,TaskID) VALUES ('e1','t5')");
}

TestConfig::TestConfig()
{
    // mkdtemp replaces the X letters in place, so folder_ holds the real name afterwards. If it
    // fails, the constructor throws and the destructor does not run.
    folder_ = (std::filesystem::temp_directory_path() / "hw-lookups-XXXXXX").string();
    if (mkdtemp(folder_.data()) == nullptr)
        throw std::runtime_error("Could not create a temporary folder for the test.");
    cfg.DataPath = folder_ + "/";
}

TestConfig::~TestConfig()
{
    // With an error code, a failed removal is not thrown out of the destructor, which would end
    // the test program.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

FailingConnection::FailingConnection(db::Connection& inner, std::string failOn)
    : inner_(inner), failOn_(std::move(failOn))
{}

// Finds the text anywhere in the statement, case included. An empty failOn_ would match each
// statement.
void FailingConnection::FailIfMatched(const std::string& sql) const
{
    if (sql.find(failOn_) != std::string::npos)
        throw db::Error("Simulated failure of: " + sql);
}

db::Rows FailingConnection::Query(const std::string& sql)
{
    // Checking first keeps a matched statement from reaching the inner connection, so a simulated
    // failure changes no data.
    FailIfMatched(sql);
    return inner_.Query(sql);
}

long long FailingConnection::Execute(const std::string& sql)
{
    FailIfMatched(sql);
    return inner_.Execute(sql);
}

db::Rows FailingConnection::Query(const std::string& sql, const db::Values& values)
{
    // Only the SQL text is searched; a match in the bound values does not count.
    FailIfMatched(sql);
    return inner_.Query(sql, values);
}

long long FailingConnection::Execute(const std::string& sql, const db::Values& values)
{
    FailIfMatched(sql);
    return inner_.Execute(sql, values);
}

}  // namespace hw::test
