// The workflow on the timesheet page through the headless driver: the buttons, the status, the
// rights the handlers check themselves, and the notification mails: queued in the outbox by the
// page, delivered to a real SMTP server by the outbox worker.
#include <chrono>
#include <filesystem>

#include "data/dialect.h"
#include "mail/outbox_worker.h"
#include "mail/smtp_peer.h"
#include "timesheet/page_fixture.h"
#include "timesheet/timesheet_page.h"
#include "web/menu.h"

namespace hw::test {
namespace {

// Each test stores time entries, opens one or more logged-in sessions, clicks through the page and
// then checks what came of it: the status caption, the messages, the entry flags, the audit rows,
// the banked time and the outbox. The session settings come from a callback that reads smtpPort
// and configure when it runs, so a test sets both before it calls Open. A click only puts a mail
// in the MailOutbox table; Deliver then runs a worker on the same database, and the SmtpPeer
// listening on smtpPort records what arrives.
class WorkflowPageTest : public TimesheetPageTest {
protected:
    WorkflowPageTest()
    {
        Exec("UPDATE Employees SET EMail='carl@example.com' WHERE EmployeeID='e1'");
        // The lambda captures this, not the values, so a port or configure assigned later in the
        // test body still takes effect for sessions opened after that.
        setup = [this](TIWUserSession& user) {
            user.cfg.ManagersApproveTimesheets = true;
            user.cfg.EmailOnApproved = true;
            user.cfg.Mail.HostAddress = "127.0.0.1";
            user.cfg.Mail.SMTPPort = static_cast<uint16_t>(smtpPort);
            user.cfg.Mail.From = "hourwise@example.com";
            user.cfg.Mail.ConnectTimeoutMs = 1000;
            user.cfg.Mail.SendTimeoutMs = 2000;
            // Runs last so that a test can override any default above, as the rights test does
            // with ManagersApproveTimesheets. An empty function is skipped, because calling it
            // would throw.
            if (configure)
                configure(user.cfg);
        };
    }

    // The audit table's name depends on the database protocol, so the query is built at run time.
    // Only rows of e1 are read; what is audited for other employees does not show here.
    std::vector<std::string> AuditStates()
    {
        std::vector<std::string> states;
        for (const db::Row& row :
             Db().Query("SELECT State FROM " + AuditTable(Db().Protocol()) + " WHERE EmployeeID='e1'"))
            states.push_back(row.Text("State"));
        return states;
    }
    // Takes the first row without a check, so the id must belong to an existing employee.
    double Banked(const std::string& id)
    {
        return Db().Query("SELECT BankedTime FROM Employees WHERE EmployeeID=" + SqlTextLiteral(id))[0].Float(
            "BankedTime");
    }
    std::string Status(web::TestDriver& browser) { return browser.Get<web::Label>("lblStatusBar").Caption(); }
    // What a server's outbox worker sends now, to the test's SMTP server.
    int Deliver()
    {
        // The worker gets three callbacks: the mail settings, the connection and the log. The
        // settings repeat the host, port and sender of the sessions; everything else keeps TMail's
        // defaults.
        OutboxWorker worker({[this] {
                                 TMail mail;
                                 mail.HostAddress = "127.0.0.1";
                                 mail.SMTPPort = static_cast<uint16_t>(smtpPort);
                                 mail.From = "hourwise@example.com";
                                 return mail;
                             },
                             [this] { return std::shared_ptr<db::Connection>(&Db(), [](db::Connection*) {}); },
                             [](const std::string& line) { ADD_FAILURE() << line; }});
        return worker.SendDueMails();
    }
    // The outbox's mails: subject and status, oldest first.
    std::vector<std::pair<std::string, std::string>> Outbox()
    {
        std::vector<std::pair<std::string, std::string>> mails;
        for (const db::Row& row : Db().Query("SELECT Subject,Status FROM MailOutbox ORDER BY ID"))
            mails.emplace_back(row.Text(0), row.Text(1));
        return mails;
    }

