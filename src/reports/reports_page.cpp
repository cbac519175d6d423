#include "reports/reports_page.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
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
#include "web/web_application.h"

namespace hw {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNoSelection = "-- No Selection --";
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
    return cacheFolder / fmt::format("hw-run-{}-{}.pdf", getpid(), ++next);
}

// The pick-lists put an empty entry first; the page shows it as "-- No Selection --", chosen
// until the user picks something.
void SetChoices(web::ComboBox& combo, std::vector<std::string> items)
{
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
    return name.rfind("fr", 0) != 0 && name.find(".fr3") != std::string::npos;
}

std::string CaptionOf(const std::string& name)
{
    const std::string extension = fs::path(name).extension().string();
    return extension.empty() ? name : name.substr(0, name.find(extension));
}

}  // namespace

TfrmReports::TfrmReports(web::WebSession& session)
    : AppPage(session, "frmReports", "Reports"), formatSettings(User().cfg.Formats())
{
    BuildControls();
}

void TfrmReports::BuildControls()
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
    question.Add<web::Label>("lblInvoiceQuestion").SetCssClass("hw-notice-text");
    auto& create = question.Add<web::Button>("btnCreateInvoice", "Create invoice");
    create.SetCssClass("is-default");
    create.OnAsyncClick = [this](web::Control&) {
        try {
            btnCreateInvoiceClick();
        } catch (const ReportError& e) {
            Session().ShowMessage(e.what());
        } catch (const std::invalid_argument&) {
            // A date box that is not a date: its message has been shown.
        }
    };
    question.Add<web::Button>("btnCancelInvoice", "Cancel").OnAsyncClick = [this](web::Control&) {
        CloseInvoiceQuestion();
    };

    // The report running in the background: its place in line or progress, and Cancel.
    auto& job = Add<web::Region>("rgnReportJob");
    job.SetCssClass("hw-notice");
    job.SetVisible(false);
    job.Add<web::Label>("lblReportJob").SetCssClass("hw-notice-text");
    job.Add<web::ImageLink>("lnkReportFile", "preview.gif", "Open the report").SetVisible(false);
    job.Add<web::Button>("btnCancelReport", "Cancel").OnAsyncClick = [this](web::Control&) { btnCancelReportClick(); };
    job.Add<web::Timer>("tmrReportJob", kReportPollMs).OnAsyncTimer = [this](web::Control&) { ShowReportJob(); };

    auto& choose = Add<web::Region>("rgnChoose");
    choose.Add<web::Label>("IWLabel1", "Choose Report");
    choose.Add<web::TreeView>("TreeView1").OnAsyncClick = [this](web::TreeView&, web::TreeNode& node) {
        TreeView1TreeItemClick(node);
    };

    auto& filters = Add<web::Region>("rgnFilters");
    filters.Add<web::Label>("IWLabel2", "Filters").SetCssClass("hw-filters-title");
    filters.Add<web::Label>("Label1", "Date From:").SetFocusControl("dedtFrom");
    filters.Add<web::Edit>("dedtFrom");
    filters.Add<web::Label>("Label2", "Date To:").SetFocusControl("dedtTo");
    filters.Add<web::Edit>("dedtTo");
    filters.Add<web::Label>("lblDivisionID", "Division ID:").SetFocusControl("cboDivision");
    filters.Add<web::ComboBox>("cboDivision");
    filters.Add<web::Label>("lblEmployee", "Employee").SetFocusControl("cboEmployee");
    filters.Add<web::ComboBox>("cboEmployee");
    filters.Add<web::Label>("lblClient", "Client").SetFocusControl("cboClient");
    filters.Add<web::ComboBox>("cboClient").OnAsyncChange = [this](web::Control&) { cboClientAsyncChange(); };
    filters.Add<web::Label>("lblProject", "Project").SetFocusControl("cboProject");
    filters.Add<web::ComboBox>("cboProject").OnAsyncChange = [this](web::Control&) { cboProjectAsyncChange(); };
    filters.Add<web::Label>("lblTask", "Task").SetFocusControl("cboTask");
    filters.Add<web::ComboBox>("cboTask");
    filters.Add<web::Label>("Label3", "Timesheet status").SetFocusControl("cboStatus");
    SetChoices(filters.Add<web::ComboBox>("cboStatus"), {});
}

