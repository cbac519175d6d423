/*
 * Lets a user pick a report template from a tree, narrow it by dates and pick-lists, and open the
 * result as a PDF. Preview checks the page and loads the template, then goes on to PrintReport or,
 * for an invoice template, stops at a question whose Create button leads through BuildInvoice to
 * PrintReport. PrintReport hands the run to the shared report queue, and ShowReportJob follows it
 * on a timer until it ends. The loaded template and the background run belong to the session's
 * TReportBinding, while the open invoice question is held by the page.
 */
#include "reports/reports_page.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "data/datefns.h"
#include "data/dialect.h"
#include "data/lookups/invoice_number.h"
#include "reports/report_binding.h"
#include "reports/report_functions.h"
#include "reports/report_job.h"
#include "session/connection_settings.h"
#include "session/page_frame.h"
#include "session/user_session.h"
#include "web/labelled_field.h"
#include "web/web_application.h"

namespace hw {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNoSelection = "-- No Selection --";
constexpr const char* kNoReports = "There are no reports to print.";
constexpr const char* kStillRunning = "Your report is still running. Cancel it first to run another one.";
// How often the page asks how its background report stands.
constexpr int kReportPollMs = 700;
// A report that finishes this soon opens at once, as the answer of the click that asked for it
// (the browser lets that click open a window).
constexpr std::chrono::milliseconds kQuickReport{300};

// A file name for a report's output in the cache folder (private to the server), unique in the
// process.
std::filesystem::path ReportOutputPath(const std::filesystem::path& cacheFolder)
{
    static std::atomic<unsigned long long> next{0};
    // The process id keeps apart server processes that share the folder, the atomic counter keeps
    // apart sessions that start reports at the same moment.
    return cacheFolder / fmt::format("hw-run-{}-{}.pdf", getpid(), ++next);
}

// The pick-lists put an empty entry first; the page shows it as "-- No Selection --", chosen
// until the user picks something.
void SetChoices(web::ComboBox& combo, std::vector<std::string> items)
{
    // After this step index 0 holds the no-choice entry whatever came in, and Chosen relies on
    // that. An empty list becomes one entry; a list that already starts with an empty text keeps
    // its length.
    if (items.empty() || !items.front().empty())
        items.insert(items.begin(), "");
    items.front() = kNoSelection;
    combo.SetItems(std::move(items));
    combo.SetItemIndex(0);
}

// A template file: not starting with "fr" (the engine's own files) and holding ".fr3", both
// as written; the caption is the name up to its last extension.
bool IsTemplateName(const std::string& name)
{
    // rfind with position 0 tests the start of the name alone. Case counts in both tests, so
    // "Sales.FR3" is not listed.
    return name.rfind("fr", 0) != 0 && name.find(".fr3") != std::string::npos;
}

std::string CaptionOf(const std::string& name)
{
    const std::string extension = fs::path(name).extension().string();
    return extension.empty() ? name : name.substr(0, name.find(extension));
}

}  // namespace

TfrmReports::TfrmReports(web::WebSession& session)
    : AppPage(session, "frmReports", "Reports"), formatSettings(Options().Formats()), ui_(BuildControls())
{}

