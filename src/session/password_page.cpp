/*
 * Builds a form of three password boxes and handles its OK and Log out buttons. OK copies and
 * empties the boxes, then passes a chain of checks: the right to edit one's own password, the
 * throttle shared with the login, the stored password, and last the rules for the new one. A check
 * that fails ends the handler with this page still shown. Once all have passed, the new password
 * record and its audit line are written in one transaction, the change is announced, and the
 * session moves on to the timesheet page.
 */
#include "session/password_page.h"

#include <initializer_list>

#include "data/lookups/account_changes.h"
#include "data/password_hash.h"
#include "data/textfns.h"
#include "session/access_rights.h"
#include "session/login_throttle.h"
#include "session/page_frame.h"
#include "session/user_session.h"
#include "web/labelled_field.h"

namespace hw {
namespace {

constexpr const char* kWrongCurrent = "The current password is not correct.";
constexpr const char* kNeedNew = "You must enter a new password.";
constexpr const char* kDiffer = "The two new passwords differ.";
constexpr const char* kSameAsBefore = "The new password must differ from the current one.";
constexpr const char* kInitial = "The new password must not be the installation's initial password.";

// Label and box sit in a region of their own named after the box, for example
// "fld_edtNewPassword", so `name` must be unique within the page.
web::Edit& AddPasswordBox(web::Region& form, const char* label, const char* caption, const char* name,
                          const char* autocomplete)
{
    auto& row = form.Add<web::Region>(std::string("fld_") + name);
    row.SetCssClass("hw-field");
    auto& box = web::AddLabelled<web::Edit>(row, label, caption, name).field;
    box.SetPassword(true);
    box.SetMaxLength(TfrmChangePassword::kMaxPasswordLength);
    box.SetAutoComplete(autocomplete);
    return box;
}

}  // namespace

// The base class is constructed before ui_, so BuildControls can already add controls to the page.
// It must not touch ui_ itself, whose references are bound only by what it returns.
TfrmChangePassword::TfrmChangePassword(web::WebSession& session)
    : AppPage(session, "frmChangePassword", "Change Password"), ui_(BuildControls())
{}

TfrmChangePassword::Controls TfrmChangePassword::BuildControls()
{
    Add<web::Label>("lblExplain", "Choose a new password before you go on.");
    auto& form = Add<web::Region>("rgnPasswords");
    form.SetCssClass("hw-form");
    auto& current =
        AddPasswordBox(form, "lblCurrentPassword", "Current password:", "edtCurrentPassword", "current-password");
    auto& next = AddPasswordBox(form, "lblNewPassword", "New password:", "edtNewPassword", "new-password");
    auto& repeated =
        AddPasswordBox(form, "lblRepeatPassword", "New password again:", "edtRepeatPassword", "new-password");
    auto& buttons = Add<web::Region>("rgnButtons");
    buttons.SetCssClass("hw-buttons");
    auto& ok = buttons.Add<web::Button>("btnOK", "OK");
    ok.SetCssClass("is-default");
    ok.OnAsyncClick = [this](web::Control&) { btnOKClick(); };
    buttons.Add<web::Button>("btnLogout", "Log out").OnAsyncClick = [this](web::Control&) { btnLogoutClick(); };
    return {.edtCurrentPassword = current, .edtNewPassword = next, .edtRepeatPassword = repeated};
}

// The order decides which message appears when several rules are broken. The two new entries are
// compared exactly, but the comparison with the current password ignores surrounding blanks: with
// "abc" as the current password, "abc " typed twice passes the second rule and is refused by the
// third.
Result<void> TfrmChangePassword::NewPasswordAcceptable(const std::string& current, const std::string& next,
                                                       const std::string& repeated) const
{
    if (TrimText(next).empty())
        return Refusal{Tr(kNeedNew)};
    if (next != repeated)
        return Refusal{Tr(kDiffer)};
    if (TrimText(next) == TrimText(current))
        return Refusal{Tr(kSameAsBefore)};
    if (TrimText(next) == Options().InitialAdminPassword)
        return Refusal{Tr(kInitial)};
    return Result<void>::Done();
}

void TfrmChangePassword::btnOKClick()
{
    const std::string loginID = State().LoginID;
    const std::string current = ui_.edtCurrentPassword.Text();
    const std::string next = ui_.edtNewPassword.Text();
    const std::string repeated = ui_.edtRepeatPassword.Text();
    // Typed passwords are not kept in the page, whatever the outcome.
    for (web::Edit* box : {&ui_.edtCurrentPassword, &ui_.edtNewPassword, &ui_.edtRepeatPassword})
        box->SetText("");
    if (!MayDo(ActorOf(User()), {Surface::RecordPage, "Employees", RecordAction::Edit, Relation::Own, "Password"}))
        return;

    // The current password is guessed no faster here than at the login.
    LoginThrottle::Admission admission =
        LoginThrottle::Shared().Admit({Secret::Password, loginID, Session().ClientAddress(), {}});
    // Without an admitted guess the handler stops before the query, so the waiting message says
    // nothing about whether the typed password was right.
    if (!admission.guess) {
        Session().ShowMessage(TooManyAttemptsMessage(admission.waitSeconds));
        return;
    }
    db::Connection& db = User().Connection();
    const db::Rows rows = db.Query("SELECT Password FROM Employees WHERE EmployeeID=:id", {loginID});
    if (!PasswordMatches(rows.empty() ? std::string() : rows.front().Text("Password"), current)) {
        admission.guess->Failed();
        Session().ShowMessage(Tr(kWrongCurrent));
        Session().Focus(ui_.edtCurrentPassword);
        return;
    }
    // This runs only after the stored password has matched, because the rule against reusing the
    // old password compares with `current` as it was typed.
    const Result<void> acceptable = NewPasswordAcceptable(current, next, repeated);
    if (!acceptable) {
        Session().ShowMessage(acceptable.Message());
        Session().Focus(ui_.edtNewPassword);
        return;
    }
    admission.guess->Succeeded();
    {
        // The password and the cleared flag go into one statement: while the account still carries
        // MustChangePassword, CheckAccessAtRequest keeps bringing the user back to this page.
        db::Transaction transaction(db);
        db.Execute("UPDATE Employees SET Password=:p, MustChangePassword=0 WHERE EmployeeID=:id",
                   {PasswordRecordOf(next), loginID});
        AddAccountAuditLine(db, loginID, loginID, "Password changed");
        transaction.Commit();
    }
    // Announced only after the commit, when other connections can read the new row.
    NoteAccountsChanged();
    // This session goes on with the new password; the account's other sessions end.
    User().Access().AcceptOwnPassword(db, loginID);
    ShowTimesheetAtCurrentPeriod(Session());
}

void TfrmChangePassword::btnLogoutClick()
{
    Logout(Session());
}

}  // namespace hw
