#pragma once
// The grid view of the timesheet page: the grid's cells (a list per account column, an hours box
// per day, a comment box, the totals row), its titles and dates, the totals, the read-only state
// and the marker that tells the browser when the grid holds what is stored.
//
// Grid layout (C = the comment column, fixed when the page is created):
//   row 0                     column titles
//   rows 1 .. TimesheetRows   entry rows: lists in columns 0-4, hours in 5 .. C-1, comment in C
//   the last row              totals of the day columns, and of the whole period in column C
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "data/format_settings.h"
#include "data/lookups/datafns.h"
#include "timesheet/grid_period.h"
#include "timesheet/timesheet_controls.h"

namespace hw {

class AppPage;

class TimesheetGrid {
public:
    // What a row list of one account column starts with: its items, and what runs when the
    // user picks another entry (none for a column whose lists take part in nothing).
    struct ListColumn {
        const KeyedPickList& items;
        std::function<void(int row)> onChange;
    };
    using ListColumns = std::array<ListColumn, 5>;

    TimesheetGrid(AppPage& page, const TimesheetControls& ui, const FormatSettings& formats, const GridPeriod& period);

    // --- Creation, once the grid's shape is known ---
    void SetShape(int dataRows, int commentsColumn);
    // The column titles; `shownDate` titles the day column of a daily period.
    void WriteTitles(DateTime shownDate);
    void CreateCells(const ListColumns& lists);

    int DataRows() const { return dataRows_; }
    int CommentsColumn() const { return commentsColumn_; }
    int TotalsRow() const { return dataRows_ + 1; }
    bool ColumnHidden(int col) const;
    bool NamesShown() const;
    const std::string& ColumnTitle(int col) const;

    web::ComboBox& RowList(int row, int col) const;
    web::Edit& CellBox(int row, int col) const;  // hours (5 .. C-1) and comment (C)
    web::Edit& TotalBox(int col) const;

    // --- Showing a period ---
    void WriteDailyTitle(DateTime day);
    // The dates under the day titles, today's mark and the boxes' names; after every load.
    void WriteDayDates();
    // The hours and comment of a row from its row line.
    void ShowRowCells(int row, const std::string& line);
    // Empties the hours and comments and selects the empty entry of every list.
    void ClearCells();
    void UpdateTimeSheetTotals();
    // Where saving is not offered the grid takes no input, and `reason` stands beside the status.
    void ShowReadOnly(const std::string& reason);
    // Below administrator, a sheet that has left the employee's hands is shown read-only.
    void LockBelowAdministrator();
    // The grid's accounts, hours and comments, to tell whether anything changed since the grid
    // last held what is stored.
    std::string Snapshot() const;
    // The grid now holds what is stored for the period shown (it was loaded or saved).
    void MarkGridClean();

    // The box was left with new text: it shows the hours as they were read.
    void edtCellAsyncChange(web::Edit& box);

private:
    struct GridRow {
        std::array<std::reference_wrapper<web::ComboBox>, 5> lists;  // by account column
        std::vector<std::reference_wrapper<web::Edit>> boxes;        // hours, then the comment
    };

    void WriteHeaderRow();
    void WriteDayTitles(DateTime shownDate);
    void CreateRowControls(const ListColumns& lists);
    void CreateTotalsControls();
    void DescribeControls();
    void ShowPeriodTotal();

    AppPage& page_;
    const TimesheetControls& ui_;
    const FormatSettings& formats_;
    const GridPeriod& period_;
    web::Grid& grid_;

    int dataRows_ = 0;                                       // TimesheetRows when the page was created
    int commentsColumn_ = 0;                                 // C
    std::vector<GridRow> rows_;                              // index = row - 1
    std::vector<std::reference_wrapper<web::Edit>> totals_;  // index = col - first day column
    int gridGeneration_ = 0;  // counts loads and saves, for the browser's unsaved entries
};

}  // namespace hw
