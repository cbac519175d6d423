/*
 * Registers the record editors and then the employee account page.
 */
#include "admin/admin_pages.h"

#include "admin/accounts_page.h"
#include "admin/record_editor.h"

namespace hw {

void RegisterAdminPages()
{
    RegisterRecordEditors();
    RegisterAccountsPage();
}

}  // namespace hw
