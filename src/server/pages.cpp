#include "server/pages.h"

#include "admin/admin_pages.h"
#include "admin/data_manager_page.h"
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
}

}  // namespace hw
