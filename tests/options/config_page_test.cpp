// The configuration page: the checks of OK with their messages and tabs, OK writing the option
// files and the default timesheet, what users below A may touch, the passwords, the test e-mail.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/default_timesheet.h"
#include "config/text_file.h"
#include "mail/outbox_worker.h"
#include "mail/smtp_peer.h"
#include "options/config_page.h"
#include "session_fixture.h"
#include "web/grid.h"
#include "web/tab_control.h"

namespace hw::test {
namespace {

using Items = std::vector<std::string>;
using Tab = TfrmConfig::Tab;

// Drives the options page through a test browser and then reads the option files back, so each
// test sees both what the page shows and what it stored. The fixture seeds passwords and one
// client, project and task; OnOptions logs a new employee in and opens the page, and the tests
// fill fields and press BitBtn1, the page's OK. A refused OK leaves the browser on frmConfig with
// a message, an accepted one goes on to frmTimesheet. The last two tests follow the test e-mail,
// first into a replaced sender and then through the outbox to a real SMTP server.
std::string FileBytes(const std::string& path)
{
    // Binary mode keeps the byte order mark and the CR LF line ends as they are in the file; the
    // default timesheet is compared byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// GoogleTest builds a new object of this class for each test, so options, employees and the
// database start afresh. Within one test they persist: a case in a loop that saves leaves its
// options to the next case.
class ConfigPageTest : public ::testing::Test {
protected:
    ConfigPageTest() : fixture_("sqlite")
    {
        // The two passwords lie in different option files, this one with the machine options and
        // the mail password with the shared ones. The tests look for both values afterwards to see
        // which were kept, cleared or shown.
        fixture_.SaveMachineOptions([](TConfig& cfg) { cfg.DBPassword = "stored-db-pw"; });
        fixture_.SaveSharedOptions([](TConfig& cfg) { cfg.Mail.EMailPassword = "stored-mail-pw"; });
        auto& db = fixture_.Db();
        // One chain of client, project and task, each row naming the one before it. The IDs differ
        // from the names (C1 and Acme), so a test can tell which of the two the page showed or
        // saved.
        db.Execute("INSERT INTO Clients (ClientID, Name, Active) VALUES ('C1', 'Acme', 1)");
        db.Execute("INSERT INTO Projects (ProjectID, Description, ClientID, Active) VALUES ('P1', 'Build', 'C1', 1)");
        db.Execute("INSERT INTO Tasks (TaskID, Description, ProjectID, Active) VALUES ('T1', 'Dig', 'P1', 1)");
    }

    // Logs in as a new employee of the given level and returns the browser on the options page. It
    // throws where a test would use ASSERT, because the ASSERT macros can only return from
    // functions without a result; GoogleTest reports the exception as a failure of the test.
    std::unique_ptr<web::TestDriver> OnOptions(UserLevel level)
    {
        // The counter rises before use, giving someone1, someone2 and so on, so a test can call
        // this once per case without adding the same employee twice.
        const std::string id = "someone" + std::to_string(++employees_);
        fixture_.AddEmployee(id, "pw", level);
        auto browser = fixture_.Browser();
        SessionFixture::LogIn(*browser, id, "pw");
        browser->Click("btnOptions");
        if (browser->PageName() != "frmConfig")
            throw std::runtime_error("the options page did not open");
        return browser;
    }

    // Shows the tab, then types the value the way a browser on that tab would.
    static void Enter(web::TestDriver& browser, Tab tab, const std::string& name, const std::string& value)
    {
        browser.TabClick("pgcOptions", tab);
        browser.Set(name, value);
    }

    SessionFixture fixture_;
    int employees_ = 0;
};

// Each case makes one faulty entry on an otherwise untouched page. OK must then keep the page
// open, show that one message and bring the tab with the faulty field to the front.
TEST_F(ConfigPageTest, EveryCheckShowsItsMessageOnItsTabAndSavesNothing)
{
    // The tab has two uses: it is where the control is filled in, and where the page must stand
    // after OK. The message repeats the entry as typed, so an empty entry gives a text that starts
    // with a blank.
    struct Case {
        Tab tab;
        std::string control;
        std::string value;
        std::string message;
    };
    // The numbers lie just past their limits: 24 hours for the billing increment, 168.5 for the
    // week, 366 sick days, 53 weeks, port 65536. The test of a successful OK takes 23.99, 168, 365
    // and 52, so together they fix where each of these limits runs. In "4O" the second character
    // is the letter O.
    const Case cases[] = {
        {Tab::General, "edtMinimumBillingIncrement", "abc", "abc is not a valid number of hours."},
        {Tab::General, "edtMinimumBillingIncrement", "24", "You cannot have a minimum bill time of 24 or more hours."},
        {Tab::Intervals, "edtHoursPerWeek", "168.5", "You cannot have more than 168 hours in a work week."},
        {Tab::Intervals, "edtHoursPerWeek", "4O", "4O is not a valid number of hours."},
        {Tab::Intervals, "edtMaxHoursPerWeek", "200", "You cannot have more than 168 hours in a work week."},
        {Tab::Intervals, "edtHoursPerDay", "24.5", "You cannot have more than 24 hours in a day."},
        {Tab::Intervals, "edtHoursPerDay", "", " is not a valid number of hours."},
        {Tab::Intervals, "edtMaxSickDays", "366", "You cannot have more than 365 sick days in a year."},
        {Tab::Intervals, "edtMaxSickDays", "-1", "-1 is not a valid number of days."},
        {Tab::Reporting, "edtRoundingFactor", "0", "You cannot have have a rounding factor of 0."},
        {Tab::Timesheet, "edtPastTimeEntryPeriod", "53", "You cannot have more than 52 weeks in a year."},
        {Tab::Timesheet, "edtPastTimeEntryPeriod", "1.5", "1.5 is not a valid number of weeks."},
        {Tab::Timesheet, "edtTimesheetRows", "ten", "ten is not a valid number of rows."},
        // Beyond what the option holds: it would wrap round to 4464 rows.
        {Tab::Timesheet, "edtTimesheetRows", "70000", "70000 is not a valid number of rows."},
        {Tab::EMail, "edtSMTPPort", "2a", "2a is not a valid SMTP port."},
        {Tab::EMail, "edtSMTPPort", "65536", "65536 is not a valid SMTP port."},
        {Tab::EMail, "edtDefaultFromEMailAddress", "me@host",
         "The entered default email address is not a valid email address."},
        {Tab::EMail, "edtDefaultFromEMailAddress", "me..x@host.com",
         "The entered default email address is not a valid email address."},
        {Tab::Network, "edtIPAddr", "db server!", "db server! is not a valid IP address."},
        {Tab::Network, "edtPort", "", " is not a valid port number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control + "=" + c.value);
        // A new session for each case: neither the message nor the faulty entry of the case before
        // can reach this one.
        auto browser = OnOptions(UserLevel::Administrator);
        if (c.tab == Tab::EMail) {
            // The mail fields take entries only while some mail is sent.
            browser->TabClick("pgcOptions", Tab::EMail);
            // Check sets the state of the box, Click then raises the event in which the page
            // enables its mail fields. Boxes the page need not react to at once are only checked.
            browser->Check("chkEmailOnApproved", true);
            browser->Click("chkEmailOnApproved");
        }
        Enter(*browser, c.tab, c.control, c.value);
        // Leaves the tab of the faulty field, so that for the other tabs the later look at the
        // active tab proves that OK itself switched back.
        browser->TabClick("pgcOptions", Tab::General);
        browser->Click("BitBtn1");

        EXPECT_EQ(browser->PageName(), "frmConfig");
        // Compares the whole list, so a second message beside the expected one fails too.
        EXPECT_EQ(browser->Messages(), Items{c.message});
        EXPECT_EQ(browser->Get<web::TabControl>("pgcOptions").ActiveIndex(), c.tab);
        // 40 is what the options read before any entry is saved; a stored 168.5 or 200 would show
        // here.
        EXPECT_EQ(fixture_.ReadConfig().HoursPerWeek, 40);
    }
}

// Once some kind of mail is switched on, a sender is required in either case, and a host only when
// mail goes by SMTP and not by MAPI.
TEST_F(ConfigPageTest, SendingMailNeedsAHostUnlessMapiAndAlwaysASender)
{
    struct Case {
        bool mapi;
        std::string host;
        std::string from;
        std::string message;  // empty: saved
    };
    // The order counts. The second case is saved, so the third opens with MAPI and a sender
    // already stored and must take both away again to reach its own message.
    const Case cases[] = {
        {false, "", "me@example.com", "You must enter an SMTP mail host."},
        {true, "", "me@example.com", ""},
        {false, "mail.example.com", "", "You must enter a default from email address."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto browser = OnOptions(UserLevel::Administrator);
        browser->TabClick("pgcOptions", Tab::EMail);
        browser->Check("chkSendEmailReminders", true);
        browser->Click("chkSendEmailReminders");
        // Sets the state outright in both directions; leaving it out for false would keep the MAPI
        // choice that the second case stored.
        browser->Check("chkUseMAPI", c.mapi);
        browser->Click("chkUseMAPI");
        // With MAPI on, the host field is disabled and takes no entry, so it is filled only for
        // SMTP.
        if (!c.mapi)
            browser->Set("edtSMTPHost", c.host);
        browser->Set("edtDefaultFromEMailAddress", c.from);
        browser->Click("BitBtn1");

        if (c.message.empty()) {
            EXPECT_EQ(browser->PageName(), "frmTimesheet");
            EXPECT_TRUE(fixture_.ReadConfig().Mail.UseMAPI);
        } else {
            EXPECT_EQ(browser->Messages(), Items{c.message});
            EXPECT_EQ(browser->Get<web::TabControl>("pgcOptions").ActiveIndex(), Tab::EMail);
        }
    }
}

// Fills fields on nearly every tab, presses OK once and reads all of it back, then opens the page
// again to see that a second OK changes nothing. The numbers are the largest the checks let
// through, or close to it.
TEST_F(ConfigPageTest, OkWritesTheThreeOptionFilesAndTheDefaultTimesheet)
{
    auto browser = OnOptions(UserLevel::Administrator);
    Enter(*browser, Tab::General, "edtMinimumBillingIncrement", "23.99");
    // Switched on together with choices the grid shows by name: they are still saved as IDs.
    browser->Check("chkIDInPullDowns", true);
    Enter(*browser, Tab::Intervals, "edtHoursPerWeek", "168");
    browser->Set("edtHoursPerDay", "7.5");
    browser->Set("edtMaxSickDays", "365");
    Enter(*browser, Tab::Timesheet, "edtPastTimeEntryPeriod", "52");
    browser->Select("cboWeekStart", "Wednesday");
    // Brackets and equals signs in a value cannot add keys or sections to the options file (a
    // line break is not taken by any one-line field).
    Enter(*browser, Tab::Terms, "edtEmployee", "Staff [Network] IPAddress=evil");
    // An empty term is no error: it reads back as the built-in word, here "Client".
    browser->Set("edtClient", "");
    browser->Set("edtProject", "Job \"x\"; y");
    // An empty mail port is accepted and reads back as 25, the standard SMTP port, while an empty
    // database port is refused.
    Enter(*browser, Tab::EMail, "edtSMTPPort", "");
    Enter(*browser, Tab::Network, "edtIPAddr", "");

    browser->TabClick("pgcOptions", Tab::DefaultTimesheet);
    // Ticking the box disables the grid, since the rows then come from the week before. It is
    // unticked again because the rows below can be filled only in an enabled grid.
    browser->Check("chkDefaultToPreviousWeeksTimesheet", true);
    browser->Click("chkDefaultToPreviousWeeksTimesheet");
    EXPECT_FALSE(browser->Get<web::Grid>("sgTimesheet").Enabled());
    browser->Check("chkDefaultToPreviousWeeksTimesheet", false);
    browser->Click("chkDefaultToPreviousWeeksTimesheet");
    // Client, then project, then task: each list depends on the choice before it. The Change
    // events tell the page about the first two choices; nothing depends on the task, so it needs
    // none.
    browser->Select("cboClient1", "Acme");
    browser->Change("cboClient1");
    browser->Select("cboProject1", "Build");
    browser->Change("cboProject1");
    browser->Select("cboTask1", "Dig");
    // Quotes and a semicolon test the quoting in the file. The second row has a comment and no
    // IDs, and must be kept as well.
    browser->Set("edtComment1", "say \"hi\"; twice");
    browser->Set("edtComment2", "only a comment");
    browser->Click("BitBtn1");

    // Stops here if OK was refused, and prints the page's messages, which name the field at fault.
    ASSERT_EQ(browser->PageName(), "frmTimesheet") << ::testing::PrintToString(browser->Messages());
    const TConfig saved = fixture_.ReadConfig();
    EXPECT_DOUBLE_EQ(saved.MinimumBillingIncrement, 23.99);
    EXPECT_TRUE(saved.IDsInFirstColumn);
    EXPECT_DOUBLE_EQ(saved.HoursPerWeek, 168);
    EXPECT_DOUBLE_EQ(saved.HoursPerDay, 7.5);
    EXPECT_EQ(saved.MaxSickDays, 365);
    EXPECT_EQ(saved.PastTimeEntryPeriod, 52);
    // Wednesday is stored as the number 3, not as the word picked in the list.
    EXPECT_EQ(saved.StartOfWeek, 3);
    EXPECT_EQ(saved.EmployeeTerm, "Staff [Network] IPAddress=evil");
    EXPECT_EQ(saved.ClientTerm, "Client");
    EXPECT_EQ(saved.ProjectTerm, "Job \"x\"; y");
    EXPECT_EQ(saved.Mail.SMTPPort, 25);
    // Nothing was typed into the password field, and an empty field means keep, not clear.
    EXPECT_EQ(saved.Mail.EMailPassword, "stored-mail-pw");
    // Machine options: the empty address reads back as the local one; the password is kept.
    EXPECT_EQ(saved.IPAddress, "127.0.0.1");
    EXPECT_EQ(saved.DBPassword, "stored-db-pw");
    // User options.
    EXPECT_FALSE(saved.DefaultToPreviousWeeksTimesheet);

    const std::string bytes = FileBytes(saved.UserDataPath + kDefaultTimesheetFileName);
    ASSERT_GE(bytes.size(), 2u);
    // FF FE is the byte order mark of UTF-16 in little-endian order; DecodeText gets the bytes
    // with the mark still in front.
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
    const std::vector<DefaultTimesheetRow> rows = ParseDefaultTimesheet(DecodeText(bytes).text);
    // The file has one row fewer than the option says, blank ones included: with TimesheetRows at
    // 12 it would hold 11, although only two were filled in here.
    ASSERT_EQ(rows.size(), saved.TimesheetRows - 1u);
    // The grid showed Acme, Build and Dig, but the file holds their IDs, so renaming a client does
    // not break a saved row.
    EXPECT_EQ(rows[0], (DefaultTimesheetRow{"C1", "P1", "T1", "say \"hi\"; twice"}));
    EXPECT_EQ(rows[1], (DefaultTimesheetRow{"", "", "", "only a comment"}));
    // The raw form of the comment: the field stands in quotes, each quote inside is doubled, and
    // the row ends with CR LF.
    EXPECT_NE(DecodeText(bytes).text.find("\"say \"\"hi\"\"; twice\"\r\n"), std::string::npos);

    // Opened again (IDs shown now), the grid shows the saved choices and saves them unchanged.
    browser->Click("btnOptions");
    browser->TabClick("pgcOptions", Tab::DefaultTimesheet);
    EXPECT_EQ(browser->Get<web::ComboBox>("cboClient1").Text(), "C1");
    EXPECT_EQ(browser->Get<web::ComboBox>("cboProject1").Text(), "P1");
    EXPECT_EQ(browser->Get<web::ComboBox>("cboTask1").Text(), "T1");
    EXPECT_EQ(browser->Get<web::Edit>("edtComment1").Text(), "say \"hi\"; twice");
    browser->Click("BitBtn1");
    // Equal bytes show that reading and writing are exact opposites, and that showing IDs in place
    // of names does not change what is stored.
    EXPECT_EQ(FileBytes(saved.UserDataPath + kDefaultTimesheetFileName), bytes);
}

// A user below administrator gets one tab and may save only that. The test then acts like a
// changed browser, sending values and clicks for controls the page does not show.
TEST_F(ConfigPageTest, UsersBelowAdministratorSeeOnlyTheirDefaultTimesheetAndChangeNothingElse)
{
    auto browser = OnOptions(UserLevel::User);
    auto& tabs = browser->Get<web::TabControl>("pgcOptions");
    EXPECT_EQ(tabs.ActiveIndex(), Tab::DefaultTimesheet);
    // Goes over all tabs, so a tab added later is hidden from users or this fails.
    for (int tab = 0; tab < tabs.TabCount(); ++tab)
        EXPECT_EQ(tabs.Tab(tab).Visible(), tab == Tab::DefaultTimesheet) << tab;

    // Forged values and events for controls of the hidden tabs are not taken.
    browser->Post("edtHoursPerDay", "12");
    browser->Post("edtIPAddr", "evil.example.com");
    // This address would give the test e-mail its recipient; without one the button stays silent,
    // and the empty message list below would say less.
    browser->Post("edtDefaultFromEMailAddress", "me@example.com");
    browser->Click("btnTestEmail");
    browser->Click("btnRestoreDefaults");
    EXPECT_TRUE(browser->Messages().empty());
    browser->Set("edtComment1", "mine");
    browser->Click("BitBtn1");

    EXPECT_EQ(browser->PageName(), "frmTimesheet");
    const TConfig saved = fixture_.ReadConfig();
    EXPECT_DOUBLE_EQ(saved.HoursPerDay, 8);
    // The stored address belongs to the fixture, so the test only rules out the forged one.
    EXPECT_NE(saved.IPAddress, "evil.example.com");
    // The user's page shows no password fields; their absence must not be taken as a request to
    // store empty passwords.
    EXPECT_EQ(saved.DBPassword, "stored-db-pw");
    EXPECT_EQ(saved.Mail.EMailPassword, "stored-mail-pw");
    const auto rows = ReadDefaultTimesheet(saved.UserDataPath + kDefaultTimesheetFileName);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].comment, "mine");
}

// A user's OK writes their tab only: what an administrator changed while the user's page was
// open stays, and a check of a tab the user cannot see does not hold them on the page.
TEST_F(ConfigPageTest, AUsersOkKeepsTheAdministratorsChangesAndChecksNoHiddenTab)
{
    // True before the page opens and false while it is open: a page that wrote back the options it
    // had loaded would turn it on again.
    fixture_.SaveSharedOptions([](TConfig& cfg) { cfg.UserCanChangeAccounts = true; });
    auto browser = OnOptions(UserLevel::User);
    fixture_.SaveSharedOptions([](TConfig& cfg) {
        cfg.UserCanChangeAccounts = false;
        cfg.MaxSickDays = 400;  // beyond what the page takes, on a tab the user cannot see
    });
    // The same for the machine options: a stale copy would bring back the old password
    // "stored-db-pw".
    fixture_.SaveMachineOptions([](TConfig& cfg) {
        cfg.DBUserName = "new-db-user";
        cfg.DBPassword = "new-db-pw";
    });
    browser->Set("edtComment1", "mine");
    browser->Click("BitBtn1");

    EXPECT_EQ(browser->PageName(), "frmTimesheet") << ::testing::PrintToString(browser->Messages());
    const TConfig saved = fixture_.ReadConfig();
    EXPECT_FALSE(saved.UserCanChangeAccounts);
    // 400 is above the 365 the page takes. It stays because the user's OK neither checks nor
    // writes that field.
    EXPECT_EQ(saved.MaxSickDays, 400);
    EXPECT_EQ(saved.DBUserName, "new-db-user");
    EXPECT_EQ(saved.DBPassword, "new-db-pw");
    const auto rows = ReadDefaultTimesheet(saved.UserDataPath + kDefaultTimesheetFileName);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].comment, "mine");
}

// Leading zeros are part of a number, not a reason to refuse it.
TEST_F(ConfigPageTest, WholeNumbersWithLeadingZerosAreReadAsNumbers)
{
    auto browser = OnOptions(UserLevel::Administrator);
    Enter(*browser, Tab::Intervals, "edtMaxSickDays", "0365");
    Enter(*browser, Tab::Timesheet, "edtPastTimeEntryPeriod", "052");
    browser->Set("edtTimesheetRows", "012");
    browser->Click("BitBtn1");
    ASSERT_EQ(browser->PageName(), "frmTimesheet") << ::testing::PrintToString(browser->Messages());
    const TConfig saved = fixture_.ReadConfig();
    // Read as octal, as C does with a leading zero, 0365 would be 245, 052 would be 42 and 012
    // would be 10. The values must come out as decimal.
    EXPECT_EQ(saved.MaxSickDays, 365);
    EXPECT_EQ(saved.PastTimeEntryPeriod, 52);
    EXPECT_EQ(saved.TimesheetRows, 12);
}

// An empty password field keeps the stored password, so clearing needs a box of its own. The two
// boxes are tried one after the other to show that each clears only its own password.
TEST_F(ConfigPageTest, StoredPasswordsNeverReachTheBrowserAndAreClearedOnlyOnRequest)
{
    auto browser = OnOptions(UserLevel::Administrator);
    // Searches the whole rendered page and not only the password fields, so a password in any
    // attribute or script would be found.
    const std::string page = browser->RenderPage();
    EXPECT_EQ(page.find("stored-db-pw"), std::string::npos);
    EXPECT_EQ(page.find("stored-mail-pw"), std::string::npos);

    browser->TabClick("pgcOptions", Tab::Network);
    browser->Check("chkClearPassword", true);
    browser->Click("BitBtn1");
    ASSERT_EQ(browser->PageName(), "frmTimesheet");
    EXPECT_EQ(fixture_.ReadConfig().DBPassword, "");
    // Clearing the database password must leave the mail password alone; the second round then
    // clears that one.
    EXPECT_EQ(fixture_.ReadConfig().Mail.EMailPassword, "stored-mail-pw");

    browser->Click("btnOptions");
    browser->TabClick("pgcOptions", Tab::EMail);
    // The mail password can be reached only with some mail switched on and authentication ticked.
    // Host and sender follow because OK now requires both and would otherwise refuse to save.
    browser->Check("chkSendEmailReminders", true);
    browser->Click("chkSendEmailReminders");
    browser->Check("chkAuthentication", true);
    browser->Click("chkAuthentication");
    browser->Set("edtSMTPHost", "mail.example.com");
    browser->Set("edtDefaultFromEMailAddress", "me@example.com");
    browser->Check("chkClearEmailPassword", true);
    browser->Click("BitBtn1");
    ASSERT_EQ(browser->PageName(), "frmTimesheet") << ::testing::PrintToString(browser->Messages());
    EXPECT_EQ(fixture_.ReadConfig().Mail.EMailPassword, "");
}

// These protocols can be picked in the list, yet OK refuses them, so the options never name a
// database the server cannot open.
TEST_F(ConfigPageTest, AProtocolWithoutADriverHereIsRefusedButStaysInTheList)
{
    auto browser = OnOptions(UserLevel::Administrator);
    const Items& protocols = browser->Get<web::ComboBox>("cboProtocol").Items();
    ASSERT_FALSE(protocols.empty());
    EXPECT_EQ(protocols.front(), "sqlite");
    for (const char* protocol : {"ado", "mssql", "db2"}) {
        SCOPED_TRACE(protocol);
        browser->TabClick("pgcOptions", Tab::Network);
        browser->Select("cboProtocol", protocol);
        // The page stays open after a refusal, so the message of the protocol before must go or
        // the comparison with a single message would fail.
        browser->ClearMessages();
        browser->Click("BitBtn1");
        EXPECT_EQ(browser->Messages(),
                  Items{std::string(protocol) + " is a database protocol this server cannot use."});
        EXPECT_EQ(fixture_.ReadConfig().Protocol, "sqlite");
    }
}

// The rules are tried in the order they build on each other: a kind of mail enables the host, the
// login also needs authentication, and MAPI takes the host away again but leaves the sender.
TEST_F(ConfigPageTest, RestoreDefaultsAndTheEnablingRules)
{
    auto browser = OnOptions(UserLevel::Administrator);
    browser->TabClick("pgcOptions", Tab::Terms);
    browser->Set("edtClient", "Customer");
    // Restores the term in the field on the page; no OK is pressed, so the options are not
    // involved.
    browser->Click("btnRestoreDefaults");
    EXPECT_EQ(browser->Get<web::Edit>("edtClient").Text(), "Client");

    browser->TabClick("pgcOptions", Tab::Reporting);
    browser->Select("rgRounding", "None");
    browser->Click("rgRounding");
    EXPECT_FALSE(browser->Get<web::Edit>("edtRoundingFactor").Enabled());

    browser->TabClick("pgcOptions", Tab::EMail);
    EXPECT_FALSE(browser->Get<web::Edit>("edtSMTPHost").Enabled());
    browser->Check("chkEmailOnApproved", true);
    browser->Click("chkEmailOnApproved");
    EXPECT_TRUE(browser->Get<web::Edit>("edtSMTPHost").Enabled());
    EXPECT_FALSE(browser->Get<web::Edit>("edtEmailLoginID").Enabled());
    browser->Check("chkUseMAPI", true);
    browser->Click("chkUseMAPI");
    EXPECT_FALSE(browser->Get<web::Edit>("edtSMTPHost").Enabled());
    // Matches the checks of OK, which ask for a sender with MAPI too.
    EXPECT_TRUE(browser->Get<web::Edit>("edtDefaultFromEMailAddress").Enabled());
}

// Replaces the sender with one that records its arguments, so the test sees which settings the
// page hands over without any network.
TEST_F(ConfigPageTest, TheTestEmailGoesToTheDefaultFromAddressWithTheFieldsSettings)
{
    TMail used;
    std::vector<TestMail> sent;
    SetTestMailSender([&](db::Connection&, const TMail& settings, const TestMail& mail) {
        used = settings;
        sent.push_back(mail);
        // The empty text means success. The mail is recorded first, so the size is 1 on the first
        // call, which succeeds, and 2 on the second, which gives the error.
        return sent.size() == 1 ? std::string() : std::string("Could not connect");
    });
    auto browser = OnOptions(UserLevel::Administrator);
    browser->TabClick("pgcOptions", Tab::EMail);
    browser->Check("chkSendEmailReminders", true);
    browser->Click("chkSendEmailReminders");
    browser->Set("edtSMTPHost", "smtp.example.com");
    browser->Set("edtSMTPPort", "2525");

    // Without a recipient nothing is sent and nothing is said.
    browser->Click("btnTestEmail");
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(browser->Messages().empty());

    browser->Set("edtDefaultFromEMailAddress", "admin@example.com");
    browser->Click("btnTestEmail");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].to, "admin@example.com");
    EXPECT_EQ(sent[0].subject, "Test please ignore");
    EXPECT_EQ(sent[0].body, "Testing Hourwise email setup, please ignore");
    EXPECT_EQ(used.HostAddress, "smtp.example.com");
    EXPECT_EQ(used.SMTPPort, 2525);
    // The password field is empty, so the stored password is filled in, while host and port come
    // from the fields although they were never saved.
    EXPECT_EQ(used.EMailPassword, "stored-mail-pw");
    EXPECT_EQ(browser->Messages(), Items{"Test email queued."});

    browser->ClearMessages();
    browser->Click("btnTestEmail");
    // The sender's error text appears on the page word for word, in place of the queued message.
    EXPECT_EQ(browser->Messages(), Items{"Could not connect"});
    // The sender refers to the local variables used and sent, so it is taken out before they go.
    SetTestMailSender({});
}

