// The page fixture with a small stand-in for the timesheet page, so that the session's pages
// are tested apart from the timesheet module.
#pragma once

#include "config/ini_file.h"
#include "session/app_page.h"
#include "session/login_throttle.h"
#include "session/navigation.h"
#include "session/page_frame.h"
#include "session/user_session.h"
#include "support/page_fixture.h"
#include "web/basic_controls.h"
#include "web/menu.h"

namespace hw::test {

// What the real timesheet page takes from the frame: the button bar and the menu.
class StandInTimesheetPage : public AppPage {
public:
    explicit StandInTimesheetPage(web::WebSession& session) : AppPage(session, "frmTimesheet", "Timesheet Entry")
    {
        AddTimesheetMenu(*this, *this);
        AddButtonBar(*this, *this, BarPage::Timesheet);
    }
};

class SessionFixture : public PageFixture {
public:
    explicit SessionFixture(const std::string& protocol) : PageFixture(protocol)
    {
        RegisterPage<StandInTimesheetPage>(PageKind::Timesheet);
        // Failures of earlier tests in this process must not slow down this one's logins.
        LoginThrottle::Shared().Clear();
    }

    // Writes InitialAdminPassword into the machine options file ("": written empty).
    void NameSetupPassword(const std::string& password)
    {
        TConfig cfg = ReadConfig();
        IniFile ini = IniFile::Open(cfg.MachineIniFile, cfg.Formats());
        ini.WriteString("Options", "InitialAdminPassword", password);
        ini.Save(FileMode::Private);
    }
};

}  // namespace hw::test
