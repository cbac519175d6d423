// The shipped templates on each test database: titles, group totals, sums, page numbers,
// non-Latin names; the binding's failures as messages with no file left behind.
#include <filesystem>
#include <fstream>
#include <regex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "report_fixture.h"

namespace hw::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs each test once per database named by the parameter. SetUp gives the test its own database
// holding the fixture's rows and its own output folder, so rows added or files printed by one test
// do not show in the next.
class ShippedReports : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        db_ = std::make_unique<TestDatabase>(GetParam());
        LoadReportFixture(db_->Connection());
        rig_ = std::make_unique<ReportRig>(*db_);
    }

    // Prints a shipped template and gives back the text of the PDF. The period is passed as a
    // caption and two dates, but rows are narrowed only through the filter: the December rows of
    // the year's end test are printed although the dates here are those of 4 to 10 March.
    std::string Print(const std::string& name, const std::string& filter = "", const std::string& invoice = "")
    {
        std::string url =
            rig_->Binding().PrintReport(ShippedReportsFolder() + name, filter, "For period 2024-03-04 to 2024-03-10",
                                        invoice, "2024-03-04", "2024-03-10");
        // These checks do not stop the helper. If the file is missing, PdfText still runs and its
        // failed command is reported too.
        EXPECT_THAT(url, ::testing::StartsWith("/$/cache/HWR"));
        std::filesystem::path pdf = rig_->FileOf(url);
        EXPECT_TRUE(std::filesystem::exists(pdf)) << pdf;
        return PdfText(pdf);
    }

    // Declared before rig_ so that it is destroyed after it: the rig's binding reaches the
    // database through a reference.
    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<ReportRig> rig_;
};

// Collapses runs of blanks so that checks do not depend on column positions.
std::string Squeezed(const std::string& text)
{
    // Only spaces are collapsed. Line breaks stay, so an expected text that contains a newline
    // also checks that two printed lines follow each other.
    return std::regex_replace(text, std::regex("[ ]+"), " ");
}

TEST_P(ShippedReports, TimeByEmployee)
{
    std::string text = Squeezed(Print("Time by Employee.fr3"));
    EXPECT_THAT(text, HasSubstr("Time by Employee"));
    EXPECT_THAT(text, HasSubstr("For period 2024-03-04 to 2024-03-10"));
    EXPECT_THAT(text, HasSubstr("Zoë Ångström (EMP1)"));
    EXPECT_THAT(text, HasSubstr("Дмитрий Петров (EMP2)"));
    EXPECT_THAT(text, HasSubstr("2024-03-04 C1 P1 T1 Wireframes 7.50"));
    // EMP1 has 7.5 + 8 + 2.25 = 17.75 hours and EMP2 has 6 + 4.5 = 10.50. With the 4.00 of EMP3
    // the report adds up to 32.25.
    EXPECT_THAT(text, HasSubstr("Total for Zoë Ångström 17.75"));
    EXPECT_THAT(text, HasSubstr("Total for Дмитрий Петров 10.50"));
    EXPECT_THAT(text, HasSubstr("Total for Ann O'Neil 4.00"));
    EXPECT_THAT(text, HasSubstr("Total hours 32.25"));
    EXPECT_THAT(text, HasSubstr("Page 1 of 1"));
}

TEST_P(ShippedReports, PageFilterNarrowsTheRows)
{
    // The condition the reports page builds for one employee (JoinTableAlias finds e.).
    std::string text = Squeezed(Print("Time by Employee.fr3",
                                      "e.EmployeeID = 'EMP2' AND WorkDate Between "
                                      "'2024-03-04' And '2024-03-10'"));
    EXPECT_THAT(text, HasSubstr("Total for Дмитрий Петров 10.50"));
    EXPECT_THAT(text, HasSubstr("Total hours 10.50"));
    EXPECT_THAT(text, Not(HasSubstr("EMP1")));
}

TEST_P(ShippedReports, TimeByClientProjectAndTask)
{
    std::string text = Squeezed(Print("Time by Client, Project and Task.fr3"));
    EXPECT_THAT(text, HasSubstr("Acme Ltd (C1)"));
    EXPECT_THAT(text, HasSubstr("Project P1 – Website"));
    // Three rows on the task: 7.5 + 8 from EMP1 and 4.5 from EMP2 make 20.00. The other three,
    // 2.25 + 6 + 4, are the 12.25 of Birch & Co below.
    EXPECT_THAT(text, HasSubstr("T1 Design 3 20.00"));
    EXPECT_THAT(text, HasSubstr("Total for Acme Ltd 20.00"));
    EXPECT_THAT(text, HasSubstr("Total for Birch & Co 12.25"));
    EXPECT_THAT(text, HasSubstr("Total hours 32.25"));
}

