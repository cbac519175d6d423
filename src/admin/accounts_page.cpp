/*
 * Builds one page that serves both projects and tasks: AccountType, fixed at construction, picks
 * the wording, the list on offer and the assignments that are read and written. The constructor
 * only creates the controls, and Initialize fills them from the database when the form is created.
 * A click in the tree stores the node in fSelected, and the two buttons act on that node: Assign
 * needs a root (an employee), Remove needs a child (an assignment). Both ask MayChange first and
 * write to the database before they change the tree.
 */
#include "admin/accounts_page.h"

#include <memory>

#include "session/access_rights.h"
#include "session/navigation.h"
#include "session/page_frame.h"
#include "session/user_session.h"
#include "web/basic_controls.h"

namespace hw {

TfrmManageEmployeeAccounts::TfrmManageEmployeeAccounts(web::WebSession& session, TAccountType accountType)
    : AppPage(session, "frmManageEmployeeAccounts", "Manage Employee Accounts"),
      AccountType(accountType),
      ui_(BuildControls())
{}

TfrmManageEmployeeAccounts::Controls TfrmManageEmployeeAccounts::BuildControls()
{
    auto& heading = Add<web::Label>("lblHeading", Title());
    heading.SetCssClass("hw-heading");
    auto& body = Add<web::Region>("rgnAccounts");
    body.SetCssClass("hw-accounts");

    auto& employees = body.Add<web::Region>("rgnEmployees");
    employees.Add<web::Label>("lblEmployees", "Employees");
    auto& tree = employees.Add<web::TreeView>("TreeView1");
    // The handlers capture this and run on later clicks, so they may use members that are not
    // initialised yet while the controls are being built.
    tree.OnAsyncClick = [this](web::TreeView&, web::TreeNode& node) { TreeView1TreeItemClick(node); };

    auto& buttons = body.Add<web::Region>("rgnAssign");
    buttons.SetCssClass("hw-assign");
    auto& add = buttons.Add<web::Button>("btnAdd", "<");
    add.SetHint("Assign");
    add.OnAsyncClick = [this](web::Control&) { btnAddClick(); };
    auto& remove = buttons.Add<web::Button>("btnDelete", "-");
    remove.SetHint("Remove");
    remove.OnAsyncClick = [this](web::Control&) { btnDeleteClick(); };

    auto& accounts = body.Add<web::Region>("rgnList");
    auto& account = accounts.Add<web::Label>("lblAccount", "Account");
    auto& list = accounts.Add<web::ListBox>("Listbox1");
    list.SetRows(15);
    list.SetLabelledBy("lblAccount");

    auto& footer = Add<web::Region>("rgnButtons");
    footer.SetCssClass("hw-buttons");
    // OK has nothing to save, because each button has already stored its change.
    footer.Add<web::Button>("btnOK", "OK").OnAsyncClick = [this](web::Control&) { ShowTimesheetAgain(Session()); };
    return {.lblHeading = heading, .TreeView1 = tree, .lblAccount = account, .Listbox1 = list};
}

void TfrmManageEmployeeAccounts::IWAppFormCreate()
{
    Initialize();
}

std::string TfrmManageEmployeeAccounts::Term() const
{
    // Any type other than atTask gets the project word.
    return AccountType == TAccountType::atTask ? Options().TaskTerm : Options().ProjectTerm;
}

void TfrmManageEmployeeAccounts::Initialize()
{
    db::Connection& db = User().Connection();
    web::TreeView& tree = ui_.TreeView1;
    tree.Clear();
    // Clear drops the nodes, so a kept pointer would dangle.
    fSelected = nullptr;
    // The roots must stand before the assignments are read, since EmployeeNode looks for them
    // there.
    for (const std::string& id : EmployeeIDs(db))
        tree.AddRoot(id).SetExpanded(true);

    // With the term "Job" the title becomes "Manage Employee Jobs" and the label "Jobs".
    SetTitle("Manage Employee " + Term() + "s");
    ui_.lblHeading.SetCaption(Title());
    ui_.lblAccount.SetCaption(Term() + "s");
    ui_.Listbox1.SetItems(AssignableAccounts(db, AccountType));

    // An assignment of an employee who no longer exists still shows, as a root node of its own.
    for (const auto& [employeeID, account] : Assignments(db, AccountType)) {
        if (web::TreeNode* employee = EmployeeNode(employeeID))
            employee->AddChild(account);
        else
            tree.AddRoot(account);
    }
}

void TfrmManageEmployeeAccounts::TreeView1TreeItemClick(web::TreeNode& node)
{
    fSelected = &node;
}

// Assignments are made and taken back by the rights rule: a manager for the employees who
// report to them and for themselves, a user for themselves.
Result<void> TfrmManageEmployeeAccounts::MayChange(RecordAction action, const std::string& employeeID) const
{
    const Relation relation = RelationOf(User().Connection(), Options().LoginID, employeeID);
    // The rights rule is asked about the table that the assignment is stored in.
    const char* table = AccountType == TAccountType::atTask ? "EmployeeTasks" : "EmployeeProjects";
    if (MayDo(ActorOf(Options()), {Surface::RecordPage, table, action, relation}))
        return {};
    return Refusal{Tr(action == RecordAction::Create ? "You may not assign to this employee."
                                                     : "You may not remove this employee's assignments.")};
}

void TfrmManageEmployeeAccounts::btnAddClick()
{
    web::ListBox& list = ui_.Listbox1;
    // Needs an employee, which is a root, and a chosen list entry; a selected assignment does
    // nothing.
    if (fSelected == nullptr || fSelected->Parent() != nullptr || list.ItemIndex() < 0)
        return;
    if (const Result<void> allowed = MayChange(RecordAction::Create, fSelected->Text()); !allowed) {
        Session().ShowMessage(allowed.Message());
        return;
    }
    const std::string account = list.Text();
    // An account already under this employee ends the click without a message, so no second row or
    // node is made.
    for (const auto& child : fSelected->Children()) {
        if (child->Text() == account)
            return;
    }
    // Stored first, so that a failing statement leaves no node without its row.
    AssignAccount(User().Connection(), AccountType, fSelected->Text(), account);
    fSelected->AddChild(account);
    fSelected->SetExpanded(true);
}

void TfrmManageEmployeeAccounts::btnDeleteClick()
{
    // A root stands for no assignment, so there is nothing to remove.
    if (fSelected == nullptr || fSelected->Parent() == nullptr)
        return;
    // The node's own text is the account; the employee is named by its parent.
    if (const Result<void> allowed = MayChange(RecordAction::Delete, fSelected->Parent()->Text()); !allowed) {
        Session().ShowMessage(allowed.Message());
        return;
    }
    web::ListBox& list = ui_.Listbox1;
    const std::string account = fSelected->Text();
    // The tree may hold an account that the list does not offer. It is added to the list so that
    // it can be assigned again.
    if (list.IndexOf(account) < 0)
        list.AddItem(account);
    RemoveAssignment(User().Connection(), AccountType, fSelected->Parent()->Text(), account);
    // The node goes after its row, so a failing statement leaves it in the tree. fSelected is then
    // cleared because its node is gone.
    ui_.TreeView1.RemoveNode(*fSelected);
    fSelected = nullptr;
}

// The first root node named after the employee.
web::TreeNode* TfrmManageEmployeeAccounts::EmployeeNode(const std::string& employeeID) const
{
    for (const auto& root : ui_.TreeView1.Roots()) {
        if (root->Text() == employeeID)
            return root.get();
    }
    return nullptr;
}

void RegisterAccountsPage()
{
    // The same class is registered twice, and only the account type tells the two pages apart.
    RegisterPage(PageKind::ManageEmployeeProjects, [](web::WebSession& session) {
        return std::make_unique<TfrmManageEmployeeAccounts>(session, TAccountType::atProject);
    });
    RegisterPage(PageKind::ManageEmployeeTasks, [](web::WebSession& session) {
        return std::make_unique<TfrmManageEmployeeAccounts>(session, TAccountType::atTask);
    });
}

}  // namespace hw
