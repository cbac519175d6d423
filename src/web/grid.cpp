/*
 * Draws two kinds of HTML table and turns clicks on them into actions: one whose cells may hold
 * child controls, and one of plain text rows with a current row. Setters store the new state and
 * record how much must be redrawn, either the whole control through Changed() or single cells or
 * rows in a set. Render writes the whole table, RenderChildChanges only the recorded pieces, and
 * ClearChanges forgets the records once an answer has been drawn. A click returns with the
 * argument its trigger was drawn with; PrepareEvent checks it against the present state and
 * returns the action to run, or an empty one to refuse.
 */
#include "web/grid.h"

#include "base/ascii.h"
#include "web/html_writer.h"
#include "web/text_util.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace hw::web {

// "r,c" -> (r, c) when both are numbers.
static std::optional<std::pair<int, int>> ParseCell(std::string_view arg)
{
    // "12,3" splits at the comma into row 12 and column 3. Whether the grid has such a cell is
    // left to PrepareEvent.
    std::size_t comma = arg.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    auto row = ParseDigits(arg.substr(0, comma), 9);
    auto col = ParseDigits(arg.substr(comma + 1), 9);
    if (!row || !col)
        return std::nullopt;
    return std::pair{*row, *col};
}

// ---- Grid

Grid::Grid(std::string name, int rowCount, int colCount) : Control(std::move(name))
{
    Resize(rowCount, colCount);
}

// Keeps the cells that lie in both the old and the new size. Controls in cells that fall away are
// removed from the grid's children, so pointers to them are no longer valid.
void Grid::Resize(int rowCount, int colCount)
{
    if (rowCount < 0 || colCount < 0)
        throw std::out_of_range("A grid cannot have a negative size");
    if (rowCount == rowCount_ && colCount == colCount_)
        return;
    // Cells are stored row by row, so a new column count shifts their indexes: going from 3 to 4
    // columns, cell (1,2) moves from index 5 to 6. That is why they are moved one by one instead
    // of resizing the vector. The cast makes the product a size_t, which could overflow as an int.
    std::vector<Cell> cells(static_cast<std::size_t>(rowCount) * colCount);
    for (int r = 0; r < rowCount_; ++r) {
        for (int c = 0; c < colCount_; ++c) {
            Cell& old = cells_[static_cast<std::size_t>(r) * colCount_ + c];
            if (r < rowCount && c < colCount) {
                cells[static_cast<std::size_t>(r) * colCount + c] = std::move(old);
            } else if (old.control != nullptr) {
                RemoveChild(*old.control);
            }
        }
    }
    cells_ = std::move(cells);
    rowCount_ = rowCount;
    colCount_ = colCount;
    std::erase_if(hiddenColumns_, [colCount](int col) { return col >= colCount; });
    // The recorded positions belong to the old size and might not exist any more, and Changed()
    // has the whole grid drawn anyway.
    changedCells_.clear();
    Changed();
}

const Grid::Cell& Grid::At(int row, int col) const
{
    if (row < 0 || row >= rowCount_ || col < 0 || col >= colCount_) {
        throw std::out_of_range(fmt::format("Grid \"{}\" has no cell ({}, {})", Name(), row, col));
    }
    return cells_[static_cast<std::size_t>(row) * colCount_ + col];
}

// Shares the range check of the const overload. Casting const away is sound because this overload
// is only reached through a non-const grid.
Grid::Cell& Grid::At(int row, int col)
{
    return const_cast<Cell&>(std::as_const(*this).At(row, col));
}

// Once the whole grid is marked as changed, a record of single cells would add nothing, so none is
// kept.
void Grid::MarkCell(int row, int col)
{
    if (!IsChanged())
        changedCells_.emplace(row, col);
}

// The common path of the cell setters: the member pointer picks the field, and storing an equal
// value marks nothing, so a page may set its cells again on each request without causing redraws.
template <class T>
void Grid::SetCellField(int row, int col, T Cell::*field, T value)
{
    Cell& cell = At(row, col);
    if (cell.*field == value)
        return;
    cell.*field = std::move(value);
    MarkCell(row, col);
}

