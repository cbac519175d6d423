#include "server/pages.h"

#include "admin/admin_pages.h"
#include "admin/data_manager_page.h"
#include "mail/outbox.h"
#include "reports/billing_page.h"
#include "reports/reports_page.h"
#include "options/config_page.h"
#include "session/login_page.h"
#include "session/navigation.h"
#include "timesheet/timesheet_page.h"

namespace hw {

void RegisterPages()
{
    RegisterPage<TfrmLogin>(PageKind::Login);
    RegisterPage(PageKind::Config, [](web::WebSession& session) {
        return std::make_unique<TfrmConfig>(session, /*changeConnectionOnly=*/false);
    });
    RegisterPage(PageKind::ConnectionSettings, [](web::WebSession& session) {
        return std::make_unique<TfrmConfig>(session, /*changeConnectionOnly=*/true);
    });
    RegisterPage<TfrmTimesheet>(PageKind::Timesheet);
    RegisterAdminPages();
    RegisterPage<TfrmTables>(PageKind::DataManager);
    // The configuration page's test e-mail goes through the outbox like every other mail, with
    // the settings on the page (held by this process until the worker has tried it).
    SetTestMailSender([](db::Connection& db, const TMail& settings, const TestMail& message) {
        if (const std::string problem = RecipientProblem(message.to); !problem.empty())
            return "The mail was not sent: an address cannot be read in " + message.to + " (" + problem + ").";
        TMail mail = settings;
        mail.From = message.from;
        // The settings are in place before the mail is visible to any worker.
        db::Transaction transaction(db);
        const long long id = QueueMail(db, OutboxMail{message.to, "", "", message.subject, message.body}, Now());
        UseSettingsForMail(id, mail);
        try {
            transaction.Commit();
        } catch (...) {
            ForgetSettingsForMail(id);
            throw;
        }
        NudgeOutbox();
        return std::string();
    });
    RegisterPage<TfrmReports>(PageKind::Reports);
    RegisterPage<TfrmBilling>(PageKind::Billing);
}

}  // namespace hw
