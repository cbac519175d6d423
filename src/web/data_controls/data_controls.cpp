/*
 * Ties grids, navigators and entry fields to a data set. Binding subscribes a control's Follow
 * method to the data set and runs it once, and Follow copies the current state into the control
 * through its ordinary setters. In the other direction, posted values and clicks go to the data
 * set, with fields writing only while MayEdit allows it. The grid also keeps its own order of the
 * rows on the current page, so clicks have to be mapped back to the data set's order.
 */
#include "web/data_controls/data_controls.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <optional>

#include "base/ascii.h"
#include "web/html_writer.h"
#include "web/text_util.h"

namespace hw::web {

// ---- DataLink

void DataLink::Bind(db::DataSet* dataSet, std::function<void()> onChange)
{
    // The old subscription is dropped first, so the previous data set can no longer call this
    // control. The closing onChange call runs for a null data set too, which is how unbinding
    // empties the control.
    subscription_ = {};
    dataSet_ = dataSet;
    if (dataSet_ != nullptr)
        subscription_ = dataSet_->Subscribe(onChange);
    onChange();
}

// ---- DBGrid

namespace {

std::optional<double> AsNumber(const std::string& text)
{
    // strtod consumes nothing of an empty text, so the end test below would hold and an empty cell
    // would count as the number 0.
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // The whole text has to be consumed: 12.5 is a number, 12a is not.
    return end == text.c_str() + text.size() ? std::optional<double>(value) : std::nullopt;
}

// Numbers by their value, other texts alphabetically without regard to case; empty cells first.
bool CellBefore(const std::string& a, const std::string& b)
{
    // Both cells must be numbers to compare by value: 9 then comes before 10, although as text 10
    // would come first. An empty cell is no number and goes to the text comparison, where an empty
    // range precedes any other.
    const auto x = AsNumber(a);
    const auto y = AsNumber(b);
    if (x && y)
        return *x < *y;
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char l, char r) {
        return static_cast<unsigned char>(AsciiLower(l)) < static_cast<unsigned char>(AsciiLower(r));
    });
}

std::optional<int> SortArgument(std::string_view arg, int columns)
{
    if (arg.substr(0, DBGrid::kSortPrefix.size()) != DBGrid::kSortPrefix)
        return std::nullopt;
    arg.remove_prefix(DBGrid::kSortPrefix.size());
    const auto col = ParseDigits(arg, 4);
    // The column comes from the browser, so it is checked against the columns now shown before it
    // is used as an index: with 3 columns, 0 to 2 pass.
    return col && *col < columns ? col : std::nullopt;
}

}  // namespace

DBGrid::DBGrid(std::string name) : DataGrid(std::move(name)) {}

void DBGrid::Bind(db::DataSet* dataSet, std::vector<std::pair<std::string, std::string>> columnsAndTitles)
{
    chosen_ = std::move(columnsAndTitles);
    // Compared before link_.Bind replaces the old data set. Binding the same set again, for
    // instance with other columns, keeps the sort column by its index. The fields are set first
    // because link_.Bind runs Follow at once.
    if (dataSet != link_.DataSet()) {
        Assign(sortColumn_, -1);  // another set: its own order
        Assign(sortDescending_, false);
    }
    link_.Bind(dataSet, [this] { Follow(); });
}

// Rebuilds the grid from the data set's current page: cells are read in page order, pageRowOf_ is
// sorted instead of the cells, and the rows are then copied out in that order. Sorting therefore
// covers the rows of this page, not the whole data set.
void DBGrid::Follow()
{
    db::DataSet* data = link_.DataSet();
    if (data == nullptr || !data->Active()) {
        SetColumns({});
        SetRows({});
        SetCurrentRow(-1);
        Assign(pageStart_, 0LL);
        Assign(recordCount_, 0LL);
        return;
    }
    std::vector<std::pair<std::string, std::string>> shown = chosen_;
    if (shown.empty()) {
        for (const db::ColumnInfo& column : data->Columns())
            shown.emplace_back(column.name, column.name);
    }
    std::vector<std::string> titles;
    for (const auto& [column, title] : shown)
        titles.push_back(title);
    std::vector<std::vector<std::string>> cells;
    for (const db::Row& row : data->PageRows()) {
        std::vector<std::string> line;
        for (const auto& [column, title] : shown)
            line.push_back(row.Has(column) ? row.Text(column) : std::string());
        // A row without the column gives an empty cell, so each line keeps as many cells as there
        // are titles and can be indexed by sort column.
        cells.push_back(std::move(line));
    }
    pageRowOf_.resize(cells.size());
    // Starts from the page's own order each time, so an earlier sort leaves no trace. Cells b, a,
    // c sorted ascending give 1, 0, 2: shown row 0 is page row 1.
    std::iota(pageRowOf_.begin(), pageRowOf_.end(), 0);
    // A sort column beyond the columns now shown is ignored rather than reset.
    if (sortColumn_ >= 0 && sortColumn_ < static_cast<int>(shown.size())) {
        const int col = sortColumn_;
        std::stable_sort(pageRowOf_.begin(), pageRowOf_.end(), [&](int a, int b) {
            // Descending swaps the operands instead of reversing the result, so rows with equal
            // cells stay in the data set's order in both directions.
            return sortDescending_ ? CellBefore(cells[b][col], cells[a][col])
                                   : CellBefore(cells[a][col], cells[b][col]);
        });
    }
    std::vector<std::vector<std::string>> rows;
    int current = -1;
    for (int shownRow = 0; shownRow < static_cast<int>(pageRowOf_.size()); ++shownRow) {
        rows.push_back(cells[pageRowOf_[shownRow]]);
        // The data set's current row is a page row and must be translated to its shown position.
        // With the order 1, 0, 2 and page row 0 current, shown row 1 is marked; current stays -1
        // if no row matches.
        if (pageRowOf_[shownRow] == data->PageRow())
            current = shownRow;
    }
    SetColumns(std::move(titles));
    SetRows(std::move(rows));
    SetCurrentRow(current);
    Assign(pageStart_, data->PageStart());
    Assign(recordCount_, data->RecordCount());
    Assign(pageSize_, data->PageSize());
}

