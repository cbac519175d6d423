// The timesheet page: its controls and their wiring, the creation of the grid, loading a period,
// and the handlers of the period header (the date, the employee, the billing type).
#include "timesheet/timesheet_page.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "config/config_error.h"
#include "config/text_file.h"
#include "data/datefns.h"
#include "data/textfns.h"
#include "session/navigation.h"
#include "session/page_frame.h"
#include "session/user_session.h"
#include "timesheet/period.h"
#include "web/labelled_field.h"

namespace hw {
namespace {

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

web::Button& AddPeriodStep(web::Region& parent, std::string name, std::string caption, const std::string& hint)
{
    auto& step = parent.Add<web::Button>(std::move(name), std::move(caption));
    step.SetAccessibleName(hint);
    step.SetHint(hint);
    step.SetCssClass("hw-period-step");
    return step;
}

// Puts the session's date and the date box back as they were unless the switch to another date
// was done: when the page made for a month of another length cannot be made, this one stays
// and goes on showing its own period.
class DateSwitch {
public:
    DateSwitch(DateTime& sessionDate, web::Edit& box, std::string shownText)
        : sessionDate_(sessionDate), previous_(sessionDate), box_(box), shownText_(std::move(shownText))
    {}
    DateSwitch(const DateSwitch&) = delete;
    DateSwitch& operator=(const DateSwitch&) = delete;
    ~DateSwitch()
    {
        if (done_)
            return;
        sessionDate_ = previous_;
        box_.SetText(shownText_);
    }
    void Done() { done_ = true; }

private:
    DateTime& sessionDate_;
    DateTime previous_;
    web::Edit& box_;
    std::string shownText_;
    bool done_ = false;
};

}  // namespace

TfrmTimesheet::TfrmTimesheet(web::WebSession& session)
    : AppPage(session, "frmTimesheet", "Timesheet Entry"),
      ui_(BuildControls()),
      formatSettings(Options().Formats()),
      data_(Data(), formatSettings),
      grid_(*this, ui_, formatSettings, period_),
      cascade_(*this, grid_, data_, period_),
      entries_(*this, grid_, data_, formatSettings, period_),
      workflow_(*this, ui_, {.grid = grid_, .cascade = cascade_, .entries = entries_, .data = data_}, formatSettings,
                period_)
{
    WireHandlers();
}

// The controls whose texts the language file may replace exist before Create translates the
// page; the grid's cells are made in Create, once its shape is known.
TimesheetControls TfrmTimesheet::BuildControls()
{
    const TimesheetMenu menu = AddTimesheetMenu(*this, *this);
    menu.DeleteTimesheet1.SetConfirmation("Delete the stored entries of this period and billing type?");

    auto& tools = Add<web::Region>("rgnTools");
    tools.SetCssClass("hw-toolbar");
    auto& save = AddImageButton(tools, "btnSave", "save.gif", "Save timesheet");
    save.SetCssClass("is-save");
    auto& load = AddImageButton(tools, "btnLoad", "refresh.gif", "Load timesheet");
    auto& submit = AddImageButton(tools, "btnSubmit", "submit.gif", "Submit timesheet");
    auto& approve = AddImageButton(tools, "btnApprove", "approve.gif", "Approve timesheet");
    auto& reject = AddImageButton(tools, "btnRejectTimesheet", "reject.gif", "Reject timesheet");
    AddButtonBar(*this, tools, BarPage::Timesheet);

    auto& period = Add<web::Region>("rgnPeriod");
    const auto date = web::AddLabelled<web::Edit>(period, "lblDate", "Week start date:", "DateEdit1");
    const auto employee = web::AddLabelled<web::ComboBox>(period, "lblEmployee", "Employee:", "cboEmployee");
    auto& approveProject = period.Add<web::ComboBox>("cboApproveProject");
    approveProject.SetItems({"-- No Selection --"});
    approveProject.SetVisible(false);
    auto& billingType = period.Add<web::RadioGroup>("rgBillingType");
    billingType.SetItems({"Regular hours", "Holiday hours", "Sickday hours", "Overtime hours"});
    auto& previous = AddPeriodStep(period, "btnPrevPeriod", "\u2039", "Previous period");
    // The browser's date picker; what it posts is yyyy-mm-dd whatever the regional format.
    auto& picker = period.Add<web::Edit>("dtpPeriod");
    picker.SetInputType("date");
    picker.SetAccessibleName("Choose a date");
    picker.SetCssClass("hw-date-picker");
    auto& next = AddPeriodStep(period, "btnNextPeriod", "\u203A", "Next period");

    auto& grid = Add<web::Grid>("sgTimesheet", 0, kFirstDayCol);
    grid.SetCaption("Timesheet Entry Form");

    auto& status = Add<web::Region>("rgnStatus");
    status.SetCssClass("hw-status");
    status.Add<web::Label>("lblstat", "Status:");
    auto& statusBar = status.Add<web::Label>("lblStatusBar");
    auto& readOnly = status.Add<web::Label>("lblReadOnly");
    readOnly.SetCssClass("hw-readonly-reason");
    // Offered when someone else changed the period since it was loaded.
    auto& reload = status.Add<web::Button>("btnReloadPeriod", "Reload timesheet");
    reload.SetVisible(false);
    const auto total = web::AddLabelled<web::Edit>(status, "lblPeriodTotal", "Total:", "edtPeriodTotal", "0");
    total.field.SetReadOnly(true);
    total.field.SetCssClass("hw-period-total");
    auto& draft = status.Add<web::Label>("lblDraft");
    draft.SetCssClass("hw-draft");

    return {
        .menu = menu,
        .btnSave = save,
        .btnLoad = load,
        .btnSubmit = submit,
        .btnApprove = approve,
        .btnRejectTimesheet = reject,
        .lblDate = date.label,
        .DateEdit1 = date.field,
        .lblEmployee = employee.label,
        .cboEmployee = employee.field,
        .cboApproveProject = approveProject,
        .rgBillingType = billingType,
        .btnPrevPeriod = previous,
        .dtpPeriod = picker,
        .btnNextPeriod = next,
        .sgTimesheet = grid,
        .lblStatusBar = statusBar,
        .lblReadOnly = readOnly,
        .btnReloadPeriod = reload,
        .edtPeriodTotal = total.field,
        .lblDraft = draft,
    };
}

void TfrmTimesheet::WireHandlers()
{
    const auto bind = [this](web::EventHandler& event, void (TfrmTimesheet::*handler)()) {
        event = [this, handler](web::Control&) { (this->*handler)(); };
    };
    const TimesheetMenu& menu = ui_.menu;
    bind(menu.SaveTimesheet1.OnAsyncClick, &TfrmTimesheet::btnSaveAsyncClick);
    bind(menu.ClearTimesheet1.OnAsyncClick, &TfrmTimesheet::ClearTimesheet);
    menu.DeleteTimesheet1.OnAsyncClick = [this](web::Control&) { workflow_.DeleteTimesheet1Click(); };
    bind(ui_.btnSave.OnAsyncClick, &TfrmTimesheet::btnSaveAsyncClick);
    bind(ui_.btnLoad.OnAsyncClick, &TfrmTimesheet::btnLoadAsyncClick);
    bind(ui_.btnSubmit.OnAsyncClick, &TfrmTimesheet::SubmitTimesheet);
    bind(menu.SubmitTimesheet1.OnAsyncClick, &TfrmTimesheet::SubmitTimesheet);
    bind(ui_.btnApprove.OnAsyncClick, &TfrmTimesheet::ApproveTimesheet);
    bind(menu.ApproveTimesheet1.OnAsyncClick, &TfrmTimesheet::ApproveTimesheet);
    bind(ui_.btnRejectTimesheet.OnAsyncClick, &TfrmTimesheet::RejectTimesheet);
    bind(menu.RejectTimesheet1.OnAsyncClick, &TfrmTimesheet::RejectTimesheet);
    menu.ApproveProjects1.OnAsyncClick = [this](web::Control&) { workflow_.ApproveProjects1Click(); };
    ui_.cboApproveProject.OnAsyncChange = [this](web::Control&) { workflow_.cboApproveProjectAsyncClick(); };

    bind(ui_.DateEdit1.OnAsyncChange, &TfrmTimesheet::DateEdit1AsyncChange);
    bind(ui_.cboEmployee.OnChange, &TfrmTimesheet::cboEmployeeChange);
    // Switched in place: the grid is reloaded without drawing the page again.
    bind(ui_.rgBillingType.OnAsyncClick, &TfrmTimesheet::rgBillingTypeClick);
    ui_.btnPrevPeriod.OnAsyncClick = [this](web::Control&) { StepPeriod(-1); };
    bind(ui_.dtpPeriod.OnAsyncChange, &TfrmTimesheet::dtpPeriodAsyncChange);
    ui_.btnNextPeriod.OnAsyncClick = [this](web::Control&) { StepPeriod(1); };
    // sgTimesheetCellClick: a click on a cell changes nothing.
    ui_.sgTimesheet.OnAsyncCellClick = [](web::Grid&, int, int) {};
    bind(ui_.btnReloadPeriod.OnAsyncClick, &TfrmTimesheet::btnReloadPeriodClick);
}

void TfrmTimesheet::IWAppFormCreate()
{
    LoadBillingTypeCaptions();
    TConfig& cfg = Options();
    ShowInitialDate();
    const int commentsColumn = CommentsColumnFor(cfg.TimesheetEntryPeriod, shownDate_);
    grid_.SetShape(cfg.TimesheetRows, commentsColumn);
    // The row lines follow this page's grid, whatever another page made for another month
    // leaves in the options.
    data_.SetLayout({commentsColumn, grid_.DataRows()});
    ui_.lblDate.SetCaption(IsWeeklyPeriod(cfg.TimesheetEntryPeriod) ? "Week start date:" : "Date:");

    if (workflow_.IsAdministratorOrManager())
        FillEmployeeList();
    SetCreationRights();
    ui_.lblEmployee.SetCaption(cfg.EmployeeTerm + ":");

    grid_.WriteTitles(shownDate_);
    const int billingType = State().BillingType;
    ui_.rgBillingType.SetItemIndex(billingType);
    period_.billingType = billingType;

    cascade_.BuildPickLists();
    grid_.CreateCells(cascade_.CreationLists());
    LoadTimeSheet(billingType);
    // Set once the page exists: a page whose creation failed leaves the value of the one shown.
    State().cCommentsColumn = static_cast<std::uint16_t>(commentsColumn);
}

// One caption per line, in index order. Only the first four lines count, so that no billing type
// beyond the four the system knows can be chosen; a missing or blank line keeps its caption.
void TfrmTimesheet::LoadBillingTypeCaptions()
{
    std::optional<std::string> bytes;
    try {
        bytes = ReadFileIfExists(Options().DataPath + kBillingTypesFile);
    } catch (const ConfigError& e) {
        Options().AppendToErrorLog(e.what());
    }
    if (!bytes)
        return;
    std::vector<std::string> captions = ui_.rgBillingType.Items();
    const std::vector<std::string> lines = SplitTextLines(DecodeText(*bytes).text);
    for (std::size_t i = 0; i < captions.size() && i < lines.size(); ++i) {
        if (!TrimText(lines[i]).empty())
            captions[i] = lines[i];
    }
    ui_.rgBillingType.SetItems(std::move(captions));
}

// A fresh open (TimeSheetDate 0) starts at today's period, or the one before it with
// DefaultPrevWeek. The session remembers the date of the week shown, so that coming back to the
// page (OK on an editor) shows that week again, neither a week further back nor forward.
void TfrmTimesheet::ShowInitialDate()
{
    const TConfig& cfg = Options();
    DateTime& sessionDate = State().TimeSheetDate;
    if (sessionDate == 0) {
        const bool previousWeek = cfg.DefaultPrevWeek && IsWeeklyPeriod(cfg.TimesheetEntryPeriod);
        sessionDate = previousWeek ? IncDay(Today(), -7) : Today();
    }
    DateTime shown = sessionDate;
    if (IsWeeklyPeriod(cfg.TimesheetEntryPeriod))
        shown = WeekStartOn(cfg.StartOfWeek + 1, shown);
    shownDate_ = shown;
    dateText_ = FormatShortDate(shown, formatSettings);
    ui_.DateEdit1.SetText(dateText_);
}

void TfrmTimesheet::FillEmployeeList()
{
    PickList employees;
    Data().LoadEmployees(employees, true);
    ui_.cboEmployee.SetItems(std::move(employees));
    ui_.cboEmployee.SelectText(grid_.NamesShown() ? Data().GetEmployeeName(State().EmployeeID) : State().EmployeeID);
}

void TfrmTimesheet::SetCreationRights()
{
    const bool approver = workflow_.IsApprover();
    ui_.menu.ApproveTimesheet1.SetEnabled(approver);
    ui_.btnApprove.SetVisible(approver);

    const bool manages = workflow_.IsAdministratorOrManager();
    ui_.lblEmployee.SetVisible(manages);
    ui_.cboEmployee.SetVisible(manages);
    ui_.btnRejectTimesheet.SetVisible(manages);
    ui_.menu.ApproveProjects1.SetEnabled(manages);
    ui_.menu.RejectTimesheet1.SetEnabled(manages);
}

// --- Loading ---

void TfrmTimesheet::LoadTimeSheet(int wBillingType)
{
    const TConfig& cfg = Options();
    period_.start = PeriodFor(cfg.TimesheetEntryPeriod, cfg.StartOfWeek, shownDate_).start;
    // The date box and the billing types show what is loaded, whatever another event posted.
    ui_.DateEdit1.SetText(dateText_);
    ui_.rgBillingType.SetItemIndex(wBillingType);
    if (cfg.TimesheetEntryPeriod == kDailyPeriod)
        grid_.WriteDailyTitle(period_.start);
    // Until the load has finished, the grid does not hold the period it names: a load that
    // fails on the way must not leave a grid that a save would write over that period.
    period_.loaded = false;
    workflow_.ClearTimesheet();

    workflow_.ReadState(wBillingType);
    const bool projectMode = workflow_.ProjectMode();
    std::vector<std::string> lines;
    const bool found = data_.BuildTimesheetRows(lines, wBillingType, projectMode, false, false, period_.start);
    period_.billingType = wBillingType;

    workflow_.OfferWorkflowControls(found);
    workflow_.ShowStatus();
    const int dataRows = grid_.DataRows();
    for (int row = 1; row <= dataRows && row <= static_cast<int>(lines.size()); ++row) {
        cascade_.FillRow(row, lines[row - 1]);
        grid_.ShowRowCells(row, lines[row - 1]);
    }
    if (found && !projectMode && lines.size() > static_cast<std::size_t>(dataRows))
        period_.hiddenLines.assign(lines.begin() + dataRows, lines.end());
    grid_.UpdateTimeSheetTotals();
    period_.loaded = true;
    grid_.WriteDayDates();
    workflow_.RememberStoredGrid();
    grid_.MarkGridClean();
}

std::optional<DateTime> TfrmTimesheet::DateShown() const
{
    return ParseShortDate(ui_.DateEdit1.Text(), formatSettings);
}

// --- The page's steps, for its handlers and its callers ---

bool TfrmTimesheet::SaveTimeSheet()
{
    return workflow_.SaveTimeSheet();
}

void TfrmTimesheet::ClearTimesheet()
{
    workflow_.ClearTimesheet();
}

void TfrmTimesheet::DeleteTimesheet()
{
    workflow_.DeleteTimesheet();
}

void TfrmTimesheet::UpdateTimeSheetTotals()
{
    grid_.UpdateTimeSheetTotals();
}

void TfrmTimesheet::SubmitTimesheet()
{
    workflow_.SubmitTimesheet();
}

void TfrmTimesheet::ApproveTimesheet()
{
    workflow_.ApproveTimesheet();
}

void TfrmTimesheet::RejectTimesheet()
{
    workflow_.RejectTimesheet();
}

void TfrmTimesheet::RefreshControl(const std::string& ID)
{
    Session().SubmitClick(ID, "", false);
}

// --- Handlers ---

void TfrmTimesheet::btnSaveAsyncClick()
{
    SaveTimeSheet();
}

void TfrmTimesheet::btnLoadAsyncClick()
{
    RefreshControl("");
}

void TfrmTimesheet::rgBillingTypeClick()
{
    web::RadioGroup& billingType = ui_.rgBillingType;
    const int chosen = billingType.ItemIndex();
    if (chosen != kRegularHours && Data().GetEmployeeType(State().EmployeeID) != 0) {
        Session().ShowMessage(Tr("Hourly employees can only enter regular hours."));
        billingType.SetItemIndex(kRegularHours);
        // Hours of another billing type still in the grid must not be saved as regular hours.
        if (period_.billingType != kRegularHours)
            LoadTimeSheet(kRegularHours);
    } else {
        LoadTimeSheet(chosen);
    }
    State().BillingType = billingType.ItemIndex();
}

void TfrmTimesheet::DateEdit1AsyncChange()
{
    web::Edit& box = ui_.DateEdit1;
    const std::optional<DateTime> d = DateShown();
    if (!d) {
        Session().ShowMessage(box.Text() + " " + Tr("is not a valid date."));
        box.SetText(dateText_);
        return;
    }
    DateSwitch dateSwitch(State().TimeSheetDate, box, dateText_);
    State().TimeSheetDate = *d;
    // The grid's width is fixed for the life of the page: a month of another length is shown by
    // a page made for it, so that no day of it is left without a column.
    if (CommentsColumnFor(Options().TimesheetEntryPeriod, *d) != grid_.CommentsColumn()) {
        ShowPage(Session(), PageKind::Timesheet);
        dateSwitch.Done();
        return;
    }
    dateSwitch.Done();
    shownDate_ = *d;
    dateText_ = box.Text();
    LoadTimeSheet(period_.billingType);
}

// The date chosen in the picker, as if it had been typed into the date box.
void TfrmTimesheet::dtpPeriodAsyncChange()
{
    web::Edit& picker = ui_.dtpPeriod;
    const std::string& text = picker.Text();
    int year = 0, month = 0, day = 0;
    char dash1 = 0, dash2 = 0;
    std::optional<DateTime> chosen;
    if (text.size() == 10 && std::sscanf(text.c_str(), "%4d%c%2d%c%2d", &year, &dash1, &month, &dash2, &day) == 5 &&
        dash1 == '-' && dash2 == '-')
        chosen = TryEncodeDate(year, month, day);
    if (!chosen) {
        picker.SetText(DateToSqlText(period_.start));
        return;
    }
    ui_.DateEdit1.SetText(FormatShortDate(*chosen, formatSettings));
    DateEdit1AsyncChange();
}

// The period before or after the one shown, as if its date had been typed into the date box.
void TfrmTimesheet::StepPeriod(int direction)
{
    const DateTime start = period_.start;
    if (start == 0)
        return;
    const int entryPeriod = Options().TimesheetEntryPeriod;
    const DateTime next =
        direction < 0 ? PreviousPeriodStart(entryPeriod, start) : IncDay(PeriodStartingAt(entryPeriod, start).last, 1);
    ui_.DateEdit1.SetText(FormatShortDate(next, formatSettings));
    DateEdit1AsyncChange();
}

void TfrmTimesheet::cboEmployeeChange()
{
    TConfig& cfg = Options();
    const std::string employeeID = Data().GetEmployeeID(ui_.cboEmployee.Text());
    const bool changed = employeeID != State().EmployeeID;
    State().EmployeeID = employeeID;
    LoadTimeSheet(period_.billingType);
    if (changed && (cfg.LimitProjectsByEmployee || cfg.LimitTasksByEmployee))
        cascade_.RebuildRowsForEmployee(employeeID);
    const bool manages = workflow_.IsAdministratorOrManager();
    ui_.btnRejectTimesheet.SetVisible(manages);
    ui_.menu.RejectTimesheet1.SetEnabled(manages);
}

// A fresh page for the same period: it loads what is stored, and the browser, which kept the
// entries typed here, offers to restore them.
void TfrmTimesheet::btnReloadPeriodClick()
{
    ShowPage(Session(), PageKind::Timesheet);
}

void TfrmTimesheet::AfterRender()
{
    if (!Options().SendEmailReminders)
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

// --- Process-wide ---

void SetTimesheetReminderHook(TimesheetReminderHook hook)
{
    ReminderHookSlot& slot = ReminderHook();
    std::lock_guard lock(slot.mutex);
    slot.hook = std::move(hook);
}

}  // namespace hw
