// The maintenance commands and the server's schema check, on an SQLite installation in a
// throwaway folder (the upgrade steps themselves are tested on every database in
// tests/data/db/schema_test.cpp).
#include "server/setup_commands.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/test_files.h"
#include "data/db/connection.h"
#include "data/db/schema.h"
#include "data/password_hash.h"
#include "server/start_checks.h"

namespace hw {
namespace {

using ::testing::HasSubstr;

class SetupCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("HOURWISE_DOCUMENTS", (root_.Path() + "docs").c_str(), 1);
        ::setenv("HOURWISE_COMMON_DOCUMENTS", (root_.Path() + "common").c_str(), 1);
        test::WriteBytes(root_.Path() + "common/Tallybrook/TBHourwise.ini",
                         "[Options]\nProtocol=sqlite\nDataBaseName=setup.db\n");
        std::filesystem::create_directories(root_.Path() + "common/Tallybrook/Hourwise");
    }

    // The program folder: the source tree holds schema/.
    static std::string ProgramFolder() { return std::string(HOURWISE_SOURCE_DIR) + "/"; }

    std::unique_ptr<db::Connection> Connect()
    {
        db::ConnectionSettings settings;
        settings.protocol = "sqlite";
        settings.database = "setup.db";
        settings.dataFolder = root_.Path() + "common/Tallybrook/Hourwise/";
        return db::Open(settings);
    }

    int Run(int (*command)(const std::string&, std::ostream&, std::ostream&))
    {
        out_.str("");
        err_.str("");
        return command(ProgramFolder(), out_, err_);
    }

    test::TempDir root_;
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(SetupCommandsTest, TheServerRefusesAnOldSchemaUntilItIsUpgraded)
{
    EXPECT_EQ(SchemaRefusal(ProgramFolder()), "") << "a database without tables is not refused";
    {
        auto c = Connect();
        db::InstallSchema(*c, ProgramFolder() + "schema", 1);
    }
    EXPECT_THAT(SchemaRefusal(ProgramFolder()), HasSubstr("hourwise --upgrade-db"));

    ASSERT_EQ(Run(RunUpgradeDatabase), 0) << err_.str();
    EXPECT_THAT(out_.str(), HasSubstr("from version 1 to " + std::to_string(db::kSchemaVersion)));
    EXPECT_EQ(SchemaRefusal(ProgramFolder()), "");

    ASSERT_EQ(Run(RunUpgradeDatabase), 0) << err_.str();
    EXPECT_THAT(out_.str(), HasSubstr("nothing to do"));

    Connect()->Execute("UPDATE SchemaVersion SET Version=" + std::to_string(db::kSchemaVersion + 1));
    EXPECT_THAT(SchemaRefusal(ProgramFolder()), HasSubstr("newer than this program"));
    EXPECT_EQ(Run(RunUpgradeDatabase), 1);
    EXPECT_THAT(err_.str(), HasSubstr("newer than this program"));
}

TEST_F(SetupCommandsTest, InitDatabaseCreatesTheProgramsVersion)
{
    std::ostringstream out, err;
    ASSERT_EQ(RunInitDatabase(ProgramFolder(), false, out, err), 0) << err.str();
    auto c = Connect();
    EXPECT_EQ(db::SchemaVersionOf(*c), db::kSchemaVersion);
    EXPECT_EQ(SchemaRefusal(ProgramFolder()), "");
}

// An Administrator that still has the installation's initial password (a hash record of it, or
// the plain value older installations stored) must choose another at its next login, as a newly
// made one does; no other account is marked.
TEST_F(SetupCommandsTest, AnUpgradedAdministratorWithTheInitialPasswordMustChangeIt)
{
    struct Case {
        std::string stored;
        int mustChange;
    };
    const Case cases[] = {{HashPassword("plumb"), 1}, {"plumb", 1}, {HashPassword("chosen"), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        std::filesystem::remove(root_.Path() + "common/Tallybrook/Hourwise/setup.db");
        {
            auto db = Connect();
            db::InstallSchema(*db, ProgramFolder() + "schema", 2);
            db->Execute("INSERT INTO Employees (EmployeeID,Password,Level,Active) VALUES ('Administrator',:p,'A',1)",
                        {c.stored});
            db->Execute("INSERT INTO Employees (EmployeeID,Password,Level,Active) VALUES ('e1',:p,'U',1)",
                        {HashPassword("plumb")});
        }
        ASSERT_EQ(Run(RunUpgradeDatabase), 0) << err_.str();
        auto db = Connect();
        const auto flag = [&](const char* id) {
            return db->Query(std::string("SELECT MustChangePassword FROM Employees WHERE EmployeeID='") + id + "'")
                .front()
                .Int("MustChangePassword");
        };
        EXPECT_EQ(flag("Administrator"), c.mustChange);
        EXPECT_EQ(flag("e1"), 0);
    }
}

// The embedded database file is made readable by the server's account alone; one that others can
// read is named at the start, and the start stores plain passwords as hash records.
TEST_F(SetupCommandsTest, TheDatabaseFileIsPrivateAndPlainPasswordsAreHashedAtTheStart)
{
    const mode_t previous = ::umask(022);
    ASSERT_EQ(Run(RunPrepareDefault), 0) << err_.str();
    ::umask(previous);
    const std::string file = root_.Path() + "common/Tallybrook/Hourwise/setup.db";
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    TConfig cfg;
    cfg.AppPath = ProgramFolder();
    cfg.Initialize();
    EXPECT_EQ(DatabaseFileWarning(cfg), "");
    ::chmod(file.c_str(), 0644);
    EXPECT_THAT(DatabaseFileWarning(cfg), HasSubstr("chmod 600 " + file));

    Connect()->Execute("INSERT INTO Employees (EmployeeID,Password,Active) VALUES ('e1','plain pw',1)");
    EXPECT_EQ(HashPlainPasswordsAtStart(cfg), std::vector<std::string>{"Stored 1 plain password(s) as hash records."});
    const std::string stored =
        Connect()->Query("SELECT Password FROM Employees WHERE EmployeeID='e1'").front().Text("Password");
    EXPECT_TRUE(VerifyPasswordHash(stored, "plain pw"));
    EXPECT_TRUE(HashPlainPasswordsAtStart(cfg).empty());
}

}  // namespace
}  // namespace hw
