#pragma once
// The employee account page: assigns projects or tasks to employees. A tree shows every employee
// with the assigned projects (or tasks) as children; beside it a list offers what can be assigned.
// With LimitProjectsByEmployee and LimitTasksByEmployee the employees' pick-lists offer only what
// is assigned here.
#include "admin/account_data.h"
#include "session/access_rights.h"
#include "base/result.h"
#include "session/app_page.h"
#include "web/basic_controls.h"
#include "web/tree_view.h"
#include "web/web_session.h"

namespace hw {

class TfrmManageEmployeeAccounts : public AppPage {
public:
    TfrmManageEmployeeAccounts(web::WebSession& session, TAccountType accountType);

    // Builds the tree and the list for AccountType.
    void Initialize();

    const TAccountType AccountType;

protected:
    void IWAppFormCreate() override;  // Initialize, after the page was translated

private:
    struct Controls {
        web::Label& lblHeading;
        web::TreeView& TreeView1;
        web::Label& lblAccount;
        web::ListBox& Listbox1;
    };
    Controls BuildControls();

    void TreeView1TreeItemClick(web::TreeNode& node);
    void btnAddClick();
    void btnDeleteClick();

    web::TreeNode* EmployeeNode(const std::string& employeeID) const;
    std::string Term() const;
    // Refused when the user may not make (Create) or take back (Delete) an assignment of the
    // employee.
    Result<void> MayChange(RecordAction action, const std::string& employeeID) const;

    const Controls ui_;
    web::TreeNode* fSelected = nullptr;  // the node clicked last
};

// Makes the page the one of PageKind::ManageEmployeeProjects and ManageEmployeeTasks.
void RegisterAccountsPage();

}  // namespace hw
