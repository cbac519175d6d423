// The grid view of the timesheet page: its cells, titles, dates, totals and read-only state, and
// what it adds for finding one's way and for assistive technology (names of the grid's boxes,
// the dates under the day titles, today's mark, the period total in its own place).
#include "timesheet/timesheet_grid.h"

#include <fmt/format.h>

#include "data/datefns.h"
#include "data/textfns.h"
#include "session/app_page.h"
#include "timesheet/hours.h"
#include "timesheet/row_lines.h"
#include "timesheet/timesheet_columns.h"

namespace hw {
namespace {

constexpr std::uint32_t kLightGrey = 0xD3D3D3;
constexpr int kHoursBoxWidth = 20;
constexpr int kCommentBoxWidth = 200;
// The length of EmployeeTime.Comments: a longer comment would be cut by one database and fail
// the whole save on another.
constexpr int kCommentLength = 255;

const char* const kListPrefixes[] = {"cboClient_", "cboProject_", "cboTask_", "cboPhase_", "cboAction_"};

std::string CellName(const char* prefix, int row)
{
    return prefix + std::to_string(row);
}

}  // namespace

TimesheetGrid::TimesheetGrid(AppPage& page, const TimesheetControls& ui, const FormatSettings& formats,
                             const GridPeriod& period)
    : page_(page), ui_(ui), formats_(formats), period_(period), grid_(ui.sgTimesheet)
{}

// --- Creation ---

void TimesheetGrid::SetShape(int dataRows, int commentsColumn)
{
    dataRows_ = dataRows;
    commentsColumn_ = commentsColumn;
    grid_.SetRowCount(dataRows_ + 2);
    grid_.SetCellText(TotalsRow(), kClientCol, page_.Tr("Totals:"));
    grid_.SetColCount(commentsColumn_ + 1);
}

void TimesheetGrid::WriteTitles(DateTime shownDate)
{
    WriteHeaderRow();
    WriteDayTitles(shownDate);
    grid_.SetCellText(0, commentsColumn_, page_.Tr("Comment"));
}

void TimesheetGrid::WriteHeaderRow()
{
    const TConfig& cfg = page_.Options();
    const std::string* terms[] = {&cfg.ClientTerm, &cfg.ProjectTerm, &cfg.TaskTerm, &cfg.PhaseTerm, &cfg.ActionTerm};
    for (int col = kClientCol; col <= kActionCol; ++col) {
        grid_.SetCellText(0, col, ColumnHidden(col) ? std::string() : *terms[col]);
        // Its lists stay in the page (they are posted), but neither eyes nor screen readers
        // meet an empty column. The first column holds the totals row's title, so it stays.
        if (col != kClientCol)
            grid_.SetColumnHidden(col, ColumnHidden(col));
    }
    for (int col = 0; col <= commentsColumn_; ++col) {
        grid_.SetCellColor(0, col, kLightGrey);
        grid_.SetCellColor(TotalsRow(), col, kLightGrey);
    }
}

void TimesheetGrid::WriteDayTitles(DateTime shownDate)
{
    const TConfig& cfg = page_.Options();
    if (cfg.TimesheetEntryPeriod == kDailyPeriod) {
        WriteDailyTitle(shownDate);
        return;
    }
    const bool monthly = cfg.TimesheetEntryPeriod == kMonthlyPeriod;
    int s = monthly ? 1 : cfg.StartOfWeek + 1;
    for (int col = kFirstDayCol; col < commentsColumn_; ++col) {
        if (monthly) {
            grid_.SetCellText(0, col, std::to_string(s++));
        } else {
            grid_.SetCellText(0, col, WeekdayPrefix(s, 2));
            s = s % 7 + 1;
        }
    }
}

// The one day column of a daily period is titled with the weekday of the day shown.
void TimesheetGrid::WriteDailyTitle(DateTime day)
{
    grid_.SetCellText(0, kFirstDayCol, WeekdayPrefix(DayOfWeek(day), 2));
}

void TimesheetGrid::CreateCells(const ListColumns& lists)
{
    CreateRowControls(lists);
    CreateTotalsControls();
    DescribeControls();
}

void TimesheetGrid::CreateRowControls(const ListColumns& lists)
{
    const bool commentsHidden = page_.Options().HideCommentsColumn;
    rows_.clear();
    rows_.reserve(dataRows_);
    for (int row = 1; row <= dataRows_; ++row) {
        for (int col = 0; col <= commentsColumn_; ++col)
            grid_.SetCellClickable(row, col, true);
        std::vector<std::reference_wrapper<web::ComboBox>> rowLists;
        for (int col = kClientCol; col <= kActionCol; ++col) {
            const ListColumn& column = lists[col];
            auto& list = grid_.SetCellControl<web::ComboBox>(row, col, CellName(kListPrefixes[col], row));
            const bool hidden = ColumnHidden(col);
            if (!hidden)
                list.SetItems(column.items.items, column.items.ids);
            list.SetItemIndex(0);
            list.SetTag(row);
            list.SetWidth(hidden ? 0 : web::kAutoWidth);
            if (column.onChange) {
                list.OnAsyncChange = [onChange = column.onChange](web::Control& sender) { onChange(sender.Tag()); };
            }
            rowLists.push_back(list);
        }
        std::vector<std::reference_wrapper<web::Edit>> boxes;
        for (int col = kFirstDayCol; col < commentsColumn_; ++col) {
            const std::string name = "edtCell_" + std::to_string(row) + "_" + std::to_string(col);
            auto& hours = grid_.SetCellControl<web::Edit>(row, col, name, "0");
            hours.SetWidth(kHoursBoxWidth);
            hours.SetTag(row);
            hours.OnAsyncChange = [this](web::Control& sender) { edtCellAsyncChange(static_cast<web::Edit&>(sender)); };
            boxes.push_back(hours);
        }
        auto& comment = grid_.SetCellControl<web::Edit>(row, commentsColumn_, CellName("edtComment_", row), "0");
        comment.SetWidth(commentsHidden ? 0 : kCommentBoxWidth);
        comment.SetMaxLength(kCommentLength);
        comment.SetTag(row);
        boxes.push_back(comment);
        rows_.push_back({{rowLists[0], rowLists[1], rowLists[2], rowLists[3], rowLists[4]}, std::move(boxes)});
    }
}

void TimesheetGrid::CreateTotalsControls()
{
    const bool commentsHidden = page_.Options().HideCommentsColumn;
    totals_.clear();
    for (int col = kFirstDayCol; col <= commentsColumn_; ++col) {
        auto& total = grid_.SetCellControl<web::Edit>(TotalsRow(), col, CellName("edtTotal_", col), "0");
        total.SetEnabled(false);
        const bool commentColumn = col == commentsColumn_;
        total.SetWidth(commentColumn && !commentsHidden ? kCommentBoxWidth : kHoursBoxWidth);
        totals_.push_back(total);
    }
}

// A name for every box of the grid by its column and row.
void TimesheetGrid::DescribeControls()
{
    const TConfig& cfg = page_.Options();
    grid_.SetFixedRows(1);
    grid_.SetRowCssClass(TotalsRow(), "hw-grid-totals");
    const std::string* terms[] = {&cfg.ClientTerm, &cfg.ProjectTerm, &cfg.TaskTerm, &cfg.PhaseTerm, &cfg.ActionTerm};
    for (int row = 1; row <= dataRows_; ++row) {
        for (int col = kClientCol; col <= kActionCol; ++col)
            RowList(row, col).SetAccessibleName(fmt::format("{}, row {}", *terms[col], row));
        CellBox(row, commentsColumn_).SetAccessibleName(fmt::format("{}, row {}", page_.Tr("Comment"), row));
        for (int col = kFirstDayCol; col < commentsColumn_; ++col)
            CellBox(row, col).SetInputMode("decimal");
    }
    TotalBox(commentsColumn_).SetAccessibleName(page_.Tr("Totals:"));
}

// --- The grid's shape and cells ---

bool TimesheetGrid::ColumnHidden(int col) const
{
    const TConfig& cfg = page_.Options();
    switch (col) {
    case kClientCol:
        return cfg.HideClientColumn;
    case kProjectCol:
        return cfg.HideProjectColumn;
    case kTaskCol:
        return cfg.HideTaskColumn;
    case kPhaseCol:
        return cfg.HidePhaseColumn;
    case kActionCol:
        return cfg.HideActionColumn;
    default:
        return false;
    }
}

bool TimesheetGrid::NamesShown() const
{
    return !page_.Options().IDsInFirstColumn;
}

const std::string& TimesheetGrid::ColumnTitle(int col) const
{
    return grid_.CellText(0, col);
}

web::ComboBox& TimesheetGrid::RowList(int row, int col) const
{
    return rows_.at(row - 1).lists.at(col);
}

web::Edit& TimesheetGrid::CellBox(int row, int col) const
{
    return rows_.at(row - 1).boxes.at(col - kFirstDayCol);
}

web::Edit& TimesheetGrid::TotalBox(int col) const
{
    return totals_.at(col - kFirstDayCol);
}

// --- Showing a period ---

// The date under each day title, today's column marked, and the hours boxes named by day and
// row. Runs after every load: the dates move with the period.
void TimesheetGrid::WriteDayDates()
{
    const DateTime start = period_.start;
    const DateTime today = Today();
    ui_.dtpPeriod.SetText(DateToSqlText(start));
    for (int col = kFirstDayCol; col < commentsColumn_; ++col) {
        const DateTime day = IncDay(start, col - kFirstDayCol);
        const std::string date = FormatShortDate(day, formats_);
        grid_.SetCellNote(0, col, date);
        const bool isToday = DateOf(day) == DateOf(today);
        grid_.SetCellCssClass(0, col, isToday ? "hw-today" : "");
        grid_.SetCellCurrent(0, col, isToday ? "date" : "");
        const std::string title = grid_.CellText(0, col) + " " + date;
        for (int row = 1; row <= dataRows_; ++row)
            CellBox(row, col).SetAccessibleName(fmt::format("{}, row {}", title, row));
        TotalBox(col).SetAccessibleName(fmt::format("{} {}", page_.Tr("Totals:"), title));
    }
}

void TimesheetGrid::ShowRowCells(int row, const std::string& line)
{
    for (int col = kFirstDayCol; col <= commentsColumn_; ++col)
        CellBox(row, col).SetText(GetDelimitedField(line, kRowLineDelimiter, col));
}

void TimesheetGrid::ClearCells()
{
    for (int row = 1; row <= dataRows_; ++row) {
        for (int col = kFirstDayCol; col <= commentsColumn_; ++col)
            CellBox(row, col).SetText("");
        for (int col = kClientCol; col <= kActionCol; ++col)
            RowList(row, col).SetItemIndex(0);
    }
}

void TimesheetGrid::UpdateTimeSheetTotals()
{
    double periodTotal = 0;
    for (int col = kFirstDayCol; col < commentsColumn_; ++col) {
        double dayTotal = 0;
        for (int row = 1; row <= dataRows_; ++row) {
            const std::string& text = CellBox(row, col).Text();
            if (!text.empty())
                dayTotal += HoursForTotals(text, formats_);
        }
        TotalBox(col).SetText(FloatToDisplayText(dayTotal, formats_));
        periodTotal += dayTotal;
    }
    TotalBox(commentsColumn_).SetText(FloatToDisplayText(periodTotal, formats_));
    ShowPeriodTotal();
}

void TimesheetGrid::ShowPeriodTotal()
{
    ui_.edtPeriodTotal.SetText(TotalBox(commentsColumn_).Text());
}

// Clearing is closed too: a cleared grid could be neither filled again nor saved.
void TimesheetGrid::ShowReadOnly(const std::string& reason)
{
    // A workflow step below administrator disables the whole grid; the next load decides anew.
    grid_.SetEnabled(true);
    const bool readOnly = !reason.empty();
    for (int row = 1; row <= dataRows_; ++row) {
        for (int col = kClientCol; col <= kActionCol; ++col)
            RowList(row, col).SetEnabled(!readOnly);
        for (int col = kFirstDayCol; col <= commentsColumn_; ++col)
            CellBox(row, col).SetReadOnly(readOnly);
    }
    ui_.menu.ClearTimesheet1.SetEnabled(!readOnly);
    ui_.lblReadOnly.SetCaption(reason);
}

void TimesheetGrid::LockBelowAdministrator()
{
    if (!IsAdministrator(page_.State().SecurityLevel))
        grid_.SetEnabled(false);
}

std::string TimesheetGrid::Snapshot() const
{
    std::string snapshot;
    for (int row = 1; row <= dataRows_; ++row) {
        for (int col = kClientCol; col <= kActionCol; ++col)
            snapshot += RowList(row, col).Key() + '\x1f';
        for (int col = kFirstDayCol; col <= commentsColumn_; ++col)
            snapshot += TrimText(CellBox(row, col).Text()) + '\x1f';
        snapshot += '\x1e';
    }
    return snapshot;
}

void TimesheetGrid::MarkGridClean()
{
    ++gridGeneration_;
    ui_.lblDraft.SetCaption(fmt::format("{}|{}|{}|{}#{}", page_.State().LoginID, page_.State().EmployeeID,
                                        DateToSqlText(period_.start), period_.billingType, gridGeneration_));
}

// Hours as they were read (1:30 as 1.5, 7,5 as 7.5 where the separator is "."), so that what will
// be saved is what the user sees. Text that does not read as hours stays as typed; saving names
// it. Values beyond a day stay as typed too: the save caps them.
void TimesheetGrid::edtCellAsyncChange(web::Edit& box)
{
    const std::optional<double> hours = ReadHours(box.Text(), formats_);
    if (hours && *hours <= kMaxHoursPerDay && *hours >= -kMaxHoursPerDay)
        box.SetText(HoursText(*hours, formats_));
    UpdateTimeSheetTotals();
}

}  // namespace hw
