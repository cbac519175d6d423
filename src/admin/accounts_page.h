#pragma once
// The employee account page: assigns projects or tasks to employees. A tree shows every employee
// with the assigned projects (or tasks) as children; beside it a list offers what can be assigned.
// With LimitProjectsByEmployee and LimitTasksByEmployee the employees' pick-lists offer only what
// is assigned here.
#include "admin/account_data.h"
#include "session/access_rights.h"
#include "session/app_page.h"
#include "web/tree_view.h"
#include "web/web_session.h"

namespace hw {

class TIWUserSession;

class TfrmManageEmployeeAccounts : public AppPage {
public:
    TfrmManageEmployeeAccounts(web::WebSession& session, TAccountType accountType);

    // Builds the tree and the list for AccountType.
    void Initialize();

    const TAccountType AccountType;

protected:
    void IWAppFormCreate() override;  // Initialize, after the page was translated

private:
    void TreeView1TreeItemClick(web::TreeNode& node);
    void btnAddClick();
    void btnDeleteClick();

    web::TreeView& Tree() const;
    web::TreeNode* EmployeeNode(const std::string& employeeID) const;
    std::string Term() const;
    // Whether the user may make (Create) or take back (Delete) an assignment of the employee;
    // tells them when not.
    bool MayChange(RecordAction action, const std::string& employeeID);

    TIWUserSession& user_;
    web::TreeNode* fSelected = nullptr;  // the node clicked last
};

// Makes the page the one of PageKind::ManageEmployeeProjects and ManageEmployeeTasks.
void RegisterAccountsPage();

}  // namespace hw