void TfrmReports::IWAppFormCreate()
{
    TConfig& cfg = User().cfg;
    FillLists();
    Get<web::Label>("lblEmployee").SetCaption(cfg.EmployeeTerm);
    Get<web::Label>("lblClient").SetCaption(cfg.ClientTerm);
    Get<web::Label>("lblProject").SetCaption(cfg.ProjectTerm);
    Get<web::Label>("lblTask").SetCaption(cfg.TaskTerm);
    BuildReportTree();

    const DateTime from = hw::DateOf(WeekStartOn(cfg.StartOfWeek + 1, Today()));
    Get<web::Edit>("dedtFrom").SetText(FormatShortDate(from, formatSettings));
    Get<web::Edit>("dedtTo").SetText(FormatShortDate(IncDay(from, 6), formatSettings));
    // A report started before the user left the page is still the session's.
    ShowReportJob();
}

void TfrmReports::FillLists()
{
    TConfig& cfg = User().cfg;
    DataFns& data = User().Data();
    PickList list;
    if (AdministratorLogin()) {
        data.LoadDivisionList(list);
        SetChoices(Combo("cboDivision"), list);
    } else {
        SetChoices(Combo("cboDivision"), {});
        Combo("cboDivision").SetEnabled(false);
    }

    list.clear();
    data.LoadEmployees(list, /*activeOnly=*/true);
    SetChoices(Combo("cboEmployee"), list);
    if (!ManagerLevel()) {
        Combo("cboEmployee")
            .SelectText(cfg.IDsInFirstColumn ? User().state.LoginID : data.GetEmployeeName(User().state.LoginID));
        Combo("cboEmployee").SetEnabled(false);
    }

    list.clear();
    data.LoadProjectList(list, "", User().state.LoginID, /*overtimeOnly=*/false, /*activeOnly=*/true);
    SetChoices(Combo("cboProject"), list);
    list.clear();
    data.LoadTaskList(list, "", User().state.LoginID, /*activeOnly=*/true);
    SetChoices(Combo("cboTask"), list);
    list.clear();
    data.LoadClientList(list, /*activeOnly=*/true);
    SetChoices(Combo("cboClient"), list);
}

void TfrmReports::BuildReportTree()
{
    auto& tree = Get<web::TreeView>("TreeView1");
    const std::string folder = User().cfg.ReportsPath;
    std::error_code error;
    if (folder.empty() || !fs::is_directory(folder, error)) {
        Session().ShowMessage(Tr("The report folder:") + " " + ShownReportsFolder(User()) + " " +
                              Tr("does not exist."));
        return;
    }
    tree.Clear();
    fSelected = LastSelected = nullptr;
    RootNode = &tree.AddRoot(Tr("Time Reports"));
    RootNode->SetExpanded(true);
    AddReportFolder(folder, "", *RootNode);
}

// Folders first, then templates, each by name: the listing's order does not depend on the
// file system. A node's data is its path below the reports folder without ".fr3".
void TfrmReports::AddReportFolder(const std::string& folder, const std::string& relative, web::TreeNode& parent)
{
    std::error_code error;
    std::vector<fs::directory_entry> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        entries.push_back(entry);
    std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        std::error_code ignored;
        return std::make_pair(!a.is_directory(ignored), a.path().filename()) <
               std::make_pair(!b.is_directory(ignored), b.path().filename());
    });
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.front() == '.')
            continue;
        if (entry.is_directory(error)) {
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
    fSelected = &item;
    if (item.Parent() == nullptr || !item.Children().empty())
        return;
    const std::string name = GetReportName();
    if (!name.empty()) {
        try {
            ReportsOf(Session(), User()).LoadTemplate(name);
            SetFilters();
        } catch (const ReportError& e) {
            Session().ShowMessage(e.what());
        }
    }
    if (LastSelected != nullptr)
        LastSelected->SetCssClass("");
    item.SetCssClass("sel_node");
    LastSelected = &item;
}

std::string TfrmReports::GetReportName()
{
    auto& tree = Get<web::TreeView>("TreeView1");
    if (tree.Roots().empty()) {
        Session().ShowMessage(Tr("There are no reports to print."));
        return "";
    }
    if (fSelected == nullptr || fSelected == RootNode) {
        Session().ShowMessage(Tr("You must select a report first."));
        return "";
    }
    const std::string name = fSelected->Data() + ".fr3";
    const std::string path = User().cfg.ReportsPath + name;
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        Session().ShowMessage(Tr("Missing report file:") + " " + name + ".");
        return "";
    }
    return path;
}

