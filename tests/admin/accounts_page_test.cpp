// The employee account page: the tree of employees and their assignments, assigning and removing
// projects and tasks, and what the employee's timesheet lists offer afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin/admin_fixture.h"
#include "web/basic_controls.h"
#include "web/tree_view.h"

namespace hw::test {
namespace {

using AccountsPageTest = AdminPageTest;

// Searches the tree by shown text: with no `account` the employee's root node, otherwise the child
// of that root with the account's text. When a matching root lacks the child the search goes on to
// later roots, and nullptr means nothing matched. The node belongs to the tree, so callers look it
// up anew for each click instead of keeping the pointer across events.
web::TreeNode* Node(web::TestDriver& browser, const std::string& employee, const std::string& account = "")
{
    for (const auto& root : browser.Get<web::TreeView>("TreeView1").Roots()) {
        if (root->Text() != employee)
            continue;
        if (account.empty())
            return root.get();
        for (const auto& child : root->Children()) {
            if (child->Text() == account)
                return child.get();
        }
    }
    return nullptr;
}

// The texts of the nodes under the employee, in tree order. The result is empty both for an
// employee without assignments and for one who has no root node.
std::vector<std::string> ChildrenOf(web::TestDriver& browser, const std::string& employee)
{
    std::vector<std::string> texts;
    if (web::TreeNode* root = Node(browser, employee)) {
        for (const auto& child : root->Children())
            texts.push_back(child->Text());
    }
    return texts;
}

// Goes through the page as a user does: the node click chooses who receives the assignment, the
// list entry what is assigned, and the button carries it out. The employee must be in the tree,
// because the node is used without a null check. The control names serve the projects page and the
// tasks page alike.
void Assign(web::TestDriver& browser, const std::string& employee, const std::string& account)
{
    browser.NodeClick("TreeView1", Node(browser, employee)->Id());
    browser.Select("Listbox1", account);
    browser.Click("btnAdd");
}

TEST_P(AccountsPageTest, ShowsEmployeesWithTheirProjectsAndTheActiveProjects)
{
    // Both changes are made before the page opens, so that its first drawing has to cope with
    // them.
    Exec("UPDATE Projects SET Active=0 WHERE ProjectID='p4'");
    Exec("INSERT INTO EmployeeProjects (EmployeeID,ProjectID) VALUES ('ghost','p2')");
    auto browser = OpenPage(PageKind::ManageEmployeeProjects);
    EXPECT_EQ(browser->CurrentPage().Title(), "Manage Employee Projects");
    EXPECT_EQ(browser->Get<web::Label>("lblAccount").Caption(), "Projects");
    std::vector<std::string> roots;
    for (const auto& root : browser->Get<web::TreeView>("TreeView1").Roots())
        roots.push_back(root->Text());
    // Every employee, then the assignment of an employee who does not exist, on its own.
    EXPECT_EQ(roots, (std::vector<std::string>{"Administrator", "boss", "e1", "e2", "tess", "p2"}));
    EXPECT_EQ(ChildrenOf(*browser, "e1"), std::vector<std::string>{"p1"});
    const auto& list = browser->Get<web::ListBox>("Listbox1");
    // IndexOf gives -1 for a text that is not in the list.
    EXPECT_EQ(list.IndexOf("p4"), -1) << "an inactive project is offered";
    EXPECT_GE(list.IndexOf("p1"), 0);
}

TEST_P(AccountsPageTest, AssigningTwiceAddsOneNodeAndOneRow)
{
    auto browser = OpenPage(PageKind::ManageEmployeeProjects);
    Assign(*browser, "e2", "p2");
    Assign(*browser, "e2", "p2");
    // The tree and the table are checked separately, since a second node could appear without a
    // second row, and the other way round.
    EXPECT_EQ(ChildrenOf(*browser, "e2"), std::vector<std::string>{"p2"});
    EXPECT_EQ(Count("EmployeeProjects", "EmployeeID", "e2"), 1);
    // The entry stays offered for further employees.
    EXPECT_GE(browser->Get<web::ListBox>("Listbox1").IndexOf("p2"), 0);

    // An assignment node is no employee: assigning to it does nothing.
    browser->NodeClick("TreeView1", Node(*browser, "e2", "p2")->Id());
    browser->Select("Listbox1", "p3");
    browser->Click("btnAdd");
    EXPECT_EQ(ChildrenOf(*browser, "e2"), std::vector<std::string>{"p2"});
    // Counted by project rather than by employee, so a row stored under any employee ID would be
    // noticed.
    EXPECT_EQ(Count("EmployeeProjects", "ProjectID", "p3"), 0);
}

TEST_P(AccountsPageTest, RemovingAnInactiveProjectOffersItAgain)
{
    // The assignment outlives the project's deactivation: p4 hangs under e2 in the tree while the
    // list leaves it out.
    Exec("INSERT INTO EmployeeProjects (EmployeeID,ProjectID) VALUES ('e2','p4')");
    Exec("UPDATE Projects SET Active=0 WHERE ProjectID='p4'");
    auto browser = OpenPage(PageKind::ManageEmployeeProjects);
    // Establishes that p4 is absent at first; otherwise finding it in the list at the end would
    // not show that the removal put it there.
    ASSERT_EQ(browser->Get<web::ListBox>("Listbox1").IndexOf("p4"), -1);
    browser->NodeClick("TreeView1", Node(*browser, "e2", "p4")->Id());
    browser->Click("btnDelete");
    EXPECT_TRUE(ChildrenOf(*browser, "e2").empty());
    EXPECT_EQ(Count("EmployeeProjects", "EmployeeID", "e2"), 0);
    EXPECT_GE(browser->Get<web::ListBox>("Listbox1").IndexOf("p4"), 0);
    // No node is chosen any more: a second Remove does nothing.
    browser->Click("btnDelete");
    // The row of e1, which this test never touched, must survive the second click.
    EXPECT_EQ(Count("EmployeeProjects", "ProjectID", "p1"), 1);
}

TEST_P(AccountsPageTest, AssignedTasksLimitTheEmployeesTimesheetLists)
{
    // Unlike the projects page, the tasks page offers inactive entries too.
    Exec("UPDATE Tasks SET Active=0 WHERE TaskID='t2'");
    auto browser = OpenPage(PageKind::ManageEmployeeTasks);
    EXPECT_EQ(browser->CurrentPage().Title(), "Manage Employee Tasks");
    EXPECT_GE(browser->Get<web::ListBox>("Listbox1").IndexOf("t2"), 0) << "inactive tasks are offered";
    Assign(*browser, "e2", "t3");
    EXPECT_EQ(Count("EmployeeTasks", "EmployeeID", "e2"), 1);

    // OpenPage stores a setup of its own, so this one has to be assigned after that call and
    // before Open logs the employee in.
    setup = [](TIWUserSession& user) {
        user.cfg.LimitTasksByEmployee = true;
        user.cfg.IDsInFirstColumn = true;
    };
    auto employee = Open("e2", "U");
    // The whole list is compared: the blank entry and t3, the task assigned above, with no other
    // task left in it.
    EXPECT_EQ(List(*employee, "cboTask_1").Items(), (std::vector<std::string>{"", "t3"}));
}

// Parameterized tests run only through an instantiation, which also supplies their parameter.
HW_INSTANTIATE_DATABASE_TESTS(AccountsPageTest);

}  // namespace
}  // namespace hw::test
