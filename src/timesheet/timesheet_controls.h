#pragma once
// The controls of the timesheet page that exist from its construction: the menu's File entries,
// the tool bar, the period header, the grid and the status line. The page builds them once and
// hands them to its parts; the grid's cells come later (timesheet_grid.h). Members carry the
// controls' established names, which are the language files' keys.
#include "session/page_frame.h"
#include "web/basic_controls.h"
#include "web/grid.h"
#include "web/menu.h"

namespace hw {

struct TimesheetControls {
    TimesheetMenu menu;

    // The tool bar.
    web::ImageButton& btnSave;
    web::ImageButton& btnLoad;
    web::ImageButton& btnSubmit;
    web::ImageButton& btnApprove;
    web::ImageButton& btnRejectTimesheet;

    // The period header.
    web::Label& lblDate;
    web::Edit& DateEdit1;
    web::Label& lblEmployee;
    web::ComboBox& cboEmployee;
    web::ComboBox& cboApproveProject;
    web::RadioGroup& rgBillingType;
    web::Button& btnPrevPeriod;
    web::Edit& dtpPeriod;  // the browser's date picker
    web::Button& btnNextPeriod;

    web::Grid& sgTimesheet;

    // The status line.
    web::Label& lblStatusBar;
    web::Label& lblReadOnly;  // why the grid cannot be changed, while it cannot
    web::Button& btnReloadPeriod;
    web::Edit& edtPeriodTotal;
    web::Label& lblDraft;  // tells the browser which stored period the grid shows
};

}  // namespace hw