void Grid::SetCellText(int row, int col, std::string text)
{
    SetCellField(row, col, &Cell::text, std::move(text));
}

void Grid::PlaceControl(int row, int col, Control& control)
{
    At(row, col).control = &control;
    MarkCell(row, col);
}

void Grid::ClearCellControl(int row, int col)
{
    Cell& cell = At(row, col);
    if (cell.control == nullptr)
        return;
    // The control is reached through the cell's pointer, so the pointer is reset only afterwards.
    // Left set, it would make RenderCell go on drawing a removed child.
    RemoveChild(*cell.control);
    cell.control = nullptr;
    MarkCell(row, col);
}

void Grid::SetCellColor(int row, int col, std::optional<std::uint32_t> rgb)
{
    SetCellField(row, col, &Cell::color, rgb);
}

void Grid::SetCellClickable(int row, int col, bool clickable)
{
    SetCellField(row, col, &Cell::clickable, clickable);
}

void Grid::SetCellNote(int row, int col, std::string note)
{
    SetCellField(row, col, &Cell::note, std::move(note));
}

void Grid::SetCellCssClass(int row, int col, std::string cssClass)
{
    SetCellField(row, col, &Cell::cssClass, std::move(cssClass));
}

void Grid::SetCellCurrent(int row, int col, std::string token)
{
    SetCellField(row, col, &Cell::current, std::move(token));
}

bool Grid::ColumnHidden(int col) const
{
    return hiddenColumns_.contains(col);
}

// A hidden column keeps its cells in the table, drawn with the hidden attribute, so column numbers
// and cell ids do not shift. The change touches every row, hence the redraw of the whole grid.
void Grid::SetColumnHidden(int col, bool hidden)
{
    if (col < 0 || col >= colCount_)
        throw std::out_of_range(fmt::format("Grid \"{}\" has no column {}", Name(), col));
    if (ColumnHidden(col) == hidden)
        return;
    if (hidden)
        hiddenColumns_.insert(col);
    else
        hiddenColumns_.erase(col);
    Changed();
}

void Grid::SetRowCssClass(int row, std::string cssClass)
{
    if (row < 0 || row >= rowCount_)
        throw std::out_of_range(fmt::format("Grid \"{}\" has no row {}", Name(), row));
    // The list grows only as far as the highest row given a class: setting row 4 on an empty list
    // makes five entries. Render treats rows beyond its end as having no class.
    if (rowClasses_.size() <= static_cast<std::size_t>(row))
        rowClasses_.resize(row + 1);
    Assign(rowClasses_[row], std::move(cssClass));
}

std::string Grid::CellId(int row, int col) const
{
    return fmt::format("{}-{}-{}", Name(), row, col);
}

// Draws one cell, either inside the whole table or alone as an out-of-band update. Both ways write
// the same id, by which the browser finds the element to replace.
void Grid::RenderCell(HtmlWriter& writer, int row, int col, bool outOfBand) const
{
    const Cell& cell = At(row, col);
    const bool header = row < fixedRows_;
    const char* tag = header ? "th" : "td";
    writer.Open(tag);
    writer.Attr("id", CellId(row, col));
    if (outOfBand)
        writer.OutOfBandAttr();
    if (header)
        writer.Attr("scope", "col");
    writer.Flag("hidden", ColumnHidden(col));
    if (!cell.current.empty())
        writer.Attr("aria-current", cell.current);
    // The mask keeps the low 24 bits, so the result has exactly six digits: 255 gives #0000FF.
    if (cell.color)
        writer.Attr("style", fmt::format("background-color:#{:06X}", *cell.color & 0xFFFFFFu));
    EventRule<Grid&, int, int> rule(OnCellClick, OnAsyncCellClick);
    // The trigger needs all three: the cell marked clickable, the grid and its containers enabled,
    // and a handler set. Its "row,col" argument is what ParseCell reads back.
    bool clickable = cell.clickable && EnabledInTree() && rule.Drawn();
    std::string classes = cell.cssClass;
    if (clickable)
        classes += classes.empty() ? "hw-clickable" : " hw-clickable";
    if (!classes.empty())
        writer.Attr("class", classes);
    if (clickable)
        writer.EventTrigger(*this, "click", rule.Async(), fmt::format("{},{}", row, col));
    writer.EndOpen();
    writer.Text(cell.text);
    if (!cell.note.empty()) {
        writer.Raw("<span class=\"hw-cell-note\">");
        writer.Text(cell.note);
        writer.Raw("</span>");
    }
    if (cell.control != nullptr)
        writer.Child(*cell.control);
    writer.Close(tag);
}

