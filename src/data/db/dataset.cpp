/*
 * Shows the rows of a table or of a query one page at a time and writes edits of the current
 * record back to the table. Open reads the columns, counts the rows and loads a page; a move goes
 * through Locate, which reads another page only when the wanted record is not in memory. Edit and
 * Insert fill a buffer of values, and Post turns the changed ones into one statement inside a
 * transaction, then works out where the row now stands. Numbered records need a repeatable order,
 * so paging, counting and ranking share the same key columns. Listeners are told after changes.
 */
#include "data/db/dataset.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>

#include "base/ascii.h"
#include "data/db/schema.h"
#include "data/dialect.h"

namespace hw::db {
namespace {

// Table and column names go into the SQL as text and cannot be bound like values, so they pass
// this check first. The result refers to the argument itself.
const std::string& CheckedName(const std::string& name)
{
    return PlainName(name);
}

// The names the schema had to quote: Level (Employees) and Audit.
std::string ColumnSql(const std::string& protocol, const std::string& column)
{
    // The match ignores case and looks only at the column name, whatever the table. Any other name
    // must be plain or Error is thrown.
    return EqualsIgnoreCase(column, "Level") ? LevelColumn(protocol) : CheckedName(column);
}

std::string TableSql(const std::string& protocol, const std::string& table)
{
    return EqualsIgnoreCase(table, "Audit") ? AuditTable(protocol) : CheckedName(table);
}

// Rows `limit` from row `offset` of an ordered statement.
std::string PageClause(const std::string& protocol, long long limit, long long offset)
{
    if (IsOracleProtocol(protocol) || IsSqlServerProtocol(protocol))
        return " OFFSET " + std::to_string(offset) + " ROWS FETCH NEXT " + std::to_string(limit) + " ROWS ONLY";
    return " LIMIT " + std::to_string(limit) + " OFFSET " + std::to_string(offset);
}

// "VARCHAR(15)" -> 15; text types without a length -> 0.
ColumnInfo FromDeclaredType(std::string name, std::string type)
{
    // The catalogues differ in the case of their type names, so the searches below work on upper
    // case. The cast matters because toupper is undefined for a negative char.
    for (char& c : type)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ColumnInfo info{std::move(name), 0, false};
    info.isText = type.find("CHAR") != std::string::npos || type.find("TEXT") != std::string::npos ||
                  type.find("CLOB") != std::string::npos;
    const auto has = [&](const char* word) { return type.find(word) != std::string::npos; };
    // Text wins over numbers: the number kinds are tried only for a type that is not text.
    // "BIGINT" becomes Whole and "DECIMAL(10,2)" Decimal, while "DATE" matches none and keeps the
    // default kind.
    if (!info.isText && has("INT"))
        info.number = ColumnInfo::Number::Whole;
    else if (!info.isText && (has("DEC") || has("NUMERIC") || has("REAL") || has("DOUBLE") || has("FLOAT")))
        info.number = ColumnInfo::Number::Decimal;
    std::size_t open = type.find('(');
    if (info.isText && open != std::string::npos)
        info.maxLength = std::atoi(type.c_str() + open + 1);
    return info;
}

// Returns the columns in table order, and an empty vector when the catalogue knows no such table.
// ReadColumns relies on that to tell a missing table.
std::vector<ColumnInfo> CatalogColumns(Connection& db, const std::string& table)
{
    std::vector<ColumnInfo> columns;
    const std::string& protocol = db.Protocol();
    if (protocol == "sqlite") {
        for (const Row& row : db.Query("PRAGMA table_info(" + CheckedName(table) + ")"))
            columns.push_back(FromDeclaredType(CanonicalColumnName(row.Text("name")), row.Text("type")));
        return columns;
    }
    // PostgreSQL gives the catalogue's own types (sql_identifier, cardinal_number): cast.
    std::string sql =
        protocol == "postgresql"
            ? "SELECT CAST(column_name AS VARCHAR(128)) AS name, CAST(data_type AS VARCHAR(128)) AS type, "
              "CAST(character_maximum_length AS INTEGER) AS size FROM information_schema.columns "
              "WHERE LOWER(table_name)=LOWER(:t) AND table_schema=current_schema()"
            : "SELECT column_name AS name, data_type AS type, character_maximum_length AS size FROM "
              "information_schema.columns WHERE LOWER(table_name)=LOWER(:t)";
    // On MySQL information_schema lists the tables of every database on the server; without this
    // condition the columns of a table of the same name elsewhere would be mixed in.
    if (IsMySqlProtocol(protocol))
        sql += " AND table_schema=DATABASE()";
    sql += " ORDER BY ordinal_position";
    for (const Row& row : db.Query(sql, {table})) {
        ColumnInfo info = FromDeclaredType(CanonicalColumnName(row.Text("name")), row.Text("type"));
        // The type names here carry no "(n)", so the length comes from size. It is capped at 1 <<
        // 30 (1073741824) because a LONGTEXT reports 4294967295, which does not fit an int.
        if (info.isText && !row.IsNull("size"))
            info.maxLength = static_cast<int>(std::min<long long>(row.Int("size"), 1 << 30));
        columns.push_back(std::move(info));
    }
    return columns;
}

}  // namespace

std::vector<ColumnInfo> TableColumns(Connection& db, const std::string& table)
{
    return CatalogColumns(db, table);
}

// Accepts ASCII letters, digits and underscores, with no digit in front, and throws Error for the
// rest. "Order_2" passes; "2Order", "a b" and an empty name do not.
const std::string& PlainName(const std::string& name)
{
    auto plain = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    };
    // The empty test must come first: front() may not be called on an empty string.
    if (name.empty() || (name.front() >= '0' && name.front() <= '9') || !std::all_of(name.begin(), name.end(), plain))
        throw Error("\"" + name + "\" is not a table or column name.");
    return name;
}

