#pragma once
// What one browser session carries from request to request besides its options: who is logged
// in and with which rights, whose timesheet is shown, what the timesheet page last chose. It is
// not saved. It sits beside the options so that the data functions and the period operations,
// which the pages build on, can read it.
#include <cstdint>
#include <memory>
#include <string>

#include "config/user_level.h"
#include "data/datetime.h"

namespace hw {

struct SessionState {
    std::string LoginID;  // set at login
    UserLevel SecurityLevel = UserLevel::User;
    std::string EmployeeID;        // the employee whose timesheet is shown
    std::string ApproveProject;    // project chosen for project approval
    DateTime TimeSheetDate = 0;    // period shown on the timesheet page; 0 = not chosen yet
    int BillingType = 0;           // billing type last chosen on the timesheet page
    uint16_t cCommentsColumn = 0;  // the comments column of the timesheet grid, set by its page
    // The employee pick-list must be read again.
    bool EmployeesChanged = false;
    // The session's report binding (src/reports, which the lower modules do not know), created
    // on first use and released with the session.
    std::shared_ptr<void> reportBinding;
};

}  // namespace hw
