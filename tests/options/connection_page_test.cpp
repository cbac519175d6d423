// The stand-in configuration page: connection-only mode when the session cannot reach the
// database, and the Network tab opened from the navigation.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "data/db/pool.h"
#include "options/config_page.h"
#include "session/login_throttle.h"
#include "session_fixture.h"
#include "web/tab_control.h"

namespace hw::test {
namespace {

using Items = std::vector<std::string>;

// Covers the options page as the way back to a lost database, and its Network tab in normal use.
// The connection-only fixtures create a working database, store the name of a missing one and set
// a setup password, so a new browser lands on frmConfig instead of the login. There the first OK
// unlocks the settings with that password and the second saves them and connects. One test cuts
// off PostgreSQL in the middle of a session, and the last ones change the address as a logged-in
// employee.
constexpr const char* kSetupPassword = "Setup-pw-1";
// Expected in the error log; the page itself shows visitors only a general notice.
constexpr const char* kConnectFailure = "Could not connect to database server, check your connection settings. ";

// SQLite creates a database file that is missing but not its folder, so only a path in a missing
// folder makes opening fail. For a server, a name that does not exist is enough.
std::string MissingDatabase(const SessionFixture& fixture, const std::string& protocol)
{
    return protocol == "sqlite" ? fixture.Root() + "no/such/folder/hourwise.db" : "hw_no_such_database";
}

// Runs once for each protocol under test; GetParam() is the protocol, and the fixture creates its
// database with it.
class ConnectionOnlyTest : public ::testing::TestWithParam<std::string> {
protected:
    ConnectionOnlyTest() : fixture_(GetParam())
    {
        // Only the stored name changes. The working database stays, and fixture_.DatabaseName()
        // still gives its real name, which the tests enter to repair the settings.
        fixture_.SaveMachineOptions([&](TConfig& cfg) { cfg.DataBaseName = MissingDatabase(fixture_, GetParam()); });
        fixture_.NameSetupPassword(kSetupPassword);
    }
    SessionFixture fixture_;
};

// The whole way back: a visitor sees only a notice and a password field, the setup password
// reveals the settings, and correct settings lead to the login without a restart.
TEST_P(ConnectionOnlyTest, WithoutADatabaseTheSettingsAreShownAfterTheSetupPasswordAndRepairedFromTheBrowser)
{
    // Adds a host and a user that can be told apart, to look for in the page. The missing database
    // is named again beside them.
    fixture_.SaveMachineOptions([&](TConfig& cfg) {
        cfg.DataBaseName = MissingDatabase(fixture_, GetParam());
        cfg.IPAddress = "db-host.example.lan";
        cfg.DBUserName = "hw_db_user";
    });
    auto browser = fixture_.Browser();

    ASSERT_EQ(browser->PageName(), "frmConfig");
    EXPECT_FALSE(SessionFixture::User(*browser).IsConnected());
    // Without a database nobody has logged in, so the session has the lowest level; the setup
    // password and not a user's level opens the settings.
    EXPECT_EQ(SessionFixture::User(*browser).state.SecurityLevel, UserLevel::User);
    EXPECT_TRUE(browser->Get<web::Region>("tabNetwork").IsShown());
    EXPECT_TRUE(browser->Get<web::Edit>("edtSetupPassword").IsShown());
    EXPECT_TRUE(browser->Get<web::Label>("lblNotAvailable").IsShown());
    EXPECT_NE(fixture_.ErrorLog().find(kConnectFailure), std::string::npos);
    // A visitor learns nothing of the connection.
    const std::string before = browser->RenderPage();
    // Searches the whole page, hidden controls included, for each value.
    for (const std::string& secret :
         {std::string("db-host.example.lan"), std::string("hw_db_user"), MissingDatabase(fixture_, GetParam())})
        EXPECT_EQ(before.find(secret), std::string::npos) << secret;
    EXPECT_FALSE(browser->Get<web::Edit>("edtIPAddr").IsShown());

    browser->Set("edtSetupPassword", kSetupPassword);
    // The first OK only unlocks: the page stays, the stored settings appear and the password field
    // goes away.
    browser->Click("BitBtn1");
    ASSERT_EQ(browser->PageName(), "frmConfig");
    EXPECT_TRUE(browser->Get<web::Edit>("edtIPAddr").IsShown());
    EXPECT_EQ(browser->Get<web::Edit>("edtIPAddr").Text(), "db-host.example.lan");
    EXPECT_EQ(browser->Get<web::ComboBox>("cboProtocol").Text(), GetParam());
    EXPECT_FALSE(browser->Get<web::Edit>("edtSetupPassword").IsShown());

    // The protocol stays the same: the session still tries the repaired settings at once.
    browser->Set("edtIPAddr", fixture_.Database().Settings().host);
    browser->Set("edtUserName", fixture_.Database().Settings().user);
    browser->Set("edtDatabase", fixture_.DatabaseName());
    // The second OK saves the settings and connects with them in the same session.
    browser->Click("BitBtn1");

    ASSERT_EQ(browser->PageName(), "frmLogin") << fixture_.ErrorLog();
    EXPECT_TRUE(SessionFixture::User(*browser).IsConnected());
    // The repaired database is a fresh one without employees, so the list holds just the
    // administrator below its first line.
    EXPECT_EQ(browser->Get<web::ComboBox>("cboLogin").Items(), (Items{"-- No Selection --", "Administrator"}));
    const TConfig saved = fixture_.ReadConfig();
    EXPECT_EQ(saved.DataBaseName, fixture_.DatabaseName());
    // The empty password field kept the stored password.
    EXPECT_EQ(saved.DBPassword, fixture_.Database().Settings().password);
}

// A TEST_P suite runs only with an instantiation; this one supplies the protocols.
HW_INSTANTIATE_DATABASE_TESTS(ConnectionOnlyTest);

// The rules of the page that do not depend on the kind of database, so SQLite alone is enough.
class ConnectionOnlyChecksTest : public ::testing::Test {
protected:
    ConnectionOnlyChecksTest() : fixture_("sqlite")
    {
        fixture_.SaveMachineOptions([&](TConfig& cfg) { cfg.DataBaseName = MissingDatabase(fixture_, "sqlite"); });
        fixture_.NameSetupPassword(kSetupPassword);
        // The throttle is shared by the whole process. Wrong passwords in one test would otherwise
        // make the next one wait and change its messages.
        LoginThrottle::Shared().Clear();
    }
    SessionFixture fixture_;
};

// A new database name is sent along with the wrong password; it must be neither saved nor tried,
// and the stored one must not appear.
TEST_F(ConnectionOnlyChecksTest, AWrongSetupPasswordShowsAndSavesNothing)
{
    auto browser = fixture_.Browser();
    browser->Set("edtDatabase", fixture_.DatabaseName());
    browser->Set("edtSetupPassword", "plumber");
    browser->Click("BitBtn1");

    EXPECT_EQ(browser->PageName(), "frmConfig");
    EXPECT_EQ(browser->Messages(), Items{"Invalid password"});
    EXPECT_FALSE(browser->Get<web::Edit>("edtDatabase").IsShown());
    EXPECT_EQ(browser->RenderPage().find(MissingDatabase(fixture_, "sqlite")), std::string::npos);
    EXPECT_EQ(fixture_.ReadConfig().DataBaseName, MissingDatabase(fixture_, "sqlite"));
    EXPECT_FALSE(SessionFixture::User(*browser).IsConnected());
}

TEST_F(ConnectionOnlyChecksTest, WithoutASetupPasswordOfItsOwnThePageSaysHowToSetOne)
{
    // Both values count as having no setup password of its own: an empty one, and "plumb". The
    // call replaces the password set by the fixture.
    for (const std::string named : {"", "plumb"}) {
        SCOPED_TRACE(named);
        fixture_.NameSetupPassword(named);
        auto browser = fixture_.Browser();
        EXPECT_TRUE(browser->Get<web::Label>("lblNoSetupPassword").IsShown());
        EXPECT_FALSE(browser->Get<web::Edit>("edtSetupPassword").IsShown());

        browser->Set("edtDatabase", fixture_.DatabaseName());
        browser->Click("BitBtn1");
        ASSERT_EQ(browser->Messages().size(), 1u);
        // The message names the option to set, which is the only way on, since the page offers no
        // password field in this state.
        EXPECT_NE(browser->Messages()[0].find("InitialAdminPassword"), std::string::npos);
        EXPECT_EQ(fixture_.ReadConfig().DataBaseName, MissingDatabase(fixture_, "sqlite"));
    }
}

TEST_F(ConnectionOnlyChecksTest, GuessingTheSetupPasswordIsSlowedDownAndLogged)
{
    auto browser = fixture_.Browser();
    browser->Set("edtDatabase", fixture_.DatabaseName());
    // All four guesses are still checked, as the four log lines below show; the wait meets the
    // fifth attempt.
    for (int i = 0; i < 4; ++i) {
        browser->Set("edtSetupPassword", "guess");
        browser->Click("BitBtn1");
    }
    browser->ClearMessages();
    // The right password waits too: the attempt is refused without a check.
    browser->Set("edtSetupPassword", kSetupPassword);
    browser->Click("BitBtn1");
    EXPECT_EQ(browser->Messages(), Items{"Too many failed attempts. Try again in 1 s."});
    EXPECT_EQ(fixture_.ReadConfig().DataBaseName, MissingDatabase(fixture_, "sqlite"));

    const std::string log = fixture_.ErrorLog();
    std::size_t lines = 0;
    for (std::size_t at = log.find("Wrong setup password"); at != std::string::npos;
         at = log.find("Wrong setup", at + 1))
        ++lines;
    // Four and not five: the attempt during the wait was turned away before any check, so it
    // leaves no line.
    EXPECT_EQ(lines, 4u) << log;
}

// Every case unlocks the page first and then enters one fault, which must keep the page on the
// Network tab with a single message.
TEST_F(ConnectionOnlyChecksTest, FaultyEntriesAreRefusedWithTheirMessage)
{
    struct Case {
        std::string address;
        std::string port;
        std::string message;
    };
    const Case cases[] = {
        {"db server!", "0", "db server! is not a valid IP address."},
        {"300.1.1.1", "0", "300.1.1.1 is not a valid IP address."},
        {"localhost", "", " is not a valid port number."},
        {"localhost", "54a", "54a is not a valid port number."},
        {"localhost", "-1", "-1 is not a valid port number."},
        {"localhost", "65536", "65536 is not a valid port number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto browser = fixture_.Browser();
        browser->Set("edtSetupPassword", kSetupPassword);
        browser->Click("BitBtn1");
        browser->Set("edtIPAddr", c.address);
        browser->Set("edtPort", c.port);
        // The right database name stands beside the fault, so if the fault were overlooked the
        // repair would go through and the stored name would change.
        browser->Set("edtDatabase", fixture_.DatabaseName());
        browser->Click("BitBtn1");

        EXPECT_EQ(browser->PageName(), "frmConfig");
        EXPECT_EQ(browser->Messages(), Items{c.message});
        EXPECT_EQ(browser->Get<web::TabControl>("pgcOptions").ActiveIndex(), TfrmConfig::Network);
        EXPECT_EQ(fixture_.ReadConfig().DataBaseName, MissingDatabase(fixture_, "sqlite"));
    }
}

TEST_F(ConnectionOnlyChecksTest, AStoredProtocolOutsideTheListIsNamedInTheMessage)
{
    // A value written straight into the options file, which the list of protocols does not
    // contain.
    fixture_.SaveMachineOptions([](TConfig& cfg) { cfg.Protocol = "mysql-8"; });
    auto browser = fixture_.Browser();
    ASSERT_EQ(browser->PageName(), "frmConfig");
    browser->Set("edtSetupPassword", kSetupPassword);
    browser->Click("BitBtn1");
    // -1 means that nothing is selected. The message must therefore take its name from the stored
    // option, not from the list.
    EXPECT_EQ(browser->Get<web::ComboBox>("cboProtocol").ItemIndex(), -1);

    browser->Click("BitBtn1");
    EXPECT_EQ(browser->Messages(), Items{"mysql-8 is not a valid Protocol."});
}

TEST_F(ConnectionOnlyChecksTest, ASessionThatCouldNotConnectTriesAgainAtItsNextRequest)
{
    // The database is missing while the visitor arrives, and back a moment later.
    const std::filesystem::path real = fixture_.DatabaseName();
    // The same file name in a folder that does not exist yet. Once "later" links to the real
    // folder, this path leads to the working database and the options need no change.
    const std::string file = fixture_.Root() + "later/" + real.filename().string();
    fixture_.SaveMachineOptions([&](TConfig& cfg) { cfg.DataBaseName = file; });
    auto browser = fixture_.Browser();
    ASSERT_EQ(browser->PageName(), "frmConfig");
    browser->Click("BitBtn1");  // still missing: the page stays
    EXPECT_EQ(browser->PageName(), "frmConfig");

    std::filesystem::create_directory_symlink(real.parent_path(), fixture_.Root() + "later");
    browser->ClearMessages();
    // The same click as before, again without a setup password: the session gets through because
    // the stored settings now work, not because anyone unlocked the page.
    browser->Click("BitBtn1");
    EXPECT_EQ(browser->PageName(), "frmLogin");
    EXPECT_TRUE(SessionFixture::User(*browser).IsConnected());
    EXPECT_TRUE(browser->Messages().empty());
}

// The shared pool checks every idle connection while a test runs, as it does after a few idle
// seconds in the server.
class CheckIdleConnections {
public:
    // Copies the limits in force before changing them, so the destructor can put them back for the
    // tests that follow.
    CheckIdleConnections() : saved_(db::ConnectionPool::Shared().Limits())
    {
        db::PoolLimits limits = saved_;
        // With zero as the limit, a connection is due for a check as soon as it is idle. The other
        // limits stay as they were.
        limits.checkIdleAfter = std::chrono::milliseconds(0);
        db::ConnectionPool::Shared().SetLimits(limits);
    }
    ~CheckIdleConnections() { db::ConnectionPool::Shared().SetLimits(saved_); }

private:
    db::PoolLimits saved_;
};

// Plays a database restart under an open login page. The visitor must read one plain sentence, the
// log must hold the driver's words, and the session must recover by itself.
TEST(DatabaseOutageTest, VisitorsReadOnePlainSentenceWhileTheDriversWordsGoToTheLog)
{
    const std::vector<std::string> protocols = TestProtocols();
    // Looked up before the fixture is built, because building it already needs the server.
    if (std::find(protocols.begin(), protocols.end(), "postgresql") == protocols.end())
        GTEST_SKIP() << "needs a PostgreSQL server that can refuse connections";
    SessionFixture fixture("postgresql");
    // Needs its name: an unnamed object would restore the limits at the end of this statement.
    const CheckIdleConnections checked;
    auto browser = fixture.Browser();
    ASSERT_EQ(browser->PageName(), "frmLogin");

    // The database stops taking connections and drops the ones it has (a restart, as seen from
    // the server).
    db::ConnectionSettings maintenance = fixture.Database().Settings();
    // PostgreSQL does not let a session close the database it is connected to, so the commands
    // come from the "postgres" database.
    maintenance.database = "postgres";
    const std::unique_ptr<db::Connection> admin = db::Open(maintenance);
    const std::string name = fixture.Database().Settings().database;
    const std::string alter = "ALTER DATABASE \"" + name + "\" ALLOW_CONNECTIONS ";
    // Refuses new connections first and drops the open ones afterwards; the other way round, the
    // pool could connect again in between.
    admin->Execute(alter + "false");
    admin->Query("SELECT pg_terminate_backend(pid) AS T FROM pg_stat_activity WHERE datname = '" + name +
                 "' AND pid <> pg_backend_pid()");
    browser->Select("cboLogin", "Administrator");
    browser->Set("edtPassword", "wrong");
    browser->Click("btnOK");
    // Opened again straight after the click and before the checks, so the database is reachable
    // for the rest of the test.
    admin->Execute(alter + "true");

    EXPECT_EQ(browser->Messages(), Items{"The database is not available right now. Please try again in a moment."});
    // "postgresql: " is where the driver's part of the log line starts. What follows is left open,
    // as its wording belongs to the driver.
    EXPECT_NE(fixture.ErrorLog().find("The database is not available: postgresql: "), std::string::npos)
        << fixture.ErrorLog();

    // Back again: the next request works on a new connection.
    browser->ClearMessages();
    browser->Select("cboLogin", "Administrator");
    browser->Set("edtPassword", "wrong");
    browser->Click("btnOK");
    // This answer needs a look into the database, so it proves that the connection works again.
    // The wrong password is intended.
    EXPECT_EQ(browser->Messages(), Items{"Invalid password"});
}

// The Network tab for employees who logged in over a working connection, where no setup password
// is asked for.
class NetworkTabTest : public ::testing::Test {
protected:
    NetworkTabTest() : fixture_("sqlite")
    {
        fixture_.SaveMachineOptions([](TConfig& cfg) { cfg.DBPassword = "stored-db-pw"; });
    }

    // The employee's ID is fixed, so a test calls this once. The level comes as its letter and is
    // turned into a UserLevel.
    std::unique_ptr<web::TestDriver> OnOptions(const std::string& level)
    {
        fixture_.AddEmployee("someone", "pw", UserLevelOf(level));
        auto browser = fixture_.Browser();
        SessionFixture::LogIn(*browser, "someone", "pw");
        browser->Click("btnOptions");
        if (browser->PageName() != "frmConfig")
            throw std::runtime_error("the options page did not open");
        return browser;
    }

    SessionFixture fixture_;
};

TEST_F(NetworkTabTest, AChangedAddressIsSavedWhileTheSessionKeepsItsConnection)
{
    auto browser = OnOptions("A");
    browser->TabClick("pgcOptions", TfrmConfig::Network);
    EXPECT_TRUE(browser->Get<web::Region>("tabNetwork").IsShown());
    EXPECT_FALSE(browser->Get<web::Edit>("edtSetupPassword").IsShown());
    EXPECT_EQ(browser->Get<web::Edit>("edtPassword").Text(), "");
    EXPECT_EQ(browser->RenderPage().find("stored-db-pw"), std::string::npos);
    // Keeps the address of the connection object, to see after OK that the session still uses the
    // same one.
    db::Connection* before = &SessionFixture::User(*browser).Connection();

    browser->Set("edtIPAddr", "db.example.com");
    browser->Click("BitBtn1");

    EXPECT_EQ(browser->PageName(), "frmTimesheet");
    // The new address names another server, but the running session is not moved; the change
    // reaches only the options file.
    EXPECT_EQ(&SessionFixture::User(*browser).Connection(), before);
    const TConfig saved = fixture_.ReadConfig();
    EXPECT_EQ(saved.IPAddress, "db.example.com");
    // The password field was shown empty and left so, which keeps the stored password.
    EXPECT_EQ(saved.DBPassword, "stored-db-pw");
}

// Level M is below administrator: the default timesheet is shown, the connection settings are not,
// and OK still succeeds for what the user may change.
TEST_F(NetworkTabTest, UsersBelowAdministratorSeeNoConnectionSettingsAndChangeNothing)
{
    auto browser = OnOptions("M");
    EXPECT_FALSE(browser->Get<web::Edit>("edtIPAddr").IsShown());
    EXPECT_TRUE(browser->Get<web::Region>("tabDefaultTimesheet").IsShown());

    // A forged value for the hidden field is not taken.
    browser->Set("edtIPAddr", "evil.example.com");
    browser->Click("BitBtn1");

    EXPECT_EQ(browser->PageName(), "frmTimesheet");
    EXPECT_NE(fixture_.ReadConfig().IPAddress, "evil.example.com");
}

}  // namespace
}  // namespace hw::test
