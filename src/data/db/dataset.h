#pragma once
// A data set: the rows of a table or of a query, read a page at a time, with a current record
// that can be edited, inserted, posted, cancelled and deleted. Tables reach a million rows, so a
// data set never holds more than one page of them; it counts the rows and knows where its page
// starts. Rows are ordered by their key columns, and edits and deletes find their row by its key
// values, always through bound values.
//
//   db::DataSet divisions(db, db::TableSource{"Divisions", {"DivisionID"}});
//   divisions.Open();                         // the first page; the first record is current
//   divisions.Edit();
//   divisions.SetText("Description", typed);
//   divisions.Post();                         // UPDATE Divisions SET ... WHERE DivisionID=:k1
//
// Bound controls (web/data_controls/data_controls.h) follow the data set through Subscribe.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/db/connection.h"

namespace hw::db {

// Every row of a table. `keyColumns` find one row for edits and deletes; a table without a key
// (none given) is keyed by all its columns, and an edit or delete that would touch more than one
// identical row is refused.
struct TableSource {
    std::string table;
    std::vector<std::string> keyColumns;
};

// The rows of a SELECT statement, with its bound values. Edits go to `table` (the table the rows
// come from), found by `keyColumns`; without a table the data set is read-only. `columns` names
// the columns when the statement may return no rows (else they come from the first row).
struct QuerySource {
    std::string select;
    Values values;
    std::vector<std::string> keyColumns;
    std::string table;
    std::vector<std::string> columns;
};

enum class DataSetState { Inactive, Browse, Edit, Insert };

class DataSet;

// The changes a guard rules on.
enum class Change { Insert, Edit, Delete };

// The values a write stores: the changed columns by name, as they will be written (null: NULL).
using WrittenValues = std::vector<std::pair<std::string, std::optional<std::string>>>;

// What the owner of a data set allows of its records. Asked before an insert, an edit or a delete
// starts (and by a navigator, to offer its buttons), and again inside the transaction of every
// write, where it may refuse the write or change what is written.
class DataSetGuard {
public:
    virtual ~DataSetGuard() = default;
    // Why the change may not start on the current record; empty when it may.
    virtual std::string Refusal(const DataSet& data, Change change) const = 0;
    // Inside the write's transaction, before its statement: throws Error to refuse (nothing is
    // written; the record stays as typed), may change `values` (what the statement stores, not
    // what the fields show) and may write rows of its own on `db`. `values` is empty for Delete.
    virtual void BeforeWrite(const DataSet& /*data*/, Change /*change*/, WrittenValues& /*values*/, Connection& /*db*/)
    {}
    // After the write has been committed.
    virtual void AfterWrite(const DataSet& /*data*/, Change /*change*/) {}
};

// The name itself when it is a plain table or column name (letters, digits, '_', not starting
// with a digit); throws Error otherwise. Such names are written into statement text, so they
// come from the code and the database catalogue, never from what a user typed.
const std::string& PlainName(const std::string& name);

struct ColumnInfo {
    std::string name;
    int maxLength = 0;    // characters of a text column; 0 = not a text column or no limit known
    bool isText = false;  // an empty text stays ""; in other columns it is stored as null
    enum class Number { None, Decimal, Whole };
    Number number = Number::None;  // a number column: DECIMAL, NUMERIC, REAL ...; INTEGER, SMALLINT ...
};

// The columns of a table as the database's catalogue has them, in their order; empty for a table
// that does not exist.
std::vector<ColumnInfo> TableColumns(Connection& db, const std::string& table);

class DataSet {
public:
    DataSet(Connection& db, TableSource source);
    DataSet(Connection& db, QuerySource source);
    ~DataSet();
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    // Rows read at a time (25 by default).
    int PageSize() const { return pageSize_; }
    void SetPageSize(int rows);

    // Counts the rows and reads the first page; the first record becomes current.
    void Open();
    void Close();
    bool Active() const { return state_ != DataSetState::Inactive; }
    DataSetState State() const { return state_; }
    bool Editing() const { return state_ == DataSetState::Edit || state_ == DataSetState::Insert; }
    // Whether records can be inserted, edited and deleted (a table, or a query with its table).
    bool CanModify() const { return !table_.empty(); }
    // The guard of the changes (not owned; it must outlive the data set or be taken off with
    // nullptr). Without one every change of a modifiable data set is allowed.
    void SetGuard(DataSetGuard* guard) { guard_ = guard; }
    // Why the change may not start now; empty when it may.
    std::string Refusal(Change change) const;
    bool Allows(Change change) const { return Refusal(change).empty(); }
    const std::string& Table() const { return table_; }
    const std::vector<std::string>& KeyColumns() const { return keys_; }

