#pragma once
// The page where a user chooses a new password: shown after a login whose account must change its
// password (the Administrator made with the initial password, or an employee whose password an
// administrator set with "must change"), and no other page opens until it is done.
#include <string>

#include "base/result.h"
#include "session/app_page.h"
#include "web/basic_controls.h"
#include "web/web_session.h"

namespace hw {

class TfrmChangePassword : public AppPage {
public:
    explicit TfrmChangePassword(web::WebSession& session);

    void btnOKClick();
    void btnLogoutClick();

    static constexpr int kMaxPasswordLength = 255;

private:
    // The controls the handlers read and change.
    struct Controls {
        web::Edit& edtCurrentPassword;
        web::Edit& edtNewPassword;
        web::Edit& edtRepeatPassword;
    };

    Controls BuildControls();
    // Whether `next` (typed twice, the second time as `repeated`) may replace the password
    // `current`, which has been checked; refused with the message to show.
    Result<void> NewPasswordAcceptable(const std::string& current, const std::string& next,
                                       const std::string& repeated) const;

    const Controls ui_;
};

}  // namespace hw