// The map runs in id order, so listeners are called in the order they subscribed. Ids only count
// up, so an ended subscription's id is not handed to a later one. The data set holds this through
// a shared pointer and each Subscription refers to it without keeping it alive.
struct DataSet::Listeners {
    std::map<int, std::function<void()>> calls;
    int next = 0;
};

// Nothing is read before Open; a bad table name fails here already.
DataSet::DataSet(Connection& db, TableSource source)
    : db_(db),
      table_(std::move(source.table)),
      keys_(std::move(source.keyColumns)),
      listeners_(std::make_shared<Listeners>())
{
    CheckedName(table_);
}

DataSet::DataSet(Connection& db, QuerySource source)
    : db_(db),
      table_(std::move(source.table)),
      select_(std::move(source.select)),
      values_(std::move(source.values)),
      keys_(std::move(source.keyColumns)),
      listeners_(std::make_shared<Listeners>())
{
    // Given columns count as text of unknown length until ReadColumns finds them in the catalogue
    // of the table, if there is one.
    for (std::string& name : source.columns)
        columns_.push_back(ColumnInfo{std::move(name), 0, true});
    // Remembers that the names came from the source. Names found by ReadColumns itself are thrown
    // away and found again at the next Open.
    columnsGiven_ = !columns_.empty();
    if (!table_.empty())
        CheckedName(table_);
}

DataSet::~DataSet() = default;

void DataSet::SetPageSize(int rows)
{
    // At least one row, because Locate divides by the page size.
    pageSize_ = std::max(1, rows);
    if (Active())
        Locate(recNo_);
}

// ---- Reading ----------------------------------------------------------------------------------

void DataSet::ReadColumns()
{
    // A plain table takes its columns from the catalogue and must exist. A query takes them from
    // its source or from its first row, and the catalogue then only adds types and lengths.
    std::vector<ColumnInfo> catalog = table_.empty() ? std::vector<ColumnInfo>{} : CatalogColumns(db_, table_);
    if (select_.empty()) {
        if (catalog.empty())
            throw Error("The table \"" + table_ + "\" does not exist.");
        columns_ = std::move(catalog);
    } else {
        // Without given names, one row is fetched just to learn what the query calls its columns.
        if (columns_.empty() || !columnsGiven_) {
            columns_.clear();
            Rows first = db_.Query(Select(PageClause(db_.Protocol(), 1, 0)), values_);
            if (!first.empty()) {
                for (const std::string& name : first.front().Columns())
                    columns_.push_back(ColumnInfo{name, 0, true});
            } else {
                // No row to name the columns: a query of one table ("SELECT * FROM Expenses
                // WHERE ...") has the table's columns, as an empty table has.
                columns_ = catalog;
            }
        }
        // A query column with the name of a table column takes over its type and length. Others,
        // such as a computed column, stay text of unknown length.
        for (ColumnInfo& column : columns_) {
            for (const ColumnInfo& known : catalog) {
                if (EqualsIgnoreCase(known.name, column.name))
                    column = known;
            }
        }
    }
    // ColumnIndex is called for its exception: a wrong key fails at Open and not later in an ORDER
    // BY or a WHERE.
    for (const std::string& key : keys_)
        ColumnIndex(key);  // a key must be a column
}