// Creates the controls and connects their events. Lists, captions and dates are filled in by
// IWAppFormCreate, which needs the controls to exist.
TfrmReports::Controls TfrmReports::BuildControls()
{
    auto& tools = Add<web::Region>("rgnTools");
    tools.SetCssClass("hw-toolbar");
    tools.Add<web::ImageButton>("btnPreview", "preview.gif", "Preview report").OnAsyncClick = [this](web::Control&) {
        btnPreviewAsyncClick();
    };
    AddButtonBar(*this, tools, BarPage::Reports);

    // Asked before an invoice template creates an invoice.
    auto& question = Add<web::Region>("rgnInvoiceQuestion");
    question.SetCssClass("hw-notice");
    question.SetVisible(false);
    auto& questionText = question.Add<web::Label>("lblInvoiceQuestion");
    questionText.SetCssClass("hw-notice-text");
    auto& create = question.Add<web::Button>("btnCreateInvoice", "Create invoice");
    create.SetCssClass("is-default");
    create.OnAsyncClick = [this](web::Control&) { ShowOutcome([this] { return btnCreateInvoiceClick(); }); };
    question.Add<web::Button>("btnCancelInvoice", "Cancel").OnAsyncClick = [this](web::Control&) {
        CloseInvoiceQuestion();
    };

    // The report running in the background: its place in line or progress, and Cancel.
    auto& job = Add<web::Region>("rgnReportJob");
    job.SetCssClass("hw-notice");
    job.SetVisible(false);
    auto& jobText = job.Add<web::Label>("lblReportJob");
    jobText.SetCssClass("hw-notice-text");
    auto& file = job.Add<web::ImageLink>("lnkReportFile", "preview.gif", "Open the report");
    file.SetVisible(false);
    auto& cancel = job.Add<web::Button>("btnCancelReport", "Cancel");
    cancel.OnAsyncClick = [this](web::Control&) { btnCancelReportClick(); };
    auto& timer = job.Add<web::Timer>("tmrReportJob", kReportPollMs);
    // Each tick goes through ShowReportJob, which also switches the timer off when there is no run
    // to follow.
    timer.OnAsyncTimer = [this](web::Control&) { ShowReportJob(); };

    auto& choose = Add<web::Region>("rgnChoose");
    choose.Add<web::Label>("IWLabel1", "Choose Report");
    auto& tree = choose.Add<web::TreeView>("TreeView1");
    tree.OnAsyncClick = [this](web::TreeView&, web::TreeNode& node) { TreeView1TreeItemClick(node); };

    auto& filters = Add<web::Region>("rgnFilters");
    filters.Add<web::Label>("IWLabel2", "Filters").SetCssClass("hw-filters-title");
    auto& from = web::AddLabelled<web::Edit>(filters, "Label1", "Date From:", "dedtFrom").field;
    auto& to = web::AddLabelled<web::Edit>(filters, "Label2", "Date To:", "dedtTo").field;
    auto& division = web::AddLabelled<web::ComboBox>(filters, "lblDivisionID", "Division ID:", "cboDivision").field;
    auto employee = web::AddLabelled<web::ComboBox>(filters, "lblEmployee", "Employee", "cboEmployee");
    auto client = web::AddLabelled<web::ComboBox>(filters, "lblClient", "Client", "cboClient");
    client.field.OnAsyncChange = [this](web::Control&) { cboClientAsyncChange(); };
    auto project = web::AddLabelled<web::ComboBox>(filters, "lblProject", "Project", "cboProject");
    project.field.OnAsyncChange = [this](web::Control&) { cboProjectAsyncChange(); };
    auto task = web::AddLabelled<web::ComboBox>(filters, "lblTask", "Task", "cboTask");
    auto& status = web::AddLabelled<web::ComboBox>(filters, "Label3", "Timesheet status", "cboStatus").field;
    SetChoices(status, {});

    return {.rgnInvoiceQuestion = question,
            .lblInvoiceQuestion = questionText,
            .btnCreateInvoice = create,
            .rgnReportJob = job,
            .lblReportJob = jobText,
            .lnkReportFile = file,
            .btnCancelReport = cancel,
            .tmrReportJob = timer,
            .TreeView1 = tree,
            .dedtFrom = from,
            .dedtTo = to,
            .cboDivision = division,
            .lblEmployee = employee.label,
            .cboEmployee = employee.field,
            .lblClient = client.label,
            .cboClient = client.field,
            .lblProject = project.label,
            .cboProject = project.field,
            .lblTask = task.label,
            .cboTask = task.field,
            .cboStatus = status};
}

void TfrmReports::IWAppFormCreate()
{
    const TConfig& cfg = Options();
    FillLists();
    ui_.lblEmployee.SetCaption(cfg.EmployeeTerm);
    ui_.lblClient.SetCaption(cfg.ClientTerm);
    ui_.lblProject.SetCaption(cfg.ProjectTerm);
    ui_.lblTask.SetCaption(cfg.TaskTerm);
    BuildReportTree();

    // The option is one lower than the day number WeekStartOn takes. The hw:: prefix is needed
    // because the member function DateOf, which reads an edit box, would otherwise hide the one in
    // the namespace.
    const DateTime from = hw::DateOf(WeekStartOn(cfg.StartOfWeek + 1, Today()));
    ui_.dedtFrom.SetText(FormatShortDate(from, formatSettings));
    // Both ends belong to the range, so six days on makes a full week: from 3 June to 9 June.
    ui_.dedtTo.SetText(FormatShortDate(IncDay(from, 6), formatSettings));
    // A report started before the user left the page is still the session's.
    ShowReportJob();
}