    // Tests that deliver mail, or need a server to be there, replace this with the port of their
    // SmtpPeer before opening a session.
    int smtpPort = 1;
    std::function<void(TConfig&)> configure;
};

TEST_P(WorkflowPageTest, SubmitApproveRejectSubmitWithMails)
{
    SmtpPeer smtp({});
    smtpPort = smtp.Port();
    // The approval mail is switched on in the common setup; this switch is added by the tests that
    // go on to click the reject button.
    configure = [](TConfig& cfg) { cfg.SendEmailReminders = true; };
    Store(Stored().On(kMonday).Hours(8));
    Store(Stored().On(Day(2)).Hours(2).Type(2));

    auto employee = Open("e1", "U");
    employee->Click("btnSubmit");
    EXPECT_EQ(Status(*employee), "Submitted");
    EXPECT_FALSE(Shown(*employee, "btnSubmit"));
    for (const Stored& e : StoredEntries())
        EXPECT_TRUE(e.submitted);

    auto manager = Open("boss", "M");
    manager->Select("cboEmployee", "Carl");
    manager->Change("cboEmployee");
    EXPECT_EQ(Status(*manager), "Submitted");
    manager->Click("btnApprove");
    EXPECT_EQ(Status(*manager), "Approved");
    // Approval charges the 40 to the stored balance at once. The last check of this test relies on
    // it: -40 after approving, 0 again after rejecting.
    EXPECT_DOUBLE_EQ(Banked("e1"), -40);
    for (const Stored& e : StoredEntries())
        EXPECT_TRUE(e.approved);
    EXPECT_EQ(Deliver(), 1);
    auto mails = smtp.Received(1);
    // An ASSERT, not an EXPECT, because the lines below index into the vector and must not run
    // when the mail is missing.
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].recipients, std::vector<std::string>{"carl@example.com"});
    EXPECT_EQ(mails[0].subject, "Timesheet approved");
    EXPECT_EQ(mails[0].body, "This is a notification that your timesheet for the week starting " + DateText(kMonday) +
                                 " has been approved.");

    manager->Click("btnRejectTimesheet");
    EXPECT_EQ(Status(*manager), "Rejected");
    EXPECT_FALSE(Shown(*manager, "btnRejectTimesheet"));
    EXPECT_TRUE(Shown(*manager, "btnSubmit"));
    EXPECT_EQ(Deliver(), 1);
    // The peer's list is cumulative: it still holds the approval mail at index 0, so the rejection
    // is the second of two.
    mails = smtp.Received(2);
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[1].subject, "Rejected Timesheet");
    EXPECT_EQ(mails[1].body,
              "The timesheet you submitted for the week of " + DateText(kMonday) + " has been rejected.");
    // Rejecting clears both flags, not just the approval. That is why the employee's new session
    // below reads "UnSubmitted" while the manager's page says "Rejected".
    for (const Stored& e : StoredEntries())
        EXPECT_FALSE(e.submitted || e.approved);

    auto again = Open("e1", "U");
    EXPECT_EQ(Status(*again), "UnSubmitted");
    again->Click("btnSubmit");
    EXPECT_EQ(Status(*again), "Submitted");
    EXPECT_EQ(AuditStates(), (std::vector<std::string>{"submitted timesheet", "approved timesheet",
                                                       "rejected timesheet", "submitted timesheet"}));
    EXPECT_DOUBLE_EQ(Banked("e1"), 0) << "the rejection took the approval's charge back";
}

// Submitting disables the grid of an employee; the next period, not submitted, takes input again.
TEST_P(WorkflowPageTest, AfterSubmittingTheNextPeriodIsEditable)
{
    Store(Stored().On(kMonday).Hours(8));
    auto employee = Open("e1", "U");
    employee->Click("btnSubmit");
    EXPECT_FALSE(Sheet(*employee).Enabled());

    // Day(7) lies in the week after the submitted one. Set fills in the date and Change raises the
    // event that makes the page switch periods, so both are needed, in this order.
    employee->Set("DateEdit1", DateText(Day(7)));
    employee->Change("DateEdit1");
    EXPECT_TRUE(Sheet(*employee).Enabled());
    EXPECT_TRUE(Shown(*employee, "btnSave"));
}

// A session in another language mails and audits in that language.
TEST_P(WorkflowPageTest, ApprovalMailAndAuditSpeakTheSessionsLanguage)
{
    SmtpPeer smtp({});
    smtpPort = smtp.Port();
    std::filesystem::create_directories(DataFolder() + "Languages");
    // The language file has to be in place before the session opens. copy_file without options
    // fails if the target exists, so the data folder must not already hold this file; DataFolder()
    // must end in a separator, as the path is joined by plain concatenation.
    std::filesystem::copy_file(std::string(HOURWISE_SOURCE_DIR) + "/share/Languages/Deutsch.lng",
                               DataFolder() + "Languages/Deutsch.lng");
    configure = [](TConfig& cfg) { cfg.Language = "Deutsch"; };
    Store(Stored().On(kMonday).Hours(8).Submitted(true));
    auto admin = Open("Administrator", "A");
    admin->Select("cboEmployee", "Carl");
    admin->Change("cboEmployee");
    admin->Click("btnApprove");
    EXPECT_EQ(Status(*admin), "Genehmigt");
    // Deliver passes the worker no language, so German text in the mail means it was worded when
    // the page queued it.
    EXPECT_EQ(Deliver(), 1);
    const auto mails = smtp.Received(1);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].subject, "Stundenzettel genehmigt");
    // The two escapes are the UTF-8 bytes of ü. A hex escape takes in every hex digit that
    // follows; the "r" after it is none, so the string need not be split here.
    EXPECT_EQ(mails[0].body, "Hiermit teilen wir Ihnen mit, dass Ihr Stundenzettel f\xC3\xBCr die Woche ab " +
                                 DateText(kMonday) + " genehmigt wurde.");
    EXPECT_EQ(AuditStates(), std::vector<std::string>{"Stundenzettel genehmigt"});
}

