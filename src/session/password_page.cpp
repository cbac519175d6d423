#include "session/password_page.h"

#include <vector>

#include "data/lookups/account_changes.h"
#include "data/password_hash.h"
#include "data/textfns.h"
#include "session/access_rights.h"
#include "session/login_throttle.h"
#include "session/page_frame.h"
#include "session/user_session.h"
#include "web/basic_controls.h"

namespace hw {
namespace {

constexpr const char* kWrongCurrent = "The current password is not correct.";
constexpr const char* kNeedNew = "You must enter a new password.";
constexpr const char* kDiffer = "The two new passwords differ.";
constexpr const char* kSameAsBefore = "The new password must differ from the current one.";
constexpr const char* kInitial = "The new password must not be the installation's initial password.";

web::Edit& AddPasswordBox(web::Region& form, const char* label, const char* caption, const char* name,
                          const char* autocomplete)
{
    auto& row = form.Add<web::Region>(std::string("fld_") + name);
    row.SetCssClass("hw-field");
    row.Add<web::Label>(label, caption).SetFocusControl(name);
    auto& box = row.Add<web::Edit>(name);
    box.SetPassword(true);
    box.SetMaxLength(TfrmChangePassword::kMaxPasswordLength);
    box.SetAutoComplete(autocomplete);
    return box;
}

}  // namespace

TfrmChangePassword::TfrmChangePassword(web::WebSession& session)
    : AppPage(session, "frmChangePassword", "Change Password")
{
    Add<web::Label>("lblExplain", "Choose a new password before you go on.");
    auto& form = Add<web::Region>("rgnPasswords");
    form.SetCssClass("hw-form");
    AddPasswordBox(form, "lblCurrentPassword", "Current password:", "edtCurrentPassword", "current-password");
    AddPasswordBox(form, "lblNewPassword", "New password:", "edtNewPassword", "new-password");
    AddPasswordBox(form, "lblRepeatPassword", "New password again:", "edtRepeatPassword", "new-password");
    auto& buttons = Add<web::Region>("rgnButtons");
    buttons.SetCssClass("hw-buttons");
    auto& ok = buttons.Add<web::Button>("btnOK", "OK");
    ok.SetCssClass("is-default");
    ok.OnAsyncClick = [this](web::Control&) { btnOKClick(); };
    buttons.Add<web::Button>("btnLogout", "Log out").OnAsyncClick = [this](web::Control&) { btnLogoutClick(); };
}

std::string TfrmChangePassword::Refusal(const std::string& stored, const std::string& current, const std::string& next,
                                        const std::string& repeated)
{
    if (!PasswordMatches(stored, current))
        return kWrongCurrent;
    if (TrimText(next).empty())
        return kNeedNew;
    if (next != repeated)
        return kDiffer;
    if (TrimText(next) == TrimText(current))
        return kSameAsBefore;
    if (TrimText(next) == User().cfg.InitialAdminPassword)
        return kInitial;
    return {};
}

void TfrmChangePassword::btnOKClick()
{
    TIWUserSession& user = User();
    const std::string loginID = user.state.LoginID;
    std::vector<web::Edit*> boxes = {&Get<web::Edit>("edtCurrentPassword"), &Get<web::Edit>("edtNewPassword"),
                                     &Get<web::Edit>("edtRepeatPassword")};
    const std::string current = boxes[0]->Text();
    const std::string next = boxes[1]->Text();
    const std::string repeated = boxes[2]->Text();
    // Typed passwords are not kept in the page, whatever the outcome.
    for (web::Edit* box : boxes)
        box->SetText("");
    if (!MayDo(ActorOf(user), {Surface::RecordPage, "Employees", RecordAction::Edit, Relation::Own, "Password"}))
        return;

    // The current password is guessed no faster here than at the login.
    LoginThrottle::Admission admission =
        LoginThrottle::Shared().Admit({Secret::Password, loginID, Session().ClientAddress(), {}});
    if (!admission.guess) {
        Session().ShowMessage(TooManyAttemptsMessage(admission.waitSeconds));
        return;
    }
    db::Connection& db = user.Connection();
    const db::Rows rows = db.Query("SELECT Password FROM Employees WHERE EmployeeID=:id", {loginID});
    const std::string refusal =
        Refusal(rows.empty() ? std::string() : rows.front().Text("Password"), current, next, repeated);
    if (!refusal.empty()) {
        if (refusal == kWrongCurrent)
            admission.guess->Failed();
        Session().ShowMessage(user.TranslateMessage(refusal));
        Session().Focus(*boxes[refusal == kWrongCurrent ? 0 : 1]);
        return;
    }
    admission.guess->Succeeded();
    {
        db::Transaction transaction(db);
        db.Execute("UPDATE Employees SET Password=:p, MustChangePassword=0 WHERE EmployeeID=:id",
                   {PasswordRecordOf(next), loginID});
        AddAccountAuditLine(db, loginID, loginID, "Password changed");
        transaction.Commit();
    }
    NoteAccountsChanged();
    // This session goes on with the new password; the account's other sessions end.
    user.Access().AcceptOwnPassword(db, loginID);
    ShowTimesheetAtCurrentPeriod(Session());
}

void TfrmChangePassword::btnLogoutClick()
{
    Logout(Session());
}

}  // namespace hw
