#pragma once
// The configuration page: every option on eight tabs, checked and written on OK to the machine,
// user and shared options and the default timesheet file. It serves both ways the page is
// opened: from the navigation of the main pages, and from the login page in connection-only
// mode when the session could not reach the database (then only the Network tab shows).
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/mail_settings.h"
#include "config/option_table.h"
#include "data/db/connection.h"
#include "session/app_page.h"
#include "web/basic_controls.h"
#include "web/grid.h"
#include "web/labelled_field.h"
#include "web/page.h"
#include "web/tab_control.h"
#include "web/web_session.h"

namespace hw {

// Empty, an IPv4 or IPv6 address, or a host name (labels of letters, digits and "-", not
// beginning or ending with "-", at most 63 characters each and 253 in all).
bool IsValidHostAddress(std::string_view text);

// The protocols offered for the database connection, "sqlite" first.
const std::vector<std::string>& ProtocolList();
// Whether a database driver of this server serves the protocol. The other entries of the list
// stay for option files written elsewhere.
bool ProtocolServedHere(const std::string& protocol);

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
    bool RepairingConnection() const override { return ConnectionUnlocked(); }

    // The tabs, by their index in the tab control.
    enum Tab { General, Intervals, Reporting, Timesheet, DefaultTimesheet, Terms, EMail, Network };

private:
    // The controls of each tab, by the names the language files know them by.
    struct GeneralTab {
        web::CheckBox& chkIDInPullDowns;
        web::CheckBox& chkLimitProjectsByEmployee;
        web::CheckBox& chkLimitTasksByEmployee;
        web::Edit& edtMinimumBillingIncrement;
        web::CheckBox& chkUserCanChangeAccounts;
        web::ComboBox& cboLanguage;
    };
    struct IntervalsTab {
        web::Edit& edtHoursPerWeek;
        web::Edit& edtMaxHoursPerWeek;
        web::CheckBox& chkEnforceMaxHoursPerWeek;
        web::Edit& edtHoursPerDay;
        web::Edit& edtMaxSickDays;
    };
    struct ReportTab {
        web::RadioGroup& rgRounding;
        web::Edit& edtRoundingFactor;
        web::Edit& edtInvoicePrefix;
        web::CheckBox& chkInvoiceApprovedTimeOnly;
    };
    struct TimesheetTab {
        web::ComboBox& cboWeekStart;
        web::Edit& edtTimesheetRows;
        web::Edit& edtPastTimeEntryPeriod;
        web::CheckBox& chkManagersApproveTimesheets;
        web::CheckBox& chkManagersEditTimesheets;
        web::CheckBox& chkHideClientColumn;
        web::CheckBox& chkHideProjectColumn;
        web::CheckBox& chkHideTaskColumn;
        web::CheckBox& chkHidePhaseColumn;
        web::CheckBox& chkHideActionColumn;
        web::CheckBox& chkHideCommentsColumn;
        web::CheckBox& chkForceClient;
        web::CheckBox& chkForceProject;
        web::CheckBox& chkForceTask;
        web::CheckBox& chkForcePhase;
        web::CheckBox& chkForceAction;
        web::CheckBox& chkNoHolidaysOnWeekends;
        web::RadioGroup& rgTimesheetEntryPeriod;
    };
    struct DefaultTimesheetTab {
        web::CheckBox& chkDefaultToPreviousWeeksTimesheet;
        web::CheckBox& chkIncludePreviousData;
        web::Grid& sgTimesheet;
    };
    struct TermsTab {
        web::Edit& edtEmployee;
        web::Edit& edtClient;
        web::Edit& edtProject;
        web::Edit& edtTask;
        web::Edit& edtAction;
        web::Edit& edtPhase;
    };
    struct EMailTab {
        web::CheckBox& chkSendEmailReminders;
        web::CheckBox& chkEmailOnApproved;
        web::CheckBox& chkUseMAPI;
        web::CheckBox& chkAuthentication;
        web::LabelledField<web::Edit> edtEmailLoginID;
        web::LabelledField<web::Edit> edtEmailPassword;
        web::CheckBox& chkClearEmailPassword;
        web::LabelledField<web::Edit> edtSMTPHost;
        web::LabelledField<web::Edit> edtSMTPPort;
        web::LabelledField<web::Edit> edtDefaultFromEMailAddress;
        web::Button& btnTestEmail;
    };
    struct NetworkTab {
        web::LabelledField<web::Edit> edtIPAddr;
        web::LabelledField<web::ComboBox> cboProtocol;
        web::LabelledField<web::Edit> edtPort;
        web::LabelledField<web::Edit> edtDatabase;
        web::LabelledField<web::Edit> edtUserName;
        web::LabelledField<web::Edit> edtPassword;
        web::CheckBox& chkClearPassword;
        web::Region& rgnSetupPassword;
        web::LabelledField<web::Edit> edtSetupPassword;
        web::Label& lblNoSetupPassword;
    };
    struct Controls {
        web::TabControl& pgcOptions;
        GeneralTab general;
        IntervalsTab intervals;
        ReportTab report;
        TimesheetTab timesheet;
        DefaultTimesheetTab defaultTimesheet;
        TermsTab terms;
        EMailTab email;
        NetworkTab network;
    };
    // One row of the default timesheet grid.
    struct GridRow {
        web::ComboBox& cboClient;
        web::ComboBox& cboProject;
        web::ComboBox& cboTask;
        web::Edit& edtComment;
    };