TEST_P(ShippedReports, WeeklyTimesheetPutsEachDayInItsColumn)
{
    std::string text = Squeezed(Print("Weekly Timesheet.fr3"));
    EXPECT_THAT(text, HasSubstr("Mon Tue Wed Thu Fri Sat Sun Total"));
    EXPECT_THAT(text, HasSubstr("Week 10 of 2024, from 2024-03-04"));
    // Monday 4, Tuesday 5 and Sunday 10 March: one ISO week, Monday first.
    EXPECT_THAT(text, HasSubstr("Week 10 total 7.50 8.00 0.00 0.00 0.00 0.00 2.25 17.75"));
    // Days without time print as 0.00 and keep their column: 6.00 stands under Wednesday 6 March
    // and 4.50 under Friday 8 March.
    EXPECT_THAT(text, HasSubstr("Total for Дмитрий Петров 0.00 0.00 6.00 0.00 4.50 0.00 0.00 10.50"));
    EXPECT_THAT(text, HasSubstr("Total for Ann O'Neil 0.00 0.00 0.00 4.00 0.00 0.00 0.00 4.00"));
}

// Weeks are ISO weeks of their week-year: 30 and 31 December 2024 are week 1 of 2025, with 2
// January, and each week says the Monday it starts on.
TEST_P(ShippedReports, WeeklyTimesheetKeepsAWeekTogetherAcrossTheYearsEnd)
{
    // Each entry completes the VALUES list with a date and its hours. The hours differ from row to
    // row, so a sum shows which days went into it.
    for (const char* row : {"'2024-12-27', 1", "'2024-12-30', 2", "'2024-12-31', 3", "'2025-01-02', 4"})
        db_->Connection().Execute(
            std::string("INSERT INTO EmployeeTime (EmployeeID, WorkDate, Hours) VALUES ('EMP3', ") + row + ")");
    std::string text = Squeezed(Print("Weekly Timesheet.fr3"));
    EXPECT_THAT(text, HasSubstr("Week 52 of 2024, from 2024-12-23"));
    EXPECT_THAT(text, HasSubstr("Week 1 of 2025, from 2024-12-30"));
    // Monday 30 December has 2, Tuesday 31 December 3 and Thursday 2 January 4, together 9.00. The
    // 1 hour of Friday 27 December belongs to week 52.
    EXPECT_THAT(text, HasSubstr("Week 1 total 2.00 3.00 0.00 4.00 0.00 0.00 0.00 9.00"));
    // Would appear if the week number were paired with the calendar year of 30 December.
    EXPECT_THAT(text, Not(HasSubstr("Week 1 of 2024")));
}

TEST_P(ShippedReports, UnsubmittedAndUnapprovedTime)
{
    std::string unsubmitted = Squeezed(Print("Unsubmitted Time.fr3"));
    EXPECT_THAT(unsubmitted, HasSubstr("Ann O'Neil (EMP3)"));
    EXPECT_THAT(unsubmitted, HasSubstr("2024-03-07 Thursday C2 P2 T2 No 4.00"));
    EXPECT_THAT(unsubmitted, HasSubstr("Total hours 4.00"));
    EXPECT_THAT(unsubmitted, Not(HasSubstr("EMP1")));

    std::string unapproved = Squeezed(Print("Unapproved Time.fr3"));
    // Unapproved here means submitted but not yet approved: 2.25 from EMP1 and 6 from EMP2 give
    // 8.25. The row of EMP3 is not approved either, but it was never submitted, so it must stay
    // out.
    EXPECT_THAT(unapproved, HasSubstr("2024-03-10 Sunday C2 P2 T2 Yes 2.25"));
    EXPECT_THAT(unapproved, HasSubstr("Total for Дмитрий Петров 6.00"));
    EXPECT_THAT(unapproved, HasSubstr("Total hours 8.25"));
    EXPECT_THAT(unapproved, Not(HasSubstr("EMP3")));
}

TEST_P(ShippedReports, BankedTime)
{
    std::string text = Squeezed(Print("Banked Time.fr3"));
    EXPECT_THAT(text, HasSubstr("Division D1 – Operations"));
    EXPECT_THAT(text, HasSubstr("EMP1 Zoë Ångström Yes 12.50 40.00"));
    // Banked time is 12.5 + 3.25 + 0 = 15.75 and holiday time is 40 + 24 + 16 = 80.
    EXPECT_THAT(text, HasSubstr("Division total (3 employees) 15.75 80.00"));
}

TEST_P(ShippedReports, InvoiceWithItsSubReport)
{
    // As the pages call it: the invoice's rows and the invoice itself, by its number.
    std::string text = Squeezed(Print("Invoice Report.fr3", "Invoice='INV0001'", "Invoice='INV0001'"));
    EXPECT_THAT(text, HasSubstr("INVOICE"));
    EXPECT_THAT(text, HasSubstr("Please quote invoice INV0001"));
    EXPECT_THAT(text, HasSubstr("Acme Ltd"));
    EXPECT_THAT(text, HasSubstr("1 High Street"));
    // The price is the client's rate of 100, not the 80 of EMP1: 7.5 x 100 = 750. All 20 hours of
    // the invoice come to 2,000.
    EXPECT_THAT(text, HasSubstr("2024-03-04 EMP1 T1 Wireframes 7.50 100.00 750.00"));
    EXPECT_THAT(text, HasSubstr("Subtotal P1 20.00 2,000.00"));
    // The fixture has no expenses, so the invoice must still print this line with a zero sum.
    EXPECT_THAT(text, HasSubstr("Expenses 0.00"));
    EXPECT_THAT(text, HasSubstr("Amount due $2,000.00"));
    EXPECT_THAT(text, Not(HasSubstr("Birch")));
    EXPECT_EQ(rig_->Binding().Variable("Invoice"), "true");
}

