#pragma once
// The login page, the start page of every session: an employee picks an ID from the list of
// active employees (or types it, with the machine option TypedLoginID) and types the password.
// An account that must change its password goes to that page first. Without a database connection the page hands over
// at once to the configuration page in connection-only mode.
#include <string>

#include "session/app_page.h"
#include "web/basic_controls.h"
#include "web/page.h"
#include "web/web_session.h"

namespace hw {

class DeviceTokens;

class TfrmLogin : public AppPage {
public:
    explicit TfrmLogin(web::WebSession& session);

    void btnOKClick();
    void btnCancelClick();

    // The first entry of the ID list, standing for no choice.
    static constexpr const char* kNoSelection = "-- No Selection --";
    // Longer passwords are cut in the browser and on the server.
    static constexpr int kMaxPasswordLength = 255;
    // An employee ID's length.
    static constexpr int kMaxLoginLength = 15;

protected:
    void IWAppFormCreate() override;

private:
    // The controls the handlers read and change.
    struct Controls {
        web::Label& lblLogin;
        web::ComboBox& cboLogin;
        web::Edit& edtLogin;
        web::Edit& edtPassword;
    };

    Controls BuildControls();
    // Reads the IDs that may log in into cboLogin, keeping the chosen one when it is still there.
    void FillLoginList();
    // The chosen (or typed) ID; empty for "-- No Selection --".
    std::string ChosenLogin() const;
    // This machine's known-browser tokens; nullptr when its key is not available (logged).
    const DeviceTokens* BrowserTokens() const;

    const Controls ui_;
};

// Shown after Cancel on the login page: the session stays, with a way back to the login page.
class TfrmLoginCancelled : public AppPage {
public:
    explicit TfrmLoginCancelled(web::WebSession& session);
};

}  // namespace hw
