/*
 * Fills a database with one small week of business data and prints reports from it into a folder
 * that lives as long as the rig. A test loads the rows, builds a ReportRig on the same database,
 * prints through its binding, turns the returned URL into a file with FileOf and reads that file
 * as text. The binding asks the rig for the connection, the settings and the output name through
 * callbacks, so both the database and the rig must stay in place while it is used.
 */
#include "report_fixture.h"

#include <cstdio>
#include <unistd.h>

#include <gtest/gtest.h>

namespace hw::test {
namespace {

// Runs a shell command and returns what it prints, or an empty string if no pipe can be opened. A
// non-zero exit status fails the test but the output is still returned.
std::string Run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    // Called after the output has been read to its end. It waits for the command and gives its
    // status.
    int status = pclose(pipe);
    EXPECT_EQ(status, 0) << command;
    return out;
}

}  // namespace

// Expects tables that do not hold these keys yet. Tests rely on the exact figures: three approved
// rows for C1 on INV0001 with 20 hours, and three unapproved rows for C2 with 12.25, one of them
// not submitted. Changing a row changes the expected totals.
void LoadReportFixture(db::Connection& c)
{
    const char* statements[] = {
        "INSERT INTO Divisions (DivisionID, Description) VALUES ('D1', 'Operations')",
        "INSERT INTO Employees (EmployeeID, Name, DivisionID, Rate, BankedTime, HolidayTime, FullTime, Active) "
        "VALUES ('EMP1', 'Zoë Ångström', 'D1', 80, 12.5, 40, 1, 1)",
        "INSERT INTO Employees (EmployeeID, Name, DivisionID, Rate, BankedTime, HolidayTime, FullTime, Active) "
        "VALUES ('EMP2', 'Дмитрий Петров', 'D1', 90, 3.25, 24, 1, 1)",
        "INSERT INTO Employees (EmployeeID, Name, DivisionID, Rate, BankedTime, HolidayTime, FullTime, Active) "
        "VALUES ('EMP3', 'Ann O''Neil', 'D1', 70, 0, 16, 0, 1)",
        "INSERT INTO Clients (ClientID, Name, Contact, Address1, City, Postal, Country, Rate, Active) "
        "VALUES ('C1', 'Acme Ltd', 'Jo Park', '1 High Street', 'Leeds', 'LS1 1AA', 'UK', 100, 1)",
        "INSERT INTO Clients (ClientID, Name, Rate, Active) VALUES ('C2', 'Birch & Co', 120, 1)",
        "INSERT INTO Projects (ProjectID, Description, ClientID, Active) VALUES ('P1', 'Website', 'C1', 1)",
        "INSERT INTO Projects (ProjectID, Description, ClientID, Active) VALUES ('P2', 'Audit', 'C2', 1)",
        "INSERT INTO Tasks (TaskID, Description, ProjectID, Active) VALUES ('T1', 'Design', 'P1', 1)",
        "INSERT INTO Tasks (TaskID, Description, ProjectID, Active) VALUES ('T2', 'Review', 'P2', 1)",
        "INSERT INTO Invoices (Invoice, ClientID, InvoiceDate, Paid) VALUES ('INV0001', 'C1', '2024-03-08', 0)",
        // The week of Monday 4 March 2024.
        "INSERT INTO EmployeeTime (EmployeeID, WorkDate, ClientID, ProjectID, TaskID, Hours, Comments, Submitted, "
        "Approved, BillingType, Invoice) VALUES ('EMP1', '2024-03-04', 'C1', 'P1', 'T1', 7.5, 'Wireframes', 1, 1, 0, "
        "'INV0001')",
        "INSERT INTO EmployeeTime (EmployeeID, WorkDate, ClientID, ProjectID, TaskID, Hours, Comments, Submitted, "
        "Approved, BillingType, Invoice) VALUES ('EMP1', '2024-03-05', 'C1', 'P1', 'T1', 8, 'Layout', 1, 1, 0, "
        "'INV0001')",
        "INSERT INTO EmployeeTime (EmployeeID, WorkDate, ClientID, ProjectID, TaskID, Hours, Comments, Submitted, "
        "Approved, BillingType) VALUES ('EMP1', '2024-03-10', 'C2', 'P2', 'T2', 2.25, 'Sunday call', 1, 0, 0)",
        "INSERT INTO EmployeeTime (EmployeeID, WorkDate, ClientID, ProjectID, TaskID, Hours, Comments, Submitted, "
        "Approved, BillingType) VALUES ('EMP2', '2024-03-06', 'C2', 'P2', 'T2', 6, 'Ledger review', 1, 0, 0)",
        "INSERT INTO EmployeeTime (EmployeeID, WorkDate, ClientID, ProjectID, TaskID, Hours, Comments, Submitted, "
        "Approved, BillingType, Invoice) VALUES ('EMP2', '2024-03-08', 'C1', 'P1', 'T1', 4.5, 'Testing', 1, 1, 0, "
        "'INV0001')",
        "INSERT INTO EmployeeTime (EmployeeID, WorkDate, ClientID, ProjectID, TaskID, Hours, Comments, Submitted, "
        "Approved, BillingType) VALUES ('EMP3', '2024-03-07', 'C2', 'P2', 'T2', 4, 'Draft', 0, 0, 0)",
    };
    for (const char* sql : statements)
        c.Execute(sql);
}

std::string ShippedReportsFolder()
{
    // The slash at the end is needed, as callers append the file name directly.
    return std::string(HOURWISE_SOURCE_DIR) + "/share/Reports/";
}

ReportRig::ReportRig(TestDatabase& db, std::string reportsFolder)
{
    char pattern[] = "/tmp/hw-report-test-XXXXXX";
    folder_ = mkdtemp(pattern);
    settings_.reportsPath = std::move(reportsFolder);
    settings_.formats.currencySymbol = "$";
    settings_.formats.increment = 0.25;
    // The callbacks hold a reference to db and the rig's own pointer, so db must outlive the rig.
    binding_ = std::make_unique<TReportBinding>([&db]() -> db::Connection& { return db.Connection(); },
                                                [this] { return settings_; },
                                                [this] {
                                                    // The number goes up with each call, so one rig's
                                                    // reports do not overwrite each other. Path and URL
                                                    // end in the same name, which FileOf depends on.
                                                    std::string name = "HWR" + std::to_string(++files_) + ".pdf";
                                                    return ReportOutput{(folder_ / name).string(), "/$/cache/" + name};
                                                });
}

ReportRig::~ReportRig()
{
    // With an error code remove_all reports a failure without throwing, which a destructor must
    // not do. Setting HOURWISE_KEEP_REPORTS, even to an empty value, keeps the files.
    std::error_code ignored;
    if (!getenv("HOURWISE_KEEP_REPORTS"))
        std::filesystem::remove_all(folder_, ignored);
}

std::filesystem::path ReportRig::FileOf(const std::string& url) const
{
    // Takes what follows the last slash: "/$/cache/HWR2.pdf" becomes HWR2.pdf in the rig's folder.
    return folder_ / url.substr(url.rfind('/') + 1);
}

std::string PdfText(const std::filesystem::path& pdf)
{
    // The lone dash sends the text to standard output, and -layout keeps columns on one line,
    // padded with blanks. Error messages are merged in, so they appear in the returned text.
    return Run("pdftotext -layout '" + pdf.string() + "' - 2>&1");
}

std::string PdfInfo(const std::filesystem::path& pdf)
{
    return Run("pdfinfo '" + pdf.string() + "' 2>&1");
}

}  // namespace hw::test
