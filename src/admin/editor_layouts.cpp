#include <stdexcept>

#include "admin/editor_layout.h"

namespace hw {
namespace {

FieldLayout Text(std::string control, std::string column, int maxLength, std::string label, std::string caption)
{
    return {FieldKind::Text,  std::move(control), std::move(column),   maxLength,
            std::move(label), std::move(caption), ListSource::Clients, {}};
}

FieldLayout Number(std::string control, std::string column, std::string label, std::string caption)
{
    return {FieldKind::Number, std::move(control), std::move(column),   0,
            std::move(label),  std::move(caption), ListSource::Clients, {}};
}

FieldLayout Flag(std::string control, std::string column, std::string caption)
{
    return {FieldKind::Flag, std::move(control), std::move(column), 0, {}, std::move(caption), ListSource::Clients, {}};
}

FieldLayout Related(std::string control, std::string column, std::string label, std::string caption, ListSource source)
{
    return {
        FieldKind::Related, std::move(control), std::move(column), 0, std::move(label), std::move(caption), source, {}};
}

FieldLayout Description()
{
    return Text("edtDescription", "Description", 25, "lblDesc", "Description:");
}

FieldLayout Rate()
{
    return Number("edtRate", "Rate", "lblRate", "Rate:");
}

FieldLayout Active()
{
    return Flag("chkActive", "Active", "Active");
}

// --- key pick-lists ---

void TaskKeys(DataFns& fns, const TConfig& cfg, PickList& list, const std::string& projectID)
{
    fns.LoadTaskList(list, projectID, fns.State().LoginID, false);
}

void ActionKeys(DataFns& fns, const TConfig&, PickList& list, const std::string&)
{
    fns.LoadActionList(list, false);
}

void PhaseKeys(DataFns& fns, const TConfig&, PickList& list, const std::string&)
{
    fns.LoadPhaseList(list, "", false);
}

void ClientKeys(DataFns& fns, const TConfig&, PickList& list, const std::string&)
{
    fns.LoadClientList(list, true);
}

void ProjectKeys(DataFns& fns, const TConfig& cfg, PickList& list, const std::string& clientID)
{
    fns.LoadProjectList(list, clientID, fns.State().LoginID, false, true);
}

void DivisionKeys(DataFns& fns, const TConfig&, PickList& list, const std::string&)
{
    fns.LoadDivisionList(list);
}

void EmployeeKeys(DataFns& fns, const TConfig&, PickList& list, const std::string&)
{
    fns.LoadEmployeeList(list, false);
}

std::vector<EditorLayout> MakeLayouts()
{
    std::vector<EditorLayout> layouts;
    layouts.push_back(
        {PageKind::ManageTasks,
         "frmManageTasks",
         "Manage Tasks",
         "Tasks",
         "TaskID",
         RecordKind::Task,
         "cboTask",
         "edtTaskID",
         "lblTaskID",
         "Task ID:",
         {Description(), Rate(),
          Related("cboProject", "ProjectID", "lblProjectID", "Project ID:", ListSource::Projects), Active()},
         {{"lblTaskID", &TConfig::TaskTerm, " ID:"}, {"lblProjectID", &TConfig::ProjectTerm, " ID:"}},
         &TaskKeys,
         &DataFns::GetTaskID,
         "cboProject",
         "edtDescription",
         "edtDescription",
         "",
         false,
         "manage_tasks.html"});
    layouts.push_back({PageKind::ManageActions,
                       "frmManageActions",
                       "Manage Actions",
                       "Actions",
                       "ActionID",
                       RecordKind::Action,
                       "cboAction",
                       "edtActionID",
                       "lblActionID",
                       "Action ID:",
                       {Description(), Rate(), Active()},
                       {{"lblActionID", &TConfig::ActionTerm, " ID:"}},
                       &ActionKeys,
                       &DataFns::GetActionID,
                       "",
                       "edtDescription",
                       "edtDescription",
                       "",
                       false,
                       "manage_actions.html"});
    layouts.push_back(
        {PageKind::ManagePhases,
         "frmManagePhases",
         "Manage Phases",
         "Phases",
         "PhaseID",
         RecordKind::Phase,
         "cboPhase",
         "edtPhaseID",
         "lblPhaseID",
         "Phase ID:",
         {Description(), Rate(), Related("cboTask", "TaskID", "lblTaskID", "Task ID:", ListSource::Tasks), Active()},
         {{"lblPhaseID", &TConfig::PhaseTerm, " ID:"}, {"lblTaskID", &TConfig::TaskTerm, " ID:"}},
         &PhaseKeys,
         &DataFns::GetPhaseID,
         "",
         "edtDescription",
         "edtDescription",
         "",
         false,
         "manage_phases.html"});
    layouts.push_back(
        {PageKind::ManageClients,
         "frmManageClients",
         "Manage Clients",
         "Clients",
         "ClientID",
         RecordKind::Client,
         "cboClient",
         "edtClientID",
         "lblClient",
         "Client:",
         {Text("edtName", "Name", 50, "lblName", "Name:"), Text("edtContact", "Contact", 50, "lblContact", "Contact:"),
          Text("edtAddress1", "Address1", 40, "lblAddress1", "Address 1:"),
          Text("edtAddress2", "Address2", 40, "lblAddress2", "Address 2:"),
          Text("edtCity", "City", 15, "lblCity", "City:"), Text("edtState", "State", 15, "lblState", "State:"),
          Text("edtCountry", "Country", 15, "lblCountry", "Country:"),
          Text("edtPostal", "Postal", 15, "lblPostal", "Postal:"), Text("edtEMail", "EMail", 50, "lblEMail", "E-Mail:"),
          Text("edtWeb", "Web", 50, "lblWeb", "Web:"), Text("edtPhone", "Phone", 20, "lblPhone", "Phone:"),
          Text("edtFax", "Fax", 20, "lblFax", "Fax:"), Rate(), Active(),
          Flag("chkAllowOvertime", "AllowOvertime", "Allow overtime")},
         {{"lblClient", &TConfig::ClientTerm, ":"}},
         &ClientKeys,
         &DataFns::GetClientID,
         "",
         "edtName",
         "",
         "edtEMail",
         true,
         "manage_clients.html"});
    layouts.push_back(
        {PageKind::ManageProjects,
         "frmManageProjects",
         "Manage Projects",
         "Projects",
         "ProjectID",
         RecordKind::Project,
         "cboProject",
         "edtProjectID",
         "lblProjectID",
         "Project ID:",
         {Description(), Rate(), Related("cboClient", "ClientID", "lblClientID", "Client ID:", ListSource::Clients),
          FieldLayout{FieldKind::WholeNumber,
                      "edtDepositHours",
                      "DepositHours",
                      9,
                      "lblDepositHours",
                      "Deposit Hours:",
                      ListSource::Clients,
                      {}},
          Active()},
         {{"lblProjectID", &TConfig::ProjectTerm, " ID:"}, {"lblClientID", &TConfig::ClientTerm, " ID:"}},
         &ProjectKeys,
         &DataFns::GetProjectID,
         "cboClient",
         "edtDescription",
         "edtDescription",
         "",
         false,
         "manage_projects.html"});
    layouts.push_back(
        {PageKind::ManageDivisions,
         "frmManageDivisions",
         "Manage Divisions",
         "Divisions",
         "DivisionID",
         RecordKind::Division,
         "cboDivision",
         "edtDivisionID",
         "lblDivisionID",
         "Division ID:",
         {Description(), Related("cboAdmin", "AdminID", "lblAdminID", "Admin ID:", ListSource::Administrators)},
         {},
         &DivisionKeys,
         &DataFns::GetDivisionID,
         "",
         "edtDescription",
         "edtDescription",
         "",
         false,
         "manage_divisions.html"});
    layouts.push_back(
        {PageKind::ManageEmployees,
         "frmManageEmployees",
         "Manage Employees",
         "Employees",
         "EmployeeID",
         RecordKind::Employee,
         "cboEmployee",
         "edtEmployeeID",
         "lblEmployeeID",
         "Employee ID:",
         {Text("edtName", "Name", 50, "lblName", "Name:"),
          Related("cboDivision", "DivisionID", "lblDivision", "Division ID:", ListSource::Divisions),
          Text("edtShiftID", "ShiftID", 50, "lblShiftID", "Shift ID:"), Rate(),
          Number("edtPayRate", "PayRate", "lblPayRate", "Pay Rate:"),
          FieldLayout{FieldKind::Password,
                      "edtPassword",
                      "Password",
                      kPasswordMaxLength,
                      "lblPassword",
                      "Password:",
                      ListSource::Clients,
                      {}},
          Flag("chkMustChangePassword", "MustChangePassword", "Must change the password at the next login"),
          // A new employee is an ordinary user unless an administrator chooses otherwise.
          FieldLayout{FieldKind::FixedText, "cboLevel", "Level", 0, "lblLevel", "Level:", {}, {"A", "M", "U"}, "U"},
          Related("cboManager", "Manager", "lblManager", "Manager:", ListSource::Managers),
          Text("edtEMail", "EMail", 50, "lblEMail", "E-Mail:"),
          FieldLayout{FieldKind::FixedIndex, "cboType", "Type", 0, "lblType", "Type:", {}, {"0", "1"}},
          FieldLayout{FieldKind::Hours,
                      "edtBankedTime",
                      "BankedTime",
                      40,
                      "lblBankedTime",
                      "Banked Time:",
                      ListSource::Clients,
                      {}},
          FieldLayout{FieldKind::Hours,
                      "edtHolidayTime",
                      "HolidayTime",
                      40,
                      "lblHolidayTime",
                      "Holiday Time:",
                      ListSource::Clients,
                      {}},
          FieldLayout{
              FieldKind::Date, "edtStartDate", "StartDate", 15, "lblStartDate", "Start Date:", ListSource::Clients, {}},
          FieldLayout{FieldKind::Date, "edtEndDate", "EndDate", 15, "lblEndDate", "End Date:", ListSource::Clients, {}},
          Active(), Flag("chkFullTime", "FullTime", "Full Time")},
         {{"lblEmployeeID", &TConfig::EmployeeTerm, " ID:"}},
         &EmployeeKeys,
         &DataFns::GetEmployeeID,
         "",
         "edtName",
         "",
         "edtEMail",
         true,
         "manage_employees.html"});
    return layouts;
}

}  // namespace

const std::vector<EditorLayout>& EditorLayouts()
{
    static const std::vector<EditorLayout> layouts = MakeLayouts();
    return layouts;
}

const EditorLayout& EditorLayoutOf(PageKind kind)
{
    for (const EditorLayout& layout : EditorLayouts()) {
        if (layout.kind == kind)
            return layout;
    }
    throw std::invalid_argument("This page kind is not a record editor");
}

}  // namespace hw
