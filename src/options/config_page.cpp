#include "options/config_page.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "base/ascii.h"
#include "data/db/connection.h"
#include "session/login_throttle.h"
#include "session/navigation.h"
#include "session/page_frame.h"
#include "session/user_session.h"
#include "web/text_util.h"

namespace hw {
namespace {

constexpr std::size_t kMaxHostNameLength = 253;
constexpr std::size_t kMaxLabelLength = 63;
constexpr long kMaxPort = 65535;
// Longer entries cannot be meant; they only cost the server memory and the file its shape.
constexpr int kMaxNameLength = 255;
constexpr int kMaxPasswordLength = 255;

constexpr const char* kNoSetupPassword =
    "No setup password is set on this server. To repair the database settings from a browser, the "
    "administrator sets InitialAdminPassword in section [Options] of the machine options file "
    "TBHourwise.ini on the server, to a password other than the built-in one (see the administrator "
    "guide); or corrects the settings in that file directly.";

bool IsAddressOf(int family, const std::string& text)
{
    unsigned char buffer[16];
    return inet_pton(family, text.c_str(), buffer) == 1;
}

bool IsHostNameLabel(std::string_view label)
{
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
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return std::stol(text) <= kMaxPort;
}

web::LabelledField<web::Edit> AddField(web::Region& tab, const char* labelName, const char* label, const char* editName,
                                       const char* hint, int maxLength)
{
    auto edit = web::AddLabelled<web::Edit>(tab, labelName, label, editName);
    edit.field.SetHint(hint);
    edit.field.SetMaxLength(maxLength);
    return edit;
}

}  // namespace

bool IsValidHostAddress(std::string_view text)
{
    if (text.empty())
        return true;
    const std::string lowered = AsciiLowerCase(text);
    if (lowered.find(':') != std::string::npos)
        return IsAddressOf(AF_INET6, lowered);
    // Digits and dots only can only be an IPv4 address: "1.2.3" or "300.1.1.1" is none.
    if (lowered.find_first_not_of("0123456789.") == std::string::npos)
        return IsAddressOf(AF_INET, lowered);
    return IsHostName(lowered);
}

const std::vector<std::string>& ProtocolList()
{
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
    for (const char* served : {"sqlite", "mysql", "postgresql", "interbase", "firebird"}) {
        if (protocol.starts_with(served))
            return true;
    }
    return false;
}

TfrmConfig::TfrmConfig(web::WebSession& session, bool changeConnectionOnly)
    : AppPage(session, "frmConfig", "Hourwise Configuration"),
      ChangeConnectionOnly(changeConnectionOnly),
      ui_(BuildControls()),
      options_(BindOptions()),
      connection_(BindConnection())
{
    ui_.pgcOptions.SetActiveIndex(General);

    auto& ok = Add<web::Button>("BitBtn1", "OK");
    ok.SetHint("Save changes");
    ok.SetCssClass("is-default");
    ok.OnAsyncClick = [this](web::Control&) { btnOKClick(); };
    auto& cancel = Add<web::Button>("BitBtn2", "Cancel");
    cancel.SetHint("Don't save changes");
    cancel.OnAsyncClick = [this](web::Control&) { btnCancelClick(); };
    Add<web::Button>("BitBtn3", "Help").OnAsyncClick = [this](web::Control&) { BitBtn3Click(); };
}

TfrmConfig::NetworkTab TfrmConfig::BuildNetworkTab(web::Region& network)
{
    auto address = AddField(network, "lblIPAddr", "IP Address:", "edtIPAddr", "IP address of the database server",
                            static_cast<int>(kMaxHostNameLength));
    auto protocol = web::AddLabelled<web::ComboBox>(network, "lblProtocol", "Protocol:", "cboProtocol");
    protocol.field.SetItems(ProtocolList());
    protocol.field.SetHint("Type of database server to use");
    auto port = AddField(network, "lblPort", "Port:", "edtPort", "Port the database server connects to", 5);
    auto database = AddField(network, "lblDatabase", "Database:", "edtDatabase", "Database name", kMaxNameLength);
    auto user = AddField(network, "lblUserName", "User Name:", "edtUserName", "Database user name", kMaxNameLength);
    auto password =
        AddField(network, "lblPassword", "Password:", "edtPassword", "Database password", kMaxPasswordLength);
    password.field.SetPassword(true);
    auto& clearPassword = network.Add<web::CheckBox>("chkClearPassword", "Clear stored password");
    clearPassword.SetHint("Check to remove the stored password when saving");
    auto& setup = network.Add<web::Region>("rgnSetupPassword");
    setup.Add<web::Label>("lblNotAvailable", db::Unavailable::kText);
    auto setupPassword = AddField(setup, "lblSetupPassword", "Setup password:", "edtSetupPassword",
                                  "The setup password of the server's machine options", kMaxPasswordLength);
    setupPassword.field.SetPassword(true);
    auto& noSetupPassword = setup.Add<web::Label>("lblNoSetupPassword", kNoSetupPassword);
    return {address, protocol, port, database, user, password, clearPassword, setup, setupPassword, noSetupPassword};
}

// The connection's options each field shows; the password is copied by its own rule.
std::vector<TfrmConfig::BoundOption> TfrmConfig::BindConnection() const
{
    const NetworkTab& network = ui_.network;
    using S = SavedOptions;
    return {
        {Network, OptionRowFor<&S::IPAddress>(), &network.edtIPAddr.field},
        {Network, OptionRowFor<&S::Protocol>(), &network.cboProtocol.field},
        {Network, OptionRowFor<&S::ServerPort>(), &network.edtPort.field},
        {Network, OptionRowFor<&S::DataBaseName>(), &network.edtDatabase.field},
        {Network, OptionRowFor<&S::DBUserName>(), &network.edtUserName.field},
    };
}

bool TfrmConfig::MayEditConnection() const
{
    return ChangeConnectionOnly || IsAdministrator(User().state.SecurityLevel);
}

void TfrmConfig::IWAppFormCreate()
{
    ShowTabs();
    const NetworkTab& network = ui_.network;
    network.rgnSetupPassword.SetVisible(ChangeConnectionOnly);
    const bool setupPasswordNamed = Options().InitialAdminPasswordNamed;
    network.edtSetupPassword.label.SetVisible(setupPasswordNamed);
    network.edtSetupPassword.field.SetVisible(setupPasswordNamed);
    network.lblNoSetupPassword.SetVisible(!setupPasswordNamed);
    Options().LoadOptions();
    // Anyone can reach the connection-only page: it tells nothing of the connection (server,
    // port, database, user) until the setup password is given.
    if (ChangeConnectionOnly) {
        ShowConnectionFields(false);
        return;
    }
    FillConnectionFields();
    if (!User().IsConnected())
        return;
    FillOptions();
    FillDefaultTimesheet();
}

void TfrmConfig::FillConnectionFields()
{
    // The stored password never goes to the browser; an empty field keeps it.
    Fill(connection_);
}

void TfrmConfig::ShowConnectionFields(bool shown)
{
    const NetworkTab& network = ui_.network;
    const auto show = [shown](web::Control& label, web::Control& field) {
        label.SetVisible(shown);
        field.SetVisible(shown);
    };
    show(network.edtIPAddr.label, network.edtIPAddr.field);
    show(network.cboProtocol.label, network.cboProtocol.field);
    for (const auto& edit : {network.edtPort, network.edtDatabase, network.edtUserName, network.edtPassword})
        show(edit.label, edit.field);
    network.chkClearPassword.SetVisible(shown);
}

// Without a connection nobody is logged in; the one secret the server holds for its
// administrator guards the connection settings instead, but only a secret of this
// installation: the built-in password is known to everyone.
bool TfrmConfig::SetupPasswordAccepted()
{
    web::Edit& box = ui_.network.edtSetupPassword.field;
    const std::string typed = box.Text();
    box.SetText("");
    const TConfig& cfg = Options();
    if (!cfg.InitialAdminPasswordNamed) {
        Refuse(Tr(kNoSetupPassword));
        return false;
    }
    const std::string address = Session().ClientAddress();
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
    Refuse(Tr("Invalid password"));
    return false;
}

bool TfrmConfig::NetworkFieldsValid()
{
    const NetworkTab& network = ui_.network;
    const std::string address = network.edtIPAddr.field.Text();
    if (!IsValidHostAddress(address)) {
        Refuse(address + " " + Tr("is not a valid IP address."));
        return false;
    }
    // Nothing is chosen only when the stored protocol is not in the list: that is the entry.
    if (network.cboProtocol.field.ItemIndex() < 0) {
        Refuse(Options().Protocol + " " + Tr("is not a valid Protocol."));
        return false;
    }
    const std::string protocol = network.cboProtocol.field.Text();
    if (!ProtocolServedHere(protocol)) {
        Refuse(protocol + " " + Tr("is a database protocol this server cannot use."));
        return false;
    }
    const std::string port = network.edtPort.field.Text();
    if (!IsPortNumber(port)) {
        Refuse(port + " " + Tr("is not a valid port number."));
        return false;
    }
    return true;
}

void TfrmConfig::CopyNetworkFields()
{
    TConfig& cfg = Options();
    Copy(connection_, Part::Option);
    const NetworkTab& network = ui_.network;
    web::Edit& password = network.edtPassword.field;
    if (!password.Text().empty())
        cfg.DBPassword = password.Text();
    if (network.chkClearPassword.Checked())
        cfg.DBPassword.clear();
    password.SetText("");
    network.chkClearPassword.SetChecked(false);
}

void TfrmConfig::btnOKClick()
{
    TConfig& cfg = Options();
    // In connection-only mode the first OK takes the setup password and shows the settings;
    // the next one saves them.
    if (ChangeConnectionOnly && !connectionUnlocked_) {
        if (!SetupPasswordAccepted())
            return;
        connectionUnlocked_ = true;
        ui_.network.rgnSetupPassword.SetVisible(false);
        FillConnectionFields();
        ShowConnectionFields(true);
        Session().Focus(ui_.network.edtIPAddr.field);
        return;
    }
    // Users below A see only their default timesheet: their OK writes that tab and nothing else,
    // so that what an administrator changed meanwhile stays, and checks nothing they cannot see.
    if (!ChangeConnectionOnly && !IsAdministrator(User().state.SecurityLevel)) {
        if (User().IsConnected())
            SaveDefaultTimesheetTab();
        Close();
        return;
    }
    const bool fullPage = !ChangeConnectionOnly && User().IsConnected();
    if (fullPage && !OptionsValid())
        return;
    if (MayEditConnection() && !NetworkFieldsValid())
        return;

    if (fullPage)
        CopyOptions();
    bool reconnect = false;
    if (MayEditConnection()) {
        reconnect = ui_.network.cboProtocol.field.Text() != cfg.Protocol || !User().IsConnected();
        CopyNetworkFields();
    }
    cfg.SaveMachineOptions();
    if (fullPage) {
        cfg.SaveUserOptions(User().state.LoginID);
        cfg.SaveOptions();
    }
    // A working connection is kept unless the kind of database changed; a session without one
    // tries the new settings at once instead of sending the user round to this page again.
    if (reconnect)
        User().Connect();
    Close();
}

void TfrmConfig::BitBtn3Click()
{
    OpenHelp(Session(), "configuration.html");
}

void TfrmConfig::Close()
{
    ShowPage(Session(), ChangeConnectionOnly ? PageKind::Login : PageKind::Timesheet);
}

}  // namespace hw
