// The lists of one grid row follow each other: a client narrows the row's projects, a project
// selects its client and narrows the tasks, a task selects its project and client and narrows
// the phases, a phase selects its task, project and client. The action list takes part in
// nothing, and no handler touches the row's hours or comment.
#include "timesheet/row_cascade.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "data/textfns.h"
#include "session/app_page.h"
#include "timesheet/row_lines.h"
#include "timesheet/timesheet_columns.h"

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

RowCascade::RowCascade(AppPage& page, TimesheetGrid& grid, TimesheetData& data, const GridPeriod& period)
    : page_(page), fns_(page.Data()), grid_(grid), data_(data), period_(period)
{}

// The employee whose rows are shown.
const std::string& RowCascade::ShownEmployee() const
{
    return page_.State().EmployeeID;
}

void RowCascade::BuildPickLists()
{
    const auto take = [this](int col, AccountMap map) {
        names_[col] = std::move(map.names);
        creationItems_[col].items = std::move(map.items);
        creationItems_[col].ids = std::move(map.ids);
    };
    if (!grid_.ColumnHidden(kClientCol))
        take(kClientCol, data_.LoadClientMap());
    if (!grid_.ColumnHidden(kProjectCol))
        take(kProjectCol, data_.LoadProjectMap(period_.billingType));
    if (!grid_.ColumnHidden(kTaskCol))
        take(kTaskCol, data_.LoadTaskMap());
    if (!grid_.ColumnHidden(kPhaseCol))
        take(kPhaseCol, data_.LoadPhaseMap());
    if (!grid_.ColumnHidden(kActionCol))
        take(kActionCol, data_.LoadActionMap());
}

TimesheetGrid::ListColumns RowCascade::CreationLists()
{
    return {{
        {creationItems_[kClientCol], [this](int row) { cboClientAsyncChange(row); }},
        {creationItems_[kProjectCol], [this](int row) { cboProjectAsyncChange(row); }},
        {creationItems_[kTaskCol], [this](int row) { cboTaskAsyncChange(row); }},
        {creationItems_[kPhaseCol], [this](int row) { cboPhaseAsyncChange(row); }},
        {creationItems_[kActionCol], {}},
    }};
}

const KeyedPickList& RowCascade::ProjectsFor(const std::string& clientID, const std::string& employeeID)
{
    const bool overtime = period_.billingType == kOvertimeHours;
    return Kept(rowLists_.projects, KeyOf({clientID, employeeID, overtime ? "overtime" : ""}),
                [&](KeyedPickList& items) { fns_.LoadProjectList(items, clientID, employeeID, overtime, true); });
}

const KeyedPickList& RowCascade::TasksFor(const std::string& projectID, const std::string& employeeID)
{
    return Kept(rowLists_.tasks, KeyOf({projectID, employeeID}),
                [&](KeyedPickList& items) { fns_.LoadTaskList(items, projectID, employeeID, true); });
}

const KeyedPickList& RowCascade::PhasesFor(const std::string& taskID)
{
    return Kept(rowLists_.phases, taskID, [&](KeyedPickList& items) { fns_.LoadPhaseList(items, taskID, true); });
}

// A rebuilt list keeps the account it showed when that account is still there, else it shows the
// empty entry.
void RowCascade::ReplaceItemsKeepingChoice(web::ComboBox& list, const KeyedPickList& items)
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
std::string RowCascade::ShownText(int col, const std::string& id)
{
    if (!grid_.NamesShown() || id.empty())
        return id;
    const std::string name = NameOf(names_.at(col), id);
    if (!name.empty())
        return name;
    switch (col) {
    case kClientCol:
        return fns_.GetClientName(id);
    case kProjectCol:
        return fns_.GetProjectDescription(id);
    case kTaskCol:
        return fns_.GetTaskDescription(id);
    case kPhaseCol:
        return data_.PhaseDescription(id);
    default:
        return data_.ActionDescription(id);
    }
}

// Sets the items unless the list already holds exactly these, so that an unchanged list is not
// sent to the browser again. A list last given these very items (the page's own copy) and not
// changed since holds them without comparing thousands of texts.
void RowCascade::SetRowItems(web::ComboBox& list, const KeyedPickList& items)
{
    const KeyedPickList*& source = listSource_[&list];
    if (source == &items)
        return;
    if (list.Items() != items.items || list.Keys() != items.ids)
        list.SetItems(items.items, items.ids);
    source = &items;
}

// --- The rows' accounts ---