void TfrmReports::FillLists()
{
    const TConfig& cfg = Options();
    DataFns& data = Data();
    PickList list;
    // Everyone but the Administrator login gets a disabled list without divisions; Choice then
    // uses the division of the login instead.
    if (AdministratorLogin()) {
        data.LoadDivisionList(list);
        SetChoices(ui_.cboDivision, list);
    } else {
        SetChoices(ui_.cboDivision, {});
        ui_.cboDivision.SetEnabled(false);
    }

    list.clear();
    data.LoadEmployees(list, /*activeOnly=*/true);
    SetChoices(ui_.cboEmployee, list);
    if (!ManagerLevel()) {
        // The list shows ids or names depending on IDsInFirstColumn, so the text to select has to
        // be of the same kind. Disabling the list is for display, and EmployeeChosen applies the
        // rule again when the filter is built.
        ui_.cboEmployee.SelectText(cfg.IDsInFirstColumn ? State().LoginID : data.GetEmployeeName(State().LoginID));
        ui_.cboEmployee.SetEnabled(false);
    }

    list.clear();
    data.LoadProjectList(list, "", State().LoginID, /*overtimeOnly=*/false, /*activeOnly=*/true);
    SetChoices(ui_.cboProject, list);
    list.clear();
    data.LoadTaskList(list, "", State().LoginID, /*activeOnly=*/true);
    SetChoices(ui_.cboTask, list);
    list.clear();
    data.LoadClientList(list, /*activeOnly=*/true);
    SetChoices(ui_.cboClient, list);
}

void TfrmReports::BuildReportTree()
{
    const std::string folder = Options().ReportsPath;
    std::error_code error;
    // Returning here leaves a new page's tree without roots, which Preview and GetReportName
    // answer with the message that there are no reports.
    if (folder.empty() || !fs::is_directory(folder, error)) {
        Session().ShowMessage(Tr("The report folder:") + " " + ShownReportsFolder(User()) + " " +
                              Tr("does not exist."));
        return;
    }
    ui_.TreeView1.Clear();
    // Both pointers may refer to nodes that Clear has just removed, so they are reset before
    // anything reads them.
    fSelected = LastSelected = nullptr;
    RootNode = &ui_.TreeView1.AddRoot(Tr("Time Reports"));
    RootNode->SetExpanded(true);
    AddReportFolder(folder, "", *RootNode);
}

// Folders first, then templates, each by name: the listing's order does not depend on the
// file system. A node's data is its path below the reports folder without ".fr3".
void TfrmReports::AddReportFolder(const std::string& folder, const std::string& relative, web::TreeNode& parent)
{
    std::error_code error;
    std::vector<fs::directory_entry> entries;
    // A folder that cannot be opened yields no entries instead of an exception, and its node stays
    // empty.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        entries.push_back(entry);
    std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        std::error_code ignored;
        // The test is negated because false sorts before true: the folder "Weekly" comes before
        // the template "Audit.fr3", and names decide within either group.
        return std::make_pair(!a.is_directory(ignored), a.path().filename()) <
               std::make_pair(!b.is_directory(ignored), b.path().filename());
    });
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.front() == '.')
            continue;
        if (entry.is_directory(error)) {
            // The trailing slash lets paths grow by plain joining. Inside "Sales/" the file
            // "Monthly.fr3" gets the data "Sales/Monthly", to which GetReportName adds ".fr3"
            // again.
            web::TreeNode& item = parent.AddChild(name, relative + name + "/");
            AddReportFolder(entry.path().string(), relative + name + "/", item);
            item.SetExpanded(false);
        } else if (IsTemplateName(name)) {
            parent.AddChild(CaptionOf(name), relative + CaptionOf(name));
        }
    }
}

