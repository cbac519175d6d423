#pragma once
// The statements of the record editors: load, test, insert, update and delete one record of a
// reference table, and save a record with its rename cascade in one transaction. Table and column
// names come from the editors' descriptors, never from user input; every value is bound.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "data/db/connection.h"
#include "data/lookups/rename_cascade.h"

namespace hw {

// A column of a record statement and its value, bound to the statement (what users type never
// becomes statement text). Dates are bound as "yyyy-MM-dd" text.
struct ColumnValue {
    std::string column;
    db::Value value;
    bool insertOnly = false;  // written when the record is inserted, left alone by an update
};

// A reference table and its key column.
struct RecordTable {
    std::string table;
    std::string keyColumn;
    RecordKind kind;
};

// The record's row; nullopt when there is none.
std::optional<db::Row> LoadRecordRow(db::Connection& db, const RecordTable& table, const std::string& id);
bool RecordExists(db::Connection& db, const RecordTable& table, const std::string& id);
// Throws db::Error when the database refuses (a record that other rows still name).
void DeleteRecord(db::Connection& db, const RecordTable& table, const std::string& id);

// What a save did. When the database refused the record's own update nothing changed either,
// but that is the database's word, not a refusal of the typed values: `databaseText` says why.
struct Saved {
    enum class Write { Updated, Inserted, UpdateRefused };
    Write write;
    std::string databaseText;  // UpdateRefused only
};

// A text in the user's language.
using Translate = std::function<std::string(const std::string&)>;

// Saves the record under `typedID`. `oldID` is the ID it was loaded with (empty for a new
// record, which never takes the place of a stored one: refused with "The ID "X" is already in
// use." when the ID is taken). A changed ID is first tested (refused with "Another record already
// has this ID." when another record has it), then carried into the referring tables; then the
// record with key old-or-typed ID is updated when it exists and inserted otherwise (a record
// deleted meanwhile is stored again). Refusals are translated with `translate`.
// `alsoInTransaction` runs after the record's own statement (the audit lines of the change). All
// of it runs in one transaction: any failure leaves every table as it was. A refused insert,
// cascade or extra statement throws db::Error.
Result<Saved> SaveRecord(db::Connection& db, const RecordTable& table, const std::string& oldID,
                         const std::string& typedID, const std::vector<ColumnValue>& values, const Translate& translate,
                         const std::function<void(db::Connection&)>& alsoInTransaction = {});

}  // namespace hw