// The handlers refuse whoever may not act, whatever the page shows.
TEST_P(WorkflowPageTest, HandlersCheckRightsThemselves)
{
    Store(Stored().On(kMonday).Hours(8).Submitted(true));
    struct Case {
        const char* what;
        std::string login, level, shown;
        bool managersApprove;
        // A pointer to the handler itself, so that a case can call it even where the page would
        // hide its button.
        void (TfrmTimesheet::*action)();
    };
    const Case cases[] = {
        {"user approving", "e1", "U", "e1", true, &TfrmTimesheet::ApproveTimesheet},
        {"user rejecting", "e1", "U", "e1", true, &TfrmTimesheet::RejectTimesheet},
        {"manager where managers may not approve", "boss", "M", "e1", false, &TfrmTimesheet::ApproveTimesheet},
        {"manager of somebody else's employee", "boss", "M", "tess", true, &TfrmTimesheet::RejectTimesheet},
        {"user submitting for another employee", "e2", "U", "e1", true, &TfrmTimesheet::SubmitTimesheet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Overrides the common setup, which lets managers approve. Only the third case turns it
        // off, so there the refusal comes from the setting and not from whose employee it is.
        configure = [&c](TConfig& cfg) { cfg.ManagersApproveTimesheets = c.managersApprove; };
        auto browser = Open(c.login, c.level);
        auto& page = dynamic_cast<TfrmTimesheet&>(browser->CurrentPage());
        // Puts the target employee straight into the session state, past the combo box, which need
        // not offer that employee to this login.
        User(*browser).state.EmployeeID = c.shown;
        (page.*c.action)();
        // The handler was called outside any browser event; this click makes a round trip through
        // the page, after which the refusal can be read from the browser.
        browser->Click("btnLoad");
        EXPECT_FALSE(browser->Messages().empty());
        EXPECT_EQ(browser->Messages().front(), "You are not allowed to do this.");
    }
    // Checked once after all cases: a rejection that got through would have cleared submitted, an
    // approval would have set approved. Submitting an already submitted entry changes neither
    // flag, so that case rests on the message and the audit.
    EXPECT_TRUE(StoredEntries()[0].submitted);
    EXPECT_FALSE(StoredEntries()[0].approved);
    EXPECT_TRUE(AuditStates().empty());
    EXPECT_DOUBLE_EQ(Banked("e1"), 0);
}

TEST_P(WorkflowPageTest, ProjectApprovalModeApprovesTheChosenProject)
{
    Store(Stored().On(kMonday).Hours(8));
    Store(Stored().Of("e2").On(Day(1)).Hours(6));
    // The third entry is the counter-example: same employee and week as the first but project p2,
    // so it must stay unapproved when "Build", which is p1, is approved.
    Store(Stored().On(Day(2)).Accounts("c2", "p2", "t2").Hours(3));
    auto admin = Open("Administrator", "A");
    admin->Select("cboEmployee", "Carl");  // an employee whose week has time: approving is offered
    admin->Change("cboEmployee");
    admin->Click("ApproveProjects1");
    EXPECT_TRUE(Shown(*admin, "cboApproveProject"));
    EXPECT_FALSE(Shown(*admin, "cboEmployee"));
    EXPECT_EQ(admin->Get<web::Label>("lblEmployee").Caption(), "Project:");
    admin->Select("cboApproveProject", "Build");
    admin->Change("cboApproveProject");
    admin->Click("btnApprove");
    EXPECT_EQ(Status(*admin), "Project approved");

    // Reads the first matching row only, which is enough here because each employee and project
    // pair has exactly one entry.
    const auto projectApproved = [this](const std::string& employee, const std::string& project) {
        return Db().Query("SELECT ProjectApproved FROM EmployeeTime WHERE EmployeeID=" + SqlTextLiteral(employee) +
                          " AND ProjectID=" + SqlTextLiteral(project))[0]
                   .Int("ProjectApproved") == 1;
    };
    EXPECT_TRUE(projectApproved("e1", "p1"));
    EXPECT_TRUE(projectApproved("e2", "p1"));
    EXPECT_FALSE(projectApproved("e1", "p2"));
    // A project's approval is no approval of anyone's period: nobody's banked time changes.
    EXPECT_DOUBLE_EQ(Banked("e1"), 0);
    EXPECT_DOUBLE_EQ(Banked("e2"), 0);

    // The same menu item switches the mode off again, and the employee box takes the place of the
    // project box.
    admin->Click("ApproveProjects1");
    EXPECT_TRUE(Shown(*admin, "cboEmployee"));
    EXPECT_FALSE(Shown(*admin, "cboApproveProject"));
}

TEST_P(WorkflowPageTest, OverTheEnforcedMaximumNothingIsSubmitted)
{
    configure = [](TConfig& cfg) {
        cfg.MaxHoursPerWeek = 40;
        cfg.EnforceMaxHoursPerWeek = true;
    };
    Store(Stored().On(kMonday).Hours(24));
    // The type 3 hours count towards the maximum: 24 + 20 = 44 is over 40, while the 24 hours of
    // Monday alone would pass.
    Store(Stored().On(Day(1)).Hours(20).Type(3));
    auto browser = Open("e1", "U");
    browser->Click("btnSubmit");
    EXPECT_EQ(browser->Messages(), std::vector<std::string>{"You have entered more hours than are allowed."});
    EXPECT_FALSE(StoredEntries()[0].submitted);
    EXPECT_TRUE(AuditStates().empty());
}

// A mail server that accepts connections and never answers, with the real time-outs (10 s to
// greet): approving and rejecting only queue their mails, so neither waits for it, and the
// mails stay queued for the worker.
TEST_P(WorkflowPageTest, ApproveAndRejectQueueTheirMailsInsteadOfSendingThem)
{
    SmtpPeer dead({.account = "", .noLoginMechanism = false, .tls = false, .dead = true});
    smtpPort = dead.Port();
    configure = [](TConfig& cfg) {
        cfg.SendEmailReminders = true;
        // The common setup shortens the time-outs to 1 and 2 seconds. With those, a page that did
        // wait for the server could still finish within the 3 seconds allowed below, so TMail's
        // own defaults are put back.
        cfg.Mail.ConnectTimeoutMs = TMail().ConnectTimeoutMs;
        cfg.Mail.SendTimeoutMs = TMail().SendTimeoutMs;
    };
    Store(Stored().On(kMonday).Hours(8).Submitted(true));
    auto admin = Open("Administrator", "A");
    admin->Select("cboEmployee", "Carl");
    admin->Change("cboEmployee");
    // Started after the session is open and the employee chosen, so only the two clicks and their
    // status checks are timed. The steady clock is not affected by changes to the system time.
    const auto start = std::chrono::steady_clock::now();
    admin->Click("btnApprove");
    EXPECT_EQ(Status(*admin), "Approved");
    admin->Click("btnRejectTimesheet");
    EXPECT_EQ(Status(*admin), "Rejected");
    // Well below one SMTP time-out: nothing waited for the mail server.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_TRUE(admin->Messages().empty());
    using Mail = std::pair<std::string, std::string>;
    // Deliver is not called in this test, so both mails must still be "queued", in the order of
    // the clicks.
    EXPECT_EQ(Outbox(), (std::vector<Mail>{{"Timesheet approved", "queued"}, {"Rejected Timesheet", "queued"}}));
}

// An address that cannot be sent to is told for the rejection (whose failure the page shows)
// and nothing is queued.
TEST_P(WorkflowPageTest, AnUnusableAddressIsToldAndNothingIsQueued)
{
    // The closing bracket is missing, which makes the address unreadable. This replaces the good
    // address from the constructor.
    Exec("UPDATE Employees SET EMail='Carl <carl@example.com' WHERE EmployeeID='e1'");
    configure = [](TConfig& cfg) { cfg.SendEmailReminders = true; };
    Store(Stored().On(kMonday).Hours(8).Submitted(true));
    auto admin = Open("Administrator", "A");
    admin->Select("cboEmployee", "Carl");
    admin->Change("cboEmployee");
    admin->Click("btnApprove");
    // Approving reports nothing about the bad address; only the rejection does. The empty outbox
    // at the end covers both.
    EXPECT_TRUE(admin->Messages().empty());
    admin->Click("btnRejectTimesheet");
    ASSERT_EQ(admin->Messages().size(), 1u);
    EXPECT_NE(admin->Messages()[0].find("The mail was not sent: an address cannot be read in"), std::string::npos)
        << admin->Messages()[0];
    EXPECT_TRUE(Outbox().empty());
}

// TEST_P only defines the test bodies; this supplies the database parameters they run with.
HW_INSTANTIATE_DATABASE_TESTS(WorkflowPageTest);

}  // namespace
}  // namespace hw::test