void TfrmReports::TreeView1TreeItemClick(web::TreeNode& item)
{
    // A folder or the root becomes the selection as well, although no template is loaded for it.
    // LastSelected, in contrast, is the node that carries the highlight.
    fSelected = &item;
    // A folder without children passes this test, and GetReportName then looks for a file named
    // ".fr3" inside it and answers that it is missing.
    if (item.Parent() == nullptr || !item.Children().empty())
        return;
    const Result<std::string> name = GetReportName();
    if (name) {
        try {
            // The template is loaded at the click already because SetFilters decides from its SQL
            // which filters to enable.
            ReportsOf(Session(), User()).LoadTemplate(name.Value());
            SetFilters();
        } catch (const ReportError& e) {
            Session().ShowMessage(e.what());
        }
    } else {
        Session().ShowMessage(name.Message());
    }
    // The old highlight goes before the new one is set. In the other order a second click on the
    // same node would remove its highlight.
    if (LastSelected != nullptr)
        LastSelected->SetCssClass("");
    item.SetCssClass("sel_node");
    LastSelected = &item;
}

Result<std::string> TfrmReports::GetReportName()
{
    if (ui_.TreeView1.Roots().empty())
        return Refusal{Tr(kNoReports)};
    if (fSelected == nullptr || fSelected == RootNode)
        return Refusal{Tr("You must select a report first.")};
    const std::string name = fSelected->Data() + ".fr3";
    // The parts are joined as plain text, so ReportsPath has to end with a separator.
    const std::string path = Options().ReportsPath + name;
    std::error_code error;
    // The tree was read when the page was created, so the file may have gone since then.
    if (!fs::is_regular_file(path, error))
        return Refusal{Tr("Missing report file:") + " " + name + "."};
    return path;
}

void TfrmReports::SetFilters()
{
    TReportBinding& reports = ReportsOf(Session(), User());
    // Without a loaded template the SQL counts as empty text. The user's level goes in too,
    // because FillLists limits the division and employee lists by it.
    const EnabledFilters on =
        FiltersForSql(reports.HasTemplate() ? reports.GetReportSQL() : "", AdministratorLogin(), ManagerLevel());
    ui_.cboDivision.SetEnabled(on.division);
    ui_.cboEmployee.SetEnabled(on.employee);
    ui_.cboClient.SetEnabled(on.client);
    ui_.cboProject.SetEnabled(on.project);
    ui_.cboTask.SetEnabled(on.task);
    ui_.cboStatus.SetEnabled(on.status);
}

Result<Filter> TfrmReports::GetFilter(const std::string& sSQL)
{
    // The dates are read again on every call, so a filter follows what is in the boxes now and an
    // unreadable date becomes a refusal.
    const Result<ChosenDates> dates = DatesOnPage();
    if (!dates)
        return Refusal{dates.Message()};
    return ReportFilter(sSQL, Choice(dates->from, dates->to));
}

Result<InvoiceRows> TfrmReports::RowsToInvoice()
{
    // A bare table name takes the place of a report's SQL here, which gives one condition for time
    // and one for expenses from the same choices on the page.
    const Result<Filter> time = GetFilter("EmployeeTime");
    if (!time)
        return Refusal{time.Message()};
    const Result<Filter> expenses = GetFilter("Expenses");
    if (!expenses)
        return Refusal{expenses.Message()};
    InvoiceRows rows;
    rows.timeFilter = time->condition;
    rows.expenseFilter = expenses->condition;
    rows.approvedTimeOnly = Options().InvoiceApprovedTimeOnly;
    return rows;
}

Result<std::string> TfrmReports::BuildInvoice()
{
    db::Connection& db = User().Connection();
    // The filters are settled before a number is requested, so an unreadable date is refused
    // without using one up.
    const Result<InvoiceRows> rows = RowsToInvoice();
    if (!rows)
        return Refusal{rows.Message()};
    const std::string number = Data().NextInvoiceNumber();
    // The client and the marking of the rows are committed together, so the invoice does not get
    // one without the other. The UPDATE adds no row: it relies on the number already being present
    // in Invoices.
    db::Transaction transaction(db);
    db.Execute("UPDATE Invoices SET ClientID=:client WHERE Invoice=:number",
               {Data().GetClientID(Chosen(ui_.cboClient)), number});
    MarkUnbilledRows(db, rows.Value(), number);
    transaction.Commit();
    // This is a condition for PrintReport, which uses it in place of the page's filter. For the
    // number 0003 it compares Invoice with the text '0003'.
    return "Invoice = " + SqlTextLiteral(number);
}

