// The rename cascade and the save that runs it: every referring table follows a changed ID and
// nothing else does; a rename to a taken ID, a refused update and a failure in the middle of the
// cascade leave every table as it was.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "admin/record_data.h"
#include "admin/references.h"
#include "data/dialect.h"
#include "data/lookups/rename_cascade.h"
#include "support/test_database.h"

namespace hw::test {
namespace {

struct Kind {
    RecordKind kind;
    const char* table;
    const char* key;
};

const Kind kKinds[] = {
    {RecordKind::Action, "Actions", "ActionID"},
    {RecordKind::Client, "Clients", "ClientID"},
    {RecordKind::Division, "Divisions", "DivisionID"},
    {RecordKind::Employee, "Employees", "EmployeeID"},
    {RecordKind::Phase, "Phases", "PhaseID"},
    {RecordKind::Project, "Projects", "ProjectID"},
    {RecordKind::Task, "Tasks", "TaskID"},
};

class RenameCascadeTest : public testing::TestWithParam<std::string> {
protected:
    RenameCascadeTest() : database_(GetParam()) {}

    db::Connection& Db() { return database_.Connection(); }

    // One row naming `id` in every table the cascade of the kind rewrites.
    void SeedReferences(RecordKind kind, const std::string& id, int first)
    {
        int n = first;
        for (const CascadeTarget& target : CascadeTargets(kind))
            InsertReference(Db(), target.table, target.column, id, n++);
    }

    // Counts of `id` in every table of the cascade, by table and column.
    std::map<std::string, long long> Counts(RecordKind kind, const std::string& id)
    {
        std::map<std::string, long long> counts;
        for (const CascadeTarget& target : CascadeTargets(kind)) {
            counts[std::string(target.table) + "." + std::string(target.column)] =
                CountReferences(Db(), target.table, target.column, id);
        }
        return counts;
    }

    // Makes every UPDATE of the table fail with "refused".
    void RefuseUpdatesOf(const std::string& table)
    {
        const std::string name = "refuse_" + table;
        if (GetParam() == "sqlite") {
            Db().Execute("CREATE TRIGGER " + name + " BEFORE UPDATE ON " + table +
                         " BEGIN SELECT RAISE(ABORT, 'refused'); END");
        } else if (GetParam() == "postgresql") {
            Db().Execute("CREATE FUNCTION " + name +
                         "() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$");
            Db().Execute("CREATE TRIGGER " + name + " BEFORE UPDATE ON " + table + " FOR EACH ROW EXECUTE FUNCTION " +
                         name + "()");
        } else {
            Db().Execute("CREATE TRIGGER " + name + " BEFORE UPDATE ON " + table +
                         " FOR EACH ROW BEGIN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END");
        }
    }

    void InsertRecord(const Kind& k, const std::string& id)
    {
        Db().Execute(std::string("INSERT INTO ") + k.table + " (" + k.key + ") VALUES (" + SqlTextLiteral(id) + ")");
    }

    long long RecordCount(const Kind& k, const std::string& id) { return CountReferences(Db(), k.table, k.key, id); }

private:
    TestDatabase database_;
};

TEST_P(RenameCascadeTest, EveryReferringTableFollowsAndNothingElse)
{
    const std::string oldID = "O'ld";  // the quote is doubled in both places
    int n = 0;
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.table);
        SeedReferences(k.kind, oldID, n);
        SeedReferences(k.kind, "other", n + 20);
        n += 40;
        const std::map<std::string, long long> before = Counts(k.kind, oldID);

        ChangeRecordID(Db(), k.kind, oldID, "new");

        for (const auto& [where, count] : Counts(k.kind, oldID))
            EXPECT_EQ(count, 0) << where;
        EXPECT_EQ(Counts(k.kind, "new"), before);
        EXPECT_EQ(Counts(k.kind, "other"), before) << "rows naming another record changed";
        // Back, so that the next kind starts from the old ID again where tables are shared.
        ChangeRecordID(Db(), k.kind, "new", oldID);
    }
}

