#pragma once
// The frame that joins the pages: which page each navigation control opens, the button bars and
// the help windows. Page modules register a factory for their page kind at start-up; a
// navigation handler creates the target page, shows it, and the framework releases the current
// page once the handler returns.
#include <functional>
#include <memory>
#include <string>

#include "web/page.h"
#include "web/web_session.h"

namespace hw {

class TIWUserSession;

enum class PageKind {
    Login,
    Timesheet,
    Reports,
    DataManager,
    Billing,
    Config,
    ConnectionSettings,  // the configuration page showing only the connection, before any login
    ManageActions,
    ManageClients,
    ManageDivisions,
    ManageEmployees,
    ManagePhases,
    ManageProjects,
    ManageTasks,
    ManageEmployeeProjects,  // the employee account page with its account type set to projects
    ManageEmployeeTasks,     // ... and to tasks
};

using PageFactory = std::function<std::unique_ptr<web::Page>(web::WebSession&)>;

// What a registration is: the page of its kind, or a stand-in shown until the page is built.
// A page wins over a stand-in whatever the order of the calls; of two registrations of the same
// standing the later wins (tests put their own pages in).
enum class Registration { Page, StandIn };

// Registers the page of a kind (process-wide, before the server starts). The server registers
// every page in one place, RegisterPages (server/pages.cpp).
void RegisterPage(PageKind kind, PageFactory factory, Registration registration = Registration::Page);
// The same for a page class whose constructor takes the session.
template <class PageClass>
void RegisterPage(PageKind kind, Registration registration = Registration::Page)
{
    RegisterPage(
        kind, [](web::WebSession& session) { return std::make_unique<PageClass>(session); }, registration);
}
// Creates the page of that kind for the session; throws std::logic_error when none is registered.
std::unique_ptr<web::Page> CreatePage(web::WebSession& session, PageKind kind);
// Creates the page of that kind for the session and shows it, when the logged-in user may open
// it now (MayOpenPage); otherwise the user is told and the current page stays.
void ShowPage(web::WebSession& session, PageKind kind);

// The user session object attached to a web session.
TIWUserSession& UserSession(web::WebSession& session);

}  // namespace hw
