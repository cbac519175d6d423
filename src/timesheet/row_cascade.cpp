// The lists of one grid row follow each other: a client narrows the row's projects, a project
// selects its client and narrows the tasks, a task selects its project and client and narrows
// the phases, a phase selects its task, project and client. The action list takes part in
// nothing, and no handler touches the row's hours or comment.
#include "session/user_session.h"
#include "timesheet/timesheet_columns.h"
#include "timesheet/timesheet_page.h"
#include "web/basic_controls.h"
#include "web/grid.h"

namespace hw {

// --- The lists a row can hold ---

PickList TfrmTimesheet::ProjectsFor(const std::string& clientID, const std::string& employeeID)
{
    PickList items;
    fns_.LoadProjectList(items, clientID, employeeID, SelectedBillingType() == kOvertimeHours, true);
    return items;
}

PickList TfrmTimesheet::TasksFor(const std::string& projectID, const std::string& employeeID)
{
    PickList items;
    fns_.LoadTaskList(items, projectID, employeeID, true);
    return items;
}

PickList TfrmTimesheet::PhasesFor(const std::string& taskID)
{
    PickList items;
    fns_.LoadPhaseList(items, taskID, true);
    return items;
}

// A rebuilt list keeps the entry it showed when that entry is still there, else it shows the
// empty entry.
void TfrmTimesheet::ReplaceItemsKeepingChoice(web::ComboBox& list, PickList items)
{
    if (items == list.Items())
        return;
    const std::string previous = list.Text();
    list.SetItems(std::move(items));
    if (list.SelectText(previous) < 0)
        list.SetItemIndex(0);
}

// --- Shown text <-> ID ---

// The maps hold what the page listed when it was created; a project or task of another
// employee (after an employee switch) is looked up instead.
std::string TfrmTimesheet::ShownClient(const std::string& clientID)
{
    return NamesShown() ? NameOf(slClients, clientID) : clientID;
}

std::string TfrmTimesheet::ShownProject(const std::string& projectID)
{
    if (!NamesShown() || projectID.empty())
        return projectID;
    const std::string name = NameOf(slProjects, projectID);
    return name.empty() ? fns_.GetProjectDescription(projectID) : name;
}

std::string TfrmTimesheet::ShownTask(const std::string& taskID)
{
    if (!NamesShown() || taskID.empty())
        return taskID;
    const std::string name = NameOf(slTasks, taskID);
    return name.empty() ? fns_.GetTaskDescription(taskID) : name;
}

std::string TfrmTimesheet::ShownPhase(const std::string& phaseID)
{
    return NamesShown() ? NameOf(slPhases, phaseID) : phaseID;
}

std::string TfrmTimesheet::ShownAction(const std::string& actionID)
{
    return NamesShown() ? NameOf(slActions, actionID) : actionID;
}

// Selects the entry with exactly this text; none matching leaves the list without a selection.
void TfrmTimesheet::SelectShown(int row, int col, const std::string& text)
{
    if (!ColumnHidden(col))
        RowList(row, col).SelectText(text);
}

std::string TfrmTimesheet::IdOfText(int col, const std::string& text)
{
    if (text.empty())
        return {};
    switch (col) {
    case kClientCol:
        return fns_.GetClientID(text);
    case kProjectCol:
        return fns_.GetProjectID(text);
    case kTaskCol:
        return fns_.GetTaskID(text);
    case kPhaseCol:
        return fns_.GetPhaseID(text);
    default:
        return fns_.GetActionID(text);
    }
}

// The IDs of the row's chosen entries. A hidden column keeps the account the row was loaded
// with, so that saving never drops an account nobody could see or change.
TfrmTimesheet::AccountIds TfrmTimesheet::IdsOfRow(int row)
{
    const AccountIds loaded = row < static_cast<int>(loadedIds_.size()) ? loadedIds_[row] : AccountIds{};
    const auto id = [&](int col, const std::string& loadedID) {
        return ColumnHidden(col) ? loadedID : IdOfText(col, RowList(row, col).Text());
    };
    return {id(kClientCol, loaded.client), id(kProjectCol, loaded.project), id(kTaskCol, loaded.task),
            id(kPhaseCol, loaded.phase), id(kActionCol, loaded.action)};
}

// --- Handlers ---

void TfrmTimesheet::cboClientAsyncChange(int row)
{
    const std::string clientID = IdOfText(kClientCol, RowList(row, kClientCol).Text());
    if (!ColumnHidden(kProjectCol))
        ReplaceItemsKeepingChoice(RowList(row, kProjectCol), ProjectsFor(clientID, cfg_.EmployeeID));
    if (!ColumnHidden(kTaskCol)) {
        const std::string projectID = IdOfText(kProjectCol, RowList(row, kProjectCol).Text());
        ReplaceItemsKeepingChoice(RowList(row, kTaskCol), TasksFor(projectID, cfg_.EmployeeID));
    }
    if (!ColumnHidden(kPhaseCol)) {
        const std::string taskID = IdOfText(kTaskCol, RowList(row, kTaskCol).Text());
        ReplaceItemsKeepingChoice(RowList(row, kPhaseCol), PhasesFor(taskID));
    }
}

void TfrmTimesheet::cboProjectAsyncChange(int row)
{
    const std::string projectID = IdOfText(kProjectCol, RowList(row, kProjectCol).Text());
    SelectParents(row, fns_.GetClientOfProject(projectID));
    if (!ColumnHidden(kTaskCol))
        ReplaceItemsKeepingChoice(RowList(row, kTaskCol), TasksFor(projectID, cfg_.EmployeeID));
}

void TfrmTimesheet::cboTaskAsyncChange(int row)
{
    const std::string taskID = IdOfText(kTaskCol, RowList(row, kTaskCol).Text());
    if (taskID.empty())
        return;
    const std::string projectID = fns_.GetProjectOfTask(taskID);
    SelectParents(row, fns_.GetClientOfProject(projectID), projectID);
    if (!ColumnHidden(kPhaseCol))
        ReplaceItemsKeepingChoice(RowList(row, kPhaseCol), PhasesFor(taskID));
}

void TfrmTimesheet::cboPhaseAsyncChange(int row)
{
    const std::string phaseID = IdOfText(kPhaseCol, RowList(row, kPhaseCol).Text());
    const std::string taskID = fns_.GetTaskOfPhase(phaseID);
    const std::string projectID = fns_.GetProjectOfTask(taskID);
    SelectParents(row, fns_.GetClientOfProject(projectID), projectID, taskID);
}

// Selects the accounts above a chosen entry in its row, each only when it is known.
void TfrmTimesheet::SelectParents(int row, const std::string& clientID, const std::string& projectID,
                                  const std::string& taskID)
{
    if (!clientID.empty())
        SelectShown(row, kClientCol, NamesShown() ? fns_.GetClientName(clientID) : clientID);
    if (!projectID.empty())
        SelectShown(row, kProjectCol, NamesShown() ? fns_.GetProjectDescription(projectID) : projectID);
    if (!taskID.empty())
        SelectShown(row, kTaskCol, NamesShown() ? fns_.GetTaskDescription(taskID) : taskID);
}

// After a switch to another employee the project and task lists follow that employee's
// assignments. Each row keeps the project and task it showed where the new lists still hold
// them. Where the client column is hidden every row gets the first row's project list, and
// where the project column is hidden its task list.
void TfrmTimesheet::RebuildRowsForEmployee(const std::string& employeeID)
{
    PickList firstProjects;
    PickList firstTasks;
    for (int row = 1; row <= dataRows_; ++row) {
        const std::string projectText = RowList(row, kProjectCol).Text();
        if (!ColumnHidden(kProjectCol)) {
            const bool clientHidden = ColumnHidden(kClientCol);
            PickList projects =
                row > 1 && clientHidden
                    ? firstProjects
                    : ProjectsFor(clientHidden ? std::string() : IdOfText(kClientCol, RowList(row, kClientCol).Text()),
                                  employeeID);
            if (row == 1)
                firstProjects = projects;
            ReplaceItemsKeepingChoice(RowList(row, kProjectCol), std::move(projects));
        }
        if (!ColumnHidden(kTaskCol)) {
            PickList tasks =
                row > 1 && ColumnHidden(kProjectCol)
                    ? firstTasks
                    : TasksFor(ColumnHidden(kProjectCol) ? std::string() : IdOfText(kProjectCol, projectText),
                               employeeID);
            if (row == 1)
                firstTasks = tasks;
            ReplaceItemsKeepingChoice(RowList(row, kTaskCol), std::move(tasks));
        }
    }
}

}  // namespace hw
