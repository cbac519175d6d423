/*
 * Builds and runs the SQL of the record editors from a table descriptor and a list of column
 * values. SaveRecord ties the helpers together: inside one transaction it tests the IDs, lets
 * ChangeRecordID move the references, and then picks UpdateRow or InsertRow by asking
 * RecordExists. Values are bound in the order of their placeholders, so each statement has to add
 * both in step.
 */
#include "admin/record_data.h"

#include "data/dialect.h"

namespace hw {
namespace {

constexpr const char* kIdTaken = "Another record already has this ID.";
// The marker "{}" is replaced after translation, so one translated text serves every ID.
constexpr const char* kIdInUse = "The ID \"{}\" is already in use.";

// Level is a reserved word in some dialects; every other column is written as the schema has it.
std::string ColumnName(const std::string& protocol, const std::string& column)
{
    return column == "Level" ? LevelColumn(protocol) : column;
}

// The key condition; the ID is bound as the statement's last value.
std::string KeyCondition(const RecordTable& table)
{
    return " WHERE " + table.keyColumn + "=:key";
}

void UpdateRow(db::Connection& db, const RecordTable& table, const std::string& key, const std::string& typedID,
               const std::vector<ColumnValue>& values)
{
    const std::string& protocol = db.Protocol();
    std::string sql = "UPDATE " + table.table + " SET " + table.keyColumn + "=:id";
    db::Values bound{typedID};
    for (const ColumnValue& v : values) {
        if (v.insertOnly)
            continue;
        // The number is the count of values already bound, and the typed ID makes the first one
        // :v1. With the columns Name and Rate the text goes on as ", Name=:v1, Rate=:v2"; a
        // skipped insert-only column uses up no number.
        sql += ", " + ColumnName(protocol, v.column) + "=:v" + std::to_string(bound.size());
        bound.push_back(v.value);
    }
    bound.push_back(key);
    db.Execute(sql + KeyCondition(table), bound);
}

void InsertRow(db::Connection& db, const RecordTable& table, const std::string& typedID,
               const std::vector<ColumnValue>& values)
{
    const std::string& protocol = db.Protocol();
    std::string columns = table.keyColumn;
    std::string placeholders = ":id";
    db::Values bound{typedID};
    // Insert-only columns are written here as well, unlike in UpdateRow.
    for (const ColumnValue& v : values) {
        columns += "," + ColumnName(protocol, v.column);
        placeholders += ",:v" + std::to_string(bound.size());
        bound.push_back(v.value);
    }
    db.Execute("INSERT INTO " + table.table + " (" + columns + ") VALUES(" + placeholders + ")", bound);
}

}  // namespace

std::optional<db::Row> LoadRecordRow(db::Connection& db, const RecordTable& table, const std::string& id)
{
    db::Rows rows = db.Query("SELECT * FROM " + table.table + KeyCondition(table), {id});
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

bool RecordExists(db::Connection& db, const RecordTable& table, const std::string& id)
{
    return !db.Query("SELECT " + table.keyColumn + " FROM " + table.table + KeyCondition(table), {id}).empty();
}

void DeleteRecord(db::Connection& db, const RecordTable& table, const std::string& id)
{
    db.Execute("DELETE FROM " + table.table + KeyCondition(table), {id});
}

Result<Saved> SaveRecord(db::Connection& db, const RecordTable& table, const std::string& oldID,
                         const std::string& typedID, const std::vector<ColumnValue>& values, const Translate& translate,
                         const std::function<void(db::Connection&)>& alsoInTransaction)
{
    db::Transaction transaction(db);
    if (oldID.empty() && RecordExists(db, table, typedID)) {
        std::string message = translate(kIdInUse);
        message.replace(message.find("{}"), 2, typedID);
        return Refusal{std::move(message)};
    }
    const bool renamed = !oldID.empty() && oldID != typedID;
    if (renamed) {
        // Without this test the cascade would move the references onto the other record before
        // the duplicate key refused the update.
        if (RecordExists(db, table, typedID))
            return Refusal{translate(kIdTaken)};
        ChangeRecordID(db, table.kind, oldID, typedID);
    }
    // An existing record is looked up under its old ID, and UpdateRow sets the new one in the same
    // statement. For "A1" renamed to "A2", the key is "A1" and :id is "A2".
    const std::string key = oldID.empty() ? typedID : oldID;
    Saved saved{Saved::Write::Inserted, {}};
    if (RecordExists(db, table, key)) {
        try {
            UpdateRow(db, table, key, typedID, values);
        } catch (const db::Error& e) {
            return Saved{Saved::Write::UpdateRefused, e.what()};  // rolled back with the cascade
        }
        saved.write = Saved::Write::Updated;
    } else {
        InsertRow(db, table, typedID, values);
    }
    // An empty function is allowed and skipped. The call has to come before Commit, so that what
    // it writes is stored or dropped together with the record.
    if (alsoInTransaction)
        alsoInTransaction(db);
    transaction.Commit();
    return saved;
}

}  // namespace hw
