#include "server/pages.h"

#include "admin/admin_pages.h"
#include "admin/data_manager_page.h"
#include "mail/mail_sender.h"
#include "reports/billing_page.h"
#include "reports/reports_page.h"
#include "session/config_network_page.h"
#include "session/login_page.h"
#include "session/navigation.h"
#include "session/placeholder_pages.h"
#include "timesheet/timesheet_page.h"

namespace hw {

void RegisterPages()
{
    RegisterPlaceholderPages();
    RegisterPage<TfrmLogin>(PageKind::Login);
    RegisterPage(PageKind::Config, [](web::WebSession& session) {
        return std::make_unique<TfrmConfig>(session, /*changeConnectionOnly=*/false);
    });
    RegisterPage<TfrmTimesheet>(PageKind::Timesheet);
    RegisterAdminPages();
    RegisterPage<TfrmTables>(PageKind::DataManager);
    // The configuration page's test e-mail goes through the mail module like every other mail.
    SetTestMailSender([](const TMail& settings, const TestMail& message) {
        TMail mail = settings;
        mail.From = message.from;
        mail.Too = message.to;
        mail.CC.clear();
        mail.Subject = message.subject;
        mail.Body = message.body;
        mail.Attachment.clear();
        return SendEmail(mail) ? std::string() : mail.ErrorMessage;
    });
    RegisterPage<TfrmReports>(PageKind::Reports);
    RegisterPage<TfrmBilling>(PageKind::Billing);
}

}  // namespace hw
