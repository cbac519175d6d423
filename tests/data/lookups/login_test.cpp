/*
 * Runs the login list, the login check and the password hashing against a test database. Each
 * LoginTest gets its own database, options and session state, joined by one DataFns; a test
 * prepares rows with plain SQL, calls LoadLoginList or CheckLogin, and then compares the result,
 * the session state and the stored row. Failures come from a FailingConnection wrapped round the
 * same database, with a second DataFns built on it. The last test needs no database and checks how
 * many hashes may run at the same time.
 */
#include "data/lookups/login.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "config/text_file.h"
#include "data/dialect.h"
#include "data/password_hash.h"
#include "fixture.h"
#include "support/test_database.h"

namespace hw {
namespace {

using test::FailingConnection;

class LoginTest : public ::testing::TestWithParam<std::string> {
protected:
    // The order matters: the DataFns is built from the connection, the options and the state, so
    // the database and the configuration have to exist first.
    void SetUp() override
    {
        database_ = std::make_unique<test::TestDatabase>(GetParam());
        cfg_ = std::make_unique<test::TestConfig>();
        fns_ = std::make_unique<DataFns>(&Db(), Cfg(), State());
    }

    db::Connection& Db() { return database_->Connection(); }
    TConfig& Cfg() { return cfg_->cfg; }
    SessionState& State() { return cfg_->state; }
    DataFns& Fns() { return *fns_; }

    // Reads the stored row past the code under test, so a check sees what the table holds. An
    // unknown ID throws and so fails the test, where front() on an empty result would be
    // undefined. LevelColumn gives the column's spelling for the protocol; the value is read under
    // the plain name "Level".
    db::Row Employee(const std::string& id)
    {
        const db::Rows rows = Db().Query("SELECT Name,Password,Active," + LevelColumn(Db().Protocol()) +
                                         " FROM Employees WHERE EmployeeID=" + SqlTextLiteral(id));
        if (rows.empty())
            throw std::runtime_error("no employee " + id);
        return rows.front();
    }

    // Stores the password exactly as given, so that a test can put in a plain text, an older hash
    // record or nothing. The employee is active, since an inactive one is refused whatever the
    // password. The literals are quoted by SqlTextLiteral, which an ID such as o'neil needs.
    void AddEmployee(const std::string& id, const std::string& level, const std::string& password)
    {
        Db().Execute("INSERT INTO Employees (EmployeeID,Name," + LevelColumn(Db().Protocol()) +
                     ",Active,Password) VALUES (" + SqlTextLiteral(id) + ",'x'," + SqlTextLiteral(level) + ",1," +
                     SqlTextLiteral(password) + ")");
    }