std::string DataSet::Select(const std::string& tail) const
{
    if (select_.empty())
        return "SELECT * FROM " + TableSql(db_.Protocol(), table_) + tail;
    // The query becomes a subquery so that ordering and paging can be added whatever clauses it
    // has itself. The alias q is there because some databases demand a name for a subquery.
    return "SELECT * FROM (" + select_ + ") q" + tail;
}

// Without key columns the rows are ordered by every column, so rows that tie are equal in all of
// them and pages do not depend on chance. Descending reverses each column, which gives LoadPage
// the exact mirror of the normal order.
std::string DataSet::OrderBy(Direction direction) const
{
    std::string order;
    const char* suffix = direction == Direction::Descending ? " DESC" : "";
    auto add = [&](const std::string& column) {
        order += (order.empty() ? " ORDER BY " : ",") + ColumnSql(db_.Protocol(), column) + suffix;
    };
    if (!keys_.empty()) {
        for (const std::string& key : keys_)
            add(key);
    } else {
        for (const ColumnInfo& column : columns_)
            add(column.name);
    }
    return order;
}

void DataSet::Count()
{
    std::string sql = select_.empty() ? "SELECT COUNT(*) AS n FROM " + TableSql(db_.Protocol(), table_)
                                      : "SELECT COUNT(*) AS n FROM (" + select_ + ") q";
    Rows rows = db_.Query(sql, values_);
    recordCount_ = rows.empty() ? 0 : rows.front().Int("n");
}

// Reads up to pageSize_ rows from row start. It leaves recNo_ alone; Locate keeps the two in step.
void DataSet::LoadPage(long long start)
{
    pageStart_ = std::max(0LL, start);
    // An OFFSET costs a scan of the rows it skips, so a page in the second half of the rows is
    // read from the end in the reversed order: the last pages of a million rows are as cheap as
    // the first ones.
    const long long fromEnd = recordCount_ - (pageStart_ + pageSize_);
    if (pageStart_ > 0 && fromEnd < pageStart_) {
        // A negative fromEnd means the last page is short. With 1030 rows and start 1000 it is
        // -20, so 30 rows are read from offset 0; a full 50 would bring in rows of the page
        // before.
        const long long rows = fromEnd >= 0 ? pageSize_ : pageSize_ + fromEnd;
        // No rows are left when start lies at or past the counted end; the forward statement below
        // then does the reading.
        if (rows > 0) {
            page_ = db_.Query(
                Select(OrderBy(Direction::Descending) + PageClause(db_.Protocol(), rows, std::max(0LL, fromEnd))),
                values_);
            std::reverse(page_.begin(), page_.end());
            return;
        }
    }
    page_ = db_.Query(Select(OrderBy() + PageClause(db_.Protocol(), pageSize_, pageStart_)), values_);
}

// Makes `recNo` current, reading the page that holds it when it is not the page in memory.
void DataSet::Locate(long long recNo)
{
    // An empty data set has no current record, which is written as -1.
    if (recordCount_ <= 0) {
        recNo_ = -1;
        LoadPage(0);
        return;
    }
    // Out of range numbers land on the first or last record, so Prior and Next need no checks of
    // their own.
    recNo_ = std::clamp(recNo, 0LL, recordCount_ - 1);
    // Pages start at multiples of the page size: record 237 with pages of 50 loads from 200. An
    // empty page_ always forces a read, and callers clear it for that purpose after a write.
    if (recNo_ < pageStart_ || recNo_ >= pageStart_ + static_cast<long long>(page_.size()) || page_.empty())
        LoadPage(recNo_ / pageSize_ * pageSize_);
    if (recNo_ >= pageStart_ + static_cast<long long>(page_.size())) {
        // Rows vanished since they were counted: the last row read is current.
        recNo_ = page_.empty() ? -1 : pageStart_ + static_cast<long long>(page_.size()) - 1;
    }
}