// "This creates invoice 0003 for Zeta Corp, 12 rows, $1,234.50."
std::string TfrmReports::InvoiceQuestion(const InvoiceSummary& summary)
{
    const std::string number = PeekNextInvoiceNumber(User().Connection(), Options().InvoicePrefix);
    // The amount is written in the server's format and currency, not in the page's formatSettings.
    // The rounding fields keep their defaults, as FormatCurr does not read them.
    ReportFormats formats;
    formats.format = ServerFormatSettings();
    formats.currencySymbol = ServerCurrencySymbol();
    return Tr("This creates invoice") + " " + number + " " + Tr("for") + " " + Chosen(ui_.cboClient) + ", " +
           std::to_string(summary.Rows()) + " " + Tr(summary.Rows() == 1 ? "row" : "rows") + ", " +
           FormatCurr(summary.amount, formats) + ".";
}

Result<void> TfrmReports::AskBeforeInvoicing(const std::string& name)
{
    if (!CanManageRecords(User()))
        return Refusal{Tr("Only users who may manage billing can run an invoice report.")};
    if (Data().GetClientID(Chosen(ui_.cboClient)).empty())
        return Refusal{Tr("Choose a client: an invoice bills one client.")};
    const Result<InvoiceRows> rows = RowsToInvoice();
    if (!rows)
        return Refusal{rows.Message()};
    // The total is taken before the question is shown, so a selection with no rows is turned down
    // here and no empty invoice is offered.
    const InvoiceSummary summary = SummarizeUnbilledRows(User().Connection(), rows.Value());
    if (summary.Rows() == 0)
        return Refusal{Tr("There is nothing to bill for this client and these dates.")};
    // The template path and the exact wording are kept, so that btnCreateInvoiceClick can tell
    // what the user agreed to.
    invoiceTemplate_ = name;
    invoiceQuestion_ = InvoiceQuestion(summary);
    ui_.lblInvoiceQuestion.SetCaption(invoiceQuestion_);
    ui_.rgnInvoiceQuestion.SetVisible(true);
    Session().Focus(ui_.btnCreateInvoice);
    return Result<void>::Done();
}

// The filters may have changed since the question was asked, or another session billed some of
// the rows: when the answer would differ, the new question is asked instead.
Result<void> TfrmReports::btnCreateInvoiceClick()
{
    // Checked before anything is billed, so that no invoice is created while its report could not
    // be started.
    if (ReportRunning())
        return Refusal{Tr(kStillRunning)};
    // Copied, because CloseInvoiceQuestion clears invoiceTemplate_ while the name is still needed.
    // An empty name means that no question is open, and the click then ends without a message.
    const std::string name = invoiceTemplate_;
    if (name.empty() || !fs::is_regular_file(name)) {
        CloseInvoiceQuestion();
        return Result<void>::Done();
    }
    const Result<InvoiceRows> rows = RowsToInvoice();
    if (!rows)
        return Refusal{rows.Message()};
    const InvoiceSummary summary = SummarizeUnbilledRows(User().Connection(), rows.Value());
    // AskBeforeInvoicing makes the same checks and returns the fitting refusal, or asks afresh if
    // there are rows to bill after all.
    if (summary.Rows() == 0 || Data().GetClientID(Chosen(ui_.cboClient)).empty()) {
        CloseInvoiceQuestion();
        return AskBeforeInvoicing(name);
    }
    const std::string question = InvoiceQuestion(summary);
    // Comparing the whole text covers number, client, row count and amount in one test. If another
    // session took 0003 in the meantime, the text now says 0004 and the user has to click again.
    if (question != invoiceQuestion_) {
        invoiceQuestion_ = question;
        ui_.lblInvoiceQuestion.SetCaption(question);
        return Refusal{Tr("What the invoice would bill has changed:") + " " + question};
    }
    // The question is closed before BuildInvoice runs, so a repeated click finds no template name
    // and creates no second invoice, even when a later step fails.
    CloseInvoiceQuestion();
    TReportBinding& reports = ReportsOf(Session(), User());
    // Another template may have been loaded from the tree since the question was asked. Loading
    // comes before BuildInvoice, so a template that cannot be read ends the click with nothing
    // billed.
    reports.LoadTemplate(name);
    const Result<std::string> invoiceFilter = BuildInvoice();
    if (!invoiceFilter)
        return Refusal{invoiceFilter.Message()};
    return PrintReport(name, invoiceFilter.Value());
}