void TfrmReports::SetFilters()
{
    TReportBinding& reports = ReportsOf(Session(), User());
    const EnabledFilters on =
        FiltersForSql(reports.HasTemplate() ? reports.GetReportSQL() : "", AdministratorLogin(), ManagerLevel());
    Combo("cboDivision").SetEnabled(on.division);
    Combo("cboEmployee").SetEnabled(on.employee);
    Combo("cboClient").SetEnabled(on.client);
    Combo("cboProject").SetEnabled(on.project);
    Combo("cboTask").SetEnabled(on.task);
    Combo("cboStatus").SetEnabled(on.status);
}

std::string TfrmReports::GetFilter(const std::string& sSQL, std::string& sReportFilter)
{
    const std::optional<DateTime> from = DateOf("dedtFrom", "Date From:");
    const std::optional<DateTime> to = from ? DateOf("dedtTo", "Date To:") : std::nullopt;
    if (!from || !to)
        throw std::invalid_argument(Tr("The report was not run."));
    Filter filter = ReportFilter(sSQL, Choice(*from, *to));
    sReportFilter = filter.description;
    return filter.condition;
}

InvoiceRows TfrmReports::RowsToInvoice()
{
    std::string unused;
    InvoiceRows rows;
    rows.timeFilter = GetFilter("EmployeeTime", unused);
    rows.expenseFilter = GetFilter("Expenses", unused);
    rows.approvedTimeOnly = User().cfg.InvoiceApprovedTimeOnly;
    return rows;
}

bool TfrmReports::BuildInvoice(std::string& strInvoice)
{
    db::Connection& db = User().Connection();
    const InvoiceRows rows = RowsToInvoice();
    const std::string number = User().Data().NextInvoiceNumber();
    db::Transaction transaction(db);
    db.Execute("UPDATE Invoices SET ClientID=:client WHERE Invoice=:number",
               {User().Data().GetClientID(Chosen("cboClient")), number});
    MarkUnbilledRows(db, rows, number);
    transaction.Commit();
    strInvoice = "Invoice = " + SqlTextLiteral(number);
    return true;
}

// "This creates invoice 0003 for Zeta Corp, 12 rows, $1,234.50."
std::string TfrmReports::InvoiceQuestion(const InvoiceSummary& summary)
{
    const std::string number = PeekNextInvoiceNumber(User().Connection(), User().cfg.InvoicePrefix);
    ReportFormats formats;
    formats.format = ServerFormatSettings();
    formats.currencySymbol = ServerCurrencySymbol();
    return Tr("This creates invoice") + " " + number + " " + Tr("for") + " " + Chosen("cboClient") + ", " +
           std::to_string(summary.Rows()) + " " + Tr(summary.Rows() == 1 ? "row" : "rows") + ", " +
           FormatCurr(summary.amount, formats) + ".";
}

void TfrmReports::AskBeforeInvoicing(const std::string& name)
{
    if (!CanManageRecords(User())) {
        Session().ShowMessage(Tr("Only users who may manage billing can run an invoice report."));
        return;
    }
    if (User().Data().GetClientID(Chosen("cboClient")).empty()) {
        Session().ShowMessage(Tr("Choose a client: an invoice bills one client."));
        return;
    }
    const InvoiceSummary summary = SummarizeUnbilledRows(User().Connection(), RowsToInvoice());
    if (summary.Rows() == 0) {
        Session().ShowMessage(Tr("There is nothing to bill for this client and these dates."));
        return;
    }
    invoiceTemplate_ = name;
    invoiceQuestion_ = InvoiceQuestion(summary);
    Get<web::Label>("lblInvoiceQuestion").SetCaption(invoiceQuestion_);
    Get<web::Region>("rgnInvoiceQuestion").SetVisible(true);
    Session().Focus(Get<web::Button>("btnCreateInvoice"));
}

// The filters may have changed since the question was asked, or another session billed some of
// the rows: when the answer would differ, the new question is asked instead.
void TfrmReports::btnCreateInvoiceClick()
{
    if (ReportStillRunning())
        return;
    const std::string name = invoiceTemplate_;
    if (name.empty() || !fs::is_regular_file(name)) {
        CloseInvoiceQuestion();
        return;
    }
    const InvoiceSummary summary = SummarizeUnbilledRows(User().Connection(), RowsToInvoice());
    if (summary.Rows() == 0 || User().Data().GetClientID(Chosen("cboClient")).empty()) {
        CloseInvoiceQuestion();
        AskBeforeInvoicing(name);
        return;
    }
    const std::string question = InvoiceQuestion(summary);
    if (question != invoiceQuestion_) {
        invoiceQuestion_ = question;
        Get<web::Label>("lblInvoiceQuestion").SetCaption(question);
        Session().ShowMessage(Tr("What the invoice would bill has changed:") + " " + question);
        return;
    }
    CloseInvoiceQuestion();
    TReportBinding& reports = ReportsOf(Session(), User());
    reports.LoadTemplate(name);
    std::string invoiceFilter;
    BuildInvoice(invoiceFilter);
    PrintReport(name, invoiceFilter);
}

