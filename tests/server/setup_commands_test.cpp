// The maintenance commands and the server's schema check, on an SQLite installation in a
// throwaway folder (the upgrade steps themselves are tested on every database in
// tests/data/db/schema_test.cpp).
#include "server/setup_commands.h"

#include <stdlib.h>

#include <filesystem>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/test_files.h"
#include "data/db/connection.h"
#include "data/db/schema.h"

namespace hw {
namespace {

using ::testing::HasSubstr;

class SetupCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("HOURWISE_DOCUMENTS", (root_.Path() + "docs").c_str(), 1);
        ::setenv("HOURWISE_COMMON_DOCUMENTS", (root_.Path() + "common").c_str(), 1);
        // The commands are given only the program folder; they find the database through this
        // options file, located by the environment variables above.
        test::WriteBytes(root_.Path() + "common/Tallybrook/TBHourwise.ini",
                         "[Options]\nProtocol=sqlite\nDataBaseName=setup.db\n");
        // SQLite creates a missing database file but not the folder it belongs in.
        std::filesystem::create_directories(root_.Path() + "common/Tallybrook/Hourwise");
    }

    // The program folder: the source tree holds schema/.
    static std::string ProgramFolder() { return std::string(HOURWISE_SOURCE_DIR) + "/"; }

    // Opens the same file as the commands do, so these settings must match the options file
    // written in SetUp.
    std::unique_ptr<db::Connection> Connect()
    {
        db::ConnectionSettings settings;
        settings.protocol = "sqlite";
        settings.database = "setup.db";
        settings.dataFolder = root_.Path() + "common/Tallybrook/Hourwise/";
        return db::Open(settings);
    }

    // Empties both streams first, so that each check sees the output of the latest command only.
    // RunInitDatabase takes an extra argument and is therefore called directly.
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
        // The block closes this connection before the commands open the database themselves.
        auto c = Connect();
        db::InstallSchema(*c, ProgramFolder() + "schema", 1);
    }
    EXPECT_THAT(SchemaRefusal(ProgramFolder()), HasSubstr("hourwise --upgrade-db"));

    ASSERT_EQ(Run(RunUpgradeDatabase), 0) << err_.str();
    EXPECT_THAT(out_.str(), HasSubstr("from version 1 to " + std::to_string(db::kSchemaVersion)));
    EXPECT_EQ(SchemaRefusal(ProgramFolder()), "");

    // Upgrading a current database must succeed without doing anything, so the command can be
    // repeated.
    ASSERT_EQ(Run(RunUpgradeDatabase), 0) << err_.str();
    EXPECT_THAT(out_.str(), HasSubstr("nothing to do"));

    // One version beyond the program's own: both the server check and the upgrade must refuse it,
    // the latter with exit code 1. The temporary connection closes at the end of the statement.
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

}  // namespace
}  // namespace hw