void TfrmReports::CloseInvoiceQuestion()
{
    invoiceTemplate_.clear();
    invoiceQuestion_.clear();
    ui_.rgnInvoiceQuestion.SetVisible(false);
}

// An invoice shows exactly the rows that carry its number; other reports the page's filter.
// The report runs on a report worker; the page follows it with its timer.
Result<void> TfrmReports::PrintReport(const std::string& name, const std::string& invoiceFilter)
{
    TReportBinding& reports = ReportsOf(Session(), User());
    // The SQL comes from the template now loaded in the binding, so the caller has to load the one
    // called name first.
    const Result<Filter> filter = GetFilter(reports.GetReportSQL());
    if (!filter)
        return Refusal{filter.Message()};
    // An invoice replaces the condition alone; the description of the page's filter still goes to
    // the report, which is why the filter is built in both cases.
    const std::string condition = invoiceFilter.empty() ? filter->condition : invoiceFilter;
    PreparedReport prepared =
        reports.Prepare(name, condition, filter->description, invoiceFilter, ui_.dedtFrom.Text(), ui_.dedtTo.Text());
    const std::string pdfPath = ReportOutputPath(Session().Application().Settings().cacheFolder).string();
    // The job takes its own copies of the prepared report, the connection settings and the path,
    // since it may go on long after this request has been answered.
    auto job = MakeReportJob(std::move(prepared), ConnectionSettingsOf(Options()), pdfPath);
    // Constructing the BackgroundReport submits the job, so a worker may be running it as soon as
    // this line is done.
    reports.SetBackground(std::make_unique<BackgroundReport>(ReportQueue::Shared(), std::move(job), pdfPath));
    // The result is not needed: ShowReportJob reads the state itself and shows a finished report
    // or the progress so far.
    reports.Background()->WaitFor(kQuickReport);
    ShowReportJob();
    return Result<void>::Done();
}

bool TfrmReports::ReportRunning()
{
    BackgroundReport* run = ReportsOf(Session(), User()).Background();
    // A run that has ended but has not been shown yet does not count, so it does not block the
    // next one.
    return run != nullptr && !run->Job().Ended();
}

void TfrmReports::ShowReportJob()
{
    TReportBinding& reports = ReportsOf(Session(), User());
    BackgroundReport* run = reports.Background();
    if (run == nullptr) {
        ui_.tmrReportJob.SetEnabled(false);
        return;
    }
    const ReportJob& job = run->Job();
    switch (job.GetState()) {
    case ReportJob::State::Queued:
        // The job can leave the line between GetState and Position, which then returns 0; the
        // lower bound shows 1 in that case.
        ShowReportJobText(fmt::format("{} {}.", Tr("The report waits for a free report worker: number"),
                                      std::max(1, run->Position())),
                          true);
        break;
    case ReportJob::State::Running:
        if (job.CancelRequested()) {
            ShowReportJobText(Tr("Stopping the report..."), true);
            // This has to follow ShowReportJobText, which makes the button visible again for a
            // running job. The timer stays on until the worker has stopped.
            ui_.btnCancelReport.SetVisible(false);
            break;
        }
        // A page count above 0 without drawing marks the counting pass. Before the first page it
        // is not known which pass this is, so the general wording is used.
        if (job.Drawing() || job.PagesDrawn() == 0)
            ShowReportJobText(fmt::format("{} {} {}, {} {}.", Tr("Running the report:"), job.RowsRead(),
                                          Tr("rows read"), job.PagesDrawn(), Tr("pages drawn")),
                              true);
        else
            ShowReportJobText(fmt::format("{} {} {}, {} {}.", Tr("Counting the report's pages:"), job.RowsRead(),
                                          Tr("rows read"), job.PagesDrawn(), Tr("pages laid out")),
                              true);
        break;
    case ReportJob::State::Finished:
        ReportFinished(*run);
        break;
    case ReportJob::State::Failed: {
        // Copied first, because dropping the run below may destroy the job that holds the text.
        const std::string error = job.ErrorText();
        reports.SetBackground(nullptr);
        ui_.rgnReportJob.SetVisible(false);
        ui_.tmrReportJob.SetEnabled(false);
        Session().ShowMessage(error);
        break;
    }
    case ReportJob::State::Cancelled:
        reports.SetBackground(nullptr);
        ShowReportJobText(Tr("The report was cancelled."), false);
        break;
    }
}