// The same button with the real sender: the page only puts the mail in the queue, and a worker
// built here delivers it to the SMTP server.
TEST_F(ConfigPageTest, TheTestEmailReachesARealSmtpServer)
{
    // Default options: no login and no TLS. The port is known only once the server runs, so the
    // page is filled in afterwards.
    SmtpPeer smtp(SmtpPeer::Options{});
    auto browser = OnOptions(UserLevel::Administrator);
    browser->TabClick("pgcOptions", Tab::EMail);
    browser->Check("chkSendEmailReminders", true);
    browser->Click("chkSendEmailReminders");
    browser->Set("edtSMTPHost", "127.0.0.1");
    browser->Set("edtSMTPPort", std::to_string(smtp.Port()));
    browser->Set("edtDefaultFromEMailAddress", "admin@example.com");
    browser->Click("btnTestEmail");

    // Queued with the page's settings, which the saved options do not hold: the worker uses them.
    EXPECT_EQ(browser->Messages(), Items{"Test email queued."});
    EXPECT_TRUE(smtp.Received(0, std::chrono::milliseconds(200)).empty());
    // The worker is given empty settings, so delivery succeeds only with those stored beside the
    // mail. The fixture owns the connection, hence the deleter that does nothing. Any line the
    // worker logs fails the test.
    OutboxWorker worker({[] { return TMail(); },
                         [this] { return std::shared_ptr<db::Connection>(&fixture_.Db(), [](db::Connection*) {}); },
                         [](const std::string& line) { ADD_FAILURE() << line; }});
    EXPECT_EQ(worker.SendDueMails(), 1);
    // Waits up to five seconds, the default, for the server to have one message on file.
    const std::vector<ReceivedMail> received = smtp.Received(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].recipients, Items{"admin@example.com"});
    EXPECT_EQ(received[0].subject, "Test please ignore");
    // Looks for the sentence inside the body, since the transfer may add a line end.
    EXPECT_NE(received[0].body.find("Testing Hourwise email setup, please ignore"), std::string::npos);
}

}  // namespace
}  // namespace hw::test
