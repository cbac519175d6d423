// Grids: Grid, a table whose cells hold text, a colour and optionally a control; DataGrid, rows
// of text under column titles with a current row.
#pragma once

#include "web/control.h"
#include "web/event_rule.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace hw::web {

class Grid : public Control {
public:
    Grid(std::string name, int rowCount = 0, int colCount = 0);

    int RowCount() const { return rowCount_; }
    int ColCount() const { return colCount_; }
    // Cells outside the new shape are dropped with their controls.
    void SetRowCount(int rowCount) { Resize(rowCount, colCount_); }
    void SetColCount(int colCount) { Resize(rowCount_, colCount); }
    void Resize(int rowCount, int colCount);

    // Cell accessors throw std::out_of_range outside the grid.
    const std::string& CellText(int row, int col) const { return At(row, col).text; }
    void SetCellText(int row, int col, std::string text);
    Control* CellControl(int row, int col) const { return At(row, col).control; }
    // Creates a control in the cell (replacing the one there); its name must be unique in the page.
    template <class T, class... Args>
    T& SetCellControl(int row, int col, std::string name, Args&&... args)
    {
        ClearCellControl(row, col);
        T& control = CreateChild<T>(std::move(name), std::forward<Args>(args)...);
        PlaceControl(row, col, control);
        return control;
    }
    void ClearCellControl(int row, int col);
    // 0xRRGGBB; nothing = the style sheet's colour.
    std::optional<std::uint32_t> CellColor(int row, int col) const { return At(row, col).color; }
    void SetCellColor(int row, int col, std::optional<std::uint32_t> rgb);
    bool CellClickable(int row, int col) const { return At(row, col).clickable; }
    void SetCellClickable(int row, int col, bool clickable);
    // A second, smaller line under the cell's text (the date under a weekday title), and a
    // style class of the cell ("hw-today"). Neither is part of the cell's text.
    const std::string& CellNote(int row, int col) const { return At(row, col).note; }
    void SetCellNote(int row, int col, std::string note);
    const std::string& CellCssClass(int row, int col) const { return At(row, col).cssClass; }
    void SetCellCssClass(int row, int col, std::string cssClass);
    // The cell stands for the current item of a set (aria-current: "date" for today's title);
    // "" = not current.
    const std::string& CellCurrent(int row, int col) const { return At(row, col).current; }
    void SetCellCurrent(int row, int col, std::string token);

    // A hidden column is left out of the drawn table (its cells carry `hidden`), while the
    // controls in its cells keep their values and are still posted with the page.
    bool ColumnHidden(int col) const;
    void SetColumnHidden(int col, bool hidden);

    // The first FixedRows rows are title rows: their cells are column headers (<th>) and they
    // are drawn as the table's head. A style class per row ("hw-grid-totals") marks rows such
    // as totals.
    int FixedRows() const { return fixedRows_; }
    void SetFixedRows(int rows) { Assign(fixedRows_, rows); }
    void SetRowCssClass(int row, std::string cssClass);

    // A click on a clickable cell.
    std::function<void(Grid&, int row, int col)> OnCellClick;  // the page is submitted
    std::function<void(Grid&, int row, int col)> OnAsyncCellClick;

    void Render(HtmlWriter& writer) const override;
    std::string_view PlaceholderTag() const override { return "table"; }
    EventAction PrepareEvent(const ControlEvent& event) override;
    void ClearChanges() override;

    // The id of a cell's element: "<grid>-<row>-<col>".
    std::string CellId(int row, int col) const;

protected:
    void RenderChildChanges(HtmlWriter& writer) const override;

private:
    struct Cell {
        std::string text;
        Control* control = nullptr;
        std::optional<std::uint32_t> color;
        bool clickable = false;
        std::string note;
        std::string cssClass;
        std::string current;
    };
    const Cell& At(int row, int col) const;
    Cell& At(int row, int col);
    // Sets one field of a cell, marking the cell for redrawing when the value changes.
    template <class T>
    void SetCellField(int row, int col, T Cell::*field, T value);
    void MarkCell(int row, int col);
    void PlaceControl(int row, int col, Control& control);
    void RenderCell(HtmlWriter& writer, int row, int col, bool outOfBand) const;

    int rowCount_ = 0;
    int colCount_ = 0;
    std::vector<Cell> cells_;  // row by row
    std::set<std::pair<int, int>> changedCells_;
    int fixedRows_ = 0;
    std::vector<std::string> rowClasses_;
    std::set<int> hiddenColumns_;
};

class DataGrid : public Control {
public:
    explicit DataGrid(std::string name);

    const std::vector<std::string>& Columns() const { return columns_; }
    void SetColumns(std::vector<std::string> titles) { Assign(columns_, std::move(titles)); }
    const std::vector<std::vector<std::string>>& Rows() const { return rows_; }
    // Replacing the rows keeps the current row when it is still in range.
    void SetRows(std::vector<std::vector<std::string>> rows);
    void AddRow(std::vector<std::string> row);
    void Clear();  // no columns, no rows, no current row
    int CurrentRow() const { return currentRow_; }
    void SetCurrentRow(int row);  // -1 = none; out of range = none
    bool ShowIndicator() const { return showIndicator_; }
    void SetShowIndicator(bool show) { Assign(showIndicator_, show); }

    // A click on a row makes it the current row, then runs the handler.
    std::function<void(DataGrid&, int row)> OnRowClick;  // the page is submitted
    std::function<void(DataGrid&, int row)> OnAsyncRowClick;
    // A row click moves the current row even without a handler.
    EventRule<DataGrid&, int> RowRule() const { return {OnRowClick, OnAsyncRowClick, WithoutHandler::ActsAlone}; }

    void Render(HtmlWriter& writer) const override;
    std::string_view PlaceholderTag() const override { return "table"; }
    EventAction PrepareEvent(const ControlEvent& event) override;
    void ClearChanges() override;

    std::string RowId(int row) const;  // "<grid>-r<row>"

protected:
    void RenderChildChanges(HtmlWriter& writer) const override;
    // Runs for an accepted row click before the handler; by default the row becomes current.
    virtual void RowClicked(int row) { SetCurrentRow(row); }
    // Events of the grid other than row clicks (a bound grid's page buttons); refused by default.
    virtual EventAction PrepareOtherEvent(const ControlEvent& /*event*/) { return {}; }
    // Written after the rows, inside the table (a bound grid's position and page buttons).
    virtual void RenderFooter(HtmlWriter& /*writer*/) const {}
    // One cell of the title row.
    virtual void RenderColumnTitle(HtmlWriter& writer, int col) const;

private:
    void RenderRow(HtmlWriter& writer, int row, bool outOfBand) const;

    std::vector<std::string> columns_;
    std::vector<std::vector<std::string>> rows_;
    int currentRow_ = -1;
    bool showIndicator_ = true;
    std::set<int> changedRows_;
};

}  // namespace hw::web
