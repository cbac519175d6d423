// The reports and billing pages through the headless browser, over the report fixture (six time
// rows in the week of 4 March 2024: C1 "Wireframes", "Layout" (EMP1), "Testing" (EMP2); C2
// "Sunday call" (EMP1), "Ledger review" (EMP2), "Draft" (EMP3)).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "data/datetime.h"
#include "report_fixture.h"
#include "reports/report_job.h"
#include "web/web_application.h"
#include "support/page_fixture.h"
#include "web/basic_controls.h"
#include "web/tree_view.h"

namespace hw::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Holds every report worker of the process until released, so that a report waits in line.
class WorkersHeld {
public:
    WorkersHeld()
    {
        ReportQueue& queue = ReportQueue::Shared();
        for (int i = 0; i < queue.Concurrency(); ++i) {
            jobs_.push_back(std::make_shared<ReportJob>([this](ReportJob&) {
                std::unique_lock lock(mutex_);
                released_.wait(lock, [this] { return open_; });
            }));
            queue.Submit(jobs_.back());
        }
        while (queue.RunningCount() < queue.Concurrency())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~WorkersHeld() { Release(); }
    void Release()
    {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        released_.notify_all();
        for (const auto& job : jobs_)
            ReportQueue::Shared().WaitFor(*job, std::chrono::seconds(10));
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool open_ = false;
    std::vector<std::shared_ptr<ReportJob>> jobs_;
};

class ReportPages : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { LoadReportFixture(fixture.Db()); }

    std::unique_ptr<web::TestDriver> Open(const std::string& id, UserLevel level, PageKind kind,
                                          std::string reportsFolder = ShippedReportsFolder())
    {
        return fixture.LoggedIn(id, level, kind, [this, reportsFolder](TIWUserSession& user) {
            user.cfg.ReportsPath = reportsFolder;
            user.cfg.InvoicePrefix = "INV";
            user.cfg.InvoiceApprovedTimeOnly = approvedTimeOnly;
        });
    }

    static std::string DateText(web::TestDriver& browser, int day)
    {
        return FormatShortDate(EncodeDate(2024, 3, day), PageFixture::User(browser).cfg.Formats());
    }
    static void SetWeek(web::TestDriver& browser, int fromDay = 4, int toDay = 10)
    {
        browser.Set("dedtFrom", DateText(browser, fromDay));
        browser.Set("dedtTo", DateText(browser, toDay));
    }
    // Clicks the tree's node at `path` ("Sub/Loop": captions from below the root).
    static void ClickTemplate(web::TestDriver& browser, const std::string& path)
    {
        const web::TreeNode* node = browser.Get<web::TreeView>("TreeView1").Roots().front().get();
        std::string rest = path;
        while (node != nullptr && !rest.empty()) {
            const std::string caption = rest.substr(0, rest.find('/'));
            rest = rest.find('/') == std::string::npos ? "" : rest.substr(rest.find('/') + 1);
            const web::TreeNode* child = nullptr;
            for (const auto& candidate : node->Children())
                if (candidate->Text() == caption)
                    child = candidate.get();
            node = child;
        }
        if (node == nullptr)
            FAIL() << "no template " << path;
        browser.NodeClick("TreeView1", node->Id());
    }
    // Clicks a button that runs a report, and lets the page follow the report to its end as
    // the browser's timer would.
    static void RunReport(web::TestDriver& browser, const char* button = "btnPreview")
    {
        browser.Click(button);
        FollowReport(browser);
    }
    // Waits for a report that went to the report workers (a quick one is shown at once) and lets
    // the page's timer show it.
    static void FollowReport(web::TestDriver& browser)
    {
        BackgroundReport* run = ReportsOf(browser.Session(), PageFixture::User(browser)).Background();
        if (run == nullptr)
            return;
        ASSERT_TRUE(run->WaitFor(std::chrono::seconds(60)));
        browser.TimerTick("tmrReportJob");
    }
    // The text of the PDF the last preview opened.
    static std::string OpenedPdf(web::TestDriver& browser)
    {
        std::vector<std::string> windows = browser.NewWindows();
        if (windows.empty())
            return "(no window opened)";
        const std::string url = windows.back();
        std::optional<std::filesystem::path> file = browser.Session().CachedFile(url.substr(url.rfind('/') + 1));
        return file ? PdfText(*file) : "(no file for " + url + ")";
    }
    long long Count(const std::string& sql) { return fixture.Db().Query(sql).front().Int("n"); }
    // Time and expense rows carrying the invoice's number.
    long long Billed(const std::string& number)
    {
        return Count("SELECT COUNT(*) AS n FROM EmployeeTime WHERE Invoice='" + number + "'") +
               Count("SELECT COUNT(*) AS n FROM Expenses WHERE Invoice='" + number + "'");
    }
    void AddExpense(const std::string& client, const std::string& date, double amount, const std::string& what)
    {
        fixture.Db().Execute(
            "INSERT INTO Expenses (EmployeeID,ClientID,ProjectID,ExpenseDate,Amount,Description) VALUES ('EMP1','" +
            client + "','P2','" + date + "'," + std::to_string(amount) + ",'" + what + "')");
    }
    // A new invoice on the billing page for the client over 4 to 10 March.
    void CreateOnBillingPage(web::TestDriver& browser, const std::string& client)
    {
        browser.Click("btnNew");
        browser.Select("cboClient", client);
        SetWeek(browser, 4, 10);
        browser.Click("btnSave");
    }

    bool approvedTimeOnly = false;  // the behaviour of installations made before the option
    PageFixture fixture{GetParam()};
};

TEST_P(ReportPages, TreeListsFoldersAndTemplatesOnly)
{
    const std::string folder = fixture.Root() + "reports/";
    for (const char* file :
         {"Alpha.fr3", "frInternal.fr3", "Caps.FR3", ".hidden.fr3", "notes.txt", "sub/Inner.fr3", "empty/.keep"})
        fixture.WriteFile(folder + file, "x");
    auto browser = Open("Administrator", UserLevel::Administrator, PageKind::Reports, folder);
    const web::TreeView& tree = browser->Get<web::TreeView>("TreeView1");
    ASSERT_EQ(tree.Roots().size(), 1u);
    const web::TreeNode& root = *tree.Roots().front();
    EXPECT_EQ(root.Text(), "Time Reports");
    std::vector<std::string> captions;
    for (const auto& node : root.Children())
        captions.push_back(node->Text() + (node->Expanded() ? "+" : "") + "(" +
                           std::to_string(node->Children().size()) + ")");
    EXPECT_EQ(captions, (std::vector<std::string>{"empty(0)", "sub(1)", "Alpha(0)"}));
    EXPECT_EQ(root.Children()[1]->Children().front()->Text(), "Inner");

    RunReport(*browser);
    EXPECT_EQ(browser->Messages(), std::vector<std::string>{"You must select a report first."});
}

TEST_P(ReportPages, PreviewShowsTheChosenClientInTheRange)
{
    auto browser = Open("Administrator", UserLevel::Administrator, PageKind::Reports);
    const auto shown = [&browser](const char* list) { return browser->Get<web::ComboBox>(list).Text(); };
    for (const char* list : {"cboDivision", "cboEmployee", "cboClient", "cboProject", "cboTask", "cboStatus"})
        EXPECT_EQ(shown(list), "-- No Selection --") << list;
    ClickTemplate(*browser, "Time by Employee");
    EXPECT_TRUE(browser->Get<web::ComboBox>("cboClient").Enabled());
    SetWeek(*browser, 4, 6);
    browser->Select("cboClient", "Acme Ltd");
    browser->Change("cboClient");
    // The client's projects and their tasks are listed afresh, nothing chosen yet.
    EXPECT_EQ(shown("cboProject"), "-- No Selection --");
    EXPECT_EQ(shown("cboTask"), "-- No Selection --");
    RunReport(*browser);
    EXPECT_EQ(browser->Messages(), std::vector<std::string>{});
    const std::string pdf = OpenedPdf(*browser);
    EXPECT_THAT(pdf, HasSubstr("Wireframes"));
    EXPECT_THAT(pdf, HasSubstr("Layout"));
    EXPECT_THAT(pdf, Not(HasSubstr("Testing")));        // 8 March, outside the range
    EXPECT_THAT(pdf, Not(HasSubstr("Ledger review")));  // other client
}

// While the workers are busy the report waits in line: the page says where, and Cancel takes
// it out of the line without a file or a message; the next preview runs.
TEST_P(ReportPages, WaitingReportShowsItsPlaceAndCanBeCancelled)
{
    auto browser = Open("Administrator", UserLevel::Administrator, PageKind::Reports);
    ClickTemplate(*browser, "Time by Employee");
    SetWeek(*browser, 4, 6);
    {
        WorkersHeld held;
        browser->Click("btnPreview");
        EXPECT_TRUE(browser->Get<web::Region>("rgnReportJob").Visible());
        EXPECT_EQ(browser->Get<web::Label>("lblReportJob").Caption(),
                  "The report waits for a free report worker: number 1.");
        EXPECT_TRUE(browser->Get<web::Timer>("tmrReportJob").Enabled());
        // One report at a time per session.
        browser->Click("btnPreview");
        EXPECT_EQ(browser->Messages(),
                  std::vector<std::string>{"Your report is still running. Cancel it first to run another one."});
        browser->ClearMessages();

        browser->Click("btnCancelReport");
        EXPECT_EQ(browser->Get<web::Label>("lblReportJob").Caption(), "The report was cancelled.");
        EXPECT_FALSE(browser->Get<web::Button>("btnCancelReport").Visible());
        EXPECT_FALSE(browser->Get<web::Timer>("tmrReportJob").Enabled());
    }
    EXPECT_EQ(browser->NewWindows(), std::vector<std::string>{});
    EXPECT_EQ(browser->Messages(), std::vector<std::string>{});
    RunReport(*browser);
    EXPECT_THAT(OpenedPdf(*browser), HasSubstr("Wireframes"));
}

// A report that waited or ran for longer than the cache keeps files is still there when it
// ends, and is kept for the cache's time from then.
TEST_P(ReportPages, FinishedReportIsKeptForTheCacheTimeFromItsEnd)
{
    auto browser = Open("Administrator", UserLevel::Administrator, PageKind::Reports);
    web::WebApplication& app = browser->Session().Application();
    app.SetSessionTimeout(std::chrono::hours(1));
    const auto expiry = app.Settings().cacheExpiry;
    ClickTemplate(*browser, "Time by Employee");
    SetWeek(*browser, 4, 6);
    {
        WorkersHeld held;
        browser->Click("btnPreview");
        app.SweepIdleSessions(std::chrono::steady_clock::now() + expiry + std::chrono::minutes(1));
    }
    BackgroundReport* run = ReportsOf(browser->Session(), PageFixture::User(*browser)).Background();
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(run->WaitFor(std::chrono::seconds(60)));
    browser->TimerTick("tmrReportJob");
    const auto finished = std::chrono::steady_clock::now();
    EXPECT_THAT(browser->Get<web::Label>("lblReportJob").Caption(), HasSubstr("The report is ready"));
    EXPECT_THAT(OpenedPdf(*browser), HasSubstr("Wireframes"));

    app.SweepIdleSessions(finished + expiry - std::chrono::seconds(5));
    EXPECT_THAT(OpenedPdf(*browser), HasSubstr("Wireframes"));
    app.SweepIdleSessions(finished + expiry + std::chrono::seconds(5));
    EXPECT_THAT(OpenedPdf(*browser), HasSubstr("(no file for"));
}

TEST_P(ReportPages, UserGetsOwnRowsEvenWhenPostingAnotherEmployee)
{
    auto browser = Open("EMP2", UserLevel::User, PageKind::Reports);
    EXPECT_FALSE(browser->Get<web::ComboBox>("cboEmployee").Enabled());
    ClickTemplate(*browser, "Time by Employee");
    EXPECT_FALSE(browser->Get<web::ComboBox>("cboEmployee").Enabled());
    SetWeek(*browser);
    // A crafted post of the disabled list: the user's own entry is the only one there, so the
    // post names the no-selection entry, which for a manager would mean everybody.
    web::EventRequest crafted = browser->MakeRequest("btnPreview", "click", "", true);
    crafted.values.Add("cboEmployee", "0");
    browser->Send(crafted);
    FollowReport(*browser);
    const std::string pdf = OpenedPdf(*browser);
    EXPECT_THAT(pdf, HasSubstr("Ledger review"));
    EXPECT_THAT(pdf, HasSubstr("Testing"));
    EXPECT_THAT(pdf, Not(HasSubstr("Wireframes")));
    EXPECT_THAT(pdf, Not(HasSubstr("Draft")));
}

TEST_P(ReportPages, DateThatIsNotADateRunsNothing)
{
    auto browser = Open("Administrator", UserLevel::Administrator, PageKind::Reports);
    ClickTemplate(*browser, "Invoice Report");
    browser->Set("dedtFrom", "31.02.x");
    RunReport(*browser);
    ASSERT_EQ(browser->Messages().size(), 1u);
    EXPECT_THAT(browser->Messages().front(), HasSubstr("Date From:"));
    EXPECT_TRUE(browser->NewWindows().empty());
    EXPECT_EQ(Count("SELECT COUNT(*) AS n FROM Invoices"), 1);

    browser->ClearMessages();
    SetWeek(*browser, 10, 4);
    RunReport(*browser);
    EXPECT_EQ(browser->Messages(), std::vector<std::string>{"The From date should be earlier than the To date."});
}

TEST_P(ReportPages, InvoiceTemplateBillsOnlyForBillingManagers)
{
    auto user = Open("EMP1", UserLevel::User, PageKind::Reports);
    ClickTemplate(*user, "Invoice Report");
    SetWeek(*user);
    RunReport(*user);
    ASSERT_EQ(user->Messages().size(), 1u);
    EXPECT_THAT(user->Messages().front(), HasSubstr("manage billing"));
    EXPECT_EQ(Count("SELECT COUNT(*) AS n FROM Invoices"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) AS n FROM EmployeeTime WHERE Invoice='INV0002'"), 0);

    auto admin = Open("Administrator", UserLevel::Administrator, PageKind::Reports);
    ClickTemplate(*admin, "Invoice Report");
    SetWeek(*admin);
    admin->Select("cboClient", "Birch & Co");
    RunReport(*admin);
    EXPECT_EQ(admin->Messages(), std::vector<std::string>{});
    RunReport(*admin, "btnCreateInvoice");
    EXPECT_EQ(Count("SELECT COUNT(*) AS n FROM EmployeeTime WHERE Invoice='INV0002' AND ClientID='C2'"), 3);
    EXPECT_EQ(Count("SELECT COUNT(*) AS n FROM EmployeeTime WHERE Invoice='INV0002'"), 3);
    EXPECT_THAT(OpenedPdf(*admin), HasSubstr("Ledger review"));
    // Run again: the rows are billed already, and nothing is billed twice.
    RunReport(*admin);
    EXPECT_EQ(admin->Messages(), std::vector<std::string>{"There is nothing to bill for this client and these dates."});
    EXPECT_EQ(Count("SELECT COUNT(*) AS n FROM Invoices WHERE Invoice='INV0003'"), 0);
}

// Without a client an invoice template bills nothing; with one, the page says what it will
// bill, and nothing is created until the user agrees.
TEST_P(ReportPages, AnInvoiceTemplateNeedsOneClientAndAsksFirst)
{
    AddExpense("C2", "2024-03-06", 250, "Train fare");
    auto admin = Open("Administrator", UserLevel::Administrator, PageKind::Reports);
    ClickTemplate(*admin, "Invoice Report");
    SetWeek(*admin);
    RunReport(*admin);
    EXPECT_EQ(admin->Messages(), std::vector<std::string>{"Choose a client: an invoice bills one client."});
    EXPECT_FALSE(admin->Get<web::Region>("rgnInvoiceQuestion").Visible());

    admin->ClearMessages();
    admin->Select("cboClient", "Birch & Co");
    RunReport(*admin);
    ASSERT_TRUE(admin->Get<web::Region>("rgnInvoiceQuestion").Visible());
    // 6 + 4 + 2.25 hours at the client's 120, and the expense.
    EXPECT_THAT(admin->Get<web::Label>("lblInvoiceQuestion").Caption(),
                ::testing::MatchesRegex("This creates invoice INV0002 for Birch & Co, 4 rows, .*1,720\\.00\\."));
    admin->Click("btnCancelInvoice");
    EXPECT_EQ(Count("SELECT COUNT(*) AS n FROM Invoices"), 1);
    EXPECT_EQ(Billed("INV0002"), 0);
    EXPECT_TRUE(admin->NewWindows().empty());

    RunReport(*admin);
    RunReport(*admin, "btnCreateInvoice");
    EXPECT_EQ(Billed("INV0002"), 4);
    EXPECT_EQ(Count("SELECT COUNT(*) AS n FROM Invoices WHERE Invoice='INV0002' AND ClientID='C2'"), 1);
}

// What an invoice would bill changed after the question was asked (another expense of the
// client): the new question is shown and nothing is billed until the user agrees to that one.
TEST_P(ReportPages, AChangedInvoiceIsAskedAgainBeforeItIsCreated)
{
    auto admin = Open("Administrator", UserLevel::Administrator, PageKind::Reports);
    ClickTemplate(*admin, "Invoice Report");
    SetWeek(*admin);
    admin->Select("cboClient", "Birch & Co");
    RunReport(*admin);
    ASSERT_TRUE(admin->Get<web::Region>("rgnInvoiceQuestion").Visible());

    AddExpense("C2", "2024-03-06", 250, "Train fare");
    RunReport(*admin, "btnCreateInvoice");
    const std::string question = admin->Get<web::Label>("lblInvoiceQuestion").Caption();
    EXPECT_THAT(question,
                ::testing::MatchesRegex("This creates invoice INV0002 for Birch & Co, 4 rows, .*1,720\\.00\\."));
    EXPECT_EQ(admin->Messages(), std::vector<std::string>{"What the invoice would bill has changed: " + question});
    EXPECT_EQ(Count("SELECT COUNT(*) AS n FROM Invoices"), 1);
    EXPECT_EQ(Billed("INV0002"), 0);
    EXPECT_TRUE(admin->NewWindows().empty());

    admin->ClearMessages();
    RunReport(*admin, "btnCreateInvoice");
    EXPECT_EQ(admin->Messages(), std::vector<std::string>{});
    EXPECT_EQ(Billed("INV0002"), 4);
}

// With "approved time only" an invoice leaves unapproved time for a later one.
TEST_P(ReportPages, ApprovedTimeOnlyLeavesUnapprovedTimeUnbilled)
{
    approvedTimeOnly = true;
    fixture.Db().Execute("UPDATE EmployeeTime SET Approved=1 WHERE Comments='Ledger review'");
    auto browser = Open("Administrator", UserLevel::Administrator, PageKind::Billing);
    CreateOnBillingPage(*browser, "Birch & Co");
    EXPECT_EQ(browser->Messages(), std::vector<std::string>{});
    EXPECT_EQ(Count("SELECT COUNT(*) AS n FROM EmployeeTime WHERE Invoice='INV0002'"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) AS n FROM EmployeeTime WHERE Comments='Draft' AND Invoice=''"), 1);
}

// A row belongs to at most one invoice: a new invoice takes only unbilled rows, marking an
// invoice paid moves no row, and deleting an invoice frees its rows for the next one.
TEST_P(ReportPages, InvoicesNeverTakeAnotherInvoicesRows)
{
    fixture.Db().Execute(
        "INSERT INTO EmployeeTime (EmployeeID, WorkDate, ClientID, ProjectID, TaskID, Hours, Comments, Submitted, "
        "Approved, BillingType) VALUES ('EMP2', '2024-03-07', 'C1', 'P1', 'T1', 3, 'Fixes', 1, 1, 0)");
    auto browser = Open("Administrator", UserLevel::Administrator, PageKind::Billing);
    browser->Click("btnNew");
    browser->Select("cboClient", "Acme Ltd");
    browser->Check("chkAllOutstanding", true);
    browser->Click("btnSave");
    ASSERT_EQ(browser->Messages(), std::vector<std::string>{});
    EXPECT_EQ(browser->Get<web::Edit>("edtInvoice").Text(), "INV0002");
    EXPECT_EQ(Billed("INV0001"), 3);
    EXPECT_EQ(Billed("INV0002"), 1);

    // INV0001 marked paid: Edit, tick, Save, with the date boxes selecting every C1 row.
    browser->Select("cboClient", "Acme Ltd");
    browser->RowClick("dbgrdInvoices", 0);
    ASSERT_EQ(browser->Get<web::Edit>("edtInvoice").Text(), "INV0001");
    browser->Click("btnEdit");
    browser->Check("chkPaid", true);
    SetWeek(*browser, 1, 31);
    browser->Click("btnSave");
    EXPECT_EQ(browser->Messages(), std::vector<std::string>{});
    EXPECT_EQ(Count("SELECT COUNT(*) AS n FROM Invoices WHERE Invoice='INV0001' AND Paid=1"), 1);
    EXPECT_EQ(Billed("INV0001"), 3);
    EXPECT_EQ(Billed("INV0002"), 1);

    // Without a client no invoice is made.
    browser->Click("btnNew");
    browser->Check("chkAllOutstanding", true);
    browser->Click("btnSave");
    EXPECT_EQ(browser->Messages(), std::vector<std::string>{"Choose a client: an invoice bills one client."});
    EXPECT_EQ(Count("SELECT COUNT(*) AS n FROM Invoices"), 2);

    // Deleting INV0001 frees its rows: the next invoice of the client takes them.
    browser = Open("Administrator", UserLevel::Administrator, PageKind::Billing);
    browser->RowClick("dbgrdInvoices", 0);
    ASSERT_EQ(browser->Get<web::Edit>("edtInvoice").Text(), "INV0001");
    browser->Click("btnDelete");
    EXPECT_EQ(Billed("INV0001"), 0);
    CreateOnBillingPage(*browser, "Acme Ltd");
    EXPECT_EQ(browser->Messages(), std::vector<std::string>{});
    EXPECT_EQ(Billed(browser->Get<web::Edit>("edtInvoice").Text()), 3);
    EXPECT_EQ(Billed("INV0002"), 1);
}

// The invoice lists and totals every row it bills: its time and its expenses.
TEST_P(ReportPages, TheInvoiceListsAndTotalsItsTimeAndExpenses)
{
    AddExpense("C2", "2024-03-06", 250, "Train fare");
    AddExpense("C1", "2024-03-06", 99, "Other client");
    auto browser = Open("Administrator", UserLevel::Administrator, PageKind::Billing);
    CreateOnBillingPage(*browser, "Birch & Co");
    ASSERT_EQ(browser->Messages(), std::vector<std::string>{});
    EXPECT_EQ(Billed("INV0002"), 4);
    RunReport(*browser);
    const std::string pdf = OpenedPdf(*browser);
    EXPECT_THAT(pdf, HasSubstr("Train fare"));
    EXPECT_THAT(pdf, Not(HasSubstr("Other client")));
    EXPECT_THAT(pdf, Not(HasSubstr("Wireframes")));  // INV0001's
    EXPECT_THAT(pdf, ::testing::ContainsRegex("Total hours +12\\.25"));
    EXPECT_THAT(pdf, ::testing::ContainsRegex("Expenses +250\\.00"));
    EXPECT_THAT(pdf, ::testing::ContainsRegex("Amount due +[^0-9]*1,720\\.00"));
}

TEST_P(ReportPages, BillingPageCreatesMarksPaysAndDeletes)
{
    auto browser = Open("Administrator", UserLevel::Administrator, PageKind::Billing);
    EXPECT_EQ(browser->Get<web::Edit>("edtInvoice").Text(), "INV0001");
    browser->Click("btnNew");
    browser->Select("cboClient", "Birch & Co");
    browser->Set("dtpInvoiceDate", DateText(*browser, 11));
    SetWeek(*browser, 4, 7);
    browser->Click("btnSave");
    EXPECT_EQ(browser->Messages(), std::vector<std::string>{});
    const std::string number = browser->Get<web::Edit>("edtInvoice").Text();
    EXPECT_EQ(number, "INV0002");
    // C2's rows of 4 to 7 March; 10 March is outside.
    EXPECT_EQ(Count("SELECT COUNT(*) AS n FROM EmployeeTime WHERE Invoice='INV0002'"), 2);

    RunReport(*browser);
    EXPECT_THAT(OpenedPdf(*browser), HasSubstr("Ledger review"));

    browser->Click("btnEdit");
    browser->Set("dtpPaidDate", DateText(*browser, 20));
    browser->Check("chkPaid", true);
    browser->Click("btnSave");
    EXPECT_EQ(browser->Messages(), std::vector<std::string>{});
    EXPECT_EQ(Count("SELECT COUNT(*) AS n FROM Invoices WHERE Invoice='INV0002' AND Paid=1 AND PaidDate IS NOT NULL"),
              1);

    browser->Click("btnDelete");
    EXPECT_EQ(Count("SELECT COUNT(*) AS n FROM Invoices WHERE Invoice='INV0002'"), 0);
    // The rows are billed by nothing now: their number goes with the invoice.
    EXPECT_EQ(Count("SELECT COUNT(*) AS n FROM EmployeeTime WHERE Invoice='INV0002'"), 0);
}

TEST_P(ReportPages, BillingRefusesADateThatIsNotADate)
{
    auto browser = Open("Administrator", UserLevel::Administrator, PageKind::Billing);
    browser->Click("btnNew");
    browser->Set("dtpInvoiceDate", "soon");
    browser->Click("btnSave");
    ASSERT_EQ(browser->Messages().size(), 1u);
    EXPECT_THAT(browser->Messages().front(), HasSubstr("Invoice Date:"));
    EXPECT_EQ(Count("SELECT COUNT(*) AS n FROM Invoices"), 1);
}

// Each refusal of Save says what is wrong, bills nothing and leaves the new invoice open for
// editing. Dates are typed as written, "@N" standing for N March 2024.
TEST_P(ReportPages, BillingSaveRefusesWithAMessageAndBillsNothing)
{
    struct Case {
        std::string client;  // empty: none chosen
        std::string invoiceDate, paidDate, from, to;
        std::string message;
        std::string focus;  // the control given the focus; empty: none
    };
    const Case cases[] = {
        {"Birch & Co", "soon", "", "@4", "@10", "Invoice Date: \"soon\" is not a date.", ""},
        {"Birch & Co", "@11", "later", "@4", "@10", "Paid Date: \"later\" is not a date.", ""},
        {"Birch & Co", "@11", "@9", "@4", "@10", "Your invoice date cannot be sooner that the pay date.",
         "dtpInvoiceDate"},
        {"", "@11", "", "@4", "@10", "Choose a client: an invoice bills one client.", ""},
        {"Birch & Co", "@11", "", "", "@10", "Fill in both dates, or check All Outstanding.", ""},
        {"Birch & Co", "@11", "", "@4", "x", "Date to: \"x\" is not a date.", ""},
        {"Birch & Co", "@11", "", "@20", "@25", "There is nothing to bill for this client and these dates.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto browser = Open("Administrator", UserLevel::Administrator, PageKind::Billing);
        const auto typed = [&browser](const std::string& text) {
            return text.starts_with("@") ? DateText(*browser, std::stoi(text.substr(1))) : text;
        };
        browser->Click("btnNew");
        if (!c.client.empty())
            browser->Select("cboClient", c.client);
        browser->Set("dtpInvoiceDate", typed(c.invoiceDate));
        browser->Set("dtpPaidDate", typed(c.paidDate));
        browser->Set("dedtFrom", typed(c.from));
        browser->Set("dedtTo", typed(c.to));
        browser->Click("btnSave");
        EXPECT_EQ(browser->Messages(), std::vector<std::string>{c.message});
        if (!c.focus.empty())
            EXPECT_EQ(browser->FocusedControl(), c.focus);
        EXPECT_TRUE(browser->Get<web::ImageButton>("btnSave").Enabled());
        EXPECT_EQ(Count("SELECT COUNT(*) AS n FROM Invoices"), 1);
        EXPECT_EQ(Billed("INV0002"), 0);
    }
}

// Templates that would never finish (a variable that uses itself, two that use each other) or
// that nest past what a stack holds: selecting or running one gives a message naming the
// template below the reports folder and its line, and the session goes on serving.
TEST_P(ReportPages, BrokenTemplatesGiveMessagesAndTheSessionGoesOn)
{
    const std::string folder = fixture.Root() + "reports/";
    std::filesystem::create_directories(folder + "Sub");
    std::filesystem::copy_file(ShippedReportsFolder() + "Time by Employee.fr3", folder + "Good.fr3");
    const auto withVariables = [](const std::string& variables) {
        return "<Report>\n<Variables>\n" + variables +
               "</Variables>\n<Page>\n<ReportTitle height=\"5\">\n<Text>[A]</Text>\n</ReportTitle>\n"
               "</Page>\n</Report>\n";
    };
    fixture.WriteFile(folder + "Sub/Loop.fr3", withVariables("<Variable name=\"A\">A + 1</Variable>\n"));
    fixture.WriteFile(folder + "Pair.fr3", withVariables("<Variable name=\"A\">B</Variable>\n"
                                                         "<Variable name=\"B\">A</Variable>\n"));
    fixture.WriteFile(folder + "Deep.fr3", "<Report>\n<Page>\n<MasterData height=\"5\">\n<Text>[" +
                                               std::string(20000, '(') + "1" + std::string(20000, ')') +
                                               "]</Text>\n</MasterData>\n</Page>\n</Report>\n");

    auto browser = Open("EMP2", UserLevel::User, PageKind::Reports, folder);
    SetWeek(*browser);
    struct Step {
        const char* click;
        bool failsWhenSelected;  // else only running it fails
        const char* message;
    };
    const Step steps[] = {
        {"Deep", true, "Report template \"Deep.fr3\", line 4: nested more than 100 levels deep"},
        {"Sub/Loop", false,
         "Report template \"Sub/Loop.fr3\", line 7 (band ReportTitle): variable \"A\" (line 3) uses itself."},
        {"Pair", false,
         "Report template \"Pair.fr3\", line 8 (band ReportTitle): variables use each other in a loop: A (line 3) -> "
         "B (line 4) -> A."},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.click);
        browser->ClearMessages();
        ClickTemplate(*browser, step.click);
        ASSERT_EQ(browser->Messages().size(), step.failsWhenSelected ? 1u : 0u);
        browser->ClearMessages();
        RunReport(*browser);
        ASSERT_EQ(browser->Messages().size(), 1u);
        EXPECT_THAT(browser->Messages().front(), HasSubstr(step.message));
        EXPECT_THAT(browser->Messages().front(), Not(HasSubstr(folder)));
        EXPECT_TRUE(browser->NewWindows().empty());
    }

    browser->ClearMessages();
    ClickTemplate(*browser, "Good");
    RunReport(*browser);
    EXPECT_EQ(browser->Messages(), std::vector<std::string>{});
    EXPECT_THAT(OpenedPdf(*browser), HasSubstr("Ledger review"));
}

// The reports page's messages name templates below the reports folder and show the folder's
// own name only: nothing of the server's folders reaches a user.
TEST_P(ReportPages, MessagesHoldNoServerPaths)
{
    const std::string folder = fixture.Root() + "reports/";
    fixture.WriteFile(folder + "Sub/Gone.fr3", "<Report><Page><MasterData height=\"5\"/></Page></Report>");
    fixture.WriteFile(folder + "Broken.fr3", "<Report>\n<Page>\n<Masterdata height=\"5\"/></Page></Report>");
    fixture.WriteFile(folder + "Image.fr3",
                      "<Report>\n<Page>\n<ReportTitle height=\"5\">\n"
                      "<Image src=\"logo.png\" width=\"10\" height=\"4\"/>\n"
                      "</ReportTitle></Page></Report>");
    fixture.WriteFile(folder + "logo.png", "not a picture");
    struct Case {
        UserLevel level;
        std::string reportsFolder;
        std::vector<std::string> clicks;  // templates clicked in turn; "!" previews, "-X" removes file X
        std::string message;
    };
    const Case cases[] = {
        {UserLevel::User, fixture.Root() + "gone/", {}, "The report folder: gone does not exist."},
        {UserLevel::Manager, fixture.Root() + "gone/", {}, "The report folder: gone does not exist."},
        {UserLevel::User, folder, {"Sub/Gone", "-Sub/Gone.fr3", "!"}, "Missing report file: Sub/Gone.fr3."},
        {UserLevel::User, folder, {"Broken"}, "Report template \"Broken.fr3\", line 3: unknown band <Masterdata>."},
        {UserLevel::Manager,
         folder,
         {"Image", "!"},
         "Report template \"Image.fr3\", line 4 (band ReportTitle): the image \"logo.png\" cannot be read as PNG."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        fixture.WriteFile(folder + "Sub/Gone.fr3", "<Report><Page><MasterData height=\"5\"/></Page></Report>");
        auto browser = Open(c.level == UserLevel::User ? "EMP2" : "EMP1", c.level, PageKind::Reports, c.reportsFolder);
        SetWeek(*browser);
        for (const std::string& click : c.clicks) {
            if (click == "!")
                RunReport(*browser);
            else if (click.front() == '-')
                std::filesystem::remove(folder + click.substr(1));
            else
                ClickTemplate(*browser, click);
        }
        ASSERT_EQ(browser->Messages().size(), 1u);
        EXPECT_EQ(browser->Messages().front(), c.message);
        EXPECT_THAT(browser->Messages().front(), Not(HasSubstr(fixture.Root())));
    }

    // The administrator keeps the folder and sees it as set.
    auto admin = Open("Administrator", UserLevel::Administrator, PageKind::Reports, fixture.Root() + "gone/");
    EXPECT_EQ(admin->Messages(),
              std::vector<std::string>{"The report folder: " + fixture.Root() + "gone/ does not exist."});
}

HW_INSTANTIATE_DATABASE_TESTS(ReportPages);

}  // namespace
}  // namespace hw::test