TEST_P(ShippedReports, QueryFailureIsAMessageAndNoFile)
{
    ReportRig& rig = *rig_;
    try {
        rig.Binding().PrintReport(ShippedReportsFolder() + "Time by Employee.fr3", "NoSuchColumn = 1", "", "", "", "");
        // Reached only if nothing was thrown. The try block is used in place of EXPECT_THROW
        // because the message is checked as well.
        ADD_FAILURE() << "a failing query printed a report";
    } catch (const ReportError& e) {
        EXPECT_THAT(e.what(), HasSubstr("The main query of the report failed"));
    }
    // The rig's folder is new for this test and nothing else was printed into it, so a single
    // leftover file would show.
    EXPECT_TRUE(std::filesystem::is_empty(rig.Folder()));
}

// frxDBDataset2 per master row: SetParam in the master band's "before" reruns the sub query
// with p1, and a detail aggregate adds up only detail rows.
TEST_P(ShippedReports, SubReportParameterPerMasterRow)
{
    // The sub query runs while the main query's rows are still being read.
    char pattern[] = "/tmp/hw-report-tpl-XXXXXX";
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
    std::filesystem::path folder = mkdtemp(pattern);
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // template is read. The sub query holds :p1 twice, once as the parameter and once in quotes as
    // plain text. No comment in the fixture equals that text, so the second condition drops no
    // row.
    std::ofstream(folder / "Per Employee.fr3") << R"xml(<Report title="Per employee">
  <Variables>
    <Variable name="SQL">SELECT EmployeeID, Name FROM Employees ORDER BY EmployeeID</Variable>
    <Variable name="SubSQL">SELECT WorkDate, Hours FROM EmployeeTime WHERE EmployeeID = :p1 AND Comments &lt;&gt; ':p1' ORDER BY WorkDate</Variable>
  </Variables>
  <Page>
    <MasterData height="6" before="SetParam(frxDBDataset1.EmployeeID)"><Text width="100">Employee [frxDBDataset1.EmployeeID]</Text></MasterData>
    <DetailData height="5"><Text width="100">day [frxDBDataset2.WorkDate] [FormatDec(frxDBDataset2.Hours)]</Text></DetailData>
    <ReportSummary height="6"><Text width="100">detail rows [COUNT(frxDBDataset2.Hours)] sum [FormatDec(SUM(frxDBDataset2.Hours))] masters [COUNT()]</Text></ReportSummary>
  </Page>
</Report>)xml";
    // A second rig, because templates load only from the rig's reports folder and rig_ has the
    // shipped one.
    ReportRig rig(*db_, folder.string() + "/");
    std::string url = rig.Binding().PrintReport((folder / "Per Employee.fr3").string(), "", "", "", "", "");
    std::string text = Squeezed(PdfText(rig.FileOf(url)));
    // The newlines matter: the two days of EMP2 must come directly under that employee, and the
    // next employee starts with fresh detail rows.
    EXPECT_THAT(
        text, HasSubstr("Employee EMP2\nday 2024-03-06 6.00\nday 2024-03-08 4.50\nEmployee EMP3\nday 2024-03-07 4.00"));
    // COUNT of a detail field counts detail rows, 3 + 2 + 1 = 6, while COUNT() without a field
    // counts the 3 master rows.
    EXPECT_THAT(text, HasSubstr("detail rows 6 sum 32.25 masters 3"));
    std::filesystem::remove_all(folder);
}

HW_INSTANTIATE_DATABASE_TESTS(ShippedReports);

// Template paths come from captions of a tree: they must not lead out of the reports folder.
TEST(ReportBinding, TemplatePathsStayInTheReportsFolder)
{
    TestDatabase db("sqlite");
    ReportRig rig(db);
    const std::string folder = ShippedReportsFolder();
    // The first two paths begin with the reports folder and leave it through "..", so comparing
    // the beginning of the text would not be enough to refuse them. The third is an absolute path
    // elsewhere.
    for (std::string path :
         {folder + "../../schema/sqlite.sql", folder + "sub/../../README.md", std::string("/etc/passwd")}) {
        try {
            rig.Binding().LoadTemplate(path);
            ADD_FAILURE() << path << " was loaded";
        } catch (const ReportError& e) {
            EXPECT_THAT(e.what(), HasSubstr("not in the reports folder")) << path;
        }
    }
    // A path inside the folder whose file does not exist raises the same error type.
    EXPECT_THROW(rig.Binding().LoadTemplate(folder + "Missing.fr3"), ReportError);
    // The same binding still loads a good template after the refusals, and its main query can be
    // read without printing.
    rig.Binding().LoadTemplate(folder + "Time by Employee.fr3");
    EXPECT_THAT(rig.Binding().GetReportSQL(), ::testing::StartsWith("select t.employeeid, e.name as employeename"));
}

}  // namespace
}  // namespace hw::test
