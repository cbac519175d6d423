/*
 * Builds the navigation shared by the pages: the button bar and the timesheet page's menu, with
 * the handlers behind them. Permissions are read from the user's configuration while the controls
 * are built and decide what is enabled or visible. A click on a page entry ends in ShowPage, which
 * checks the rights again, so a stale control cannot open a page by itself. Logging out returns to
 * the login page within the same web session, whereas EndSession terminates it.
 */
#include "session/page_frame.h"

#include <fmt/format.h>

#include "session/navigation.h"
#include "session/user_session.h"

namespace hw {
namespace {

// AboutText prints three decimals, so this appears as "Build 5.010".
constexpr double kVersion = 5.01;

// The vendor's pages. We have no vendor site of our own; these are placeholders to be set by
// whoever distributes the system.
constexpr const char* kCommonQuestionsUrl = "https://www.example.com/hourwise/faq.html";
constexpr const char* kHourwiseWebUrl = "https://www.example.com/hourwise/";
constexpr const char* kVendorWebsiteUrl = "https://www.example.com/";
constexpr const char* kPurchaseUrl = "https://www.example.com/hourwise/purchase.html";

// The common base of the three Can... checks below; changing it moves the data manager, record and
// user task rights together.
bool IsAdministratorOrManager(const TConfig& cfg)
{
    return cfg.SecurityLevel == UserLevel::Administrator || cfg.SecurityLevel == UserLevel::Manager;
}

// Handlers hold the web session, which outlives every page it shows.
web::EventHandler Opens(web::WebSession& session, PageKind kind)
{
    // The kind is copied and the session held by reference, since the handler runs long after this
    // function has returned. ShowPage looks up the rights at the click.
    return [&session, kind](web::Control&) { ShowPage(session, kind); };
}

web::EventHandler OpensUrl(web::WebSession& session, std::string url)
{
    // The lambda owns its copy of the address, because the parameter is gone by the time of the
    // click.
    return [&session, url = std::move(url)](web::Control&) { session.OpenNewWindow(url); };
}

// The data manager page opens the session's tables itself once it exists; there is nothing to
// open before it.
void OpenDataManager(web::WebSession& session)
{
    ShowPage(session, PageKind::DataManager);
}

std::string HelpFileOf(BarPage host)
{
    // There is no default case, so compilers can warn when a new BarPage value is left out; the
    // return after the switch covers a value without a case.
    switch (host) {
    case BarPage::Timesheet:
        return "timesheet.html";
    case BarPage::Reports:
        return "/Files/reporting.html";
    case BarPage::DataManager:
        return "/Files/datamanager.html";
    case BarPage::Billing:
        return "billing.html";
    }
    return "start.html";
}

// Returns the button so that a caller can go on configuring it, as AddButtonBar does with
// SetVisible.
web::ImageButton& AddBarButton(web::Region& bar, std::string name, std::string image, std::string hint,
                               web::EventHandler handler)
{
    auto& button = bar.Add<web::ImageButton>(std::move(name), std::move(image), std::move(hint));
    button.OnAsyncClick = std::move(handler);
    return button;
}

// The File menu; the entries before the separator are left to the page.
TimesheetMenu AddFileMenu(web::MenuBar& menu, web::WebSession& session)
{
    web::MenuItem& file = menu.AddItem("File1", "&File");
    // Members of a braced initialiser are evaluated in order, so the order written here is the
    // order in the menu. These entries get no click handler here; they are returned for the page
    // to attach its own.
    TimesheetMenu entries{
        .IWMenu1 = menu,
        .SaveTimesheet1 = file.AddItem("SaveTimesheet1", "&Save Timesheet"),
        .ApproveTimesheet1 = file.AddItem("ApproveTimesheet1", "&Approve Timesheet"),
        .SubmitTimesheet1 = file.AddItem("SubmitTimesheet1", "S&ubmit Timesheet"),
        .ApproveProjects1 = file.AddItem("ApproveProjects1", "Approve &Projects"),
        .RejectTimesheet1 = file.AddItem("RejectTimesheet1", "&Reject Timesheet"),
        .ClearTimesheet1 = file.AddItem("ClearTimesheet1", "&Clear Timesheet"),
        .DeleteTimesheet1 = file.AddItem("DeleteTimesheet1", "&Delete Timesheet"),
    };
    entries.ApproveProjects1.SetCheckable(true);
    file.AddSeparator();
    // Logout1 leads back to the login page, while Exit1 ends the web session altogether.
    file.AddItem("Logout1", "Log&out").OnAsyncClick = [&session](web::Control&) { Logout(session); };
    file.AddItem("Exit1", "&Exit").OnAsyncClick = [&session](web::Control&) { EndSession(session); };
    return entries;
}

void AddViewMenu(web::MenuBar& menu, web::WebSession& session)
{
    web::MenuItem& view = menu.AddItem("View1", "&View");
    view.AddItem("Reports1", "&Reports").OnAsyncClick = Opens(session, PageKind::Reports);
}

void AddToolsMenu(web::MenuBar& menu, web::WebSession& session, const TConfig& cfg)
{
    struct Entry {
        const char* name;
        const char* caption;
        PageKind target;
    };
    // The rows appear in the menu in this order and share one permission, CanManageRecords. An
    // entry with a different rule has to be added outside the table, as the data manager and the
    // user tasks are.
    static const Entry kRecordEntries[] = {
        {"Billing1", "&Billing", PageKind::Billing},
        {"ManageActions1", "Manage &Actions", PageKind::ManageActions},
        {"ManageClients1", "Manage &Clients", PageKind::ManageClients},
        {"ManageDivisions1", "Manage &Divisions", PageKind::ManageDivisions},
        {"ManageEmployees1", "Manage &Employees", PageKind::ManageEmployees},
        {"ManagePhases1", "Manage P&hases", PageKind::ManagePhases},
        {"ManageProjects1", "Manage &Projects", PageKind::ManageProjects},
        {"ManageTasks1", "Manage &Tasks", PageKind::ManageTasks},
        {"ManageUserProjects1", "Manage Employee Projects", PageKind::ManageEmployeeProjects},
    };

    web::MenuItem& tools = menu.AddItem("Tools1", "&Tools");
    web::MenuItem& dataManager = tools.AddItem("DataManager1", "&Data Manager");
    // Disabled entries stay in the menu, so its layout is the same for every user. The state is
    // fixed when the menu is built and does not follow later changes to the configuration.
    dataManager.SetEnabled(CanUseDataManager(cfg));
    dataManager.OnAsyncClick = [&session](web::Control&) { OpenDataManager(session); };
    for (const Entry& entry : kRecordEntries) {
        web::MenuItem& item = tools.AddItem(entry.name, entry.caption);
        item.SetEnabled(CanManageRecords(cfg));
        item.OnAsyncClick = Opens(session, entry.target);
    }
    // Kept out of the table because its rule is stricter: UserCanChangeAccounts opens the record
    // pages but not this one.
    web::MenuItem& userTasks = tools.AddItem("ManageUserTasks1", "Manage Employee Tasks");
    userTasks.SetEnabled(CanManageUserTasks(cfg));
    userTasks.OnAsyncClick = Opens(session, PageKind::ManageEmployeeTasks);
    tools.AddSeparator();
    // Not tied to a permission here; ShowPage still decides at the click whether the user may open
    // the page.
    tools.AddItem("Options1", "&Options").OnAsyncClick = Opens(session, PageKind::Config);
}

void AddHelpMenu(web::MenuBar& menu, web::WebSession& session)
{
    web::MenuItem& help = menu.AddItem("Help1", "&Help");
    help.AddItem("HourwiseHelp1", "&Hourwise Help").OnAsyncClick = [&session](web::Control&) {
        OpenHelp(session, "start.html");
    };
    help.AddItem("CommonQuestions1", "Common &Questions").OnAsyncClick = OpensUrl(session, kCommonQuestionsUrl);
    help.AddSeparator();
    help.AddItem("HourwiseOnTheWeb1", "Hourwise on the &Web").OnAsyncClick = OpensUrl(session, kHourwiseWebUrl);
    help.AddItem("TallybrookWebsite1", "&Tallybrook Website").OnAsyncClick = OpensUrl(session, kVendorWebsiteUrl);
    help.AddSeparator();
    help.AddItem("PurchaseInformation1", "&Purchase Information").OnAsyncClick = OpensUrl(session, kPurchaseUrl);
    help.AddItem("AboutHourwiseWeb1", "&About Hourwise Web").OnAsyncClick = [&session](web::Control&) {
        session.ShowMessage(AboutText());
    };
}

}  // namespace

bool CanUseDataManager(const TConfig& cfg)
{
    return IsAdministratorOrManager(cfg);
}

// Wider than the other two checks: a user who is neither administrator nor manager passes when
// UserCanChangeAccounts is set.
bool CanManageRecords(const TConfig& cfg)
{
    return IsAdministratorOrManager(cfg) || cfg.UserCanChangeAccounts;
}

bool CanManageUserTasks(const TConfig& cfg)
{
    return IsAdministratorOrManager(cfg);
}

std::string AboutText()
{
    return fmt::format("Hourwise Web\nBuild {:.3f}", kVersion);
}

void OpenHelp(web::WebSession& session, std::string_view file)
{
    session.OpenNewWindow(std::string(file));
}

void EndSession(web::WebSession& session)
{
    session.Terminate("Goodbye!");
}

// The order matters: the login is forgotten and the flag cleared before ShowPage, so the rights
// check and the new login page meet the logged-out state.
void Logout(web::WebSession& session)
{
    UserSession(session).ForgetLogin();
    session.SetLoggedIn(false);
    ShowPage(session, PageKind::Login);
}

void ShowTimesheetAtCurrentPeriod(web::WebSession& session)
{
    // Reset before ShowPage, because the page is constructed inside that call. ShowTimesheetAgain
    // leaves the date alone and so returns to the period last shown.
    UserSession(session).TimeSheetDate = 0;
    ShowPage(session, PageKind::Timesheet);
}

void ShowTimesheetAgain(web::WebSession& session)
{
    ShowPage(session, PageKind::Timesheet);
}

web::ImageLink& AddHelpImage(web::Region& parent, std::string name, std::string file, std::string hint)
{
    auto& image = parent.Add<web::ImageLink>(std::move(name), "help.gif", std::move(hint));
    // Takes the session from the clicked control's page, so callers need to pass just a region.
    // The file name is moved into the handler, which outlives the parameter.
    image.OnAsyncClick = [file = std::move(file)](web::Control& sender) {
        OpenHelp(sender.OwnerPage()->Session(), file);
    };
    return image;
}

web::Region& AddButtonBar(web::Page& page, web::Region& parent, BarPage host)
{
    web::WebSession& session = page.Session();
    const TConfig& cfg = UserSession(session).cfg;
    auto& bar = parent.Add<web::Region>("rgnButtonBar");
    bar.SetCssClass("hw-buttonbar");

    // The bar leaves out the button for the page it stands on, for the timesheet here and the data
    // manager below. The control name also depends on the host, so code that finds buttons by name
    // must use the right one.
    if (host != BarPage::Timesheet) {
        AddBarButton(bar, host == BarPage::DataManager ? "btnTimesheets" : "btnTimesheet", "timesheet.gif",
                     "Enter timesheet", [&session](web::Control&) { ShowTimesheetAtCurrentPeriod(session); });
    }
    AddBarButton(bar, "btnOptions", "config.gif",
                 host == BarPage::Timesheet ? "Set configuration options" : "set configuration options",
                 Opens(session, PageKind::Config));
    // Without the right to use the data manager, the button is created but hidden, so the control
    // exists either way.
    if (host != BarPage::DataManager) {
        AddBarButton(bar, "btnData", "datamgr.gif", "Manage data", [&session](web::Control&) {
            OpenDataManager(session);
        }).SetVisible(CanUseDataManager(cfg));
    }
    if (host == BarPage::Timesheet || host == BarPage::DataManager)
        AddBarButton(bar, "btnReports", "reports.gif", "View reports", Opens(session, PageKind::Reports));
    // The billing page has its own control name for the help image and shows no hint; the other
    // hosts share IWImageFile1.
    if (host == BarPage::Billing)
        AddHelpImage(bar, "btnHelp", HelpFileOf(host), "");
    else
        AddHelpImage(bar, "IWImageFile1", HelpFileOf(host), "Get help");
    AddBarButton(bar, "btnClose", "logout.gif", "Logout", [&session](web::Control&) { EndSession(session); });
    return bar;
}

TimesheetMenu AddTimesheetMenu(web::Page& page, web::Region& parent)
{
    web::WebSession& session = page.Session();
    const TConfig& cfg = UserSession(session).cfg;
    auto& menu = parent.Add<web::MenuBar>("IWMenu1");
    // The order of these calls sets the order of the menus: File, View, Tools, Help. Only the File
    // entries are returned, because the other menus are already wired to their handlers.
    const TimesheetMenu entries = AddFileMenu(menu, session);
    AddViewMenu(menu, session);
    AddToolsMenu(menu, session, cfg);
    AddHelpMenu(menu, session);
    return entries;
}

}  // namespace hw