// The client and action lists never narrow; they lose an entry an earlier load added.
void RowCascade::FillRow(int row, const std::string& line)
{
    const auto field = [&line](int k) { return GetDelimitedField(line, kRowLineDelimiter, k); };
    const std::string clientID = field(kClientCol);
    const std::string projectID = field(kProjectCol);
    const std::string taskID = field(kTaskCol);
    if (row >= static_cast<int>(loadedIds_.size()))
        loadedIds_.resize(row + 1);
    loadedIds_[row] = {clientID, projectID, taskID, field(kPhaseCol), field(kActionCol)};

    if (!grid_.ColumnHidden(kClientCol))
        SetRowItems(grid_.RowList(row, kClientCol), creationItems_[kClientCol]);
    if (!grid_.ColumnHidden(kActionCol))
        SetRowItems(grid_.RowList(row, kActionCol), creationItems_[kActionCol]);
    if (!grid_.ColumnHidden(kProjectCol))
        SetRowItems(grid_.RowList(row, kProjectCol), ProjectsFor(clientID, ShownEmployee()));
    SelectStored(row, kClientCol, clientID);
    if (!grid_.ColumnHidden(kTaskCol))
        SetRowItems(grid_.RowList(row, kTaskCol), TasksFor(projectID, ShownEmployee()));
    SelectStored(row, kProjectCol, projectID);
    if (!grid_.ColumnHidden(kPhaseCol))
        SetRowItems(grid_.RowList(row, kPhaseCol), PhasesFor(taskID));
    SelectStored(row, kTaskCol, taskID);
    SelectStored(row, kPhaseCol, field(kPhaseCol));
    SelectStored(row, kActionCol, field(kActionCol));
}

void RowCascade::ForgetLoadedAccounts()
{
    loadedIds_.assign(grid_.DataRows() + 1, AccountIds{});
}

void RowCascade::RememberStored(const std::vector<AccountIds>& ids)
{
    loadedIds_.assign(ids.size() + 1, AccountIds{});
    std::copy(ids.begin(), ids.end(), loadedIds_.begin() + 1);
}

std::vector<AccountIds> RowCascade::ShownIdsOfRows()
{
    std::vector<AccountIds> ids;
    ids.reserve(grid_.DataRows());
    for (int row = 1; row <= grid_.DataRows(); ++row)
        ids.push_back(IdsOfRow(row));
    return ids;
}

// Selects the entry of this account; none matching leaves the list without a selection.
void RowCascade::SelectAccount(int row, int col, const std::string& id)
{
    if (!grid_.ColumnHidden(col))
        grid_.RowList(row, col).SelectKey(id);
}

// Selects a row's stored account. A list holds active records only, and projects and tasks
// only as assigned; a stored account it does not offer (inactive since, or no longer assigned)
// is added to this row's list, so that the hours keep their account when saved again.
void RowCascade::SelectStored(int row, int col, const std::string& id)
{
    if (grid_.ColumnHidden(col))
        return;
    web::ComboBox& list = grid_.RowList(row, col);
    if (list.SelectKey(id) >= 0 || id.empty())
        return;
    const std::string text = ShownText(col, id);
    if (text.empty())
        return;
    listSource_.erase(&list);
    list.AddItem(text, id);
    list.SelectKey(id);
}

std::string RowCascade::ChosenID(int row, int col) const
{
    return grid_.RowList(row, col).Key();
}

