/*
 * Builds the descriptors from which the record editor page takes its fields, lists, checks and
 * captions. Small builders make the common kinds of field, list loaders fit the DataFns calls to
 * one signature, and MakeLayouts joins both into one layout per page kind. EditorLayouts keeps the
 * result for the life of the program, and EditorLayoutOf picks an entry by its kind. The parts of
 * a layout refer to each other by control name, as plain text, so the compiler does not notice
 * when a control is renamed in one place only.
 */
#include <stdexcept>

#include "admin/editor_layout.h"

namespace hw {
namespace {

// Asks for the length as an argument, because a text field left at the default of 0 would have no
// limit.
FieldLayout Text(std::string control, std::string column, int maxLength, std::string label, std::string caption)
{
    return {.kind = FieldKind::Text,
            .control = std::move(control),
            .column = std::move(column),
            .maxLength = maxLength,
            .label = std::move(label),
            .caption = std::move(caption)};
}

FieldLayout Number(std::string control, std::string column, std::string label, std::string caption)
{
    return {.kind = FieldKind::Number,
            .control = std::move(control),
            .column = std::move(column),
            .label = std::move(label),
            .caption = std::move(caption)};
}

// Sets no label: the caption belongs to the check box itself, so there is no second control to
// name.
FieldLayout Flag(std::string control, std::string column, std::string caption)
{
    return {.kind = FieldKind::Flag,
            .control = std::move(control),
            .column = std::move(column),
            .caption = std::move(caption)};
}

FieldLayout Related(std::string control, std::string column, std::string label, std::string caption, ListSource source)
{
    return {.kind = FieldKind::Related,
            .control = std::move(control),
            .column = std::move(column),
            .label = std::move(label),
            .caption = std::move(caption),
            .source = source};
}

// Shared by the five layouts with a Description column. They also name "edtDescription" as
// nameControl and descriptionCheck, so a new control name here has to be carried into them.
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

void TaskKeys(DataFns& fns, const TConfig&, PickList& list, const std::string& projectID)
{
    // The related ID is a project, because the Tasks layout names cboProject as its narrowingList.
    // It is empty when the page opens, and after a save it narrows the list to the project chosen
    // there. The login ID is read at each call and not kept in the layout, since the layouts are
    // shared by the whole program.
    fns.LoadTaskList(list, projectID, fns.State().LoginID, false);
}

void ActionKeys(DataFns& fns, const TConfig&, PickList& list, const std::string&)
{
    // Actions have no related record to narrow by. The unnamed parameters only fit the function to
    // KeyListLoader, so that the page can call each loader the same way.
    fns.LoadActionList(list, false);
}

void PhaseKeys(DataFns& fns, const TConfig&, PickList& list, const std::string&)
{
    // A phase has a related task, yet the list does not narrow to it: the related ID is ignored
    // here, in step with the Phases layout, which names no narrowingList. Narrowing would need a
    // change in both places.
    fns.LoadPhaseList(list, "", false);
}

void ClientKeys(DataFns& fns, const TConfig&, PickList& list, const std::string&)
{
    fns.LoadClientList(list, true);
}

void ProjectKeys(DataFns& fns, const TConfig&, PickList& list, const std::string& clientID)
{
    // Narrows by client as TaskKeys narrows by project; the Projects layout names cboClient for
    // this.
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

// The members of a layout must stand in the order in which EditorLayout declares them, as C++
// designated initializers require, and those left out keep the struct's defaults. In each layout
// loadKeyList and keyID belong together: the second has to turn the texts of the first back into
// IDs.
std::vector<EditorLayout> MakeLayouts()
{
    std::vector<EditorLayout> layouts;
    // The narrowingList must be the control of a Related field in the same layout, here
    // cboProject. A term label joins a term and a suffix: with TaskTerm "Job" and the suffix "
    // ID:", lblTaskID reads "Job ID:".
    layouts.push_back({
        .kind = PageKind::ManageTasks,
        .pageName = "frmManageTasks",
        .title = "Manage Tasks",
        .table = "Tasks",
        .keyColumn = "TaskID",
        .record = RecordKind::Task,
        .keyList = "cboTask",
        .keyEdit = "edtTaskID",
        .keyLabel = "lblTaskID",
        .keyCaption = "Task ID:",
        .fields = {Description(), Rate(),
                   Related("cboProject", "ProjectID", "lblProjectID", "Project ID:", ListSource::Projects), Active()},
        .termLabels = {{"lblTaskID", &TConfig::TaskTerm, " ID:"}, {"lblProjectID", &TConfig::ProjectTerm, " ID:"}},
        .loadKeyList = &TaskKeys,
        .keyID = &DataFns::GetTaskID,
        .narrowingList = "cboProject",
        .nameControl = "edtDescription",
        .descriptionCheck = "edtDescription",
        .helpFile = "manage_tasks.html",
    });
    layouts.push_back({
        .kind = PageKind::ManageActions,
        .pageName = "frmManageActions",
        .title = "Manage Actions",
        .table = "Actions",
        .keyColumn = "ActionID",
        .record = RecordKind::Action,
        .keyList = "cboAction",
        .keyEdit = "edtActionID",
        .keyLabel = "lblActionID",
        .keyCaption = "Action ID:",
        .fields = {Description(), Rate(), Active()},
        .termLabels = {{"lblActionID", &TConfig::ActionTerm, " ID:"}},
        .loadKeyList = &ActionKeys,
        .keyID = &DataFns::GetActionID,
        .nameControl = "edtDescription",
        .descriptionCheck = "edtDescription",
        .helpFile = "manage_actions.html",
    });
    layouts.push_back({
        .kind = PageKind::ManagePhases,
        .pageName = "frmManagePhases",
        .title = "Manage Phases",
        .table = "Phases",
        .keyColumn = "PhaseID",
        .record = RecordKind::Phase,
        .keyList = "cboPhase",
        .keyEdit = "edtPhaseID",
        .keyLabel = "lblPhaseID",
        .keyCaption = "Phase ID:",
        .fields = {Description(), Rate(), Related("cboTask", "TaskID", "lblTaskID", "Task ID:", ListSource::Tasks),
                   Active()},
        .termLabels = {{"lblPhaseID", &TConfig::PhaseTerm, " ID:"}, {"lblTaskID", &TConfig::TaskTerm, " ID:"}},
        .loadKeyList = &PhaseKeys,
        .keyID = &DataFns::GetPhaseID,
        .nameControl = "edtDescription",
        .descriptionCheck = "edtDescription",
        .helpFile = "manage_phases.html",
    });
    // The key list shows a client's Name in name display, so nameControl is edtName. The key label
    // takes the suffix ":" instead of " ID:", so a ClientTerm of "Customer" gives "Customer:". A
    // refused delete shows the database's own text here and for employees; the other five layouts
    // keep the default explanation.
    layouts.push_back({
        .kind = PageKind::ManageClients,
        .pageName = "frmManageClients",
        .title = "Manage Clients",
        .table = "Clients",
        .keyColumn = "ClientID",
        .record = RecordKind::Client,
        .keyList = "cboClient",
        .keyEdit = "edtClientID",
        .keyLabel = "lblClient",
        .keyCaption = "Client:",
        .fields = {Text("edtName", "Name", 50, "lblName", "Name:"),
                   Text("edtContact", "Contact", 50, "lblContact", "Contact:"),
                   Text("edtAddress1", "Address1", 40, "lblAddress1", "Address 1:"),
                   Text("edtAddress2", "Address2", 40, "lblAddress2", "Address 2:"),
                   Text("edtCity", "City", 15, "lblCity", "City:"), Text("edtState", "State", 15, "lblState", "State:"),
                   Text("edtCountry", "Country", 15, "lblCountry", "Country:"),
                   Text("edtPostal", "Postal", 15, "lblPostal", "Postal:"),
                   Text("edtEMail", "EMail", 50, "lblEMail", "E-Mail:"), Text("edtWeb", "Web", 50, "lblWeb", "Web:"),
                   Text("edtPhone", "Phone", 20, "lblPhone", "Phone:"), Text("edtFax", "Fax", 20, "lblFax", "Fax:"),
                   Rate(), Active(), Flag("chkAllowOvertime", "AllowOvertime", "Allow overtime")},
        .termLabels = {{"lblClient", &TConfig::ClientTerm, ":"}},
        .loadKeyList = &ClientKeys,
        .keyID = &DataFns::GetClientID,
        .nameControl = "edtName",
        .emailCheck = "edtEMail",
        .deleteRefusal = DeleteRefusal::DatabaseText,
        .helpFile = "manage_clients.html",
    });
    // DepositHours takes at most 9 characters. The largest such number, 999999999, fits a 32-bit
    // integer, whose limit is 2147483647; a tenth digit could exceed it.
    layouts.push_back({
        .kind = PageKind::ManageProjects,
        .pageName = "frmManageProjects",
        .title = "Manage Projects",
        .table = "Projects",
        .keyColumn = "ProjectID",
        .record = RecordKind::Project,
        .keyList = "cboProject",
        .keyEdit = "edtProjectID",
        .keyLabel = "lblProjectID",
        .keyCaption = "Project ID:",
        .fields = {Description(),
                   Rate(),
                   Related("cboClient", "ClientID", "lblClientID", "Client ID:", ListSource::Clients),
                   {.kind = FieldKind::WholeNumber,
                    .control = "edtDepositHours",
                    .column = "DepositHours",
                    .maxLength = 9,
                    .label = "lblDepositHours",
                    .caption = "Deposit Hours:"},
                   Active()},
        .termLabels = {{"lblProjectID", &TConfig::ProjectTerm, " ID:"}, {"lblClientID", &TConfig::ClientTerm, " ID:"}},
        .loadKeyList = &ProjectKeys,
        .keyID = &DataFns::GetProjectID,
        .narrowingList = "cboClient",
        .nameControl = "edtDescription",
        .descriptionCheck = "edtDescription",
        .helpFile = "manage_projects.html",
    });
    // No label here is built from a term of the options, so termLabels is left out and the
    // captions stay as written.
    layouts.push_back({
        .kind = PageKind::ManageDivisions,
        .pageName = "frmManageDivisions",
        .title = "Manage Divisions",
        .table = "Divisions",
        .keyColumn = "DivisionID",
        .record = RecordKind::Division,
        .keyList = "cboDivision",
        .keyEdit = "edtDivisionID",
        .keyLabel = "lblDivisionID",
        .keyCaption = "Division ID:",
        .fields = {Description(),
                   Related("cboAdmin", "AdminID", "lblAdminID", "Admin ID:", ListSource::Administrators)},
        .loadKeyList = &DivisionKeys,
        .keyID = &DataFns::GetDivisionID,
        .nameControl = "edtDescription",
        .descriptionCheck = "edtDescription",
        .helpFile = "manage_divisions.html",
    });
    // Level and Type both offer fixed entries but store them differently. Level writes the entry
    // itself, so "M" is stored as "M". Type writes the position, so "1" is stored as 1 because it
    // stands second; an entry put in front of it would change what the stored numbers mean. Level
    // names "U" for new records because the default would be the first entry, "A".
    layouts.push_back({
        .kind = PageKind::ManageEmployees,
        .pageName = "frmManageEmployees",
        .title = "Manage Employees",
        .table = "Employees",
        .keyColumn = "EmployeeID",
        .record = RecordKind::Employee,
        .keyList = "cboEmployee",
        .keyEdit = "edtEmployeeID",
        .keyLabel = "lblEmployeeID",
        .keyCaption = "Employee ID:",
        .fields = {Text("edtName", "Name", 50, "lblName", "Name:"),
                   Related("cboDivision", "DivisionID", "lblDivision", "Division ID:", ListSource::Divisions),
                   Text("edtShiftID", "ShiftID", 50, "lblShiftID", "Shift ID:"),
                   Rate(),
                   Number("edtPayRate", "PayRate", "lblPayRate", "Pay Rate:"),
                   {.kind = FieldKind::Password,
                    .control = "edtPassword",
                    .column = "Password",
                    .maxLength = kPasswordMaxLength,
                    .label = "lblPassword",
                    .caption = "Password:"},
                   Flag("chkMustChangePassword", "MustChangePassword", "Must change the password at the next login"),
                   // A new employee is an ordinary user unless an administrator chooses otherwise.
                   {.kind = FieldKind::FixedText,
                    .control = "cboLevel",
                    .column = "Level",
                    .label = "lblLevel",
                    .caption = "Level:",
                    .items = {"A", "M", "U"},
                    .newRecordItem = "U"},
                   Related("cboManager", "Manager", "lblManager", "Manager:", ListSource::Managers),
                   Text("edtEMail", "EMail", 50, "lblEMail", "E-Mail:"),
                   {.kind = FieldKind::FixedIndex,
                    .control = "cboType",
                    .column = "Type",
                    .label = "lblType",
                    .caption = "Type:",
                    .items = {"0", "1"}},
                   {.kind = FieldKind::Hours,
                    .control = "edtBankedTime",
                    .column = "BankedTime",
                    .maxLength = 40,
                    .label = "lblBankedTime",
                    .caption = "Banked Time:"},
                   {.kind = FieldKind::Hours,
                    .control = "edtHolidayTime",
                    .column = "HolidayTime",
                    .maxLength = 40,
                    .label = "lblHolidayTime",
                    .caption = "Holiday Time:"},
                   {.kind = FieldKind::Date,
                    .control = "edtStartDate",
                    .column = "StartDate",
                    .maxLength = 15,
                    .label = "lblStartDate",
                    .caption = "Start Date:"},
                   {.kind = FieldKind::Date,
                    .control = "edtEndDate",
                    .column = "EndDate",
                    .maxLength = 15,
                    .label = "lblEndDate",
                    .caption = "End Date:"},
                   Active(),
                   Flag("chkFullTime", "FullTime", "Full Time")},
        .termLabels = {{"lblEmployeeID", &TConfig::EmployeeTerm, " ID:"}},
        .loadKeyList = &EmployeeKeys,
        .keyID = &DataFns::GetEmployeeID,
        .nameControl = "edtName",
        .emailCheck = "edtEMail",
        .deleteRefusal = DeleteRefusal::DatabaseText,
        .helpFile = "manage_employees.html",
    });
    return layouts;
}

}  // namespace

const std::vector<EditorLayout>& EditorLayouts()
{
    // Built on the first call and then shared; C++ runs this initialization once even when several
    // threads arrive together. The vector is const and lives until the program ends, so callers
    // may keep references to its layouts.
    static const std::vector<EditorLayout> layouts = MakeLayouts();
    return layouts;
}

const EditorLayout& EditorLayoutOf(PageKind kind)
{
    // Each kind appears once in the list, so the order of the layouts has no effect on the result.
    for (const EditorLayout& layout : EditorLayouts()) {
        if (layout.kind == kind)
            return layout;
    }
    // The result is a reference and cannot say "none", so a kind without a layout has to end in an
    // exception.
    throw std::invalid_argument("This page kind is not a record editor");
}

}  // namespace hw