void Grid::Render(HtmlWriter& writer) const
{
    writer.OpenControl("table", *this, "hw-grid");
    writer.EndOpen();
    if (!Caption().empty())
        writer.Element("caption", Caption());
    // With 2 fixed rows out of 5, the head spans rows 0 and 1 and the body opens at row 2. Without
    // fixed rows the body opens at row 0 and no head is written; when every row is fixed, no body
    // is.
    const int headRows = std::min(fixedRows_, rowCount_);
    for (int r = 0; r < rowCount_; ++r) {
        if (r == 0 && headRows > 0)
            writer.Raw("<thead>");
        if (r == headRows)
            writer.Raw("<tbody>");
        writer.Open("tr");
        std::string rowClass = r < static_cast<int>(rowClasses_.size()) ? rowClasses_[r] : std::string();
        if (r < headRows)
            rowClass = rowClass.empty() ? "hw-grid-header" : "hw-grid-header " + rowClass;
        if (!rowClass.empty())
            writer.Attr("class", rowClass);
        writer.EndOpen();
        for (int c = 0; c < colCount_; ++c) {
            RenderCell(writer, r, c, false);
        }
        writer.Raw("</tr>");
        if (r == headRows - 1)
            writer.Raw("</thead>");
    }
    if (rowCount_ > headRows)
        writer.Raw("</tbody>");
    writer.Raw("</table>");
}

void Grid::RenderChildChanges(HtmlWriter& writer) const
{
    for (const auto& [row, col] : changedCells_) {
        // A lone <td> only parses inside a template.
        writer.Raw("<template>");
        RenderCell(writer, row, col, true);
        writer.Raw("</template>");
    }
    for (int r = 0; r < rowCount_; ++r) {
        for (int c = 0; c < colCount_; ++c) {
            const Cell& cell = At(r, c);
            // A cell in changedCells_ has just been drawn together with its control, so asking
            // that control again would send it twice.
            if (cell.control != nullptr && !changedCells_.contains({r, c}))
                cell.control->RenderChanges(writer);
        }
    }
}

void Grid::ClearChanges()
{
    Control::ClearChanges();
    changedCells_.clear();
}

EventAction Grid::PrepareEvent(const ControlEvent& event)
{
    if (event.kind != "click")
        return {};
    auto cell = ParseCell(event.arg);
    if (!cell || cell->first >= rowCount_ || cell->second >= colCount_)
        return {};
    // Named copies, not a structured binding: clang before 16 cannot capture those.
    const int row = cell->first, col = cell->second;
    // The cell's number comes from the posted form, so the flag is checked again here: a cell that
    // is not clickable now refuses the click, even if it was when drawn.
    if (!At(row, col).clickable)
        return {};
    // Pick tells two cases apart: no value refuses the event, while an empty handler accepts a
    // page submission that has nothing to run. The action must therefore test the handler, as
    // calling an empty std::function throws. It holds its own copy, so a handler may replace
    // OnCellClick while it runs.
    auto handler = EventRule<Grid&, int, int>(OnCellClick, OnAsyncCellClick).Pick(event.async);
    if (!handler)
        return {};
    return [this, handler = std::move(*handler), row, col] {
        if (handler)
            handler(*this, row, col);
    };
}

// ---- DataGrid

DataGrid::DataGrid(std::string name) : Control(std::move(name)) {}

// The current row is kept by its index, not its content: with row 7 current, a new set of 5 rows
// leaves none current, while one of 10 keeps whatever is now row 7.
void DataGrid::SetRows(std::vector<std::vector<std::string>> rows)
{
    Assign(rows_, std::move(rows));
    if (currentRow_ >= static_cast<int>(rows_.size()))
        currentRow_ = -1;
}

