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

// Registers the page of a kind (process-wide, before the server starts; later registrations
// replace earlier ones).
void RegisterPage(PageKind kind, PageFactory factory);
// Creates the page of that kind for the session and shows it.
void ShowPage(web::WebSession& session, PageKind kind);

// The user session object attached to a web session.
TIWUserSession& UserSession(web::WebSession& session);

}  // namespace hw