// The order matters: sorting without a key needs the columns, and Locate needs the count. Clearing
// the page makes opening again read fresh rows.
void DataSet::Open()
{
    ReadColumns();
    Count();
    page_.clear();
    state_ = DataSetState::Browse;
    Locate(0);
    Notify();
}

void DataSet::Close()
{
    state_ = DataSetState::Inactive;
    page_.clear();
    recordCount_ = 0;
    recNo_ = -1;
    pageStart_ = 0;
    Notify();
}

// Index of the current record within page_, or -1 when there is none. Callers test for -1 before
// they index the page.
int DataSet::PageRow() const
{
    if (recNo_ < pageStart_ || recNo_ >= pageStart_ + static_cast<long long>(page_.size()))
        return -1;
    return static_cast<int>(recNo_ - pageStart_);
}

int DataSet::MaxLength(const std::string& column) const
{
    return columns_[ColumnIndex(column)].maxLength;
}

std::size_t DataSet::ColumnIndex(const std::string& column) const
{
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (EqualsIgnoreCase(columns_[i].name, column))
            return i;
    }
    throw Error("The data set has no column \"" + column + "\".");
}

// ---- Moving -----------------------------------------------------------------------------------

void DataSet::PostIfEditing()
{
    if (Editing())
        Post();
}

// A pending edit is posted first. If Post throws, the move does not happen and the edit stays
// open.
void DataSet::MoveTo(long long recNo)
{
    if (!Active())
        return;
    PostIfEditing();
    Locate(recNo);
    Notify();
}

void DataSet::First()
{
    MoveTo(0);
}

void DataSet::Prior()
{
    MoveTo(recNo_ - 1);
}

void DataSet::Next()
{
    MoveTo(recNo_ + 1);
}

void DataSet::Last()
{
    MoveTo(recordCount_ - 1);
}

void DataSet::PriorPage()
{
    // Goes to the first record of the page before; on the first page the negative number is
    // clamped to 0.
    MoveTo(pageStart_ - pageSize_);
}

void DataSet::NextPage()
{
    long long next = pageStart_ + pageSize_;
    // On the last page the current record is kept, though a pending edit is still posted.
    MoveTo(next < recordCount_ ? next : recNo_);
}

// ---- Values -----------------------------------------------------------------------------------

const std::optional<std::string>* DataSet::EditedValue(const std::string& column) const
{
    std::size_t index = ColumnIndex(column);
    if (Editing())
        return &buffer_[index];
    return nullptr;
}

std::string DataSet::Text(const std::string& column) const
{
    if (const auto* value = EditedValue(column))
        return value->value_or(std::string());
    int row = PageRow();
    if (row < 0 || !page_[row].Has(columns_[ColumnIndex(column)].name))
        return {};
    return page_[row].Text(columns_[ColumnIndex(column)].name);
}

bool DataSet::IsNull(const std::string& column) const
{
    if (const auto* value = EditedValue(column))
        return !value->has_value();
    int row = PageRow();
    if (row < 0 || !page_[row].Has(columns_[ColumnIndex(column)].name))
        return true;
    return page_[row].IsNull(columns_[ColumnIndex(column)].name);
}

// The value as last read from the database, even while the record is being edited. A record being
// inserted has no stored value and gives an empty text.
std::string DataSet::StoredText(const std::string& column) const
{
    const int row = PageRow();
    if (state_ == DataSetState::Insert || row < 0 || !page_[row].Has(columns_[ColumnIndex(column)].name))
        return {};
    return page_[row].Text(columns_[ColumnIndex(column)].name);
}