void TfrmReports::CloseInvoiceQuestion()
{
    invoiceTemplate_.clear();
    invoiceQuestion_.clear();
    Get<web::Region>("rgnInvoiceQuestion").SetVisible(false);
}

// An invoice shows exactly the rows that carry its number; other reports the page's filter.
// The report runs on a report worker; the page follows it with its timer.
void TfrmReports::PrintReport(const std::string& name, const std::string& invoiceFilter)
{
    TReportBinding& reports = ReportsOf(Session(), User());
    std::string description;
    std::string condition = GetFilter(reports.GetReportSQL(), description);
    if (!invoiceFilter.empty())
        condition = invoiceFilter;
    PreparedReport prepared = reports.Prepare(name, condition, description, invoiceFilter,
                                              Get<web::Edit>("dedtFrom").Text(), Get<web::Edit>("dedtTo").Text());
    const std::string pdfPath = ReportOutputPath(Session().Application().Settings().cacheFolder).string();
    auto job = MakeReportJob(std::move(prepared), ConnectionSettingsOf(User().cfg), pdfPath);
    reports.SetBackground(std::make_unique<BackgroundReport>(ReportQueue::Shared(), std::move(job), pdfPath));
    reports.Background()->WaitFor(kQuickReport);
    ShowReportJob();
}

bool TfrmReports::ReportStillRunning()
{
    BackgroundReport* run = ReportsOf(Session(), User()).Background();
    if (run == nullptr || run->Job().Ended())
        return false;
    Session().ShowMessage(Tr("Your report is still running. Cancel it first to run another one."));
    return true;
}

