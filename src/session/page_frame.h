#pragma once
// The frame the main pages share: the bar of image buttons at the top of the timesheet, reports,
// data manager and billing pages, the menu of the timesheet page, the help windows, and the
// rights that decide which navigation entries a user may use.
//
// The builders create the controls with their handlers already wired; a page only places them.
// The navigation entries are decided when the page is built and are not re-evaluated while it is
// shown.
#include <string>
#include <string_view>

#include "config/config.h"
#include "web/basic_controls.h"
#include "web/menu.h"
#include "web/page.h"
#include "web/web_session.h"

namespace hw {

// The pages that carry a button bar. Each shows its own set of buttons:
//   Timesheet:   btnOptions, btnData, btnReports, IWImageFile1, btnClose
//   Reports:     btnTimesheet, btnOptions, btnData, IWImageFile1, btnClose
//   DataManager: btnTimesheets, btnOptions, btnReports, IWImageFile1, btnClose
//   Billing:     btnTimesheet, btnOptions, btnData, btnHelp, btnClose
enum class BarPage { Timesheet, Reports, DataManager, Billing };

// Adds the region "rgnButtonBar" with the navigation buttons of `host` to `parent` and returns
// it; a page may add its own buttons to it afterwards. btnData is shown only to levels A and M.
web::Region& AddButtonBar(web::Page& page, web::Region& parent, BarPage host);

// The menu bar of the timesheet page, with the File entries that the page wires itself.
struct TimesheetMenu {
    web::MenuBar& IWMenu1;
    web::MenuItem& SaveTimesheet1;
    web::MenuItem& ApproveTimesheet1;
    web::MenuItem& SubmitTimesheet1;
    web::MenuItem& ApproveProjects1;  // checkable, without AutoCheck
    web::MenuItem& RejectTimesheet1;
    web::MenuItem& ClearTimesheet1;
    web::MenuItem& DeleteTimesheet1;
};

// Adds the menu bar "IWMenu1" of the timesheet page (the menu MainMenu1) to `parent`:
//   File1:  SaveTimesheet1, ApproveTimesheet1, SubmitTimesheet1, ApproveProjects1 (checkable),
//           RejectTimesheet1, ClearTimesheet1, DeleteTimesheet1, (separator), Logout1, Exit1
//   View1:  Reports1
//   Tools1: DataManager1, Billing1, ManageActions1, ManageClients1, ManageDivisions1,
//           ManageEmployees1, ManagePhases1, ManageProjects1, ManageTasks1, ManageUserProjects1,
//           ManageUserTasks1, (separator), Options1
//   Help1:  HourwiseHelp1, CommonQuestions1, (separator), HourwiseOnTheWeb1, TallybrookWebsite1,
//           (separator), PurchaseInformation1, AboutHourwiseWeb1
// Every entry has its handler except the File entries before the separator, which the timesheet
// page wires itself through the answer.
TimesheetMenu AddTimesheetMenu(web::Page& page, web::Region& parent);

// A help picture ("help.gif") that opens `file` of the static files in a new window.
web::ImageLink& AddHelpImage(web::Region& parent, std::string name, std::string file, std::string hint);
// Opens a help page of the static files ("start.html", "/Files/reporting.html") in a new window;
// the current page stays.
void OpenHelp(web::WebSession& session, std::string_view file);

// Ends the session; the browser is shown "Goodbye!".
void EndSession(web::WebSession& session);
// Forgets the logged-in user and shows a new login page in the same session.
void Logout(web::WebSession& session);
// The timesheet page at the current period (TimeSheetDate := 0).
void ShowTimesheetAtCurrentPeriod(web::WebSession& session);
// The timesheet page at the period it showed last (editor pages' OK).
void ShowTimesheetAgain(web::WebSession& session);

// "Hourwise Web", a line break, "Build 5.010".
std::string AboutText();

// Who may use what.
bool CanUseDataManager(const TConfig& cfg);   // levels A and M
bool CanManageRecords(const TConfig& cfg);    // A, M, or UserCanChangeAccounts
bool CanManageUserTasks(const TConfig& cfg);  // A and M only

}  // namespace hw
