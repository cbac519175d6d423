// The lists of a timesheet row following each other: client -> projects -> tasks -> phases,
// and the choices of a project, task or phase selecting what they belong to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "timesheet/page_fixture.h"

namespace hw::test {
namespace {

using Items = std::vector<std::string>;

// Chooses an entry of a list and reports the change, as the browser does.
void Choose(web::TestDriver& browser, const std::string& list, const std::string& entry)
{
    browser.Select(list, entry);
    browser.Change(list);
}

class RowCascadeNamesTest : public TimesheetPageTest {
protected:
    std::unique_ptr<web::TestDriver> OpenWithPhases(bool ids = false)
    {
        setup = [ids](TIWUserSession& user) {
            user.cfg.HidePhaseColumn = false;
            user.cfg.IDsInFirstColumn = ids;
        };
        return Open();
    }
};

TEST_P(RowCascadeNamesTest, AClientNarrowsTheProjectsAndKeepsAChoiceStillListed)
{
    auto browser = OpenWithPhases();
    Choose(*browser, "cboProject_1", "Common");
    EXPECT_EQ(List(*browser, "cboTask_1").Items(), (Items{"", "General"}));

    Choose(*browser, "cboClient_1", "Alpha Ltd");
    EXPECT_EQ(List(*browser, "cboProject_1").Items(), (Items{"", "Audit", "Common"}));
    EXPECT_EQ(List(*browser, "cboProject_1").Text(), "Common");
    EXPECT_EQ(List(*browser, "cboTask_1").Items(), (Items{"", "General"}));

    Choose(*browser, "cboProject_1", "Audit");
    Choose(*browser, "cboClient_1", "Zeta Corp");
    EXPECT_EQ(List(*browser, "cboProject_1").Items(), (Items{"", "Build", "Common"}));
    EXPECT_EQ(List(*browser, "cboProject_1").ItemIndex(), 0);
    // With no project chosen the task and phase lists hold everything again.
    EXPECT_EQ(List(*browser, "cboTask_1").Items(), (Items{"", "Design", "General", "Test"}));
    EXPECT_EQ(List(*browser, "cboPhase_1").Items(), (Items{"", "Finish", "Start"}));
}

TEST_P(RowCascadeNamesTest, OvertimeListsOnlyProjectsWhoseClientAllowsIt)
{
    auto browser = OpenWithPhases();
    Choose(*browser, "rgBillingType", "Overtime hours");
    Choose(*browser, "cboClient_1", "Alpha Ltd");
    EXPECT_EQ(List(*browser, "cboProject_1").Items(), (Items{"", "Common"}));
    Choose(*browser, "cboClient_1", "Zeta Corp");
    EXPECT_EQ(List(*browser, "cboProject_1").Items(), (Items{"", "Build", "Common"}));
}

TEST_P(RowCascadeNamesTest, AProjectSelectsItsClientWhereThereIsOne)
{
    auto browser = OpenWithPhases();
    Choose(*browser, "cboProject_2", "Audit");
    EXPECT_EQ(List(*browser, "cboClient_2").Text(), "Alpha Ltd");
    EXPECT_EQ(List(*browser, "cboTask_2").Items(), (Items{"", "General", "Test"}));

    // Its client is inactive, so not listed: the client list is left without a selection.
    Choose(*browser, "cboProject_3", "Dormant");
    EXPECT_EQ(List(*browser, "cboClient_3").ItemIndex(), -1);

    // A project of no client leaves the client as it was and still narrows the tasks.
    browser->Select("cboClient_4", "Zeta Corp");
    Choose(*browser, "cboProject_4", "Common");
    EXPECT_EQ(List(*browser, "cboClient_4").Text(), "Zeta Corp");
    EXPECT_EQ(List(*browser, "cboTask_4").Items(), (Items{"", "General"}));
}

TEST_P(RowCascadeNamesTest, ATaskSelectsItsProjectAndClient)
{
    auto browser = OpenWithPhases();
    Choose(*browser, "cboTask_5", "Test");
    EXPECT_EQ(List(*browser, "cboClient_5").Text(), "Alpha Ltd");
    EXPECT_EQ(List(*browser, "cboProject_5").Text(), "Audit");
    EXPECT_EQ(List(*browser, "cboPhase_5").Items(), (Items{"", "Finish"}));

    // The empty entry changes nothing.
    browser->Select("cboClient_6", "Zeta Corp");
    browser->Select("cboProject_6", "Build");
    browser->SelectIndex("cboTask_6", 0);
    browser->Change("cboTask_6");
    EXPECT_EQ(List(*browser, "cboClient_6").Text(), "Zeta Corp");
    EXPECT_EQ(List(*browser, "cboProject_6").Text(), "Build");
    EXPECT_EQ(List(*browser, "cboPhase_6").Items(), (Items{"", "Finish", "Start"}));
}

TEST_P(RowCascadeNamesTest, APhaseSelectsItsTaskProjectAndClient)
{
    struct Case {
        bool ids;
        std::string phase, task, project, client;
    };
    for (const Case& c : {Case{false, "Start", "Design", "Build", "Zeta Corp"}, Case{true, "h2", "t2", "p2", "c2"}}) {
        SCOPED_TRACE(c.phase);
        auto browser = OpenWithPhases(c.ids);
        browser->Set("edtCell_7_5", "3");
        browser->Set("edtComment_7", "note");
        Choose(*browser, "cboPhase_7", c.phase);
        EXPECT_EQ(List(*browser, "cboTask_7").Text(), c.task);
        EXPECT_EQ(List(*browser, "cboProject_7").Text(), c.project);
        EXPECT_EQ(List(*browser, "cboClient_7").Text(), c.client);
        EXPECT_EQ(CellText(*browser, 7, 5), "3");
        EXPECT_EQ(CellText(*browser, 7, 12), "note");
    }
}

HW_INSTANTIATE_DATABASE_TESTS(RowCascadeNamesTest);

}  // namespace
}  // namespace hw::test