bool DataSet::Flag(const std::string& column) const
{
    if (const auto* value = EditedValue(column)) {
        // Wraps the edited text in a Row of one column, so the text is read as a flag by the same
        // Bool as a stored value.
        Row one(std::make_shared<const std::vector<std::string>>(std::vector<std::string>{column}),
                std::vector<std::optional<std::string>>{*value}, db_.Protocol());
        return one.Bool(column);
    }
    int row = PageRow();
    if (row < 0 || !page_[row].Has(columns_[ColumnIndex(column)].name))
        return false;
    return page_[row].Bool(columns_[ColumnIndex(column)].name);
}

// The setters get their buffer entry here, and the column is marked as modified at once, even if
// the setter then finds the same value. Post writes the marked columns, so setting a new record's
// column to NULL writes an explicit NULL.
std::optional<std::string>& DataSet::Buffered(const std::string& column)
{
    if (!Editing())
        throw std::logic_error("The data set is not being edited: call Edit or Insert first.");
    std::size_t index = ColumnIndex(column);
    modified_[index] = true;
    return buffer_[index];
}

void DataSet::SetText(const std::string& column, std::string text)
{
    // Only text columns hold an empty text; elsewhere no value is null.
    const bool toNull = text.empty() && !columns_[ColumnIndex(column)].isText;
    std::optional<std::string>& value = Buffered(column);
    std::optional<std::string> next = toNull ? std::nullopt : std::optional<std::string>(std::move(text));
    // An unchanged value ends here without telling the listeners.
    if (value == next)
        return;
    value = std::move(next);
    Notify();
}

void DataSet::SetNull(const std::string& column)
{
    std::optional<std::string>& value = Buffered(column);
    if (!value)
        return;
    value.reset();
    Notify();
}

void DataSet::SetFlag(const std::string& column, bool on)
{
    std::optional<std::string>& value = Buffered(column);
    std::string next = on ? "1" : "0";
    if (value == next)
        return;
    value = std::move(next);
    Notify();
}

// ---- Editing ----------------------------------------------------------------------------------

std::string DataSet::Refusal(Change change) const
{
    if (!CanModify())
        return "This data set is read-only.";
    return guard_ != nullptr ? guard_->Refusal(*this, change) : std::string();
}

void DataSet::RefuseUnlessAllowed(Change change) const
{
    if (std::string refusal = Refusal(change); !refusal.empty())
        throw Error(refusal);
}

// Copies the current row into the buffer, one entry per column in the order of columns_. It does
// nothing when an edit is already open or there is no current record; a refusal by the guard
// throws Error.
void DataSet::Edit()
{
    if (!CanModify())
        throw std::logic_error("This data set is read-only.");
    if (state_ != DataSetState::Browse || PageRow() < 0)
        return;
    RefuseUnlessAllowed(Change::Edit);
    buffer_.clear();
    const Row& row = page_[PageRow()];
    for (const ColumnInfo& column : columns_) {
        if (row.IsNull(column.name))
            buffer_.emplace_back();
        else
            buffer_.emplace_back(row.Text(column.name));
    }
    modified_.assign(columns_.size(), false);
    state_ = DataSetState::Edit;
    Notify();
}

void DataSet::Insert()
{
    if (!CanModify())
        throw std::logic_error("This data set is read-only.");
    if (!Active())
        return;
    // Posting comes before the new buffer is set up, which would otherwise overwrite the pending
    // edit.
    PostIfEditing();
    RefuseUnlessAllowed(Change::Insert);
    // All values start as NULL and unmarked. Columns that are never set are left out of the
    // INSERT, so the database gives them its defaults.
    buffer_.assign(columns_.size(), std::nullopt);
    modified_.assign(columns_.size(), false);
    state_ = DataSetState::Insert;
    Notify();
}

void DataSet::Cancel()
{
    if (!Editing())
        return;
    state_ = DataSetState::Browse;
    buffer_.clear();
    modified_.clear();
    Notify();
}

