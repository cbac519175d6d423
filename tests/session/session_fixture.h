// A throwaway installation for page tests: Documents and Common Documents in a temporary
// folder, machine options pointing at a fresh test database, the session's pages registered
// with a small stand-in for the timesheet page, and browsers driven in-process.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "config/config.h"
#include "config/test_files.h"
#include "config/text_file.h"
#include "data/dialect.h"
#include "session/navigation.h"
#include "session/page_frame.h"
#include "session/session_pages.h"
#include "session/user_session.h"
#include "support/test_database.h"
#include "web/basic_controls.h"
#include "web/menu.h"
#include "web/test_driver.h"
#include "web/web_application.h"

namespace hw::test {

// What the real timesheet page takes from the frame: the button bar and the menu.
class StandInTimesheetPage : public web::Page {
public:
    explicit StandInTimesheetPage(web::WebSession& session) : web::Page(session, "frmTimesheet", "Timesheet Entry")
    {
        AddTimesheetMenu(*this, *this);
        AddButtonBar(*this, *this, BarPage::Timesheet);
    }
};

class SessionFixture {
public:
    // Machine options that reach the database; a change of them before the first browser
    // decides what the sessions find.
    explicit SessionFixture(const std::string& protocol) : db_(protocol)
    {
        ::setenv("HOURWISE_DOCUMENTS", (root_.Path() + "docs").c_str(), 1);
        ::setenv("HOURWISE_COMMON_DOCUMENTS", (root_.Path() + "common").c_str(), 1);
        // Lines logged before the data folder is known land in the current folder.
        if (::chdir(root_.Path().c_str()) != 0)
            throw std::runtime_error("cannot enter the test folder");
        // The data folder comes with the installation.
        std::filesystem::create_directories(DataFolder());
        SaveMachineOptions([](TConfig&) {});

        RegisterSessionPages();
        RegisterPage(PageKind::Timesheet,
                     [](web::WebSession& session) { return std::make_unique<StandInTimesheetPage>(session); });
        web::WebSettings settings;
        settings.sweepInterval = std::chrono::milliseconds(0);
        app_ = std::make_unique<web::WebApplication>(settings);
        app_->OnNewSession = [this](web::WebSession& session) {
            session.EmplaceData<TIWUserSession>(root_.Path() + "app");
        };
        app_->CreateStartPage = CreateStartPage;
    }

    // The options as a new session would read them.
    TConfig ReadConfig() const
    {
        TConfig cfg;
        cfg.AppPath = root_.Path() + "app/";
        cfg.Initialize();
        return cfg;
    }

    // Connection settings of the test database, then `change`, written as the machine options.
    template <class Change>
    void SaveMachineOptions(Change change)
    {
        TConfig cfg = ReadConfig();
        const db::ConnectionSettings& s = db_.Settings();
        cfg.Protocol = s.protocol;
        cfg.IPAddress = s.host;
        cfg.ServerPort = std::to_string(s.port);
        cfg.DataBaseName = DatabaseName();
        cfg.DBUserName = s.user;
        cfg.DBPassword = s.password;
        change(cfg);
        ASSERT_TRUE(cfg.SaveMachineOptions());
    }

    // The database as the options name it: the SQLite file with its whole path, since the
    // sessions resolve relative names against their own data folder.
    std::string DatabaseName() const
    {
        const db::ConnectionSettings& s = db_.Settings();
        return s.protocol == "sqlite" ? s.dataFolder + s.database : s.database;
    }

    // Shared options of every session.
    template <class Change>
    void SaveSharedOptions(Change change)
    {
        TConfig cfg = ReadConfig();
        change(cfg);
        ASSERT_TRUE(cfg.SaveOptions());
    }

    // The stored password is plain text; the first login replaces it by a hash record.
    void AddEmployee(const std::string& id, const std::string& password, const std::string& level = "U",
                     bool active = true, const std::string& name = "")
    {
        const std::string protocol = db_.Settings().protocol;
        db_.Connection().Execute("INSERT INTO Employees (EmployeeID, Name, Password, " + LevelColumn(protocol) +
                                 ", Active) VALUES (" + SqlTextLiteral(id) + ", " +
                                 SqlTextLiteral(name.empty() ? id : name) + ", " + SqlTextLiteral(password) + ", " +
                                 SqlTextLiteral(level) + ", " + (active ? "1" : "0") + ")");
    }

    std::unique_ptr<web::TestDriver> Browser() { return std::make_unique<web::TestDriver>(*app_); }

    static web::EventResult LogIn(web::TestDriver& browser, const std::string& id, const std::string& password)
    {
        browser.Select("cboLogin", id);
        browser.Set("edtPassword", password);
        return browser.Click("btnOK");
    }

    static TIWUserSession& User(web::TestDriver& browser) { return UserSession(browser.Session()); }

    std::string Root() const { return root_.Path(); }
    std::string DataFolder() const { return root_.Path() + "common/Tallybrook/Hourwise/"; }
    std::string ErrorLog() const { return DecodeText(ReadBytes(DataFolder() + "TBHErrors.log")).text; }
    TestDatabase& Database() { return db_; }
    web::WebApplication& App() { return *app_; }

private:
    TempDir root_;
    TestDatabase db_;
    std::unique_ptr<web::WebApplication> app_;
};

}  // namespace hw::test
