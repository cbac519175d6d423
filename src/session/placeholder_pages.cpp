/*
 * Supplies simple pages from a table whose rows give a page kind its name, title and way back.
 * RegisterPlaceholderPages registers one factory for each row. When a factory runs, the
 * PlaceholderPage constructor finds the row again by its kind, and AddWayBack adds the navigation
 * controls above the closing notice.
 */
#include "session/placeholder_pages.h"

#include <memory>
#include <stdexcept>

#include "session/page_frame.h"
#include "session/user_session.h"
#include "web/basic_controls.h"

namespace hw {
namespace {

enum class Frame {
    ButtonBar,   // a main page: the button bar leads on
    Editor,      // a record editor: OK back to the timesheet page, and Help
    AccountPage  // the employee account page: OK back to the timesheet page
};

// The texts are string literals, so a click handler may keep the bare pointer for as long as it
// likes.
struct Placeholder {
    PageKind kind;
    const char* pageName;
    const char* title;
    Frame frame;
    // Rows with another frame leave this as {}, which equals BarPage::Timesheet; AddWayBack
    // therefore looks at `frame` before it reads the bar.
    BarPage bar;           // for Frame::ButtonBar
    const char* helpFile;  // for Frame::Editor
};

constexpr Placeholder kPlaceholders[] = {
    {PageKind::Timesheet, "frmTimesheet", "Timesheet Entry", Frame::ButtonBar, BarPage::Timesheet, ""},
    {PageKind::DataManager, "frmTables", "Data Manager", Frame::ButtonBar, BarPage::DataManager, ""},
    {PageKind::ManageActions, "frmManageActions", "Manage Actions", Frame::Editor, {}, "manage_actions.html"},
    {PageKind::ManageClients, "frmManageClients", "Manage Clients", Frame::Editor, {}, "manage_clients.html"},
    {PageKind::ManageDivisions, "frmManageDivisions", "Manage Divisions", Frame::Editor, {}, "manage_divisions.html"},
    {PageKind::ManageEmployees, "frmManageEmployees", "Manage Employees", Frame::Editor, {}, "manage_employees.html"},
    {PageKind::ManagePhases, "frmManagePhases", "Manage Phases", Frame::Editor, {}, "manage_phases.html"},
    {PageKind::ManageProjects, "frmManageProjects", "Manage Projects", Frame::Editor, {}, "manage_projects.html"},
    {PageKind::ManageTasks, "frmManageTasks", "Manage Tasks", Frame::Editor, {}, "manage_tasks.html"},
    {PageKind::ManageEmployeeProjects,
     "frmManageEmployeeAccounts",
     "Manage Employee Accounts",
     Frame::AccountPage,
     {},
     ""},
    {PageKind::ManageEmployeeTasks,
     "frmManageEmployeeAccounts",
     "Manage Employee Accounts",
     Frame::AccountPage,
     {},
     ""},
};

// The search goes by kind because page names repeat: both employee account kinds use
// "frmManageEmployeeAccounts". The answer refers into the constant table and stays valid.
const Placeholder& PlaceholderOf(PageKind kind)
{
    for (const Placeholder& placeholder : kPlaceholders) {
        if (placeholder.kind == kind)
            return placeholder;
    }
    throw std::invalid_argument("There is no stand-in for this page");
}

void AddWayBack(web::Page& page, const Placeholder& placeholder)
{
    // The handlers below capture the session object behind this reference, not the local name, so
    // they still work after the function has returned.
    web::WebSession& session = page.Session();
    if (placeholder.frame == Frame::ButtonBar) {
        AddButtonBar(page, page, placeholder.bar);
        // The returned menu is not kept, so the File entries that a page must wire itself, such as
        // SaveTimesheet1, get no handler here.
        if (placeholder.kind == PageKind::Timesheet)
            AddTimesheetMenu(page, page);
        return;
    }
    page.Add<web::Button>("btnOK", "OK").OnAsyncClick = [&session](web::Control&) { ShowTimesheetAgain(session); };
    if (placeholder.frame == Frame::Editor) {
        page.Add<web::Button>("btnHelp", "Help").OnAsyncClick = [&session, file = placeholder.helpFile](web::Control&) {
            OpenHelp(session, file);
        };
    }
}

}  // namespace

// The lookup already runs for the base class arguments, so an unknown kind throws before any part
// of the page exists.
PlaceholderPage::PlaceholderPage(web::WebSession& session, PageKind kind)
    : AppPage(session, PlaceholderOf(kind).pageName, PlaceholderOf(kind).title)
{
    const Placeholder& placeholder = PlaceholderOf(kind);
    AddWayBack(*this, placeholder);
    Add<web::Label>("lblLaterVersion", "This page comes in a later version.");
}

void RegisterPlaceholderPages()
{
    for (const Placeholder& placeholder : kPlaceholders) {
        // The factory carries just the kind, and a new page is made at each call, owned by the
        // caller.
        RegisterPage(
            placeholder.kind,
            [kind = placeholder.kind](web::WebSession& session) {
                return std::make_unique<PlaceholderPage>(session, kind);
            },
            Registration::StandIn);
    }
}

}  // namespace hw
