// The controller with the real session object: a TIWUserSession on a test database, with the
// installation's folders under a test folder.
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "config/config.h"
#include "config/test_files.h"
#include "server/controller.h"
#include "session/login_page.h"
#include "server/pages.h"
#include "session/session_pages.h"
#include "session/user_session.h"
#include "support/test_database.h"

namespace hw {
namespace {

class UserSessionHooksTest : public testing::Test {
protected:
    UserSessionHooksTest() : db_("sqlite")
    {
        ::setenv("HOURWISE_DOCUMENTS", (root_.Path() + "docs").c_str(), 1);
        ::setenv("HOURWISE_COMMON_DOCUMENTS", (root_.Path() + "common").c_str(), 1);
        // Lines logged before the data folder is known land in the current folder.
        if (::chdir(root_.Path().c_str()) != 0)
            throw std::runtime_error("cannot enter the test folder");
        RegisterPages();
    }

    // Machine options that reach the test database, with `webServerPort`.
    void SaveMachineOptions(uint16_t webServerPort)
    {
        TConfig cfg;
        cfg.AppPath = ProgramFolder();
        cfg.Initialize();
        const db::ConnectionSettings& s = db_.Settings();
        cfg.Protocol = s.protocol;
        cfg.DataBaseName = s.dataFolder + s.database;
        cfg.WebServerPort = webServerPort;
        ASSERT_TRUE(cfg.SaveMachineOptions());
    }

    std::string ProgramFolder() const { return root_.Path() + "program/"; }

    test::TempDir root_;
    test::TestDatabase db_;
};

TEST_F(UserSessionHooksTest, MachineOptionsFileIsTheOneTheSessionsRead)
{
    TConfig cfg;
    cfg.AppPath = ProgramFolder();
    cfg.Initialize();
    EXPECT_EQ(MachineOptionsFile(), cfg.MachineIniFile);
    EXPECT_EQ(MachineOptionsFile(), root_.Path() + "common/Tallybrook/TBHourwise.ini");
}

TEST_F(UserSessionHooksTest, NewSessionAttachesAUserSessionAndTakesItsWebPort)
{
    SaveMachineOptions(9123);
    TIWServerController controller(DefaultServerPaths(ProgramFolder()), UserSessionHooks(ProgramFolder()));
    controller.IWServerControllerBaseCreate();
    controller.Loaded();
    controller.SetWebPort(40000);

    auto session = controller.Application().NewSession(false, "curl/8");
    TIWUserSession* user = session->TryData<TIWUserSession>();
    ASSERT_NE(user, nullptr);
    EXPECT_TRUE(user->IsConnected());
    EXPECT_EQ(user->cfg.AppPath, ProgramFolder());
    EXPECT_NE(dynamic_cast<TfrmLogin*>(&session->CurrentPage()), nullptr);
    EXPECT_EQ(controller.WebPort(), 9123);

    // The options object reads a stored 0 as 8888, and so does every new session.
    SaveMachineOptions(0);
    controller.Application().NewSession(false, "curl/8");
    EXPECT_EQ(controller.WebPort(), 8888);
}

}  // namespace
}  // namespace hw