// The key of the current record as stored (not as edited): "k1=:k1 AND k2 IS NULL ...".
std::string DataSet::KeyCondition(Values& values) const
{
    // The values come from the page, not from the buffer, so a record whose key was edited is
    // still found under its old key. With no current row, at() throws.
    const Row& row = page_.at(PageRow());
    std::vector<std::string> keys = keys_;
    // Without key columns every column must match, so identical rows are all hit; Post and Delete
    // refuse that case by the number of rows changed.
    if (keys.empty()) {
        for (const ColumnInfo& column : columns_)
            keys.push_back(column.name);
    }
    std::string condition;
    for (const std::string& key : keys) {
        if (!condition.empty())
            condition += " AND ";
        const std::string name = ColumnSql(db_.Protocol(), key);
        // NULL needs its own form because "= NULL" is never true in SQL.
        if (row.IsNull(key)) {
            condition += name + " IS NULL";
        } else {
            // The number is the value's position in the shared list. After two assignments the
            // first key becomes :k2, as in "SET a=:v0,b=:v1 WHERE id=:k2".
            condition += name + "=:k" + std::to_string(values.size());
            values.emplace_back(row.Text(key));
        }
    }
    return condition;
}

// The record number the buffer's row has now, by counting the rows ordered before it; -1 when
// its key is not fully known (a key the database assigns).
long long DataSet::RankOfBuffer()
{
    if (keys_.empty())
        return -1;
    Values values;
    std::string before;
    std::string equal;
    for (const std::string& key : keys_) {
        const std::optional<std::string>& value = buffer_[ColumnIndex(key)];
        if (!value || !modified_[ColumnIndex(key)])
            return -1;
        const std::string name = ColumnSql(db_.Protocol(), key);
        // Builds a comparison column by column. Keys a and b give "(a<:r0) OR (a=:r1 AND b<:r2)".
        // Each use of a value has its own placeholder, so a is bound twice.
        before += std::string(before.empty() ? "" : " OR ") + "(" + equal + name + "<:r" +
                  std::to_string(values.size()) + ")";
        values.emplace_back(*value);
        equal += name + "=:r" + std::to_string(values.size()) + " AND ";
        values.emplace_back(*value);
    }
    values.pop_back();  // the last equality is not used
    std::string sql = select_.empty() ? "SELECT COUNT(*) AS n FROM " + TableSql(db_.Protocol(), table_)
                                      : "SELECT COUNT(*) AS n FROM (" + select_ + ") q";
    // The query's own values go first because its placeholders stand earlier in the statement,
    // inside FROM.
    Values all = values_;
    all.insert(all.end(), values.begin(), values.end());
    Rows rows = db_.Query(sql + " WHERE " + before, all);
    return rows.empty() ? -1 : rows.front().Int("n");
}

// Where a stored row stands in the data set's order (its key columns, or every column of a
// table without a key), by counting the rows ordered before it; -1 when that cannot be told.
long long DataSet::RankOfRow(const Row& stored)
{
    std::vector<std::string> order = keys_;
    if (order.empty()) {
        for (const ColumnInfo& column : columns_)
            order.push_back(column.name);
    }
    const std::string& protocol = db_.Protocol();
    // ORDER BY puts NULL first on SQLite and MariaDB, last on PostgreSQL.
    const bool nullsFirst = !IsPostgreSqlProtocol(protocol);
    Values values;
    std::string before;
    std::string equal;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::string& column = order[i];
        // A row that lacks one of the ordering columns cannot be ranked.
        if (!stored.Has(column))
            return -1;
        const std::string name = ColumnSql(protocol, column);
        const bool null = stored.IsNull(column);
        // Values are bound in the order their placeholders first appear; the last column's
        // equality, which no later column needs, is left out.
        const auto bind = [&] {
            values.emplace_back(stored.Text(column));
            return ":r" + std::to_string(values.size() - 1);
        };
        std::string less;
        // Where NULL sorts first nothing comes before it, hence "1=0"; where it sorts last every
        // row with a value does. For the row a=5, b=NULL on SQLite the condition is "((a IS NULL
        // OR a<:r0)) OR (a=:r1 AND 1=0)".
        if (null)
            less = nullsFirst ? "1=0" : name + " IS NOT NULL";
        else if (nullsFirst)
            less = "(" + name + " IS NULL OR " + name + "<" + bind() + ")";
        else
            less = name + "<" + bind();
        before += std::string(before.empty() ? "" : " OR ") + "(" + equal + less + ")";
        if (i + 1 < order.size())
            equal += (null ? name + " IS NULL" : name + "=" + bind()) + " AND ";
    }
    std::string sql = select_.empty() ? "SELECT COUNT(*) AS n FROM " + TableSql(protocol, table_)
                                      : "SELECT COUNT(*) AS n FROM (" + select_ + ") q";
    Values all = values_;
    all.insert(all.end(), values.begin(), values.end());
    Rows rows = db_.Query(sql + " WHERE " + before, all);
    return rows.empty() ? -1 : rows.front().Int("n");
}

