#pragma once
// The row cascade of the timesheet page: the lists of one grid row follow each other (client ->
// project -> task -> phase; the action list takes part in nothing), a stored account a list no
// longer offers is added to its row, and the IDs of a row's chosen entries are read, hidden
// columns included.
#include <array>
#include <map>
#include <string>
#include <vector>

#include "data/lookups/datafns.h"
#include "timesheet/grid_period.h"
#include "timesheet/timesheet_data.h"
#include "timesheet/timesheet_grid.h"

namespace hw {

class AppPage;

// The accounts of one grid row, by ID.
struct AccountIds {
    std::string client, project, task, phase, action;
    bool operator==(const AccountIds&) const = default;
};

class RowCascade {
public:
    RowCascade(AppPage& page, TimesheetGrid& grid, TimesheetData& data, const GridPeriod& period);

    // Reads the lists every row starts with (the columns shown only), for the grid's billing
    // type; once, when the page is created.
    void BuildPickLists();
    // What the grid's row lists are created with: the lists above, and the handlers of the
    // columns that take part in the cascade.
    TimesheetGrid::ListColumns CreationLists();

    // Shows a row line's accounts: each list rebuilt for the account to its left before its own
    // entry is selected.
    void FillRow(int row, const std::string& line);
    // The rows hold no stored accounts (the grid was cleared).
    void ForgetLoadedAccounts();
    // The rows now hold what is stored: the next save starts from these accounts.
    void RememberStored(const std::vector<AccountIds>& ids);
    // The IDs of every row's chosen entries, in grid order.
    std::vector<AccountIds> ShownIdsOfRows();
    // After a switch to another employee the project and task lists follow that employee's
    // assignments.
    void RebuildRowsForEmployee(const std::string& employeeID);

    // --- handlers ---
    void cboClientAsyncChange(int row);
    void cboProjectAsyncChange(int row);
    void cboTaskAsyncChange(int row);
    void cboPhaseAsyncChange(int row);

private:
    // The rows' lists built so far, by what they were built for (the account to their left, the
    // shown employee, overtime or not): read once for the page, however often a week is loaded
    // or a row's client changes.
    struct RowListCache {
        std::map<std::string, KeyedPickList> projects, tasks, phases;
    };

    const KeyedPickList& ProjectsFor(const std::string& clientID, const std::string& employeeID);
    const KeyedPickList& TasksFor(const std::string& projectID, const std::string& employeeID);
    const KeyedPickList& PhasesFor(const std::string& taskID);
    void SetRowItems(web::ComboBox& list, const KeyedPickList& items);
    void ReplaceItemsKeepingChoice(web::ComboBox& list, const KeyedPickList& items);
    std::string ShownText(int col, const std::string& id);
    void SelectAccount(int row, int col, const std::string& id);
    void SelectStored(int row, int col, const std::string& id);
    void KeepStoredChoice(int row, int col, const std::string& previousID);
    void SelectParents(int row, const std::string& clientID, const std::string& projectID = {},
                       const std::string& taskID = {});
    // The ID of the entry chosen in a row's list, as the list was built (the browser posts the
    // entry's index); the empty entry stands for no choice and gives no ID.
    std::string ChosenID(int row, int col) const;
    AccountIds IdsOfRow(int row);
    void FollowVisibleAccounts(const AccountIds& loaded, AccountIds& ids);
    std::string ParentOf(int col, const std::string& id);
    const std::string& ShownEmployee() const;

    AppPage& page_;
    DataFns& fns_;
    TimesheetGrid& grid_;
    TimesheetData& data_;
    const GridPeriod& period_;

    // By account column: ID -> name or description of every active record, for showing names
    // when IDs are not shown; and the lists that every row starts with.
    std::array<IdNameMap, 5> names_;
    std::array<KeyedPickList, 5> creationItems_;
    // The accounts each data row was loaded with (index = row), kept for the hidden columns.
    std::vector<AccountIds> loadedIds_;
    RowListCache rowLists_;
    // The list each row list was last given (rowLists_ or the creation lists), while the row
    // list still holds exactly it.
    std::map<const web::ComboBox*, const KeyedPickList*> listSource_;
};

}  // namespace hw
