// The lists of one grid row follow each other: a client narrows the row's projects, a project
// selects its client and narrows the tasks, a task selects its project and client and narrows
// the phases, a phase selects its task, project and client. The action list takes part in
// nothing, and no handler touches the row's hours or comment.
#include <initializer_list>
#include <string_view>

#include "session/user_session.h"
#include "timesheet/timesheet_columns.h"
#include "timesheet/timesheet_page.h"
#include "web/basic_controls.h"
#include "web/grid.h"

namespace hw {

// --- The lists a row can hold ---

namespace {

// The list kept under the key, built first when there is none.
template <class Build>
const KeyedPickList& Kept(std::map<std::string, KeyedPickList>& lists, const std::string& key, Build build)
{
    auto found = lists.find(key);
    if (found == lists.end()) {
        KeyedPickList items;
        build(items);
        found = lists.emplace(key, std::move(items)).first;
    }
    return found->second;
}

// IDs joined into a key with their lengths, so that no two sets of IDs give one key.
std::string KeyOf(std::initializer_list<std::string_view> parts)
{
    std::string key;
    for (std::string_view part : parts) {
        key += std::to_string(part.size());
        key += ':';
        key += part;
    }
    return key;
}

}  // namespace

const KeyedPickList& TfrmTimesheet::ProjectsFor(const std::string& clientID, const std::string& employeeID)
{
    const bool overtime = SelectedBillingType() == kOvertimeHours;
    return Kept(rowLists_.projects, KeyOf({clientID, employeeID, overtime ? "overtime" : ""}),
                [&](KeyedPickList& items) { fns_.LoadProjectList(items, clientID, employeeID, overtime, true); });
}

const KeyedPickList& TfrmTimesheet::TasksFor(const std::string& projectID, const std::string& employeeID)
{
    return Kept(rowLists_.tasks, KeyOf({projectID, employeeID}),
                [&](KeyedPickList& items) { fns_.LoadTaskList(items, projectID, employeeID, true); });
}

const KeyedPickList& TfrmTimesheet::PhasesFor(const std::string& taskID)
{
    return Kept(rowLists_.phases, taskID, [&](KeyedPickList& items) { fns_.LoadPhaseList(items, taskID, true); });
}

// A rebuilt list keeps the account it showed when that account is still there, else it shows the
// empty entry.
void TfrmTimesheet::ReplaceItemsKeepingChoice(web::ComboBox& list, const KeyedPickList& items)
{
    if (items.items == list.Items() && items.ids == list.Keys())
        return;
    const std::string previous = list.Key();
    listSource_.erase(&list);
    list.SetItems(items.items, items.ids);
    if (list.SelectKey(previous) < 0)
        list.SetItemIndex(0);
}

// --- Shown text <-> ID ---

// The maps hold what the page listed when it was created (active records); a project or task of
// another employee (after an employee switch), or an account inactive since it was stored, is
// looked up instead.
std::string TfrmTimesheet::ShownClient(const std::string& clientID)
{
    if (!NamesShown() || clientID.empty())
        return clientID;
    const std::string name = NameOf(slClients, clientID);
    return name.empty() ? fns_.GetClientName(clientID) : name;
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
    if (!NamesShown() || phaseID.empty())
        return phaseID;
    const std::string name = NameOf(slPhases, phaseID);
    return name.empty() ? data_.PhaseDescription(phaseID) : name;
}

std::string TfrmTimesheet::ShownAction(const std::string& actionID)
{
    if (!NamesShown() || actionID.empty())
        return actionID;
    const std::string name = NameOf(slActions, actionID);
    return name.empty() ? data_.ActionDescription(actionID) : name;
}

std::string TfrmTimesheet::ShownText(int col, const std::string& id)
{
    switch (col) {
    case kClientCol:
        return ShownClient(id);
    case kProjectCol:
        return ShownProject(id);
    case kTaskCol:
        return ShownTask(id);
    case kPhaseCol:
        return ShownPhase(id);
    default:
        return ShownAction(id);
    }
}

// Selects the entry of this account; none matching leaves the list without a selection.
void TfrmTimesheet::SelectAccount(int row, int col, const std::string& id)
{
    if (!ColumnHidden(col))
        RowList(row, col).SelectKey(id);
}

// Selects a row's stored account. A list holds active records only, and projects and tasks
// only as assigned; a stored account it does not offer (inactive since, or no longer assigned)
// is added to this row's list, so that the hours keep their account when saved again.
void TfrmTimesheet::SelectStored(int row, int col, const std::string& id)
{
    if (ColumnHidden(col))
        return;
    web::ComboBox& list = RowList(row, col);
    if (list.SelectKey(id) >= 0 || id.empty())
        return;
    const std::string text = ShownText(col, id);
    if (text.empty())
        return;
    listSource_.erase(&list);
    list.AddItem(text, id);
    list.SelectKey(id);
}

std::string TfrmTimesheet::ChosenID(int row, int col) const
{
    return RowList(row, col).Key();
}

// The IDs of the row's chosen entries. A hidden column keeps the account the row was loaded
// with, so that saving never drops an account nobody could see or change, as long as it fits
// what the user chose in the visible columns.
TfrmTimesheet::AccountIds TfrmTimesheet::IdsOfRow(int row)
{
    const AccountIds loaded = row < static_cast<int>(loadedIds_.size()) ? loadedIds_[row] : AccountIds{};
    AccountIds ids = loaded;
    std::string* id[] = {&ids.client, &ids.project, &ids.task, &ids.phase, &ids.action};
    for (int col = kClientCol; col <= kActionCol; ++col) {
        if (!ColumnHidden(col))
            *id[col] = ChosenID(row, col);
    }
    if (!(ids == loaded))
        FollowVisibleAccounts(loaded, ids);
    return ids;
}

// Brings the hidden accounts of a row in line with the visible ones that changed, the way the
// row's lists follow each other when they are shown:
//  - a changed project decides a hidden client (its client), a changed task a hidden project,
//    a changed phase a hidden task; an account of no parent leaves the one above as it was;
//  - a hidden project, task or phase that does not belong to a changed client, project or task
//    above it (one that belongs to none fits under any) is cleared: nothing decides which of
//    the new one's children it would be.
// Actions belong to nothing and are kept.
void TfrmTimesheet::FollowVisibleAccounts(const AccountIds& loaded, AccountIds& ids)
{
    const std::string* was[] = {&loaded.client, &loaded.project, &loaded.task, &loaded.phase};
    std::string* now[] = {&ids.client, &ids.project, &ids.task, &ids.phase};
    for (int col = kTaskCol; col >= kClientCol; --col) {
        const int child = col + 1;
        if (!ColumnHidden(col) || now[child]->empty() || *now[child] == *was[child])
            continue;
        const std::string parent = ParentOf(child, *now[child]);
        if (!parent.empty())
            *now[col] = parent;
    }
    for (int col = kProjectCol; col <= kPhaseCol; ++col) {
        const int above = col - 1;
        const bool derived = *now[col] != *was[col];
        if (!ColumnHidden(col) || derived || now[col]->empty() || *now[above] == *was[above])
            continue;
        const std::string parent = ParentOf(col, *now[col]);
        if (!parent.empty() && parent != *now[above])
            now[col]->clear();
    }
}

// The account a project, task or phase belongs to: its client, project or task.
std::string TfrmTimesheet::ParentOf(int col, const std::string& id)
{
    switch (col) {
    case kProjectCol:
        return fns_.GetClientOfProject(id);
    case kTaskCol:
        return fns_.GetProjectOfTask(id);
    case kPhaseCol:
        return fns_.GetTaskOfPhase(id);
    default:
        return {};
    }
}

// --- Handlers ---

void TfrmTimesheet::cboClientAsyncChange(int row)
{
    const std::string clientID = ChosenID(row, kClientCol);
    if (!ColumnHidden(kProjectCol))
        ReplaceItemsKeepingChoice(RowList(row, kProjectCol), ProjectsFor(clientID, user_.state.EmployeeID));
    if (!ColumnHidden(kTaskCol))
        ReplaceItemsKeepingChoice(RowList(row, kTaskCol), TasksFor(ChosenID(row, kProjectCol), user_.state.EmployeeID));
    if (!ColumnHidden(kPhaseCol))
        ReplaceItemsKeepingChoice(RowList(row, kPhaseCol), PhasesFor(ChosenID(row, kTaskCol)));
}

void TfrmTimesheet::cboProjectAsyncChange(int row)
{
    const std::string projectID = ChosenID(row, kProjectCol);
    SelectParents(row, fns_.GetClientOfProject(projectID));
    if (!ColumnHidden(kTaskCol))
        ReplaceItemsKeepingChoice(RowList(row, kTaskCol), TasksFor(projectID, user_.state.EmployeeID));
}

void TfrmTimesheet::cboTaskAsyncChange(int row)
{
    const std::string taskID = ChosenID(row, kTaskCol);
    if (taskID.empty())
        return;
    const std::string projectID = fns_.GetProjectOfTask(taskID);
    SelectParents(row, fns_.GetClientOfProject(projectID), projectID);
    if (!ColumnHidden(kPhaseCol))
        ReplaceItemsKeepingChoice(RowList(row, kPhaseCol), PhasesFor(taskID));
}

void TfrmTimesheet::cboPhaseAsyncChange(int row)
{
    const std::string phaseID = ChosenID(row, kPhaseCol);
    const std::string taskID = fns_.GetTaskOfPhase(phaseID);
    const std::string projectID = fns_.GetProjectOfTask(taskID);
    SelectParents(row, fns_.GetClientOfProject(projectID), projectID, taskID);
}

// Selects the accounts above a chosen entry in its row, each only when it is known.
void TfrmTimesheet::SelectParents(int row, const std::string& clientID, const std::string& projectID,
                                  const std::string& taskID)
{
    if (!clientID.empty())
        SelectAccount(row, kClientCol, clientID);
    if (!projectID.empty())
        SelectAccount(row, kProjectCol, projectID);
    if (!taskID.empty())
        SelectAccount(row, kTaskCol, taskID);
}

// After a switch to another employee the project and task lists follow that employee's
// assignments. Each row keeps the project and task it showed where the new lists still hold
// them. Where the client column is hidden every row gets the first row's project list, and
// where the project column is hidden its task list.
void TfrmTimesheet::RebuildRowsForEmployee(const std::string& employeeID)
{
    KeyedPickList firstProjects;
    KeyedPickList firstTasks;
    for (int row = 1; row <= dataRows_; ++row) {
        const std::string projectID = ChosenID(row, kProjectCol);
        const std::string taskID = ChosenID(row, kTaskCol);
        if (!ColumnHidden(kProjectCol)) {
            const bool clientHidden = ColumnHidden(kClientCol);
            const KeyedPickList& projects =
                row > 1 && clientHidden
                    ? firstProjects
                    : ProjectsFor(clientHidden ? std::string() : ChosenID(row, kClientCol), employeeID);
            if (row == 1)
                firstProjects = projects;
            ReplaceItemsKeepingChoice(RowList(row, kProjectCol), projects);
            KeepStoredChoice(row, kProjectCol, projectID);
        }
        if (!ColumnHidden(kTaskCol)) {
            const KeyedPickList& tasks =
                row > 1 && ColumnHidden(kProjectCol)
                    ? firstTasks
                    : TasksFor(ColumnHidden(kProjectCol) ? std::string() : projectID, employeeID);
            if (row == 1)
                firstTasks = tasks;
            ReplaceItemsKeepingChoice(RowList(row, kTaskCol), tasks);
            KeepStoredChoice(row, kTaskCol, taskID);
        }
    }
}

// A rebuilt list that lost the row's stored account (the new employee is not assigned to it)
// offers it again, as loading does.
void TfrmTimesheet::KeepStoredChoice(int row, int col, const std::string& previousID)
{
    if (previousID.empty() || ChosenID(row, col) == previousID || row >= static_cast<int>(loadedIds_.size()))
        return;
    const AccountIds& loaded = loadedIds_[row];
    if (previousID == (col == kProjectCol ? loaded.project : loaded.task))
        SelectStored(row, col, previousID);
}

}  // namespace hw