// SQLite, PostgreSQL and MariaDB give an inserted row back (INSERT ... RETURNING), with the
// values the database gave the columns that were not typed; MySQL does not.
bool DataSet::InsertReturnsRow()
{
    // The answer is kept after the first call, so the version is asked at most once per data set.
    if (!insertReturnsRow_) {
        const std::string& protocol = db_.Protocol();
        if (IsSqliteProtocol(protocol) || IsPostgreSqlProtocol(protocol)) {
            insertReturnsRow_ = true;
        } else if (IsMySqlProtocol(protocol)) {
            // MariaDB is reached through the MySQL protocol too, and only the version text tells
            // them apart.
            const Rows rows = db_.Query("SELECT VERSION() AS v");
            insertReturnsRow_ = !rows.empty() && rows.front().Text("v").find("MariaDB") != std::string::npos;
        } else {
            insertReturnsRow_ = false;
        }
    }
    return *insertReturnsRow_;
}

// Writes the marked columns, then makes the stored row current at its new place. Until the commit
// the state, buffer and marks are untouched, so after an exception the edit is still open with its
// values.
void DataSet::Post()
{
    if (!Editing())
        return;
    const std::string& protocol = db_.Protocol();
    const bool inserting = state_ == DataSetState::Insert;
    const Change change = inserting ? Change::Insert : Change::Edit;
    RefuseUnlessAllowed(change);
    WrittenValues written;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (modified_[i])
            written.emplace_back(columns_[i].name, buffer_[i]);
    }
    if (written.empty()) {  // nothing typed: nothing to store
        Cancel();
        return;
    }

    std::optional<Row> storedRow;
    {
        Transaction transaction(db_);
        // The guard works on the same connection within the transaction, and the statement is
        // built only afterwards, from the same list of values.
        if (guard_ != nullptr)
            guard_->BeforeWrite(*this, change, written, db_);
        Values values;
        std::string sql;
        if (!inserting) {
            std::string assignments;
            for (const auto& [column, value] : written) {
                assignments += std::string(assignments.empty() ? "" : ",") + ColumnSql(protocol, column) + "=:v" +
                               std::to_string(values.size());
                values.emplace_back(value ? Value(*value) : Value());
            }
            // KeyCondition appends to the values already bound for SET, so the assignments must be
            // complete before this line.
            sql = "UPDATE " + TableSql(protocol, table_) + " SET " + assignments + " WHERE " + KeyCondition(values);
        } else {
            std::string names;
            std::string placeholders;
            for (const auto& [column, value] : written) {
                names += std::string(names.empty() ? "" : ",") + ColumnSql(protocol, column);
                placeholders += std::string(placeholders.empty() ? ":v" : ",:v") + std::to_string(values.size());
                values.emplace_back(value ? Value(*value) : Value());
            }
            sql = "INSERT INTO " + TableSql(protocol, table_) + " (" + names + ") VALUES (" + placeholders + ")";
        }
        long long changed = 0;
        if (inserting && InsertReturnsRow()) {
            Rows rows = db_.Query(sql + " RETURNING *", values);
            changed = static_cast<long long>(rows.size());
            if (!rows.empty())
                storedRow = std::move(rows.front());
        } else {
            changed = db_.Execute(sql, values);
        }
        // Exactly one row must change, or the commit is not reached.
        if (changed != 1) {
            throw Error(changed == 0 ? "The record was not found: another user may have changed or deleted it."
                                     : "The record is not unique: several rows have the same values.");
        }
        transaction.Commit();
    }
    // This and RankOfBuffer read the marks and the buffer, so both must come before the clearing
    // below.
    const bool keyChanged =
        std::any_of(keys_.begin(), keys_.end(), [&](const std::string& key) { return modified_[ColumnIndex(key)]; });
    long long rank = recNo_;
    // A row given back by the database holds assigned keys and defaults and is ranked from those.
    // Otherwise the buffer is used, and an edit that left the key alone keeps its record number.
    if (storedRow)
        rank = RankOfRow(*storedRow);
    else if (inserting || keyChanged)
        rank = RankOfBuffer();
    state_ = DataSetState::Browse;
    // Locate clamps to the count, so an inserted last row could not become current under the old
    // one.
    Count();
    // When the place is unknown, a new record is taken to be the last and an edited one keeps its
    // number.
    if (rank < 0)
        rank = inserting ? recordCount_ - 1 : recNo_;
    buffer_.clear();
    modified_.clear();
    page_.clear();
    Locate(rank);
    Notify();
    // The guard is called last, when the data set is browsing again and the new rows are loaded.
    if (guard_ != nullptr)
        guard_->AfterWrite(*this, change);
}