void TfrmReports::ShowReportJob()
{
    TReportBinding& reports = ReportsOf(Session(), User());
    BackgroundReport* run = reports.Background();
    if (run == nullptr) {
        Get<web::Timer>("tmrReportJob").SetEnabled(false);
        return;
    }
    const ReportJob& job = run->Job();
    switch (job.GetState()) {
    case ReportJob::State::Queued:
        ShowReportJobText(fmt::format("{} {}.", Tr("The report waits for a free report worker: number"),
                                      std::max(1, run->Position())),
                          true);
        break;
    case ReportJob::State::Running:
        if (job.CancelRequested()) {
            ShowReportJobText(Tr("Stopping the report..."), true);
            Get<web::Button>("btnCancelReport").SetVisible(false);
            break;
        }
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
        const std::string error = job.ErrorText();
        reports.SetBackground(nullptr);
        Get<web::Region>("rgnReportJob").SetVisible(false);
        Get<web::Timer>("tmrReportJob").SetEnabled(false);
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
    Get<web::Region>("rgnReportJob").SetVisible(true);
    Get<web::Label>("lblReportJob").SetCaption(text);
    Get<web::Button>("btnCancelReport").SetVisible(running);
    Get<web::Timer>("tmrReportJob").SetEnabled(running);
    if (running)
        Get<web::ImageLink>("lnkReportFile").SetVisible(false);
}

// The file joins the session's generated files now, so that its time there counts from the end
// of the run, however long the run took.
void TfrmReports::ReportFinished(BackgroundReport& run)
{
    const int pages = run.Job().PagesDrawn();
    std::string url;
    try {
        url = Session().AddCacheFile(run.TakeFile(), "hwr");
    } catch (const std::exception&) {
        ReportsOf(Session(), User()).SetBackground(nullptr);
        Get<web::Region>("rgnReportJob").SetVisible(false);
        Session().ShowMessage(
            Tr("An error occurred while attempting to write to the Cache Directory, please check "
               "the directory's permissions."));
        return;
    }
    ReportsOf(Session(), User()).SetBackground(nullptr);
    ShowReportJobText(fmt::format("{} ({} {}).", Tr("The report is ready"), pages, Tr(pages == 1 ? "page" : "pages")),
                      false);
    auto& link = Get<web::ImageLink>("lnkReportFile");
    link.SetUrl(url);
    link.SetVisible(true);
    Session().OpenNewWindow(url);
}

void TfrmReports::btnCancelReportClick()
{
    if (BackgroundReport* run = ReportsOf(Session(), User()).Background())
        run->Cancel();
    ShowReportJob();
}

void TfrmReports::btnPreviewAsyncClick()
{
    try {
        Preview();
    } catch (const ReportError& e) {
        Session().ShowMessage(e.what());
    } catch (const std::invalid_argument&) {
        // A date box that is not a date: its message has been shown.
    }
}

void TfrmReports::Preview()
{
    if (ReportStillRunning())
        return;
    if (Get<web::TreeView>("TreeView1").Roots().empty()) {
        Session().ShowMessage(Tr("There are no reports to print."));
        return;
    }
    const std::optional<DateTime> from = DateOf("dedtFrom", "Date From:");
    if (!from)
        return;
    const std::optional<DateTime> to = DateOf("dedtTo", "Date To:");
    if (!to)
        return;
    if (*to < *from) {
        Session().ShowMessage(Tr("The From date should be earlier than the To date."));
        return;
    }
    const std::string name = GetReportName();
    if (name.empty())
        return;
    TReportBinding& reports = ReportsOf(Session(), User());
    reports.LoadTemplate(name);
    SetFilters();

    CloseInvoiceQuestion();
    if (reports.Variable("Invoice") == "true") {
        // An invoice template writes invoice numbers into time and expense rows: billing.
        AskBeforeInvoicing(name);
        return;
    }
    PrintReport(name, std::string());
}

void TfrmReports::cboClientAsyncChange()
{
    TConfig& cfg = User().cfg;
    DataFns& data = User().Data();
    PickList list;
    data.LoadProjectList(list, data.GetClientID(Chosen("cboClient")), User().state.LoginID, false, true);
    SetChoices(Combo("cboProject"), list);
    list.clear();
    data.LoadTaskList(list, data.GetProjectID(Chosen("cboProject")), User().state.LoginID, true);
    SetChoices(Combo("cboTask"), list);
}

void TfrmReports::cboProjectAsyncChange()
{
    TConfig& cfg = User().cfg;
    DataFns& data = User().Data();
    const std::string task = Combo("cboTask").Text();
    PickList list;
    data.LoadTaskList(list, data.GetProjectID(Chosen("cboProject")), User().state.LoginID, true);
    SetChoices(Combo("cboTask"), list);
    if (Combo("cboTask").SelectText(task) < 0)
        Combo("cboTask").SetItemIndex(0);
}

web::ComboBox& TfrmReports::Combo(const char* name)
{
    return Get<web::ComboBox>(name);
}

std::string TfrmReports::Chosen(const char* name)
{
    web::ComboBox& combo = Combo(name);
    return combo.ItemIndex() <= 0 ? std::string() : combo.Text();
}

std::optional<DateTime> TfrmReports::DateOf(const char* box, const char* caption)
{
    const std::string& text = Get<web::Edit>(box).Text();
    std::optional<DateTime> date = ParseShortDate(text, formatSettings);
    if (!date)
        Session().ShowMessage(Tr(caption) + " \"" + text + "\" " + Tr("is not a date."));
    return date;
}

bool TfrmReports::ManagerLevel() const
{
    const UserLevel level = User().state.SecurityLevel;
    return level == UserLevel::Administrator || level == UserLevel::Manager;
}

bool TfrmReports::AdministratorLogin() const
{
    return User().state.LoginID == "Administrator";
}

std::string TfrmReports::EmployeeChosen()
{
    // The list is disabled for other levels, but a crafted post could still choose somebody.
    if (!ManagerLevel())
        return User().state.LoginID;
    return User().Data().GetEmployeeID(Chosen("cboEmployee"));
}

ReportChoice TfrmReports::Choice(DateTime from, DateTime to)
{
    DataFns& data = User().Data();
    ReportChoice choice;
    choice.protocol = data.Protocol();
    choice.managerLevel = ManagerLevel();
    choice.employee = EmployeeChosen();
    choice.division = AdministratorLogin() ? data.GetDivisionID(Chosen("cboDivision"))
                                           : data.GetEmployeeDivision(User().state.LoginID);
    choice.client = data.GetClientID(Chosen("cboClient"));
    choice.project = data.GetProjectID(Chosen("cboProject"));
    choice.task = data.GetTaskID(Chosen("cboTask"));
    choice.from = from;
    choice.to = to;
    choice.fromText = Get<web::Edit>("dedtFrom").Text();
    choice.toText = Get<web::Edit>("dedtTo").Text();
    choice.divisionEmployees = [&data](const std::string& division) {
        return data.GetDivisionEmployeeFilter(division);
    };
    choice.translate = [this](const std::string& text) { return Tr(text); };
    return choice;
}

}  // namespace hw