// The IDs of the row's chosen entries. A hidden column keeps the account the row was loaded
// with, so that saving never drops an account nobody could see or change, as long as it fits
// what the user chose in the visible columns.
AccountIds RowCascade::IdsOfRow(int row)
{
    const AccountIds loaded = row < static_cast<int>(loadedIds_.size()) ? loadedIds_[row] : AccountIds{};
    AccountIds ids = loaded;
    std::string* id[] = {&ids.client, &ids.project, &ids.task, &ids.phase, &ids.action};
    for (int col = kClientCol; col <= kActionCol; ++col) {
        if (!grid_.ColumnHidden(col))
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
void RowCascade::FollowVisibleAccounts(const AccountIds& loaded, AccountIds& ids)
{
    const std::string* was[] = {&loaded.client, &loaded.project, &loaded.task, &loaded.phase};
    std::string* now[] = {&ids.client, &ids.project, &ids.task, &ids.phase};
    for (int col = kTaskCol; col >= kClientCol; --col) {
        const int child = col + 1;
        if (!grid_.ColumnHidden(col) || now[child]->empty() || *now[child] == *was[child])
            continue;
        const std::string parent = ParentOf(child, *now[child]);
        if (!parent.empty())
            *now[col] = parent;
    }
    for (int col = kProjectCol; col <= kPhaseCol; ++col) {
        const int above = col - 1;
        const bool derived = *now[col] != *was[col];
        if (!grid_.ColumnHidden(col) || derived || now[col]->empty() || *now[above] == *was[above])
            continue;
        const std::string parent = ParentOf(col, *now[col]);
        if (!parent.empty() && parent != *now[above])
            now[col]->clear();
    }
}

// The account a project, task or phase belongs to: its client, project or task.
std::string RowCascade::ParentOf(int col, const std::string& id)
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

void RowCascade::cboClientAsyncChange(int row)
{
    const std::string clientID = ChosenID(row, kClientCol);
    if (!grid_.ColumnHidden(kProjectCol))
        ReplaceItemsKeepingChoice(grid_.RowList(row, kProjectCol), ProjectsFor(clientID, ShownEmployee()));
    if (!grid_.ColumnHidden(kTaskCol))
        ReplaceItemsKeepingChoice(grid_.RowList(row, kTaskCol), TasksFor(ChosenID(row, kProjectCol), ShownEmployee()));
    if (!grid_.ColumnHidden(kPhaseCol))
        ReplaceItemsKeepingChoice(grid_.RowList(row, kPhaseCol), PhasesFor(ChosenID(row, kTaskCol)));
}

void RowCascade::cboProjectAsyncChange(int row)
{
    const std::string projectID = ChosenID(row, kProjectCol);
    SelectParents(row, fns_.GetClientOfProject(projectID));
    if (!grid_.ColumnHidden(kTaskCol))
        ReplaceItemsKeepingChoice(grid_.RowList(row, kTaskCol), TasksFor(projectID, ShownEmployee()));
}

void RowCascade::cboTaskAsyncChange(int row)
{
    const std::string taskID = ChosenID(row, kTaskCol);
    if (taskID.empty())
        return;
    const std::string projectID = fns_.GetProjectOfTask(taskID);
    SelectParents(row, fns_.GetClientOfProject(projectID), projectID);
    if (!grid_.ColumnHidden(kPhaseCol))
        ReplaceItemsKeepingChoice(grid_.RowList(row, kPhaseCol), PhasesFor(taskID));
}

void RowCascade::cboPhaseAsyncChange(int row)
{
    const std::string phaseID = ChosenID(row, kPhaseCol);
    const std::string taskID = fns_.GetTaskOfPhase(phaseID);
    const std::string projectID = fns_.GetProjectOfTask(taskID);
    SelectParents(row, fns_.GetClientOfProject(projectID), projectID, taskID);
}

// Selects the accounts above a chosen entry in its row, each only when it is known.
void RowCascade::SelectParents(int row, const std::string& clientID, const std::string& projectID,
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
void RowCascade::RebuildRowsForEmployee(const std::string& employeeID)
{
    KeyedPickList firstProjects;
    KeyedPickList firstTasks;
    for (int row = 1; row <= grid_.DataRows(); ++row) {
        const std::string projectID = ChosenID(row, kProjectCol);
        const std::string taskID = ChosenID(row, kTaskCol);
        if (!grid_.ColumnHidden(kProjectCol)) {
            const bool clientHidden = grid_.ColumnHidden(kClientCol);
            const KeyedPickList& projects =
                row > 1 && clientHidden
                    ? firstProjects
                    : ProjectsFor(clientHidden ? std::string() : ChosenID(row, kClientCol), employeeID);
            if (row == 1)
                firstProjects = projects;
            ReplaceItemsKeepingChoice(grid_.RowList(row, kProjectCol), projects);
            KeepStoredChoice(row, kProjectCol, projectID);
        }
        if (!grid_.ColumnHidden(kTaskCol)) {
            const KeyedPickList& tasks =
                row > 1 && grid_.ColumnHidden(kProjectCol)
                    ? firstTasks
                    : TasksFor(grid_.ColumnHidden(kProjectCol) ? std::string() : projectID, employeeID);
            if (row == 1)
                firstTasks = tasks;
            ReplaceItemsKeepingChoice(grid_.RowList(row, kTaskCol), tasks);
            KeepStoredChoice(row, kTaskCol, taskID);
        }
    }
}

// A rebuilt list that lost the row's stored account (the new employee is not assigned to it)
// offers it again, as loading does.
void RowCascade::KeepStoredChoice(int row, int col, const std::string& previousID)
{
    if (previousID.empty() || ChosenID(row, col) == previousID || row >= static_cast<int>(loadedIds_.size()))
        return;
    const AccountIds& loaded = loadedIds_[row];
    if (previousID == (col == kProjectCol ? loaded.project : loaded.task))
        SelectStored(row, col, previousID);
}

}  // namespace hw
