// The rename cascade and the save that runs it: every referring table follows a changed ID and
// nothing else does; a rename to a taken ID, a refused update and a failure in the middle of the
// cascade leave every table as it was.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "admin/record_data.h"
#include "admin/references.h"
#include "data/db/dataset.h"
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

// Which columns hold an ID of which kind, by their names, written here and not taken from the
// cascade: an employee is also a manager, a division's administrator and whoever logged in or
// acted (LoginID, ChangedByLoginID).
const std::map<std::string, RecordKind, std::less<>>& ColumnsOfKinds()
{
    static const std::map<std::string, RecordKind, std::less<>> columns = {
        {"actionid", RecordKind::Action},           {"clientid", RecordKind::Client},
        {"divisionid", RecordKind::Division},       {"employeeid", RecordKind::Employee},
        {"manager", RecordKind::Employee},          {"adminid", RecordKind::Employee},
        {"loginid", RecordKind::Employee},          {"phaseid", RecordKind::Phase},
        {"projectid", RecordKind::Project},         {"taskid", RecordKind::Task},
        {"changedbyloginid", RecordKind::Employee},
    };
    return columns;
}

std::string Lowered(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct Reference {
    std::string table;
    std::string column;
};

// Every column of every table of the database's catalogue that holds an ID of the kind, except
// the record's own key.
std::vector<Reference> CatalogueReferences(db::Connection& db, const Kind& kind)
{
    const std::string& protocol = db.Protocol();
    std::string sql;
    if (protocol == "sqlite")
        sql = "SELECT name AS t FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite%'";
    else if (protocol == "postgresql")
        sql =
            "SELECT CAST(table_name AS VARCHAR(128)) AS t FROM information_schema.tables "
            "WHERE table_schema=current_schema() AND table_type='BASE TABLE'";
    else
        sql =
            "SELECT table_name AS t FROM information_schema.tables WHERE table_schema=DATABASE() AND "
            "table_type='BASE TABLE'";
    std::vector<Reference> references;
    for (const db::Row& row : db.Query(sql)) {
        const std::string table = row.Text("t");
        for (const db::ColumnInfo& column : db::TableColumns(db, table)) {
            const auto found = ColumnsOfKinds().find(Lowered(column.name));
            if (found == ColumnsOfKinds().end() || found->second != kind.kind)
                continue;
            if (Lowered(table) == Lowered(kind.table) && Lowered(column.name) == Lowered(kind.key))
                continue;
            references.push_back({table, column.name});
        }
    }
    return references;
}

// Independent of the cascade's own list: every column the catalogue says holds the kind follows
// a rename, and rows naming another record keep theirs.
TEST_P(RenameCascadeTest, EveryColumnTheCatalogueHoldsOfTheKindFollowsARename)
{
    int n = 100;
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.table);
        const std::vector<Reference> references = CatalogueReferences(Db(), k);
        ASSERT_FALSE(references.empty());
        for (const Reference& r : references) {
            InsertReference(Db(), r.table, r.column, "old1", n++);
            InsertReference(Db(), r.table, r.column, "other1", n++);
        }
        ChangeRecordID(Db(), k.kind, "old1", "new1");
        for (const Reference& r : references) {
            const std::string where = r.table + "." + r.column;
            EXPECT_EQ(CountReferences(Db(), r.table, r.column, "old1"), 0) << where;
            EXPECT_EQ(CountReferences(Db(), r.table, r.column, "new1"), 1) << where;
            EXPECT_EQ(CountReferences(Db(), r.table, r.column, "other1"), 1) << where;
        }
        // The tables are shared between kinds: the next kind starts afresh.
        for (const Reference& r : references) {
            Db().Execute("DELETE FROM " + (Lowered(r.table) == "audit" ? AuditTable(Db().Protocol()) : r.table) +
                         " WHERE " + r.column + " IN ('new1','other1')");
        }
    }
}

// A record cannot be deleted while any column of any table still names it; once nothing does,
// it goes.
TEST_P(RenameCascadeTest, ADeleteIsRefusedWhileAnyColumnOfTheKindNamesTheRecord)
{
    int n = 300;
    for (const Kind& k : kKinds) {
        for (const Reference& r : CatalogueReferences(Db(), k)) {
            const std::string where = r.table + "." + r.column;
            SCOPED_TRACE(where);
            InsertRecord(k, "gone");
            InsertReference(Db(), r.table, r.column, "gone", n++);
            const RecordTable table{k.table, k.key, k.kind};
            EXPECT_THROW(DeleteRecord(Db(), table, "gone"), db::Error);
            EXPECT_EQ(RecordCount(k, "gone"), 1);
            Db().Execute("DELETE FROM " + (Lowered(r.table) == "audit" ? AuditTable(Db().Protocol()) : r.table) +
                         " WHERE " + r.column + "='gone'");
            EXPECT_NO_THROW(DeleteRecord(Db(), table, "gone"));
            EXPECT_EQ(RecordCount(k, "gone"), 0);
        }
    }
}

std::string Untranslated(const std::string& text)
{
    return text;
}

TEST_P(RenameCascadeTest, ASavedRenameMovesTheRecordAndItsReferencesTogether)
{
    const Kind& client = kKinds[1];
    InsertRecord(client, "c1");
    SeedReferences(RecordKind::Client, "c1", 0);
    const auto before = Counts(RecordKind::Client, "c1");

    const Result<Saved> saved = SaveRecord(Db(), {"Clients", "ClientID", RecordKind::Client}, "c1", "c2",
                                           {{"Name", db::Value("Acme")}}, Untranslated);
    ASSERT_TRUE(saved.Ok()) << saved.Message();
    EXPECT_EQ(saved->write, Saved::Write::Updated);
    EXPECT_EQ(RecordCount(client, "c1"), 0);
    EXPECT_EQ(RecordCount(client, "c2"), 1);
    EXPECT_EQ(Counts(RecordKind::Client, "c2"), before);
}

// How a failed rename ends.
enum class Outcome { IdTaken, UpdateRefused, Throws };

// Each way a rename can fail, with every table compared before and after.
TEST_P(RenameCascadeTest, AFailedRenameChangesNothingAnywhere)
{
    struct Case {
        const char* name;
        const char* refusingTable;  // a trigger refuses updates of it; empty: none
        Outcome outcome;
    };
    const Case cases[] = {
        {"the new ID is taken", "", Outcome::IdTaken},
        {"the record's own update is refused", "Tasks", Outcome::UpdateRefused},
        {"a table in the middle of the cascade refuses", "Estimates", Outcome::Throws},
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
        const std::string newID = c.outcome == Outcome::IdTaken ? "t2" : "t3";
        const std::vector<ColumnValue> values{{"Description", db::Value("changed")}};
        if (c.outcome == Outcome::Throws) {
            EXPECT_THROW((void)SaveRecord(Db(), tasks, "t1", newID, values, Untranslated), db::Error);
        } else if (c.outcome == Outcome::IdTaken) {
            const Result<Saved> saved = SaveRecord(Db(), tasks, "t1", newID, values, Untranslated);
            EXPECT_EQ(saved.Message(), "Another record already has this ID.");
        } else {
            const Result<Saved> saved = SaveRecord(Db(), tasks, "t1", newID, values, Untranslated);
            ASSERT_TRUE(saved.Ok()) << saved.Message();
            EXPECT_EQ(saved->write, Saved::Write::UpdateRefused);
            EXPECT_NE(saved->databaseText.find("refused"), std::string::npos) << saved->databaseText;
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