void TfrmReports::ShowReportJobText(const std::string& text, bool running)
{
    ui_.rgnReportJob.SetVisible(true);
    ui_.lblReportJob.SetCaption(text);
    // The one flag drives both the button and the timer, so the page polls just as long as there
    // is something to cancel.
    ui_.btnCancelReport.SetVisible(running);
    ui_.tmrReportJob.SetEnabled(running);
    // The link to an earlier report goes when a new run is shown. Otherwise it is left alone, and
    // ReportFinished makes it visible itself.
    if (running)
        ui_.lnkReportFile.SetVisible(false);
}

// The file joins the session's generated files now, so that its time there counts from the end
// of the run, however long the run took.
void TfrmReports::ReportFinished(BackgroundReport& run)
{
    // Read now, because SetBackground(nullptr) below destroys run; nothing may use the reference
    // after that.
    const int pages = run.Job().PagesDrawn();
    std::string url;
    try {
        // TakeFile empties the path inside the run, so destroying the run does not delete the file
        // that the session now offers.
        url = Session().AddCacheFile(run.TakeFile(), "hwr");
    } catch (const std::exception&) {
        ReportsOf(Session(), User()).SetBackground(nullptr);
        ui_.rgnReportJob.SetVisible(false);
        Session().ShowMessage(
            Tr("An error occurred while attempting to write to the Cache Directory, please check "
               "the directory's permissions."));
        return;
    }
    ReportsOf(Session(), User()).SetBackground(nullptr);
    ShowReportJobText(fmt::format("{} ({} {}).", Tr("The report is ready"), pages, Tr(pages == 1 ? "page" : "pages")),
                      false);
    ui_.lnkReportFile.SetUrl(url);
    // The link stays on the page for browsers that block a window opened from a timer tick instead
    // of a click.
    ui_.lnkReportFile.SetVisible(true);
    Session().OpenNewWindow(url);
}

void TfrmReports::btnCancelReportClick()
{
    if (BackgroundReport* run = ReportsOf(Session(), User()).Background())
        run->Cancel();
    // A job that was still in line has ended by now and is shown as cancelled. A running one shows
    // that it is stopping until its next row or page.
    ShowReportJob();
}

void TfrmReports::btnPreviewAsyncClick()
{
    ShowOutcome([this] { return Preview(); });
}

// Brings two kinds of failure to the user as messages: a Refusal returned by the work and a
// ReportError thrown from it. Other exceptions pass through to the caller.
void TfrmReports::ShowOutcome(const std::function<Result<void>()>& work)
{
    try {
        const Result<void> outcome = work();
        if (!outcome)
            Session().ShowMessage(outcome.Message());
    } catch (const ReportError& e) {
        Session().ShowMessage(e.what());
    }
}

Result<void> TfrmReports::Preview()
{
    // A new run would take the place of the current BackgroundReport, whose destructor cancels its
    // job, so the user has to end that one first.
    if (ReportRunning())
        return Refusal{Tr(kStillRunning)};
    if (ui_.TreeView1.Roots().empty())
        return Refusal{Tr(kNoReports)};
    const Result<ChosenDates> dates = DatesOnPage();
    if (!dates)
        return Refusal{dates.Message()};
    // Equal dates pass, which gives a report on a single day.
    if (dates->to < dates->from)
        return Refusal{Tr("The From date should be earlier than the To date.")};
    const Result<std::string> name = GetReportName();
    if (!name)
        return Refusal{name.Message()};
    TReportBinding& reports = ReportsOf(Session(), User());
    // Loaded again although the click in the tree did so, since the file may have changed or that
    // load may have failed.
    reports.LoadTemplate(name.Value());
    SetFilters();

    // A question still open belongs to an earlier preview, perhaps of another template, and must
    // not be answered after this one.
    CloseInvoiceQuestion();
    if (reports.Variable("Invoice") == "true") {
        // An invoice template writes invoice numbers into time and expense rows: billing.
        return AskBeforeInvoicing(name.Value());
    }
    return PrintReport(name.Value(), std::string());
}

