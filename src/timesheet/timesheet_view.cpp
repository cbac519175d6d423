// What the timesheet page adds for finding one's way and for assistive technology: names of the
// grid's boxes, the dates under the day titles, today's mark, the period buttons beside the date
// box, the period total in its own place, and the marker that tells the browser when the grid
// holds what is stored (so that it can keep unsaved entries).
#include <fmt/format.h>

#include <cstdio>
#include <optional>

#include "data/datefns.h"
#include "session/user_session.h"
#include "timesheet/period.h"
#include "timesheet/timesheet_columns.h"
#include "timesheet/timesheet_page.h"
#include "web/basic_controls.h"
#include "web/grid.h"

namespace hw {

void TfrmTimesheet::BuildViewControls(web::Region& period)
{
    auto& previous = period.Add<web::Button>("btnPrevPeriod", "\u2039");
    previous.SetAccessibleName("Previous period");
    previous.SetHint("Previous period");
    previous.SetCssClass("hw-period-step");
    previous.OnAsyncClick = [this](web::Control&) { StepPeriod(-1); };
    // The browser's date picker; what it posts is yyyy-mm-dd whatever the regional format.
    auto& picker = period.Add<web::Edit>("dtpPeriod");
    picker.SetInputType("date");
    picker.SetAccessibleName("Choose a date");
    picker.SetCssClass("hw-date-picker");
    picker.OnAsyncChange = [this](web::Control&) { dtpPeriodAsyncChange(); };
    auto& next = period.Add<web::Button>("btnNextPeriod", "\u203A");
    next.SetAccessibleName("Next period");
    next.SetHint("Next period");
    next.SetCssClass("hw-period-step");
    next.OnAsyncClick = [this](web::Control&) { StepPeriod(1); };

    auto& status = Get<web::Region>("rgnStatus");
    status.Add<web::Label>("lblPeriodTotal", "Total:").SetFocusControl("edtPeriodTotal");
    auto& total = status.Add<web::Edit>("edtPeriodTotal", "0");
    total.SetReadOnly(true);
    total.SetCssClass("hw-period-total");
    // Tells the browser which stored period the grid shows and when it was last loaded or saved.
    status.Add<web::Label>("lblDraft").SetCssClass("hw-draft");
}

// Labels that name their controls, and a name for every box of the grid by its column and row.
void TfrmTimesheet::DescribeControls()
{
    Get<web::Label>("lblDate").SetFocusControl("DateEdit1");
    Get<web::Label>("lblEmployee").SetFocusControl("cboEmployee");
    Get<web::ImageButton>("btnSave").SetCssClass("is-save");

    web::Grid& grid = Sheet();
    grid.SetFixedRows(1);
    grid.SetRowCssClass(TotalsRow(), "hw-grid-totals");
    const std::string* terms[] = {&cfg_.ClientTerm, &cfg_.ProjectTerm, &cfg_.TaskTerm, &cfg_.PhaseTerm,
                                  &cfg_.ActionTerm};
    for (int row = 1; row <= dataRows_; ++row) {
        for (int col = kClientCol; col <= kActionCol; ++col)
            RowList(row, col).SetAccessibleName(fmt::format("{}, row {}", *terms[col], row));
        CellBox(row, commentsColumn_).SetAccessibleName(fmt::format("{}, row {}", Translated("Comment"), row));
        for (int col = kFirstDayCol; col < commentsColumn_; ++col)
            CellBox(row, col).SetInputMode("decimal");
    }
    TotalBox(commentsColumn_).SetAccessibleName(Translated("Totals:"));
}

// The date under each day title, today's column marked, and the hours boxes named by day and
// row. Runs after every load: the dates move with the period.
void TfrmTimesheet::WriteDayDates()
{
    web::Grid& grid = Sheet();
    const DateTime today = Today();
    Get<web::Edit>("dtpPeriod").SetText(DateToSqlText(dte));
    for (int col = kFirstDayCol; col < commentsColumn_; ++col) {
        const DateTime day = IncDay(dte, col - kFirstDayCol);
        const std::string date = FormatShortDate(day, formatSettings);
        grid.SetCellNote(0, col, date);
        const bool isToday = DateOf(day) == DateOf(today);
        grid.SetCellCssClass(0, col, isToday ? "hw-today" : "");
        grid.SetCellCurrent(0, col, isToday ? "date" : "");
        const std::string title = grid.CellText(0, col) + " " + date;
        for (int row = 1; row <= dataRows_; ++row)
            CellBox(row, col).SetAccessibleName(fmt::format("{}, row {}", title, row));
        TotalBox(col).SetAccessibleName(fmt::format("{} {}", Translated("Totals:"), title));
    }
}

// The date chosen in the picker, as if it had been typed into the date box.
void TfrmTimesheet::dtpPeriodAsyncChange()
{
    auto& picker = Get<web::Edit>("dtpPeriod");
    const std::string& text = picker.Text();
    int year = 0, month = 0, day = 0;
    char dash1 = 0, dash2 = 0;
    std::optional<DateTime> chosen;
    if (text.size() == 10 && std::sscanf(text.c_str(), "%4d%c%2d%c%2d", &year, &dash1, &month, &dash2, &day) == 5 &&
        dash1 == '-' && dash2 == '-')
        chosen = TryEncodeDate(year, month, day);
    if (!chosen) {
        picker.SetText(DateToSqlText(dte));
        return;
    }
    Get<web::Edit>("DateEdit1").SetText(FormatShortDate(*chosen, formatSettings));
    DateEdit1AsyncChange();
}

void TfrmTimesheet::ShowPeriodTotal()
{
    Get<web::Edit>("edtPeriodTotal").SetText(TotalBox(commentsColumn_).Text());
}

// The grid now holds what is stored for the period shown (it was loaded or saved).
void TfrmTimesheet::MarkGridClean()
{
    ++gridGeneration_;
    Get<web::Label>("lblDraft")
        .SetCaption(fmt::format("{}|{}|{}|{}#{}", user_.state.LoginID, user_.state.EmployeeID, DateToSqlText(dte),
                                shownBillingType_, gridGeneration_));
}

// The period before or after the one shown, as if its date had been typed into the date box.
void TfrmTimesheet::StepPeriod(int direction)
{
    if (dte == 0)
        return;
    const DateTime start = direction < 0 ? PreviousPeriodStart(cfg_.TimesheetEntryPeriod, dte)
                                         : IncDay(PeriodStartingAt(cfg_.TimesheetEntryPeriod, dte).last, 1);
    Get<web::Edit>("DateEdit1").SetText(FormatShortDate(start, formatSettings));
    DateEdit1AsyncChange();
}

}  // namespace hw