    const std::vector<ColumnInfo>& Columns() const { return columns_; }
    // The column's maximum length in characters; 0 when none is known.
    int MaxLength(const std::string& column) const;

    // Rows of the data set (as counted when it was opened or last refreshed).
    long long RecordCount() const { return recordCount_; }
    // The page in memory, and the record number (from 0) of its first row.
    const Rows& PageRows() const { return page_; }
    long long PageStart() const { return pageStart_; }
    // The current record's number from 0, and its row in the page; -1 when there are no rows.
    // While a record is inserted the current record stays where it was.
    long long RecNo() const { return recNo_; }
    int PageRow() const;
    bool IsEmpty() const { return recordCount_ == 0; }
    bool Bof() const { return recNo_ <= 0; }
    bool Eof() const { return recNo_ < 0 || recNo_ >= recordCount_ - 1; }

    // Moving posts an edit in progress first (so typed values are never dropped silently).
    void First();
    void Prior();
    void Next();
    void Last();
    void MoveTo(long long recNo);  // clamped to the rows there are
    void PriorPage();
    void NextPage();

    // The current record's values; while editing, the values being edited. Throws Error when the
    // data set has no such column; "" / false / null when there is no current record.
    std::string Text(const std::string& column) const;
    bool IsNull(const std::string& column) const;
    bool Flag(const std::string& column) const;  // by the protocol's boolean rule
    // The current record's value as stored, whatever is being edited; "" while inserting.
    std::string StoredText(const std::string& column) const;
    // Change the record being edited or inserted; throws std::logic_error in browse mode.
    void SetText(const std::string& column, std::string text);
    void SetNull(const std::string& column);
    void SetFlag(const std::string& column, bool on);  // stored as 1 or 0

    // Edit, Insert and Delete throw Error with the guard's refusal when it refuses them.
    void Edit();    // the current record; nothing when there is none
    void Insert();  // a new, empty record
    // Writes the changed values: an UPDATE of the current record found by its key, or an
    // INSERT. A change that finds no row (another user deleted or changed its key) throws Error
    // and the data set stays in its state. After an insert the new record is the current one.
    void Post();
    void Cancel();
    // Deletes the current record by its key; the record after it becomes current.
    void Delete();
    // Reads the count and the current page again (other users' changes show).
    void Refresh();

    // Calls `listener` after every change of rows, position, state or values. The returned
    // subscription ends the call when it is destroyed; either may outlive the other.
    class Subscription;
    [[nodiscard]] Subscription Subscribe(std::function<void()> listener);

private:
    struct Listeners;
    void ReadColumns();
    void Count();
    void LoadPage(long long start);
    void Locate(long long recNo);
    void PostIfEditing();
    void Notify();
    std::string Select(const std::string& tail) const;  // SELECT * FROM <source> + tail
    enum class Direction { Ascending, Descending };
    std::string OrderBy(Direction direction = Direction::Ascending) const;
    std::string KeyCondition(Values& values) const;  // the current record's key
    long long RankOfBuffer();                        // where an inserted record now stands
    long long RankOfRow(const Row& stored);          // where a stored row stands in the order
    bool InsertReturnsRow();                         // the database can give an inserted row back
    void RefuseUnlessAllowed(Change change) const;
    std::optional<std::string>& Buffered(const std::string& column);
    const std::optional<std::string>* EditedValue(const std::string& column) const;
    std::size_t ColumnIndex(const std::string& column) const;

    Connection& db_;
    std::string table_;
    std::string select_;  // a query source, or empty
    Values values_;
    std::vector<std::string> keys_;
    std::vector<ColumnInfo> columns_;
    bool columnsGiven_ = false;
    int pageSize_ = 25;
    DataSetState state_ = DataSetState::Inactive;
    long long recordCount_ = 0;
    long long pageStart_ = 0;
    long long recNo_ = -1;
    Rows page_;
    // The record being edited or inserted, one value per column, and which columns changed.
    std::vector<std::optional<std::string>> buffer_;
    std::vector<bool> modified_;
    std::shared_ptr<Listeners> listeners_;
    DataSetGuard* guard_ = nullptr;
    std::optional<bool> insertReturnsRow_;
};

class DataSet::Subscription {
public:
    Subscription() = default;
    Subscription(std::weak_ptr<Listeners> listeners, int id) : listeners_(std::move(listeners)), id_(id) {}
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    ~Subscription();

private:
    void Reset();
    std::weak_ptr<Listeners> listeners_;
    int id_ = 0;
};

}  // namespace hw::db
