/*
 * Builds the configuration page, checks what was typed on its Network tab and saves the options.
 * The constructor adds all controls, IWAppFormCreate fills them, and the OK handler validates
 * first, then copies the fields into the session's TConfig, writes the files and, where needed,
 * reconnects. With ChangeConnectionOnly the same page serves a session without a login: its
 * connection fields stay empty and hidden until the setup password is accepted. Controls are found
 * by name, so the names given while building must match those used later.
 */
#include "session/config_network_page.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "data/db/connection.h"
#include "session/login_throttle.h"
#include "session/navigation.h"
#include "session/page_frame.h"
#include "session/user_session.h"
#include "web/basic_controls.h"
#include "web/tab_control.h"
#include "web/text_util.h"

namespace hw {
namespace {

// The limits of DNS: 253 characters for a whole name in text form, 63 for each part between dots.
constexpr std::size_t kMaxHostNameLength = 253;
constexpr std::size_t kMaxLabelLength = 63;
constexpr long kMaxPort = 65535;
// Longer entries cannot be meant; they only cost the server memory and the file its shape.
constexpr int kMaxNameLength = 255;
constexpr int kMaxPasswordLength = 255;

// Serves both as a label in the setup region and as the refusal in SetupPasswordAccepted, so the
// two texts cannot drift apart.
constexpr const char* kNoSetupPassword =
    "No setup password is set on this server. To repair the database settings from a browser, the "
    "administrator sets InitialAdminPassword in section [Options] of the machine options file "
    "TBHourwise.ini on the server, to a password other than the built-in one (see the administrator "
    "guide); or corrects the settings in that file directly.";

bool IsAddressOf(int family, const std::string& text)
{
    // Sixteen bytes hold an IPv6 address, the larger of the two families; only the result of the
    // parse is used. inet_pton returns 1 for a well-formed address and 0 for other text.
    unsigned char buffer[16];
    return inet_pton(family, text.c_str(), buffer) == 1;
}

// Expects lowercase input: an uppercase letter is refused here, which is why IsValidHostAddress
// lowers the text first.
bool IsHostNameLabel(std::string_view label)
{
    // The empty test must come first, because front() and back() need at least one character.
    if (label.empty() || label.size() > kMaxLabelLength || label.front() == '-' || label.back() == '-')
        return false;
    return std::all_of(label.begin(), label.end(),
                       [](char c) { return c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

bool IsHostName(const std::string& lowered)
{
    if (lowered.size() > kMaxHostNameLength)
        return false;
    std::size_t start = 0;
    // Takes one label per round. For "db.local" the first round checks "db" and moves start to 3;
    // the second finds no dot, checks "local" and ends. Without a dot the count passed to substr
    // is huge and is cut at the end of the text. A trailing or doubled dot gives an empty label
    // and is refused.
    while (true) {
        const std::size_t dot = lowered.find('.', start);
        if (!IsHostNameLabel(std::string_view(lowered).substr(start, dot - start)))
            return false;
        if (dot == std::string::npos)
            return true;
        start = dot + 1;
    }
}

bool IsPortNumber(const std::string& text)
{
    // Five digits at most keep std::stol from overflowing, and digits only rules out signs and
    // spaces, which it would otherwise accept. "70000" gets past this test and fails the
    // comparison with kMaxPort.
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return std::stol(text) <= kMaxPort;
}

// Returns the edit so that the caller can go on setting it up, as the password fields do with
// SetPassword.
web::Edit& AddField(web::Region& tab, const char* labelName, const char* label, const char* editName, const char* hint)
{
    tab.Add<web::Label>(labelName, label).SetFocusControl(editName);
    auto& edit = tab.Add<web::Edit>(editName);
    edit.SetHint(hint);
    return edit;
}

}  // namespace

bool IsValidHostAddress(std::string_view text)
{
    // An empty address counts as valid, so the field may be left blank.
    if (text.empty())
        return true;
    std::string lowered(text);
    // std::tolower needs a value in the range of unsigned char, hence the parameter type. Bytes
    // from 0x80 up stay as they are and are refused later as part of a host name.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(c < 0x80 ? std::tolower(c) : c); });
    // Neither a host name nor an IPv4 address can hold a colon, so one decides for IPv6.
    // "dbhost:5432" is therefore refused; the port has its own field.
    if (lowered.find(':') != std::string::npos)
        return IsAddressOf(AF_INET6, lowered);
    // Digits and dots only can only be an IPv4 address: "1.2.3" or "300.1.1.1" is none.
    if (lowered.find_first_not_of("0123456789.") == std::string::npos)
        return IsAddressOf(AF_INET, lowered);
    return IsHostName(lowered);
}

const std::vector<std::string>& ProtocolList()
{
    // Built at the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const std::vector<std::string> protocols = {
        "sqlite",       "ado",          "mysql",       "mysql-4.1",   "mysql-5",      "postgresql",
        "postgresql-7", "postgresql-8", "interbase-5", "interbase-6", "firebird-1.0", "firebird-1.5",
        "firebird-2.0", "mssql",        "sybase",      "oracle",      "db2",
    };
    return protocols;
}

// The servers this build has a driver for. The ODBC-bridged entries ("ado", "mssql", "sybase",
// "oracle", "db2") have no driver installed by this system.
bool ProtocolServedHere(const std::string& protocol)
{
    // Compares beginnings, so that versioned entries match their family: "postgresql-8" starts
    // with "postgresql", while "mssql" starts with none of these.
    for (const char* served : {"sqlite", "mysql", "postgresql", "interbase", "firebird"}) {
        if (protocol.starts_with(served))
            return true;
    }
    return false;
}

TfrmConfig::TfrmConfig(web::WebSession& session, bool changeConnectionOnly)
    : AppPage(session, "frmConfig", "Hourwise Configuration"),
      ChangeConnectionOnly(changeConnectionOnly),
      user_(UserSession(session))
{
    auto& tabs = Add<web::TabControl>("pgcOptions");
    BuildGeneralTab(tabs.AddTab("tabGeneral", "General"));
    BuildIntervalsTab(tabs.AddTab("tabIntervals", "Intervals"));
    BuildReportTab(tabs.AddTab("tabReport", "Reporting"));
    BuildTimesheetTab(tabs.AddTab("tabTimesheet", "Timesheet"));
    BuildDefaultTimesheetTab(tabs.AddTab("tabDefaultTimesheet", "Default Timesheet"));
    BuildTermsTab(tabs.AddTab("tabTerms", "Terms"));
    BuildEMailTab(tabs.AddTab("tabEMail", "E-Mail"));
    BuildNetworkTab(tabs.AddTab("tabNetwork", "Network"));
    tabs.SetActiveIndex(General);

    auto& ok = Add<web::Button>("BitBtn1", "OK");
    ok.SetHint("Save changes");
    ok.SetCssClass("is-default");
    ok.OnAsyncClick = [this](web::Control&) { btnOKClick(); };
    auto& cancel = Add<web::Button>("BitBtn2", "Cancel");
    cancel.SetHint("Don't save changes");
    cancel.OnAsyncClick = [this](web::Control&) { btnCancelClick(); };
    Add<web::Button>("BitBtn3", "Help").OnAsyncClick = [this](web::Control&) { BitBtn3Click(); };
}

void TfrmConfig::BuildNetworkTab(web::Region& network)
{
    AddField(network, "lblIPAddr", "IP Address:", "edtIPAddr", "IP address of the database server");
    network.Add<web::Label>("lblProtocol", "Protocol:").SetFocusControl("cboProtocol");
    auto& protocol = network.Add<web::ComboBox>("cboProtocol");
    protocol.SetItems(ProtocolList());
    protocol.SetHint("Type of database server to use");
    AddField(network, "lblPort", "Port:", "edtPort", "Port the database server connects to");
    AddField(network, "lblDatabase", "Database:", "edtDatabase", "Database name");
    AddField(network, "lblUserName", "User Name:", "edtUserName", "Database user name");
    AddField(network, "lblPassword", "Password:", "edtPassword", "Database password").SetPassword(true);
    network.Add<web::CheckBox>("chkClearPassword", "Clear stored password")
        .SetHint("Check to remove the stored password when saving");
    // This region holds both cases, a field for the setup password and the text saying that none
    // is set; IWAppFormCreate shows one or the other.
    auto& setup = network.Add<web::Region>("rgnSetupPassword");
    setup.Add<web::Label>("lblNotAvailable", db::Unavailable::kText);
    AddField(setup, "lblSetupPassword", "Setup password:", "edtSetupPassword",
             "The setup password of the server's machine options")
        .SetPassword(true);
    setup.Add<web::Label>("lblNoSetupPassword", kNoSetupPassword);
    // Get finds the fields by name, so the limits can be set only after the fields were added.
    // Host and port use the same lengths as IsHostName and IsPortNumber.
    Get<web::Edit>("edtIPAddr").SetMaxLength(static_cast<int>(kMaxHostNameLength));
    Get<web::Edit>("edtPort").SetMaxLength(5);
    Get<web::Edit>("edtDatabase").SetMaxLength(kMaxNameLength);
    Get<web::Edit>("edtUserName").SetMaxLength(kMaxNameLength);
    Get<web::Edit>("edtPassword").SetMaxLength(kMaxPasswordLength);
    Get<web::Edit>("edtSetupPassword").SetMaxLength(kMaxPasswordLength);
}

bool TfrmConfig::MayEditConnection() const
{
    return ChangeConnectionOnly || IsAdministrator(user_.cfg.SecurityLevel);
}

void TfrmConfig::IWAppFormCreate()
{
    ShowTabs();
    Get<web::Region>("rgnSetupPassword").SetVisible(ChangeConnectionOnly);
    const bool setupPasswordNamed = user_.cfg.InitialAdminPasswordNamed;
    Get<web::Label>("lblSetupPassword").SetVisible(setupPasswordNamed);
    Get<web::Edit>("edtSetupPassword").SetVisible(setupPasswordNamed);
    Get<web::Label>("lblNoSetupPassword").SetVisible(!setupPasswordNamed);
    user_.cfg.LoadOptions();
    // Anyone can reach the connection-only page: it tells nothing of the connection (server,
    // port, database, user) until the setup password is given.
    if (ChangeConnectionOnly) {
        ShowConnectionFields(false);
        return;
    }
    // The connection fields come from TConfig and can be filled without a database; the option
    // tabs are filled only when there is a connection.
    FillConnectionFields();
    if (!user_.IsConnected())
        return;
    FillOptions();
    FillDefaultTimesheet();
}

void TfrmConfig::FillConnectionFields()
{
    const TConfig& cfg = user_.cfg;
    Get<web::Edit>("edtIPAddr").SetText(cfg.IPAddress);
    Get<web::ComboBox>("cboProtocol").SelectText(cfg.Protocol);
    Get<web::Edit>("edtPort").SetText(cfg.ServerPort);
    Get<web::Edit>("edtDatabase").SetText(cfg.DataBaseName);
    Get<web::Edit>("edtUserName").SetText(cfg.DBUserName);
    // The stored password never goes to the browser; an empty field keeps it.
}

void TfrmConfig::ShowConnectionFields(bool shown)
{
    // A connection control added in BuildNetworkTab belongs in this list too; otherwise the
    // connection-only page would show it before the setup password is given.
    for (const char* name :
         {"lblIPAddr", "edtIPAddr", "lblProtocol", "cboProtocol", "lblPort", "edtPort", "lblDatabase", "edtDatabase",
          "lblUserName", "edtUserName", "lblPassword", "edtPassword", "chkClearPassword"})
        Get<web::Control>(name).SetVisible(shown);
}

// Without a connection nobody is logged in; the one secret the server holds for its
// administrator guards the connection settings instead, but only a secret of this
// installation: the built-in password is known to everyone.
bool TfrmConfig::SetupPasswordAccepted()
{
    auto& box = Get<web::Edit>("edtSetupPassword");
    const std::string typed = box.Text();
    // Emptied before any decision, so the typed secret does not stay in the field whichever way
    // this method returns.
    box.SetText("");
    const TConfig& cfg = user_.cfg;
    if (!cfg.InitialAdminPasswordNamed) {
        Refuse(user_.TranslateMessage(kNoSetupPassword));
        return false;
    }
    const std::string address = Session().ClientAddress();
    // An admission without a guess means that the caller must wait, and the password is then not
    // compared at all. An admitted guess must be settled below with either Succeeded or Failed.
    LoginThrottle::Admission admission = LoginThrottle::Shared().Admit({Secret::SetupPassword, {}, address, {}});
    if (!admission.guess) {
        Refuse(TooManyAttemptsMessage(admission.waitSeconds));
        return false;
    }
    if (web::SecureEquals(typed, cfg.InitialAdminPassword)) {
        admission.guess->Succeeded();
        return true;
    }
    admission.guess->Failed();
    cfg.AppendToErrorLog("Wrong setup password on the configuration page from " + AddressText(address));
    Refuse(user_.TranslateMessage("Invalid password"));
    return false;
}

// Reads the controls and changes no option. It stops at the first bad field, so the user gets one
// message at a time.
bool TfrmConfig::NetworkFieldsValid()
{
    const std::string address = Get<web::Edit>("edtIPAddr").Text();
    if (!IsValidHostAddress(address)) {
        Refuse(address + " " + user_.TranslateMessage("is not a valid IP address."));
        return false;
    }
    // Nothing is chosen only when the stored protocol is not in the list: that is the entry.
    if (Get<web::ComboBox>("cboProtocol").ItemIndex() < 0) {
        Refuse(user_.cfg.Protocol + " " + user_.TranslateMessage("is not a valid Protocol."));
        return false;
    }
    const std::string protocol = Get<web::ComboBox>("cboProtocol").Text();
    // The list also offers protocols without a driver here, so a listed choice can still be
    // refused.
    if (!ProtocolServedHere(protocol)) {
        Refuse(protocol + " " + user_.TranslateMessage("is a database protocol this server cannot use."));
        return false;
    }
    const std::string port = Get<web::Edit>("edtPort").Text();
    if (!IsPortNumber(port)) {
        Refuse(port + " " + user_.TranslateMessage("is not a valid port number."));
        return false;
    }
    return true;
}

// Call only after NetworkFieldsValid has accepted the fields. It changes the options in memory;
// btnOKClick writes them to the file.
void TfrmConfig::CopyNetworkFields()
{
    TConfig& cfg = user_.cfg;
    cfg.IPAddress = Get<web::Edit>("edtIPAddr").Text();
    cfg.Protocol = Get<web::ComboBox>("cboProtocol").Text();
    cfg.ServerPort = Get<web::Edit>("edtPort").Text();
    cfg.DataBaseName = Get<web::Edit>("edtDatabase").Text();
    cfg.DBUserName = Get<web::Edit>("edtUserName").Text();
    auto& password = Get<web::Edit>("edtPassword");
    if (!password.Text().empty())
        cfg.DBPassword = password.Text();
    // Comes after the typed password is taken, so the check box wins when both are given.
    if (Get<web::CheckBox>("chkClearPassword").Checked())
        cfg.DBPassword.clear();
    // Both controls go back to their neutral state, in which another OK would keep the stored
    // password.
    password.SetText("");
    Get<web::CheckBox>("chkClearPassword").SetChecked(false);
}

void TfrmConfig::btnOKClick()
{
    // In connection-only mode the first OK takes the setup password and shows the settings;
    // the next one saves them.
    if (ChangeConnectionOnly && !connectionUnlocked_) {
        if (!SetupPasswordAccepted())
            return;
        connectionUnlocked_ = true;
        Get<web::Region>("rgnSetupPassword").SetVisible(false);
        // IWAppFormCreate left these fields empty in this mode, so they get their values only now,
        // before they are shown.
        FillConnectionFields();
        ShowConnectionFields(true);
        Session().Focus(Get<web::Edit>("edtIPAddr"));
        return;
    }
    // Users below A see only their default timesheet: their OK writes that tab and nothing else,
    // so that what an administrator changed meanwhile stays, and checks nothing they cannot see.
    if (!ChangeConnectionOnly && !IsAdministrator(user_.cfg.SecurityLevel)) {
        // Without a connection nothing is saved and the page just closes.
        if (user_.IsConnected())
            SaveDefaultTimesheetTab();
        Close();
        return;
    }
    const bool fullPage = !ChangeConnectionOnly && user_.IsConnected();
    if (fullPage && !OptionsValid())
        return;
    // Both checks run before the first copy, so a refused entry leaves the session's options as
    // they were.
    if (MayEditConnection() && !NetworkFieldsValid())
        return;

    if (fullPage)
        CopyOptions();
    bool reconnect = false;
    if (MayEditConnection()) {
        // Must be worked out before CopyNetworkFields, which makes cfg.Protocol equal to the
        // choice and would hide the change. Going from "sqlite" to "mysql-5" reconnects; a new
        // port alone on a working connection does not.
        reconnect = Get<web::ComboBox>("cboProtocol").Text() != user_.cfg.Protocol || !user_.IsConnected();
        CopyNetworkFields();
    }
    // The file is written before Connect is tried, so the settings are stored whatever comes of
    // the attempt.
    user_.cfg.SaveMachineOptions();
    if (fullPage) {
        user_.cfg.SaveUserOptions();
        user_.cfg.SaveOptions();
    }
    // A working connection is kept unless the kind of database changed; a session without one
    // tries the new settings at once instead of sending the user round to this page again.
    if (reconnect)
        user_.Connect();
    Close();
}

void TfrmConfig::BitBtn3Click()
{
    OpenHelp(Session(), "configuration.html");
}

void TfrmConfig::Close()
{
    // The connection-only page is used before anyone has logged in, so it leads back to the login
    // page instead of a timesheet.
    ShowPage(Session(), ChangeConnectionOnly ? PageKind::Login : PageKind::Timesheet);
}

}  // namespace hw