    // What a control of the page shows and edits: one row of the options table.
    enum class Part { Option, MailSetting };
    enum class EmptyEntry { AsTyped, IsTheDefault };
    struct BoundOption {
        Tab tab;
        const OptionRow& row;
        // An edit shows the value as text; a check box a flag; a list the value's entry (a text
        // option) or the entry at the value's index (a number).
        std::variant<web::Edit*, web::CheckBox*, web::ListControl*> control;
        // Mail settings are copied for the test e-mail too.
        Part part = Part::Option;
        // The row's check runs only while this holds.
        bool (TfrmConfig::*checkedWhen)() const = nullptr;
        // Whether an empty entry becomes the option's default before it is checked.
        EmptyEntry empty = EmptyEntry::AsTyped;
        // A list with nothing chosen is refused with this (after its text), set to its first
        // entry, and the checks go on.
        const char* noChoice = nullptr;
        // Copies the entry in place of the plain rule of the row's form.
        void (*copyEntry)(const std::string& entry, TConfig& cfg) = nullptr;
    };

    // Building the tabs (config_page_tabs.cpp).
    Controls BuildControls();
    GeneralTab BuildGeneralTab(web::Region& tab);
    IntervalsTab BuildIntervalsTab(web::Region& tab);
    ReportTab BuildReportTab(web::Region& tab);
    TimesheetTab BuildTimesheetTab(web::Region& tab);
    DefaultTimesheetTab BuildDefaultTimesheetTab(web::Region& tab);
    TermsTab BuildTermsTab(web::Region& tab);
    EMailTab BuildEMailTab(web::Region& tab);
    NetworkTab BuildNetworkTab(web::Region& tab);
    std::vector<BoundOption> BindOptions() const;
    static void CopySmtpPort(const std::string& entry, TConfig& cfg);
    std::vector<BoundOption> BindConnection() const;

    // Filling, checking and copying the options (config_page_options.cpp).
    void ShowTabs();
    void FillOptions();
    void FillLanguages();
    void FillDefaultTimesheet();
    bool OptionsValid();
    bool EMailFieldsValid();
    void CopyOptions();
    void CopyMailFields();
    void SaveDefaultTimesheet();
    void SaveDefaultTimesheetTab();
    void EnableEMailControls();
    bool RoundingChosen() const;
    bool SendsMail() const;

    // The bound options: shown, checked in order (the first refusal stops), copied back.
    void Fill(const std::vector<BoundOption>& bound);
    bool Valid(const std::vector<BoundOption>& bound);
    void Copy(const std::vector<BoundOption>& bound, Part part);
    void CopyOne(const BoundOption& bound);

    // The connection (config_page.cpp).
    bool MayEditConnection() const;
    bool SetupPasswordAccepted();
    void ShowConnectionFields(bool shown);
    void FillConnectionFields();
    bool NetworkFieldsValid();
    bool Refuse(Tab tab, const std::string& message);
    void Refuse(const std::string& message) { Refuse(Network, message); }
    void CopyNetworkFields();

    const Controls ui_;
    const std::vector<BoundOption> options_;
    const std::vector<BoundOption> connection_;
    std::vector<GridRow> gridRows_;
    bool connectionUnlocked_ = false;
};

}  // namespace hw