void TfrmReports::cboClientAsyncChange()
{
    DataFns& data = Data();
    PickList list;
    data.LoadProjectList(list, data.GetClientID(Chosen(ui_.cboClient)), State().LoginID, false, true);
    SetChoices(ui_.cboProject, list);
    list.clear();
    // SetChoices has just put the project back to its first entry, so the tasks are loaded for no
    // chosen project and an earlier choice of task is dropped as well.
    data.LoadTaskList(list, data.GetProjectID(Chosen(ui_.cboProject)), State().LoginID, true);
    SetChoices(ui_.cboTask, list);
}

void TfrmReports::cboProjectAsyncChange()
{
    DataFns& data = Data();
    // Kept before the list is replaced, so that the same task stays chosen if the new project has
    // it too; otherwise the choice falls back to the first entry.
    const std::string task = ui_.cboTask.Text();
    PickList list;
    data.LoadTaskList(list, data.GetProjectID(Chosen(ui_.cboProject)), State().LoginID, true);
    SetChoices(ui_.cboTask, list);
    if (ui_.cboTask.SelectText(task) < 0)
        ui_.cboTask.SetItemIndex(0);
}

std::string TfrmReports::Chosen(const web::ComboBox& combo)
{
    // Index 0 is the no-choice entry and a negative index means nothing is selected. Both become
    // empty text, so the caption of that entry does not reach an id lookup.
    return combo.ItemIndex() <= 0 ? std::string() : combo.Text();
}

Result<TfrmReports::ChosenDates> TfrmReports::DatesOnPage()
{
    const Result<DateTime> from = DateOf(ui_.dedtFrom, "Date From:");
    if (!from)
        return Refusal{from.Message()};
    const Result<DateTime> to = DateOf(ui_.dedtTo, "Date To:");
    if (!to)
        return Refusal{to.Message()};
    return ChosenDates{.from = from.Value(), .to = to.Value()};
}

Result<DateTime> TfrmReports::DateOf(const web::Edit& box, const char* caption)
{
    const std::string& text = box.Text();
    // These are the settings that wrote the default dates in IWAppFormCreate, so those texts are
    // read back by the same rules.
    std::optional<DateTime> date = ParseShortDate(text, formatSettings);
    if (!date)
        return Refusal{Tr(caption) + " \"" + text + "\" " + Tr("is not a date.")};
    return *date;
}

bool TfrmReports::ManagerLevel() const
{
    const UserLevel level = State().SecurityLevel;
    return level == UserLevel::Administrator || level == UserLevel::Manager;
}

bool TfrmReports::AdministratorLogin() const
{
    // This goes by the login name, not by the level: another user with the Administrator level
    // passes ManagerLevel but not this test.
    return State().LoginID == "Administrator";
}

std::string TfrmReports::EmployeeChosen()
{
    // The list is disabled for other levels, but a crafted post could still choose somebody.
    if (!ManagerLevel())
        return State().LoginID;
    return Data().GetEmployeeID(Chosen(ui_.cboEmployee));
}

ReportChoice TfrmReports::Choice(DateTime from, DateTime to)
{
    DataFns& data = Data();
    ReportChoice choice;
    choice.protocol = data.Protocol();
    choice.managerLevel = ManagerLevel();
    choice.employee = EmployeeChosen();
    // Decided from the login and not from the state of the control, so a division posted by
    // another user has no effect.
    choice.division =
        AdministratorLogin() ? data.GetDivisionID(Chosen(ui_.cboDivision)) : data.GetEmployeeDivision(State().LoginID);
    choice.client = data.GetClientID(Chosen(ui_.cboClient));
    choice.project = data.GetProjectID(Chosen(ui_.cboProject));
    choice.task = data.GetTaskID(Chosen(ui_.cboTask));
    choice.from = from;
    choice.to = to;
    choice.fromText = ui_.dedtFrom.Text();
    choice.toText = ui_.dedtTo.Text();
    // The two functions refer to the session's data object and to this page, so a ReportChoice
    // must not outlive them. GetFilter uses it up within one call.
    choice.divisionEmployees = [&data](const std::string& division) {
        return data.GetDivisionEmployeeFilter(division);
    };
    choice.translate = [this](const std::string& text) { return Tr(text); };
    return choice;
}

}  // namespace hw
