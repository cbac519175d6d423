#pragma once
// The page where a user chooses a new password: shown after a login whose account must change its
// password (the Administrator made with the initial password, or an employee whose password an
// administrator set with "must change"), and no other page opens until it is done.
#include "session/app_page.h"
#include "web/web_session.h"

namespace hw {

class TfrmChangePassword : public AppPage {
public:
    explicit TfrmChangePassword(web::WebSession& session);

    void btnOKClick();
    void btnLogoutClick();

    static constexpr int kMaxPasswordLength = 255;

private:
    // The refusal of the typed passwords, empty when they may be stored.
    std::string Refusal(const std::string& stored, const std::string& current, const std::string& next,
                        const std::string& repeated);
};

}  // namespace hw