TEST_P(RenameCascadeTest, ReferencesOutsideTheCascadeKeepTheOldID)
{
    Db().Execute("INSERT INTO Employees (EmployeeID,Manager) VALUES ('e1',''),('e2','e1')");
    InsertReference(Db(), "LeaveRequests", "EmployeeID", "e1", 1);
    Db().Execute("INSERT INTO EmployeeTimeArchive (ID,EmployeeID,WorkDate) VALUES (1,'e1'," +
                 SqlDateLiteral(Db().Protocol(), EncodeDate(2019, 1, 14)) + ")");
    ChangeEmployeeID(Db(), "e1", "e9");
    EXPECT_EQ(CountReferences(Db(), "Employees", "Manager", "e1"), 1);
    EXPECT_EQ(CountReferences(Db(), "LeaveRequests", "EmployeeID", "e1"), 1);
    EXPECT_EQ(CountReferences(Db(), "EmployeeTimeArchive", "EmployeeID", "e1"), 1);
    // The cascade never touches the record's own table.
    EXPECT_EQ(CountReferences(Db(), "Employees", "EmployeeID", "e1"), 1);
}

TEST_P(RenameCascadeTest, ASavedRenameMovesTheRecordAndItsReferencesTogether)
{
    const Kind& client = kKinds[1];
    InsertRecord(client, "c1");
    SeedReferences(RecordKind::Client, "c1", 0);
    const auto before = Counts(RecordKind::Client, "c1");

    const SaveOutcome outcome =
        SaveRecord(Db(), {"Clients", "ClientID", RecordKind::Client}, "c1", "c2", {{"Name", db::Value("Acme")}});
    EXPECT_EQ(outcome.result, SaveOutcome::Result::Updated);
    EXPECT_EQ(RecordCount(client, "c1"), 0);
    EXPECT_EQ(RecordCount(client, "c2"), 1);
    EXPECT_EQ(Counts(RecordKind::Client, "c2"), before);
}

// Each way a rename can fail, with every table compared before and after.
TEST_P(RenameCascadeTest, AFailedRenameChangesNothingAnywhere)
{
    struct Case {
        const char* name;
        const char* refusingTable;   // a trigger refuses updates of it; empty: none
        SaveOutcome::Result result;  // when the save returns
        bool throws;
    };
    const Case cases[] = {
        {"the new ID is taken", "", SaveOutcome::Result::IdTaken, false},
        {"the record's own update is refused", "Tasks", SaveOutcome::Result::UpdateRefused, false},
        {"a table in the middle of the cascade refuses", "Estimates", {}, true},
    };
    const Kind& task = kKinds[6];
    InsertRecord(task, "t1");
    InsertRecord(task, "t2");
    SeedReferences(RecordKind::Task, "t1", 0);
    SeedReferences(RecordKind::Task, "t2", 20);
    const RecordTable tasks{"Tasks", "TaskID", RecordKind::Task};
    const auto before1 = Counts(RecordKind::Task, "t1");
    const auto before2 = Counts(RecordKind::Task, "t2");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.refusingTable != '\0')
            RefuseUpdatesOf(c.refusingTable);
        const std::string newID = c.result == SaveOutcome::Result::IdTaken ? "t2" : "t3";
        const std::vector<ColumnValue> values{{"Description", db::Value("changed")}};
        if (c.throws) {
            EXPECT_THROW(SaveRecord(Db(), tasks, "t1", newID, values), db::Error);
        } else {
            const SaveOutcome outcome = SaveRecord(Db(), tasks, "t1", newID, values);
            EXPECT_EQ(outcome.result, c.result);
            if (c.result == SaveOutcome::Result::UpdateRefused) {
                EXPECT_NE(outcome.error.find("refused"), std::string::npos) << outcome.error;
            }
        }
        EXPECT_EQ(Counts(RecordKind::Task, "t1"), before1);
        EXPECT_EQ(Counts(RecordKind::Task, "t2"), before2);
        EXPECT_EQ(RecordCount(task, "t1"), 1);
        EXPECT_EQ(RecordCount(task, "t2"), 1);
        EXPECT_EQ(RecordCount(task, "t3"), 0);
        EXPECT_EQ(CountReferences(Db(), "Tasks", "Description", "changed"), 0);
    }
}

HW_INSTANTIATE_DATABASE_TESTS(RenameCascadeTest);

}  // namespace
}  // namespace hw::test