void DataSet::Delete()
{
    if (!CanModify())
        throw std::logic_error("This data set is read-only.");
    // A record not yet stored is just dropped. In an edit the stored row is deleted and the buffer
    // discarded.
    if (state_ == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (PageRow() < 0)
        return;
    RefuseUnlessAllowed(Change::Delete);
    Values values;
    // Built while the page still holds the row, since the key values are taken from there.
    const std::string sql = "DELETE FROM " + TableSql(db_.Protocol(), table_) + " WHERE " + KeyCondition(values);
    {
        Transaction transaction(db_);
        if (guard_ != nullptr) {
            WrittenValues none;
            guard_->BeforeWrite(*this, Change::Delete, none, db_);
        }
        long long deleted = db_.Execute(sql, values);
        if (deleted != 1) {
            throw Error(deleted == 0 ? "The record was not found: another user may have changed or deleted it."
                                     : "The record is not unique: several rows have the same values.");
        }
        transaction.Commit();
    }
    state_ = DataSetState::Browse;
    buffer_.clear();
    modified_.clear();
    Count();
    page_.clear();
    // The same number now belongs to the row that followed. After deleting record 9 of 10, the
    // clamp makes record 8 current.
    Locate(recNo_);
    Notify();
    if (guard_ != nullptr)
        guard_->AfterWrite(*this, Change::Delete);
}

void DataSet::Refresh()
{
    if (!Active())
        return;
    // Unposted changes are dropped, not stored. The columns are not read again; only Open does
    // that.
    Cancel();
    Count();
    page_.clear();
    // Reads the same stretch of rows again. Locate then loads another page only if the current
    // record no longer falls in it.
    LoadPage(pageStart_);
    Locate(recNo_ < 0 ? 0 : recNo_);
    Notify();
}

// ---- Listeners --------------------------------------------------------------------------------

DataSet::Subscription DataSet::Subscribe(std::function<void()> listener)
{
    int id = ++listeners_->next;
    listeners_->calls.emplace(id, std::move(listener));
    return Subscription(listeners_, id);
}

void DataSet::Notify()
{
    // A listener may end its own or another subscription while it runs.
    std::vector<int> ids;
    for (const auto& [id, call] : listeners_->calls)
        ids.push_back(id);
    for (int id : ids) {
        auto found = listeners_->calls.find(id);
        if (found != listeners_->calls.end()) {
            // The copy keeps the function alive while it runs, even if it erases its own entry
            // from the map.
            std::function<void()> call = found->second;
            call();
        }
    }
}

// The source lets go of the list, so its destructor does not end the subscription that was moved.
DataSet::Subscription::Subscription(Subscription&& other) noexcept
    : listeners_(std::move(other.listeners_)), id_(other.id_)
{
    other.listeners_.reset();
}

DataSet::Subscription& DataSet::Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        // The subscription held until now ends before the other is taken over.
        Reset();
        listeners_ = std::move(other.listeners_);
        id_ = other.id_;
        other.listeners_.reset();
    }
    return *this;
}

DataSet::Subscription::~Subscription()
{
    Reset();
}

// When the data set is already gone the lock fails and there is nothing to erase, so a
// subscription may outlive it. Calling this twice is harmless.
void DataSet::Subscription::Reset()
{
    if (auto listeners = listeners_.lock())
        listeners->calls.erase(id_);
    listeners_.reset();
}

}  // namespace hw::db