void DataGrid::AddRow(std::vector<std::string> row)
{
    rows_.push_back(std::move(row));
    Changed();
}

void DataGrid::Clear()
{
    if (columns_.empty() && rows_.empty() && currentRow_ == -1)
        return;
    columns_.clear();
    rows_.clear();
    currentRow_ = -1;
    Changed();
}

// An index outside the rows means no current row (-1). Moving from row 2 to row 5 records both,
// since one loses the highlight and the other gains it; currentRow_ is assigned last because the
// old value is still needed for that.
void DataGrid::SetCurrentRow(int row)
{
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        row = -1;
    if (row == currentRow_)
        return;
    if (!IsChanged()) {
        if (currentRow_ >= 0)
            changedRows_.insert(currentRow_);
        if (row >= 0)
            changedRows_.insert(row);
    }
    currentRow_ = row;
}

std::string DataGrid::RowId(int row) const
{
    return fmt::format("{}-r{}", Name(), row);
}

void DataGrid::RenderRow(HtmlWriter& writer, int row, bool outOfBand) const
{
    writer.Open("tr");
    writer.Attr("id", RowId(row));
    if (outOfBand)
        writer.OutOfBandAttr();
    if (row == currentRow_)
        writer.Attr("class", "hw-current");
    if (EnabledInTree())
        writer.EventTrigger(*this, "click", RowRule().Async(), std::to_string(row));
    writer.EndOpen();
    // This extra cell matches the empty title that Render writes under the same flag; without
    // either one the columns would be out of line with their titles.
    if (showIndicator_)
        writer.Element("th", row == currentRow_ ? "\u25B6" : "");
    for (const std::string& value : rows_[row])
        writer.Element("td", value);
    writer.Close("tr");
}

void DataGrid::Render(HtmlWriter& writer) const
{
    writer.OpenControl("table", *this, "hw-datagrid");
    // A wide grid scrolls within itself (the style sheet): it takes the focus, so that the
    // keyboard can scroll it too.
    writer.AttrInt("tabindex", 0);
    writer.EndOpen();
    writer.Raw("<thead><tr>");
    if (showIndicator_)
        writer.Raw("<th></th>");
    // Titles and footer go through their own methods, which DBGrid overrides to add sorting and
    // page buttons.
    for (int c = 0; c < static_cast<int>(columns_.size()); ++c)
        RenderColumnTitle(writer, c);
    writer.Raw("</tr></thead><tbody>");
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r)
        RenderRow(writer, r, false);
    writer.Raw("</tbody>");
    RenderFooter(writer);
    writer.Raw("</table>");
}

void DataGrid::RenderColumnTitle(HtmlWriter& writer, int col) const
{
    writer.Element("th", columns_[col]);
}

// Sends only the rows whose highlight changed; titles and footer are redrawn only with the whole
// table.
void DataGrid::RenderChildChanges(HtmlWriter& writer) const
{
    for (int row : changedRows_) {
        writer.Raw("<template>");
        RenderRow(writer, row, true);
        writer.Raw("</template>");
    }
}

void DataGrid::ClearChanges()
{
    Control::ClearChanges();
    changedRows_.clear();
}

EventAction DataGrid::PrepareEvent(const ControlEvent& event)
{
    if (event.kind != "click")
        return {};
    auto row = ParseIndex(event.arg, static_cast<int>(rows_.size()));
    // An argument that is no index into the rows may belong to a derived grid, such as DBGrid's
    // "pagenext" or "sort2", so it is passed on before anything is refused.
    if (!row)
        return PrepareOtherEvent(event);
    auto handler = RowRule().Pick(event.async);
    if (!handler)
        return {};
    return [this, handler = std::move(*handler), row = *row] {
        // The grid's own response to the click comes first, so the page's handler already finds it
        // done. It also happens when no handler is set.
        RowClicked(row);
        if (handler)
            handler(*this, row);
    };
}

}  // namespace hw::web