void DBGrid::RowClicked(int row)
{
    db::DataSet* data = link_.DataSet();
    // Undoes the sort before moving: with the page starting at record 20 and shown row 0 standing
    // for page row 3, the data set moves to record 23. Without an active data set or a mapped row,
    // the plain grid's handling applies.
    if (data != nullptr && data->Active() && row < static_cast<int>(pageRowOf_.size()))
        data->MoveTo(data->PageStart() + pageRowOf_[row]);
    else
        DataGrid::RowClicked(row);
}

// Accepts the clicks on titles and page buttons under the conditions in which the drawing code
// gives them a trigger, so a request from an outdated page is refused. Nothing moves here; the
// returned action does the work later.
EventAction DBGrid::PrepareOtherEvent(const ControlEvent& event)
{
    db::DataSet* data = link_.DataSet();
    if (data == nullptr || !data->Active())
        return {};
    if (auto col = SortArgument(event.arg, static_cast<int>(Columns().size()))) {
        if (!sortable_)
            return {};  // the titles are not drawn as buttons
        // The picked row handler is not run; Pick only decides whether this event mode is
        // accepted.
        if (!RowRule().Pick(event.async))
            return {};
        return [this, col = *col] { SortBy(col); };
    }
    const bool prior = event.arg == kPriorPage;
    const bool next = event.arg == kNextPage;
    if (!prior && !next)
        return {};
    // With 30 records and pages of 10, a page starting at 20 has no next one, since 20 + 10
    // reaches 30.
    if ((prior && pageStart_ == 0) || (next && pageStart_ + pageSize_ >= recordCount_))
        return {};  // the button is not drawn
    auto handler = RowRule().Pick(event.async);
    if (!handler)
        return {};
    return [data, prior] {
        if (prior)
            data->PriorPage();
        else
            data->NextPage();
    };
}

void DBGrid::RenderFooter(HtmlWriter& writer) const
{
    db::DataSet* data = link_.DataSet();
    if (data == nullptr || !data->Active())
        return;
    writer.Raw("<tfoot><tr>");
    writer.Open("td");
    // The footer cell spans the data columns plus the indicator column when there is one: 3
    // columns with an indicator give 4.
    writer.AttrInt("colspan", static_cast<long long>(Columns().size()) + (ShowIndicator() ? 1 : 0));
    writer.Attr("class", "hw-grid-pager");
    writer.EndOpen();
    auto pageButton = [&](const char* arg, const char* symbol, const char* hint, bool shown) {
        writer.Open("button");
        writer.Attr("type", "button");
        writer.Attr("title", hint);
        // An unavailable page button is still drawn, but disabled and without a trigger, so the
        // footer keeps its layout on the first and last page.
        writer.Flag("disabled", !shown || !EnabledInTree());
        if (shown && EnabledInTree())
            writer.EventTrigger(*this, "click", RowRule().Async(), arg);
        writer.EndOpen();
        writer.Text(symbol);
        writer.Close("button");
    };
    pageButton(kPriorPage, "\u25C0", priorPageHint_.c_str(), pageStart_ > 0);
    const long long shownRows = static_cast<long long>(Rows().size());
    // pageStart_ counts from 0 and the display from 1: start 20 with 10 rows of 35 reads 21-30 /
    // 35. The empty set is treated apart because the formula would give 1-0.
    writer.Element("span", recordCount_ == 0
                               ? std::string("0 / 0")
                               : fmt::format("{}-{} / {}", pageStart_ + 1, pageStart_ + shownRows, recordCount_));
    pageButton(kNextPage, "\u25B6", nextPageHint_.c_str(), pageStart_ + pageSize_ < recordCount_);
    writer.Raw("</td></tr></tfoot>");
}

