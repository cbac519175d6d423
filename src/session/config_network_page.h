#pragma once
// A stand-in for the configuration page: only its "Network" tab, the database connection
// settings, until the full page with every option exists. It serves both ways the page is
// opened: from the navigation of the main pages, and from the login page in connection-only
// mode when the session could not reach the database.
#include <string>
#include <string_view>
#include <vector>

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

class TfrmConfig : public AppPage {
public:
    // changeConnectionOnly: opened by the login page because the session has no connection.
    TfrmConfig(web::WebSession& session, bool changeConnectionOnly);

    void IWAppFormCreate() override;

    void btnOKClick();
    void btnCancelClick() { Close(); }
    void BitBtn3Click();
    // Back to the timesheet page; in connection-only mode to the login page.
    void Close();

    const bool ChangeConnectionOnly;

private:
    bool MayEditConnection() const;
    bool SetupPasswordAccepted();
    bool NetworkFieldsValid();
    void Refuse(const std::string& message);
    void CopyNetworkFields();

    TIWUserSession& user_;
};

}  // namespace hw