    // Members are destroyed in reverse order, so fns_ goes before the options and the connection
    // it was built on.
    std::unique_ptr<test::TestDatabase> database_;
    std::unique_ptr<test::TestConfig> cfg_;
    std::unique_ptr<DataFns> fns_;
};

// With no employee nobody could log in, so loading the list creates the account with the password
// from the options. "stale" shows that the list is replaced and not added to, and EmployeesChanged
// is set beforehand to show that the load clears it.
TEST_P(LoginTest, EmptyEmployeesTableGetsTheAdministratorAccount)
{
    Cfg().InitialAdminPassword = "first key";
    State().EmployeesChanged = true;
    PickList list{"stale"};
    EXPECT_EQ(LoadLoginList(Fns(), list), "");
    EXPECT_EQ(list, PickList{"Administrator"});
    EXPECT_FALSE(State().EmployeesChanged);

    const db::Row admin = Employee("Administrator");
    EXPECT_EQ(admin.Text("Name"), "Administrator");
    EXPECT_EQ(admin.Text("Level"), "A");
    EXPECT_TRUE(IsPasswordHashRecord(admin.Text("Password")));

    EXPECT_EQ(CheckLogin(Fns(), "Administrator", "first key"), kLoginAccepted);
    EXPECT_EQ(State().LoginID, "Administrator");
    EXPECT_EQ(State().SecurityLevel, UserLevel::Administrator);
    EXPECT_EQ(Db().Query("SELECT EmployeeID FROM Employees").size(), 1u) << "created once only";
}

// Both ways in repair the level: the second check is a refused login of another employee, and the
// Administrator's row is still set back. The lower-case "a" shows that only the exact letter
// counts as right.
TEST_P(LoginTest, AdministratorLevelIsSetBackToA)
{
    test::InsertReferenceData(Db());
    // A failing ASSERT_EQ leaves only its lambda, so the level is still compared after it.
    const std::function<void()> checks[] = {
        [&] {
            PickList list;
            ASSERT_EQ(LoadLoginList(Fns(), list), "");
        },
        [&] { CheckLogin(Fns(), "e1", "wrong"); },
    };
    for (const std::string changed : {"M", "", "a"}) {
        for (const auto& check : checks) {
            Db().Execute("UPDATE Employees SET " + LevelColumn(Db().Protocol()) + "=" + SqlTextLiteral(changed) +
                         " WHERE EmployeeID='Administrator'");
            check();
            EXPECT_EQ(Employee("Administrator").Text("Level"), "A") << "was '" << changed << "'";
        }
    }
}

// Of the reference employees only e3 is inactive and missing here; those of the levels A, M, U and
// T are listed alike, in ID order.
TEST_P(LoginTest, LoginListHoldsTheIdsOfActiveEmployees)
{
    test::InsertReferenceData(Db());
    Cfg().IDsInFirstColumn = false;  // the login list shows IDs whatever the option says
    PickList list{"stale"};
    EXPECT_EQ(LoadLoginList(Fns(), list), "");
    EXPECT_EQ(list, (PickList{"Administrator", "boss", "e1", "e2", "lead", "tess"}));
}

// Blanks and tabs around the typed password are ignored, but letter case counts: " secret \t" is
// accepted and "Secret" is not. An unknown ID has a result of its own, which the empty ID gets
// too, even with an empty password.
TEST_P(LoginTest, CheckLoginResults)
{
    test::InsertReferenceData(Db());
    struct Case {
        const char* id;
        const char* typed;
        int result;
        const char* level;  // after an accepted login
    };
    const Case cases[] = {
        {"e1", "secret", kLoginAccepted, "U"},     {"e1", " secret \t", kLoginAccepted, "U"},
        {"e1", "Secret", kLoginWrongPassword, ""}, {"e1", "", kLoginWrongPassword, ""},
        {"nobody", "secret", kLoginUnknownID, ""}, {"", "", kLoginUnknownID, ""},
        {"e3", "secret", kLoginUnknownID, ""},  // inactive: refused here too, not only by the list
        {"boss", "secret", kLoginAccepted, "M"},   {"tess", "secret", kLoginAccepted, "T"},
    };
    for (const Case& c : cases) {
        // The cases share one session state. Without the reset, the ID of an accepted login would
        // still stand there when a refused one is expected to leave it empty.
        State().LoginID.clear();
        State().SecurityLevel = UserLevel::User;
        EXPECT_EQ(CheckLogin(Fns(), c.id, c.typed), c.result) << c.id << " '" << c.typed << "'";
        if (c.result == kLoginAccepted) {
            EXPECT_EQ(State().LoginID, c.id);
            EXPECT_EQ(State().SecurityLevel, UserLevelOf(c.level)) << c.id;
        } else {
            EXPECT_EQ(State().LoginID, "") << c.id;
        }
    }
}

// A stored plain password is no password at the login; the server's start hashes every one of
// them (without the blanks the login ignores) in one go.
TEST_P(LoginTest, PlainStoredPasswordsMatchNothingUntilTheStartHashesThem)
{
    test::InsertReferenceData(Db());
    AddEmployee("o'neil", "", "open sesame ");
    AddEmployee("nopw", "U", "");
    EXPECT_EQ(CheckLogin(Fns(), "o'neil", "open sesame"), kLoginWrongPassword);
    // The blank at the end is still there: a refused login rewrites nothing.
    EXPECT_EQ(Employee("o'neil").Text("Password"), "open sesame ");

    const std::string e1 = Employee("e1").Text("Password");
    // Only o'neil counts. The reference employees already hold hash records and nopw has nothing
    // to hash, so a second run finds no work and returns 0.
    EXPECT_EQ(HashPlainPasswords(Db()), 1);
    const std::string record = Employee("o'neil").Text("Password");
    ASSERT_TRUE(IsPasswordHashRecord(record));
    EXPECT_EQ(Employee("e1").Text("Password"), e1) << "a hash record stays as it is";
    EXPECT_EQ(Employee("nopw").Text("Password"), "") << "no password stays no password";
    EXPECT_EQ(HashPlainPasswords(Db()), 0);

    EXPECT_EQ(CheckLogin(Fns(), "o'neil", "open sesame"), kLoginAccepted);
    EXPECT_EQ(State().SecurityLevel, UserLevel::User) << "an empty level reads as U";
    EXPECT_EQ(CheckLogin(Fns(), "o'neil", "Open sesame"), kLoginWrongPassword);
    // An empty typed password does not match an empty stored one, so an account without a password
    // cannot be used.
    EXPECT_EQ(CheckLogin(Fns(), "nopw", ""), kLoginWrongPassword);
}

// The record carries its own costs, so it can be verified although today's differ. A new record
// needs the plain password, which is proved right only by an accepted login; that is why the wrong
// attempt must leave the row alone.
TEST_P(LoginTest, RecordOfOlderCostsIsAcceptedAndReplacedByOneOfTodaysCosts)
{
    // Written by earlier versions (libsodium's interactive preset, 64 MiB) for "alice".
    const std::string older =
        "$argon2id$v=19$m=65536,t=2,p=1$g2PshHrAgXPBEswj8FcAJg$CyFjcUHvOsDjJU1yQStxmqsoL2AwzNpIvGEFzAfQu7s";
    test::InsertReferenceData(Db());
    AddEmployee("old", "U", older);
    ASSERT_TRUE(PasswordHashNeedsUpgrade(older));

    EXPECT_EQ(CheckLogin(Fns(), "old", "wrong"), kLoginWrongPassword);
    EXPECT_EQ(Employee("old").Text("Password"), older) << "a failed login replaces nothing";

    EXPECT_EQ(CheckLogin(Fns(), "old", "alice"), kLoginAccepted);
    const std::string record = Employee("old").Text("Password");
    // rfind from position 0 can match only at the start, so this is a prefix test. Only the memory
    // cost differs from the older record: 19456 KiB in place of 65536.
    EXPECT_EQ(record.rfind("$argon2id$v=19$m=19456,t=2,p=1$", 0), 0u) << record;
    EXPECT_FALSE(PasswordHashNeedsUpgrade(record));
    EXPECT_EQ(CheckLogin(Fns(), "old", "alice"), kLoginAccepted);
    EXPECT_EQ(Employee("old").Text("Password"), record) << "replaced once only";
}

// The row holds plain text and no hash record, so neither spelling is accepted and neither attempt
// rewrites it.
TEST_P(LoginTest, StoredPasswordEndingInBlankNeverMatches)
{
    test::InsertReferenceData(Db());
    AddEmployee("pad", "U", "pw ");
    EXPECT_EQ(CheckLogin(Fns(), "pad", "pw "), kLoginWrongPassword);
    EXPECT_EQ(CheckLogin(Fns(), "pad", "pw"), kLoginWrongPassword);
    EXPECT_EQ(Employee("pad").Text("Password"), "pw ");
}

TEST_P(LoginTest, FailedPasswordUpgradeIsLoggedAndTheLoginGoesOn)
{
    // A record of older costs for "alice", which a login replaces.
    const std::string older =
        "$argon2id$v=19$m=65536,t=2,p=1$g2PshHrAgXPBEswj8FcAJg$CyFjcUHvOsDjJU1yQStxmqsoL2AwzNpIvGEFzAfQu7s";
    test::InsertReferenceData(Db());
    AddEmployee("plain", "M", older);
    // Only statements with this text fail, so the login can still read the employee, and just the
    // storing of the new record goes wrong. The password was right, so the login has to count and
    // the old record has to stay usable.
    FailingConnection failing(Db(), "SET Password");
    DataFns fns(&failing, Cfg(), State());

    EXPECT_EQ(CheckLogin(fns, "plain", "alice"), kLoginAccepted);
    EXPECT_EQ(State().SecurityLevel, UserLevel::Manager);
    EXPECT_EQ(Employee("plain").Text("Password"), older);
    const auto log = ReadFileIfExists(Cfg().DataPath + "TBHErrors.log");
    ASSERT_TRUE(log.has_value());
    const std::string text = DecodeText(*log).text;
    EXPECT_NE(text.find("plain"), std::string::npos) << text;
}

// The two functions report a failure differently: the list load returns the message and leaves the
// list empty, without the stale entry, while the check lets the db::Error through.
TEST_P(LoginTest, LoginListFailureGivesTheMessage)
{
    test::InsertReferenceData(Db());
    FailingConnection failing(Db(), "WHERE Active=");
    DataFns fns(&failing, Cfg(), State());
    PickList list{"stale"};
    EXPECT_NE(LoadLoginList(fns, list).find("Simulated failure"), std::string::npos);
    EXPECT_TRUE(list.empty());

    // Database failures of the check itself reach the caller.
    FailingConnection failingCheck(Db(), "SELECT EmployeeID,Password");
    DataFns checkFns(&failingCheck, Cfg(), State());
    EXPECT_THROW(CheckLogin(checkFns, "e1", "secret"), db::Error);
}

HW_INSTANTIATE_DATABASE_TESTS(LoginTest);

// With few request threads the hashing limit leaves them free: two threads allow one hash and no
// waiting one, so a second hash at the same moment is refused at once; eight allow four at once.
TEST(PasswordHashLimit, FollowsTheRequestThreads)
{
    SetPasswordHashThreads(2);
    std::atomic<bool> stop = false;
    // Both sides hash over and over; whichever comes second while the other runs is refused.
    auto hashUntilStopped = [&stop] {
        // A refusal is swallowed because this side only has to keep hashing; an exception that
        // left the thread's function would end the whole program.
        while (!stop) {
            try {
                HashPassword("one");
            } catch (const PasswordHashBusy&) {}
        }
    };
    std::jthread busy(hashUntilStopped);
    bool refused = false;
    // Whether two hashes overlap is a matter of timing, so the loop goes on until one is refused.
    // The deadline ends the test if none ever is.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!refused && std::chrono::steady_clock::now() < deadline) {
        try {
            HashPassword("two");
        } catch (const PasswordHashBusy&) {
            refused = true;
        }
    }
    stop = true;
    // Joined before the limit changes and before stop is cleared; otherwise the first thread could
    // miss the signal and go on hashing beside the second one.
    busy.join();
    EXPECT_TRUE(refused);

    SetPasswordHashThreads(8);
    stop = false;
    std::jthread again(hashUntilStopped);
    // At most two hashes run at once here, below the four that eight threads allow, so none of the
    // ten may be refused.
    for (int i = 0; i < 10; ++i)
        EXPECT_NO_THROW(HashPassword("two"));
    // The jthread joins in its destructor, which would wait forever if the flag were not set.
    stop = true;
}

}  // namespace
}  // namespace hw
