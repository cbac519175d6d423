#include "admin/admin_pages.h"

#include "admin/record_editor.h"

namespace hw {

void RegisterAdminPages()
{
    RegisterRecordEditors();
}

}  // namespace hw
