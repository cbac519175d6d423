#include "timesheet/timesheet_page.h"

#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "config/config_error.h"
#include "config/text_file.h"
#include "data/datefns.h"
#include "data/textfns.h"
#include "session/navigation.h"
#include "session/page_frame.h"
#include "session/user_session.h"
#include "timesheet/hours.h"
#include "timesheet/period.h"
#include "timesheet/timesheet_columns.h"
#include "web/basic_controls.h"
#include "web/grid.h"
#include "web/menu.h"

namespace hw {
namespace {

constexpr std::uint32_t kLightGrey = 0xD3D3D3;
constexpr int kHoursBoxWidth = 20;
constexpr int kCommentBoxWidth = 200;
// The length of EmployeeTime.Comments: a longer comment would be cut by one database and fail
// the whole save on another.
constexpr int kCommentLength = 255;
constexpr const char* kBillingTypesFile = "BillingTypes.txt";

struct ReminderHookSlot {
    std::mutex mutex;
    TimesheetReminderHook hook;
};

ReminderHookSlot& ReminderHook()
{
    static ReminderHookSlot slot;
    return slot;
}

web::ImageButton& AddImageButton(web::Region& parent, std::string name, std::string image, std::string hint)
{
    return parent.Add<web::ImageButton>(std::move(name), std::move(image), std::move(hint));
}

std::string CellName(const char* prefix, int row)
{
    return prefix + std::to_string(row);
}

}  // namespace

TfrmTimesheet::TfrmTimesheet(web::WebSession& session)
    : AppPage(session, "frmTimesheet", "Timesheet Entry"),
      user_(UserSession(session)),
      cfg_(user_.cfg),
      fns_(user_.Data()),
      formatSettings(cfg_.Formats()),
      data_(fns_, formatSettings)
{
    BuildControls();
}

// The controls whose texts the language file may replace exist before Create translates the
// page; the grid's cells are made in Create, once its shape is known.
void TfrmTimesheet::BuildControls()
{
    AddTimesheetMenu(*this, *this);
    Get<web::MenuItem>("SaveTimesheet1").OnAsyncClick = [this](web::Control&) { SaveTimeSheet(); };
    Get<web::MenuItem>("ClearTimesheet1").OnAsyncClick = [this](web::Control&) { ClearTimesheet(); };
    auto& deleteItem = Get<web::MenuItem>("DeleteTimesheet1");
    deleteItem.OnAsyncClick = [this](web::Control&) { DeleteTimesheet1Click(); };
    deleteItem.SetConfirmation("Delete the stored entries of this period and billing type?");

    auto& tools = Add<web::Region>("rgnTools");
    tools.SetCssClass("hw-toolbar");
    AddImageButton(tools, "btnSave", "save.gif", "Save timesheet").OnAsyncClick = [this](web::Control&) {
        SaveTimeSheet();
    };
    AddImageButton(tools, "btnLoad", "refresh.gif", "Load timesheet").OnAsyncClick = [this](web::Control&) {
        RefreshControl("");
    };
    AddImageButton(tools, "btnSubmit", "submit.gif", "Submit timesheet");
    AddImageButton(tools, "btnApprove", "approve.gif", "Approve timesheet");
    AddImageButton(tools, "btnRejectTimesheet", "reject.gif", "Reject timesheet");
    AddButtonBar(*this, tools, BarPage::Timesheet);

    auto& period = Add<web::Region>("rgnPeriod");
    period.Add<web::Label>("lblDate", "Week start date:");
    period.Add<web::Edit>("DateEdit1").OnAsyncChange = [this](web::Control&) { DateEdit1AsyncChange(); };
    period.Add<web::Label>("lblEmployee", "Employee:");
    period.Add<web::ComboBox>("cboEmployee").OnChange = [this](web::Control&) { cboEmployeeChange(); };
    auto& approveProject = period.Add<web::ComboBox>("cboApproveProject");
    approveProject.SetItems({"-- No Selection --"});
    approveProject.SetVisible(false);
    auto& billingType = period.Add<web::RadioGroup>("rgBillingType");
    billingType.SetItems({"Regular hours", "Holiday hours", "Sickday hours", "Overtime hours"});
    // Switched in place: the grid is reloaded without drawing the page again.
    billingType.OnAsyncClick = [this](web::Control&) { rgBillingTypeClick(); };

    auto& grid = Add<web::Grid>("sgTimesheet", 0, kFirstDayCol);
    grid.SetCaption("Timesheet Entry Form");
    // sgTimesheetCellClick: a click on a cell changes nothing.
    grid.OnAsyncCellClick = [](web::Grid&, int, int) {};

    auto& status = Add<web::Region>("rgnStatus");
    status.SetCssClass("hw-status");
    status.Add<web::Label>("lblstat", "Status:");
    status.Add<web::Label>("lblStatusBar");
    // Why the grid cannot be changed, while it cannot.
    status.Add<web::Label>("lblReadOnly").SetCssClass("hw-readonly-reason");
    // Offered when someone else changed the period since it was loaded.
    auto& reload = status.Add<web::Button>("btnReloadPeriod", "Reload timesheet");
    reload.SetVisible(false);
    reload.OnAsyncClick = [this](web::Control&) { btnReloadPeriodClick(); };
    BuildViewControls(period);
    BindWorkflowControls();
}

void TfrmTimesheet::IWAppFormCreate()
{
    LoadBillingTypeCaptions();

    dataRows_ = cfg_.TimesheetRows;
    Sheet().SetRowCount(dataRows_ + 2);
    Sheet().SetCellText(TotalsRow(), kClientCol, Translated("Totals:"));

    ShowInitialDate();
    commentsColumn_ = CommentsColumnFor(cfg_.TimesheetEntryPeriod, shownDate_);
    // The row lines follow this page's grid, whatever another page made for another month
    // leaves in the options.
    data_.SetLayout({commentsColumn_, dataRows_});
    const bool daysOfWeek = IsWeeklyPeriod(cfg_.TimesheetEntryPeriod);
    Get<web::Label>("lblDate").SetCaption(daysOfWeek ? "Week start date:" : "Date:");
    Sheet().SetColCount(commentsColumn_ + 1);

    if (IsAdministratorOrManager())
        FillEmployeeList();
    SetCreationRights();
    Get<web::Label>("lblEmployee").SetCaption(cfg_.EmployeeTerm + ":");

    WriteHeaderRow();
    WriteDayTitles();
    Sheet().SetCellText(0, commentsColumn_, Translated("Comment"));
    Get<web::RadioGroup>("rgBillingType").SetItemIndex(user_.state.BillingType);
    shownBillingType_ = user_.state.BillingType;

    BuildPickLists();
    CreateRowControls();
    CreateTotalsControls();
    DescribeControls();
    LoadTimeSheet(user_.state.BillingType);
    // Set once the page exists: a page whose creation failed leaves the value of the one shown.
    user_.state.cCommentsColumn = static_cast<std::uint16_t>(commentsColumn_);
}

// One caption per line, in index order. Only the first four lines count, so that no billing type
// beyond the four the system knows can be chosen; a missing or blank line keeps its caption.
void TfrmTimesheet::LoadBillingTypeCaptions()
{
    std::optional<std::string> bytes;
    try {
        bytes = ReadFileIfExists(cfg_.DataPath + kBillingTypesFile);
    } catch (const ConfigError& e) {
        cfg_.AppendToErrorLog(e.what());
    }
    if (!bytes)
        return;
    auto& billingType = Get<web::RadioGroup>("rgBillingType");
    std::vector<std::string> captions = billingType.Items();
    const std::vector<std::string> lines = SplitTextLines(DecodeText(*bytes).text);
    for (std::size_t i = 0; i < captions.size() && i < lines.size(); ++i) {
        if (!TrimText(lines[i]).empty())
            captions[i] = lines[i];
    }
    billingType.SetItems(std::move(captions));
}

// A fresh open (TimeSheetDate 0) starts at today's period, or the one before it with
// DefaultPrevWeek. The session remembers the date of the week shown, so that coming back to the
// page (OK on an editor) shows that week again, neither a week further back nor forward.
void TfrmTimesheet::ShowInitialDate()
{
    const bool freshOpen = user_.state.TimeSheetDate == 0;
    if (freshOpen) {
        const bool previousWeek = cfg_.DefaultPrevWeek && IsWeeklyPeriod(cfg_.TimesheetEntryPeriod);
        user_.state.TimeSheetDate = previousWeek ? IncDay(Today(), -7) : Today();
    }
    DateTime shown = user_.state.TimeSheetDate;
    if (IsWeeklyPeriod(cfg_.TimesheetEntryPeriod))
        shown = WeekStartOn(cfg_.StartOfWeek + 1, shown);
    shownDate_ = shown;
    dateText_ = FormatShortDate(shown, formatSettings);
    Get<web::Edit>("DateEdit1").SetText(dateText_);
}

void TfrmTimesheet::FillEmployeeList()
{
    PickList employees;
    fns_.LoadEmployees(employees, true);
    auto& list = Get<web::ComboBox>("cboEmployee");
    list.SetItems(std::move(employees));
    list.SelectText(NamesShown() ? fns_.GetEmployeeName(user_.state.EmployeeID) : user_.state.EmployeeID);
}

void TfrmTimesheet::SetCreationRights()
{
    const bool approver = IsAdministrator(user_.state.SecurityLevel) ||
                          (user_.state.SecurityLevel == UserLevel::Manager && cfg_.ManagersApproveTimesheets);
    Get<web::MenuItem>("ApproveTimesheet1").SetEnabled(approver);
    Get<web::ImageButton>("btnApprove").SetVisible(approver);

    const bool manages = IsAdministratorOrManager();
    Get<web::Label>("lblEmployee").SetVisible(manages);
    Get<web::ComboBox>("cboEmployee").SetVisible(manages);
    Get<web::ImageButton>("btnRejectTimesheet").SetVisible(manages);
    Get<web::MenuItem>("ApproveProjects1").SetEnabled(manages);
    Get<web::MenuItem>("RejectTimesheet1").SetEnabled(manages);
}

void TfrmTimesheet::WriteHeaderRow()
{
    const std::string* terms[] = {&cfg_.ClientTerm, &cfg_.ProjectTerm, &cfg_.TaskTerm, &cfg_.PhaseTerm,
                                  &cfg_.ActionTerm};
    for (int col = kClientCol; col <= kActionCol; ++col) {
        Sheet().SetCellText(0, col, ColumnHidden(col) ? std::string() : *terms[col]);
        // Its lists stay in the page (they are posted), but neither eyes nor screen readers
        // meet an empty column. The first column holds the totals row's title, so it stays.
        if (col != kClientCol)
            Sheet().SetColumnHidden(col, ColumnHidden(col));
    }
    for (int col = 0; col <= commentsColumn_; ++col) {
        Sheet().SetCellColor(0, col, kLightGrey);
        Sheet().SetCellColor(TotalsRow(), col, kLightGrey);
    }
}

void TfrmTimesheet::WriteDayTitles()
{
    if (cfg_.TimesheetEntryPeriod == kDailyPeriod) {
        WriteDailyTitle();
        return;
    }
    const bool monthly = cfg_.TimesheetEntryPeriod == kMonthlyPeriod;
    int s = monthly ? 1 : cfg_.StartOfWeek + 1;
    for (int col = kFirstDayCol; col < commentsColumn_; ++col) {
        if (monthly) {
            Sheet().SetCellText(0, col, std::to_string(s++));
        } else {
            Sheet().SetCellText(0, col, WeekdayPrefix(s, 2));
            s = s % 7 + 1;
        }
    }
}

void TfrmTimesheet::BuildPickLists()
{
    const auto take = [](AccountMap map, IdNameMap& names, KeyedPickList& items) {
        names = std::move(map.names);
        items.items = std::move(map.items);
        items.ids = std::move(map.ids);
    };
    if (!ColumnHidden(kClientCol))
        take(data_.LoadClientMap(), slClients, clientItems_);
    if (!ColumnHidden(kProjectCol))
        take(data_.LoadProjectMap(SelectedBillingType()), slProjects, projectItems_);
    if (!ColumnHidden(kTaskCol))
        take(data_.LoadTaskMap(), slTasks, taskItems_);
    if (!ColumnHidden(kPhaseCol))
        take(data_.LoadPhaseMap(), slPhases, phaseItems_);
    if (!ColumnHidden(kActionCol))
        take(data_.LoadActionMap(), slActions, actionItems_);
}

void TfrmTimesheet::CreateRowControls()
{
    struct ListColumn {
        int col;
        const char* prefix;
        const KeyedPickList* items;
        void (TfrmTimesheet::*handler)(int row);
    };
    const ListColumn lists[] = {
        {kClientCol, "cboClient_", &clientItems_, &TfrmTimesheet::cboClientAsyncChange},
        {kProjectCol, "cboProject_", &projectItems_, &TfrmTimesheet::cboProjectAsyncChange},
        {kTaskCol, "cboTask_", &taskItems_, &TfrmTimesheet::cboTaskAsyncChange},
        {kPhaseCol, "cboPhase_", &phaseItems_, &TfrmTimesheet::cboPhaseAsyncChange},
        {kActionCol, "cboAction_", &actionItems_, nullptr},
    };
    web::Grid& grid = Sheet();
    for (int row = 1; row <= dataRows_; ++row) {
        for (int col = 0; col <= commentsColumn_; ++col)
            grid.SetCellClickable(row, col, true);
        for (const ListColumn& column : lists) {
            auto& list = grid.SetCellControl<web::ComboBox>(row, column.col, CellName(column.prefix, row));
            const bool hidden = ColumnHidden(column.col);
            if (!hidden)
                list.SetItems(column.items->items, column.items->ids);
            list.SetItemIndex(0);
            list.SetTag(row);
            list.SetWidth(hidden ? 0 : web::kAutoWidth);
            if (column.handler != nullptr) {
                list.OnAsyncChange = [this, handler = column.handler](web::Control& sender) {
                    (this->*handler)(sender.Tag());
                };
            }
        }
        for (int col = kFirstDayCol; col < commentsColumn_; ++col) {
            const std::string name = "edtCell_" + std::to_string(row) + "_" + std::to_string(col);
            auto& hours = grid.SetCellControl<web::Edit>(row, col, name, "0");
            hours.SetWidth(kHoursBoxWidth);
            hours.SetTag(row);
            hours.OnAsyncChange = [this](web::Control& sender) { edtCellAsyncChange(static_cast<web::Edit&>(sender)); };
        }
        auto& comment = grid.SetCellControl<web::Edit>(row, commentsColumn_, CellName("edtComment_", row), "0");
        comment.SetWidth(cfg_.HideCommentsColumn ? 0 : kCommentBoxWidth);
        comment.SetMaxLength(kCommentLength);
        comment.SetTag(row);
    }
}

void TfrmTimesheet::CreateTotalsControls()
{
    for (int col = kFirstDayCol; col <= commentsColumn_; ++col) {
        auto& total = Sheet().SetCellControl<web::Edit>(TotalsRow(), col, CellName("edtTotal_", col), "0");
        total.SetEnabled(false);
        const bool commentColumn = col == commentsColumn_;
        total.SetWidth(commentColumn && !cfg_.HideCommentsColumn ? kCommentBoxWidth : kHoursBoxWidth);
    }
}

// --- Totals, billing type, refresh ---

void TfrmTimesheet::UpdateTimeSheetTotals()
{
    double periodTotal = 0;
    for (int col = kFirstDayCol; col < commentsColumn_; ++col) {
        double dayTotal = 0;
        for (int row = 1; row <= dataRows_; ++row) {
            const std::string& text = CellBox(row, col).Text();
            if (!text.empty())
                dayTotal += HoursForTotals(text, formatSettings);
        }
        TotalBox(col).SetText(FloatToDisplayText(dayTotal, formatSettings));
        periodTotal += dayTotal;
    }
    TotalBox(commentsColumn_).SetText(FloatToDisplayText(periodTotal, formatSettings));
    ShowPeriodTotal();
}

// The box was left with new text: it shows the hours as they were read (1:30 as 1.5, 7,5 as 7.5
// where the separator is "."), so that what will be saved is what the user sees. Text that does
// not read as hours stays as typed; saving names it. Values beyond a day stay as typed too: the
// save caps them.
void TfrmTimesheet::edtCellAsyncChange(web::Edit& box)
{
    const std::optional<double> hours = ReadHours(box.Text(), formatSettings);
    if (hours && *hours <= kMaxHoursPerDay && *hours >= -kMaxHoursPerDay)
        box.SetText(HoursText(*hours, formatSettings));
    UpdateTimeSheetTotals();
}

void TfrmTimesheet::rgBillingTypeClick()
{
    auto& billingType = Get<web::RadioGroup>("rgBillingType");
    const int chosen = billingType.ItemIndex();
    if (chosen != kRegularHours && fns_.GetEmployeeType(user_.state.EmployeeID) != 0) {
        Session().ShowMessage(Translated("Hourly employees can only enter regular hours."));
        billingType.SetItemIndex(kRegularHours);
        // Hours of another billing type still in the grid must not be saved as regular hours.
        if (shownBillingType_ != kRegularHours)
            LoadTimeSheet(kRegularHours);
    } else {
        LoadTimeSheet(chosen);
    }
    user_.state.BillingType = billingType.ItemIndex();
}

void TfrmTimesheet::RefreshControl(const std::string& ID)
{
    Session().SubmitClick(ID, "", false);
}

void TfrmTimesheet::AfterRender()
{
    if (!cfg_.SendEmailReminders)
        return;
    TimesheetReminderHook hook;
    {
        ReminderHookSlot& slot = ReminderHook();
        std::lock_guard lock(slot.mutex);
        hook = slot.hook;
    }
    if (hook)
        hook(Session());
}

// --- Grid access ---

web::Grid& TfrmTimesheet::Sheet() const
{
    return Get<web::Grid>("sgTimesheet");
}

web::ComboBox& TfrmTimesheet::RowList(int row, int col) const
{
    auto* list = dynamic_cast<web::ComboBox*>(Sheet().CellControl(row, col));
    if (list == nullptr)
        throw std::logic_error("The timesheet grid has no list in row " + std::to_string(row));
    return *list;
}

web::Edit& TfrmTimesheet::CellBox(int row, int col) const
{
    auto* box = dynamic_cast<web::Edit*>(Sheet().CellControl(row, col));
    if (box == nullptr)
        throw std::logic_error("The timesheet grid has no text box in row " + std::to_string(row));
    return *box;
}

web::Edit& TfrmTimesheet::TotalBox(int col) const
{
    return CellBox(TotalsRow(), col);
}

bool TfrmTimesheet::ColumnHidden(int col) const
{
    switch (col) {
    case kClientCol:
        return cfg_.HideClientColumn;
    case kProjectCol:
        return cfg_.HideProjectColumn;
    case kTaskCol:
        return cfg_.HideTaskColumn;
    case kPhaseCol:
        return cfg_.HidePhaseColumn;
    case kActionCol:
        return cfg_.HideActionColumn;
    default:
        return false;
    }
}

bool TfrmTimesheet::NamesShown() const
{
    return !cfg_.IDsInFirstColumn;
}

bool TfrmTimesheet::IsAdministratorOrManager() const
{
    return user_.state.SecurityLevel == UserLevel::Administrator || user_.state.SecurityLevel == UserLevel::Manager;
}

// The billing type of the grid, not the radio group's posted value: a value posted along with
// another event has passed no rule (only the billing-type click applies them).
int TfrmTimesheet::SelectedBillingType() const
{
    return shownBillingType_;
}

std::string TfrmTimesheet::Translated(const std::string& text) const
{
    return user_.TranslateMessage(text);
}

// --- Process-wide ---

void SetTimesheetReminderHook(TimesheetReminderHook hook)
{
    ReminderHookSlot& slot = ReminderHook();
    std::lock_guard lock(slot.mutex);
    slot.hook = std::move(hook);
}

}  // namespace hw
