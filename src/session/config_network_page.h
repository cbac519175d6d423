#pragma once
// The configuration page: every option on eight tabs, checked and written on OK to the machine,
// user and shared options and the default timesheet file. It serves both ways the page is
// opened: from the navigation of the main pages, and from the login page in connection-only
// mode when the session could not reach the database (then only the Network tab shows).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/mail_settings.h"
#include "data/db/connection.h"
#include "session/app_page.h"
#include "web/page.h"
#include "web/web_session.h"

namespace hw {

class TIWUserSession;

// Empty, an IPv4 or IPv6 address, or a host name (labels of letters, digits and "-", not
// beginning or ending with "-", at most 63 characters each and 253 in all).
bool IsValidHostAddress(std::string_view text);

// The protocols offered for the database connection, "sqlite" first.
const std::vector<std::string>& ProtocolList();
// Whether a database driver of this server serves the protocol. The other entries of the list
// stay for option files written elsewhere.
bool ProtocolServedHere(const std::string& protocol);

// The checks of the e-mail address fields.
bool IsValidEmailAddress(std::string_view text);

// The test message of the configuration page.
struct TestMail {
    std::string from;
    std::string to;
    std::string subject;
    std::string body;
};
// Queues the test message in the outbox of the database, to go out with the given settings (the
// page's); returns why it cannot be queued, empty when it is. The server installs the mail
// module's outbox here.
using TestMailSender = std::function<std::string(db::Connection& db, const TMail& settings, const TestMail& mail)>;
void SetTestMailSender(TestMailSender sender);

class TfrmConfig : public AppPage {
public:
    // changeConnectionOnly: opened by the login page because the session has no connection.
    TfrmConfig(web::WebSession& session, bool changeConnectionOnly);

    void IWAppFormCreate() override;

    void btnOKClick();
    void btnCancelClick() { Close(); }
    void BitBtn3Click();
    void btnRestoreDefaultsClick();
    void btnTestEmailClick();
    void rgRoundingClick();
    void chkDefaultToPreviousWeeksTimesheetAsyncClick();
    void chkSendEmailRemindersAsyncClick();
    void chkUseMAPIAsyncClick();
    void chkAuthenticationAsyncClick();
    void cboClientAsyncClick(int row);
    void cboProjectAsyncClick(int row);
    // Back to the timesheet page; in connection-only mode to the login page.
    void Close();

    const bool ChangeConnectionOnly;
    // In connection-only mode: the setup password was given, the settings are shown.
    bool ConnectionUnlocked() const { return connectionUnlocked_; }

    // The tabs, by their index in the tab control.
    enum Tab { General, Intervals, Reporting, Timesheet, DefaultTimesheet, Terms, EMail, Network };

private:
    // Building the tabs (config_page_tabs.cpp).
    void BuildGeneralTab(web::Region& tab);
    void BuildIntervalsTab(web::Region& tab);
    void BuildReportTab(web::Region& tab);
    void BuildTimesheetTab(web::Region& tab);
    void BuildDefaultTimesheetTab(web::Region& tab);
    void BuildTermsTab(web::Region& tab);
    void BuildEMailTab(web::Region& tab);
    void BuildNetworkTab(web::Region& tab);

    // Filling, checking and copying the options (config_page_options.cpp).
    void ShowTabs();
    void FillOptions();
    void FillLanguages();
    void FillDefaultTimesheet();
    bool OptionsValid();
    bool EMailFieldsValid();
    void CopyOptions();
    void CopyMailFields(TMail& mail);
    void SaveDefaultTimesheet();
    void SaveDefaultTimesheetTab();
    void EnableEMailControls();
    int GridRows() const;

    // The connection (config_network_page.cpp).
    bool MayEditConnection() const;
    bool SetupPasswordAccepted();
    void ShowConnectionFields(bool shown);
    void FillConnectionFields();
    bool NetworkFieldsValid();
    bool Refuse(Tab tab, const std::string& message);
    void Refuse(const std::string& message) { Refuse(Network, message); }
    void CopyNetworkFields();

    TIWUserSession& user_;
    int gridRows_ = 0;
    bool connectionUnlocked_ = false;
};

}  // namespace hw
