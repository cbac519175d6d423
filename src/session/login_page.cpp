#include "session/login_page.h"

#include <memory>
#include <vector>

#include <fmt/format.h>

#include "data/lookups/login.h"
#include "data/password_hash.h"
#include "data/textfns.h"
#include "session/device_token.h"
#include "session/login_throttle.h"
#include "session/navigation.h"
#include "session/password_page.h"
#include "session/user_session.h"
#include "web/basic_controls.h"
#include "web/labelled_field.h"

namespace hw {
namespace {

// Raises the session to the administrator's level for as long as it lives; the level is an
// ordinary user's again afterwards, also when what was done meanwhile throws.
class LevelRaisedToAdministrator {
public:
    explicit LevelRaisedToAdministrator(SessionState& state) : state_(state)
    {
        state_.SecurityLevel = UserLevel::Administrator;
    }
    ~LevelRaisedToAdministrator() { state_.SecurityLevel = UserLevel::User; }
    LevelRaisedToAdministrator(const LevelRaisedToAdministrator&) = delete;
    LevelRaisedToAdministrator& operator=(const LevelRaisedToAdministrator&) = delete;

private:
    SessionState& state_;
};

}  // namespace

TfrmLogin::TfrmLogin(web::WebSession& session) : AppPage(session, "frmLogin", "Login"), ui_(BuildControls()) {}

TfrmLogin::Controls TfrmLogin::BuildControls()
{
    auto login = web::AddLabelled<web::ComboBox>(*this, "lblLogin", "Login ID:", "cboLogin");
    login.field.SetItems({kNoSelection});
    // Where the machine options ask for it, the ID is typed instead of chosen from a list.
    auto& typed = Add<web::Edit>("edtLogin");
    typed.SetMaxLength(kMaxLoginLength);
    typed.SetAutoComplete("username");
    typed.SetVisible(false);
    auto& password = web::AddLabelled<web::Edit>(*this, "lblPassword", "Password:", "edtPassword").field;
    password.SetPassword(true);
    password.SetMaxLength(kMaxPasswordLength);
    password.SetAutoComplete("current-password");
    auto& ok = Add<web::Button>("btnOK", "OK");
    ok.SetCssClass("is-default");  // Enter in the password box presses it
    ok.OnAsyncClick = [this](web::Control&) { btnOKClick(); };
    Add<web::Button>("btnCancel", "Cancel").OnAsyncClick = [this](web::Control&) { btnCancelClick(); };
    return {.lblLogin = login.label, .cboLogin = login.field, .edtLogin = typed, .edtPassword = password};
}

void TfrmLogin::IWAppFormCreate()
{
    if (!User().IsConnected()) {
        // The configuration page shows its connection settings to administrators only; here it
        // is the one way to repair the connection, so the level is raised while it is built.
        const LevelRaisedToAdministrator raised(State());
        Session().ShowPage(CreatePage(Session(), PageKind::ConnectionSettings));
        return;
    }
    if (Options().TypedLoginID) {
        // No list of the accounts: a visitor learns no ID from this page.
        ui_.cboLogin.SetVisible(false);
        ui_.edtLogin.SetVisible(true);
        ui_.lblLogin.SetFocusControl("edtLogin");
        return;
    }
    FillLoginList();
}

std::string TfrmLogin::ChosenLogin() const
{
    if (Options().TypedLoginID)
        return TrimText(ui_.edtLogin.Text());
    return ui_.cboLogin.ItemIndex() <= 0 ? std::string() : ui_.cboLogin.Text();
}

void TfrmLogin::FillLoginList()
{
    web::ComboBox& list = ui_.cboLogin;
    const std::string chosen = ChosenLogin();
    PickList ids;
    const std::string failure = LoadLoginList(Data(), ids);
    ids.insert(ids.begin(), kNoSelection);
    if (ids != list.Items())
        list.SetItems(ids);

    // Searched from the second entry: an employee could be called like the no-choice entry.
    int index = 0;
    for (int i = 1; !chosen.empty() && i < static_cast<int>(ids.size()); ++i) {
        if (ids[i] == chosen) {
            index = i;
            break;
        }
    }
    list.SetItemIndex(index);
    if (!failure.empty())
        Session().ShowMessage(failure);
}

const DeviceTokens* TfrmLogin::BrowserTokens() const
{
    const TConfig& cfg = Options();
    return MachineDeviceTokens(cfg.MachineDataPath, [&cfg](const std::string& line) { cfg.AppendToErrorLog(line); });
}

void TfrmLogin::btnOKClick()
{
    const std::string loginID = ChosenLogin();
    const std::string password = ui_.edtPassword.Text();
    // The typed password is not kept in the page, whatever the outcome.
    ui_.edtPassword.SetText("");

    // Guessing is slowed per account and per client address; a refused attempt checks nothing. A
    // browser that logged in to the account before has a way in of its own (a known browser).
    const std::string address = Session().ClientAddress();
    LoginAttempt attempt{Secret::Password, loginID, address, {}};
    const DeviceTokens* tokens = BrowserTokens();
    const std::string browserCookie = Session().RequestCookie(DeviceTokens::kCookieName);
    const auto now = DeviceTokens::Clock::now();
    if (tokens != nullptr)
        attempt.device = tokens->Check(browserCookie, ThrottleAccountKey(attempt), now);
    LoginThrottle::Admission admission = LoginThrottle::Shared().Admit(attempt);
    if (!admission.guess) {
        Session().ShowMessage(TooManyAttemptsMessage(admission.waitSeconds));
        return;
    }

    int result = kLoginUnknownID;
    try {
        result = CheckLogin(Data(), loginID, password);
    } catch (const PasswordHashBusy& busy) {
        // Neither a failure nor worth a log line: the user tries again in a moment.
        Session().ShowMessage(busy.what());
        return;
    }
    if (result == kLoginAccepted) {
        TIWUserSession& user = User();
        admission.guess->Succeeded();
        if (tokens != nullptr) {
            Session().SetCookie({std::string(DeviceTokens::kCookieName),
                                 tokens->Renewed(browserCookie, ThrottleAccountKey(attempt), now),
                                 std::chrono::duration_cast<std::chrono::seconds>(DeviceTokens::kLifetime)});
        }
        State().EmployeeID = loginID;
        // A new user starts at the current period with regular hours, not where the previous
        // user of this browser left off.
        State().TimeSheetDate = 0;
        State().BillingType = 0;
        Session().RegenerateId();
        Session().SetLoggedIn(true);
        // The record as it is now is what later requests compare with (a password set by someone
        // else from here on ends this session).
        user.Access().ForgetAccount();
        user.RefreshAccess();
        if (user.MustChangePassword())
            Session().ShowPage(std::make_unique<TfrmChangePassword>(Session()));
        else
            ShowPage(Session(), PageKind::Timesheet);
        return;
    }
    admission.guess->Failed();
    Options().AppendToErrorLog(fmt::format("Failed login for \"{}\" from {}", loginID, AddressText(address)));
    // With a typed ID the answer must not tell which IDs exist.
    const bool wrongPassword = result == kLoginWrongPassword && !Options().TypedLoginID;
    Session().ShowMessage(wrongPassword ? "Invalid password" : "Invalid login");
    if (!Options().TypedLoginID)
        FillLoginList();
}

void TfrmLogin::btnCancelClick()
{
    Session().ShowPage(std::make_unique<TfrmLoginCancelled>(Session()));
}

TfrmLoginCancelled::TfrmLoginCancelled(web::WebSession& session) : AppPage(session, "frmLoginCancelled", "Login")
{
    Add<web::Label>("lblCancelled", "Login cancelled.");
    Add<web::Button>("btnLoginAgain", "Log in again").OnAsyncClick = [this](web::Control&) {
        ShowPage(Session(), PageKind::Login);
    };
}

}  // namespace hw
