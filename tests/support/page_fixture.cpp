/*
 * Sets up a temporary installation around a test database and runs the web application inside the
 * test process. The constructor points the environment and the current folder at the temporary
 * root, writes the machine options, registers the pages and then creates the application. Browser
 * and LoggedIn each replace the application's two callbacks, one that fills a new session and one
 * that builds its first page, and then create a driver, so the latest call decides how the next
 * session starts. Environment, current folder and registered pages belong to the process, not to
 * the fixture.
 */
#include "support/page_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "config/text_file.h"
#include "data/dialect.h"
#include "data/password_hash.h"
#include "server/pages.h"
#include "session/session_pages.h"

namespace hw::test {

// The folder and database members exist before this body runs. The environment is set first
// because the options written further down are read and saved through a TConfig, which has to find
// the temporary folders. The last argument of setenv replaces values already present.
PageFixture::PageFixture(const std::string& protocol) : db_(protocol)
{
    ::setenv("HOURWISE_DOCUMENTS", (root_.Path() + "docs").c_str(), 1);
    ::setenv("HOURWISE_COMMON_DOCUMENTS", (root_.Path() + "common").c_str(), 1);
    // Lines logged before the data folder is known land in the current folder.
    if (::chdir(root_.Path().c_str()) != 0)
        throw std::runtime_error("cannot enter the test folder");
    // The data folder comes with the installation, and its reports folder (empty here).
    std::filesystem::create_directories(DataFolder() + "Reports");
    // No extra change: this writes only the connection settings, so that sessions reach the test
    // database.
    SaveMachineOptions([](TConfig&) {});
    RegisterPages();

    web::WebSettings settings;
    settings.sweepInterval = std::chrono::milliseconds(0);
    settings.cacheFolder = root_.Path() + "cache";
    app_ = std::make_unique<web::WebApplication>(settings);
    app_->OnRequestStart = CheckAccessAtRequest;
}

PageFixture::~PageFixture()
{
    app_.reset();  // sessions end while their installation is still there
}

std::unique_ptr<web::TestDriver> PageFixture::Browser()
{
    // Replaces the callback that an earlier LoggedIn may have left behind, which would log the new
    // session in.
    app_->OnNewSession = [this](web::WebSession& session) {
        session.EmplaceData<TIWUserSession>(root_.Path() + "app");
    };
    app_->CreateStartPage = CreateStartPage;
    return std::make_unique<web::TestDriver>(*app_);
}

std::unique_ptr<web::TestDriver> PageFixture::LoggedIn(const std::string& employeeID, UserLevel level, PageKind kind,
                                                       SessionSetup setup)
{
    return LoggedIn(
        employeeID, level, [kind](web::WebSession& session) { return CreatePage(session, kind); }, std::move(setup));
}

std::unique_ptr<web::TestDriver> PageFixture::LoggedIn(const std::string& employeeID, UserLevel level,
                                                       PageFactory start, SessionSetup setup)
{
    // The session reads its level from the employee's record at each request, as a real one does.
    SetLevel(employeeID, level);
    // The application keeps this callback after the function returns, so the ID, level and setup
    // are held by value.
    app_->OnNewSession = [this, employeeID, level, setup = std::move(setup)](web::WebSession& session) {
        auto& user = session.EmplaceData<TIWUserSession>(root_.Path() + "app");
        // Reported here, since otherwise the first page would fail later with a less obvious
        // error.
        if (!user.IsConnected())
            throw std::runtime_error("The test session could not connect to the database");
        user.state.LoginID = employeeID;
        user.state.EmployeeID = employeeID;
        user.state.SecurityLevel = level;
        if (setup)
            setup(user);
    };
    app_->CreateStartPage = std::move(start);
    return std::make_unique<web::TestDriver>(*app_);
}

web::EventResult PageFixture::LogIn(web::TestDriver& browser, const std::string& id, const std::string& password)
{
    // Does not judge the outcome. A caller that needs a successful login must check the page, as a
    // wrong password gives no exception here.
    browser.Select("cboLogin", id);
    browser.Set("edtPassword", password);
    return browser.Click("btnOK");
}

TConfig PageFixture::ReadConfig() const
{
    TConfig cfg;
    cfg.AppPath = root_.Path() + "app/";
    cfg.Initialize();
    return cfg;
}

void PageFixture::SaveMachineOptions(const std::function<void(TConfig&)>& change)
{
    TConfig cfg = ReadConfig();
    const db::ConnectionSettings& s = db_.Settings();
    cfg.Protocol = s.protocol;
    // SQLite settings name no host, so the local address is written in its place.
    cfg.IPAddress = s.host.empty() ? "127.0.0.1" : s.host;
    cfg.ServerPort = std::to_string(s.port);
    cfg.DataBaseName = DatabaseName();
    cfg.DBUserName = s.user;
    cfg.DBPassword = s.password;
    // Runs last, so a test can override any connection setting above, for example to make sessions
    // fail to connect.
    change(cfg);
    // A failed ASSERT records the failure and leaves only this function; the caller goes on.
    ASSERT_TRUE(cfg.SaveMachineOptions());
}

void PageFixture::SaveSharedOptions(const std::function<void(TConfig&)>& change)
{
    TConfig cfg = ReadConfig();
    change(cfg);
    ASSERT_TRUE(cfg.SaveOptions());
}

std::string PageFixture::DatabaseName() const
{
    const db::ConnectionSettings& s = db_.Settings();
    // The data folder already ends in a slash, so "/tmp/x/" and "hourwise.db" give
    // "/tmp/x/hourwise.db".
    return s.protocol == "sqlite" ? s.dataFolder + s.database : s.database;
}

void PageFixture::AddEmployee(const std::string& id, const std::string& password, UserLevel level, EmployeeState state,
                              const std::string& name)
{
    // The level column's name depends on the protocol and cannot be a bound parameter, so it is
    // joined into the text, while all values are bound. An empty name falls back to the ID.
    Db().Execute(
        "INSERT INTO Employees (EmployeeID, Name, Password, " + LevelColumn(Db().Protocol()) +
            ", Active) VALUES (:id, :name, :password, :level, :active)",
        {id, name.empty() ? id : name, HashPassword(password), LevelLetter(level), state == EmployeeState::Active});
}

void PageFixture::SetLevel(const std::string& id, UserLevel level)
{
    // The update comes first and its row count decides: 0 means that no such employee exists, and
    // one is inserted without a password.
    const std::string column = LevelColumn(Db().Protocol());
    // A session logged in this way has passed the login: no new password is due.
    if (Db().Execute("UPDATE Employees SET " + column + "=:level, MustChangePassword=0 WHERE EmployeeID=:id",
                     {LevelLetter(level), id}) == 0)
        Db().Execute("INSERT INTO Employees (EmployeeID, Name, " + column + ", Active) VALUES (:id, :id2, :level, 1)",
                     {id, id, LevelLetter(level)});
}

std::string PageFixture::ErrorLog() const
{
    return DecodeText(ReadBytes(DataFolder() + "TBHErrors.log")).text;
}

void PageFixture::WriteFile(const std::string& path, const std::string& text) const
{
    // Creates missing parent folders. Binary mode keeps line ends exactly as given, and an
    // existing file is replaced.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace hw::test