void DBGrid::SortBy(int col)
{
    // The direction must be worked out while sortColumn_ still holds the old column. A second
    // click on the same title turns ascending into descending, a third turns it back, and another
    // column starts ascending. Follow is called directly because the data set itself has not
    // changed.
    Assign(sortDescending_, col == sortColumn_ && !sortDescending_);
    Assign(sortColumn_, col);
    Follow();
}

void DBGrid::RenderColumnTitle(HtmlWriter& writer, int col) const
{
    if (!sortable_) {
        DataGrid::RenderColumnTitle(writer, col);
        return;
    }
    const bool sorted = col == sortColumn_;
    writer.Open("th");
    writer.Attr("scope", "col");
    if (sorted)
        writer.Attr("aria-sort", sortDescending_ ? "descending" : "ascending");
    writer.EndOpen();
    writer.Open("button");
    writer.Attr("type", "button");
    writer.Attr("class", "hw-sort");
    writer.Attr("title", sortHint_);
    writer.Flag("disabled", !EnabledInTree());
    // The argument is the prefix and the column index, the form SortArgument takes apart when the
    // click comes back.
    if (EnabledInTree())
        writer.EventTrigger(*this, "click", RowRule().Async(), std::string(kSortPrefix) + std::to_string(col));
    writer.EndOpen();
    writer.Text(Columns()[col]);
    if (sorted) {
        writer.Open("span");
        writer.Attr("aria-hidden", "true");  // aria-sort says it
        writer.EndOpen();
        writer.Text(sortDescending_ ? " \u25BC" : " \u25B2");
        writer.Close("span");
    }
    writer.Close("button");
    writer.Raw("</th>");
}

void DBGrid::TranslateOwnTexts(const std::function<std::string(const std::string&)>& translate)
{
    Assign(priorPageHint_, translate(priorPageHint_));
    Assign(nextPageHint_, translate(nextPageHint_));
    Assign(sortHint_, translate(sortHint_));
}

// ---- DBNavigator

DBNavigator::DBNavigator(std::string name) : RecordNavigator(std::move(name)) {}

void DBNavigator::Bind(db::DataSet* dataSet)
{
    link_.Bind(dataSet, [this] { Follow(); });
}

// Derives every button from the data set's state. During an edit Post and Cancel are on while
// Insert, Delete, Edit and Refresh are off; the four move buttons depend only on the position.
// Delete and Edit also need a current record, so an empty set can still offer Insert.
void DBNavigator::Follow()
{
    const db::DataSet* data = link_.DataSet();
    const bool active = data != nullptr && data->Active();
    const bool editing = active && data->Editing();
    const bool browsing = active && !editing;
    const bool hasRecord = active && data->PageRow() >= 0;
    // Offered where the data set's guard allows them; the data set asks it again when pressed.
    const auto allows = [&](db::Change change) { return browsing && data->Allows(change); };
    auto set = [this](NavigatorButton button, bool enabled) { SetButtonEnabled(button, enabled); };
    set(NavigatorButton::First, active && !data->Bof());
    set(NavigatorButton::Prior, active && !data->Bof());
    set(NavigatorButton::Next, active && !data->Eof());
    set(NavigatorButton::Last, active && !data->Eof());
    set(NavigatorButton::Insert, allows(db::Change::Insert));
    set(NavigatorButton::Delete, hasRecord && allows(db::Change::Delete));
    set(NavigatorButton::Edit, hasRecord && allows(db::Change::Edit));
    set(NavigatorButton::Post, editing);
    set(NavigatorButton::Cancel, editing);
    set(NavigatorButton::Refresh, browsing);
}

void DBNavigator::ButtonAction(NavigatorButton button)
{
    db::DataSet* data = link_.DataSet();
    // The data set may have been closed since the buttons were drawn; the press is then ignored.
    if (data == nullptr || !data->Active())
        return;
    switch (button) {
    case NavigatorButton::First:
        data->First();
        break;
    case NavigatorButton::Prior:
        data->Prior();
        break;
    case NavigatorButton::Next:
        data->Next();
        break;
    case NavigatorButton::Last:
        data->Last();
        break;
    case NavigatorButton::Insert:
        data->Insert();
        break;
    case NavigatorButton::Delete:
        data->Delete();
        break;
    case NavigatorButton::Edit:
        data->Edit();
        break;
    case NavigatorButton::Post:
        data->Post();
        break;
    case NavigatorButton::Cancel:
        data->Cancel();
        break;
    case NavigatorButton::Refresh:
        data->Refresh();
        break;
    }
}

