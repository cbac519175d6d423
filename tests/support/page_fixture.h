// The one fixture of every page test: a throwaway installation (Documents and Common Documents
// in a temporary folder, machine options that reach a fresh test database, every page
// registered the way the server registers them) and in-process browsers, either at the login
// page or already logged in at a level on a chosen page.
//
//   class DivisionsPageTest : public testing::TestWithParam<std::string> {
//   protected:
//       test::PageFixture fixture{GetParam()};
//   };
//   TEST_P(DivisionsPageTest, ...) {
//       auto browser = fixture.LoggedIn("Administrator", UserLevel::Administrator,
//                                       PageKind::ManageDivisions);
//       browser->Click("btnNew");
//   }
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "config/config.h"
#include "config/test_files.h"
#include "config/user_level.h"
#include "session/navigation.h"
#include "session/user_session.h"
#include "support/test_database.h"
#include "web/testing/test_driver.h"
#include "web/web_application.h"

namespace hw::test {

enum class EmployeeState { Active, Inactive };

class PageFixture {
public:
    // Runs for a new session after its login values are set and before its first page is built.
    using SessionSetup = std::function<void(TIWUserSession&)>;

    explicit PageFixture(const std::string& protocol);
    ~PageFixture();
    PageFixture(const PageFixture&) = delete;
    PageFixture& operator=(const PageFixture&) = delete;

    // A browser at the start page of a new session (the login page).
    std::unique_ptr<web::TestDriver> Browser();
    // A browser whose new session is logged in as `employeeID` at `level` (written into the
    // employee's record, which the session reads), showing the page of `kind` (or the page
    // `start` builds).
    std::unique_ptr<web::TestDriver> LoggedIn(const std::string& employeeID, UserLevel level, PageKind kind,
                                              SessionSetup setup = {});
    std::unique_ptr<web::TestDriver> LoggedIn(const std::string& employeeID, UserLevel level, PageFactory start,
                                              SessionSetup setup = {});

    // Logs in through the login page.
    static web::EventResult LogIn(web::TestDriver& browser, const std::string& id, const std::string& password);
    static TIWUserSession& User(web::TestDriver& browser) { return UserSession(browser.Session()); }

    // The options as a new session would read them.
    TConfig ReadConfig() const;
    // Connection settings of the test database, then `change`, written as the machine options;
    // a change before the first browser decides what the sessions find.
    void SaveMachineOptions(const std::function<void(TConfig&)>& change);
    // Shared options of every session.
    void SaveSharedOptions(const std::function<void(TConfig&)>& change);
    // The database as the options name it: the SQLite file with its whole path, since the
    // sessions resolve relative names against their own data folder.
    std::string DatabaseName() const;

    // Stores the hash record of the password, as every page that sets one does.
    void AddEmployee(const std::string& id, const std::string& password, UserLevel level = UserLevel::User,
                     EmployeeState state = EmployeeState::Active, const std::string& name = "");
    // The employee's Level, with no new password due (an active employee of that ID is added
    // when there is none).
    void SetLevel(const std::string& id, UserLevel level);

    std::string Root() const { return root_.Path(); }
    std::string DataFolder() const { return root_.Path() + "common/Tallybrook/Hourwise/"; }
    std::string UserDataFolder() const { return root_.Path() + "docs/Tallybrook/"; }
    std::string ErrorLog() const;
    void WriteFile(const std::string& path, const std::string& text) const;
    TestDatabase& Database() { return db_; }
    db::Connection& Db() { return db_.Connection(); }
    web::WebApplication& App() { return *app_; }

private:
    TempDir root_;
    TestDatabase db_;
    std::unique_ptr<web::WebApplication> app_;
};

}  // namespace hw::test