// ---- Bound fields

namespace {

// Decides for all bound fields whether the user may write. OnInsert fields open only while a new
// record is being entered, Editable ones whenever the link reports editing, and any other access
// never. Callers use the data set without a null check after a true result.
bool MayEdit(const DataLink& link, FieldAccess access)
{
    if (access == FieldAccess::OnInsert)
        return link.DataSet() != nullptr && link.DataSet()->State() == db::DataSetState::Insert;
    return access == FieldAccess::Editable && link.Editing();
}

}  // namespace

DBEdit::DBEdit(std::string name) : Edit(std::move(name)) {}

void DBEdit::Bind(db::DataSet* dataSet, std::string column, FieldAccess access)
{
    // Column and access must be in place before link_.Bind, which runs Follow at once and reads
    // both.
    column_ = std::move(column);
    access_ = access;
    link_.Bind(dataSet, [this] { Follow(); });
}

void DBEdit::Follow()
{
    const db::DataSet* data = link_.DataSet();
    const bool active = data != nullptr && data->Active();
    SetText(active ? data->Text(column_) : std::string());
    SetReadOnly(!MayEdit(link_, access_));
    // Zero is taken as no limit set, so a length given by the page wins over the column's.
    if (active && MaxLength() == 0)
        SetMaxLength(data->MaxLength(column_));
}

void DBEdit::ApplyPostedValue(const FormValues& values)
{
    Edit::ApplyPostedValue(values);  // nothing while read-only
    // The base class has already put the posted text into Text(). Comparing first keeps an event
    // that leaves the field alone from writing to the record.
    if (MayEdit(link_, access_) && link_.DataSet()->Text(column_) != Text())
        link_.DataSet()->SetText(column_, Text());
}

DBCheckBox::DBCheckBox(std::string name, std::string caption) : CheckBox(std::move(name), std::move(caption)) {}

void DBCheckBox::Bind(db::DataSet* dataSet, std::string column, FieldAccess access)
{
    column_ = std::move(column);
    access_ = access;
    link_.Bind(dataSet, [this] { Follow(); });
}

void DBCheckBox::Follow()
{
    const db::DataSet* data = link_.DataSet();
    SetChecked(data != nullptr && data->Active() && data->Flag(column_));
    // Enabled follows the data set's state, so a value set from outside lasts only until the next
    // Follow.
    SetEnabled(MayEdit(link_, access_));
}

void DBCheckBox::ApplyPostedValue(const FormValues& values)
{
    if (!MayEdit(link_, access_))
        return;
    CheckBox::ApplyPostedValue(values);
    // A null column is written even if its flag equals the box, so accepting the form turns null
    // into a definite yes or no.
    if (link_.DataSet()->Flag(column_) != Checked() || link_.DataSet()->IsNull(column_))
        link_.DataSet()->SetFlag(column_, Checked());
}

DBLookupComboBox::DBLookupComboBox(std::string name) : ComboBox(std::move(name)) {}

void DBLookupComboBox::Bind(db::DataSet* dataSet, std::string column, FieldAccess access)
{
    column_ = std::move(column);
    access_ = access;
    link_.Bind(dataSet, [this] { Follow(); });
}

void DBLookupComboBox::SetIds(std::vector<std::string> ids)
{
    // The empty first item lets the user clear the column. Replacing the items can lose the
    // selection, so Follow then selects the stored value again.
    ids.insert(ids.begin(), std::string());
    SetItems(std::move(ids));
    Follow();
}

void DBLookupComboBox::Follow()
{
    const db::DataSet* data = link_.DataSet();
    const std::string stored = data != nullptr && data->Active() ? data->Text(column_) : std::string();
    // A stored id missing from the list is added, so the box can show what the record holds. While
    // no ids are loaded the list is left empty.
    if (IndexOf(stored) < 0 && !Items().empty())
        AddItem(stored);
    SelectText(stored);
    SetEnabled(MayEdit(link_, access_));
}

void DBLookupComboBox::ApplyPostedValue(const FormValues& values)
{
    if (!MayEdit(link_, access_))
        return;
    ComboBox::ApplyPostedValue(values);
    // With no item selected the column keeps its value.
    if (ItemIndex() >= 0 && link_.DataSet()->Text(column_) != Text())
        link_.DataSet()->SetText(column_, Text());
}

std::vector<std::string> LoadIds(db::Connection& db, const std::string& table, const std::string& idColumn)
{
    // Table and column names cannot be passed as query parameters and become part of the SQL text,
    // so both go through PlainName first.
    const std::string column = db::PlainName(idColumn);
    std::vector<std::string> ids;
    for (const db::Row& row : db.Query("SELECT " + column + " FROM " + db::PlainName(table) + " ORDER BY " + column))
        ids.push_back(row.Text(idColumn));
    return ids;
}

}  // namespace hw::web
