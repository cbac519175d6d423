#pragma once
// What the timesheet grid holds: the period, its billing type, whether it was loaded, and the
// stored rows it had no room for. The page's loading writes it; its parts read it.
#include <string>
#include <vector>

#include "data/datetime.h"

namespace hw {

struct GridPeriod {
    DateTime start = 0;  // first day of the period shown (0 before the first load)
    // The billing type the grid holds. It changes only by loading; a billing type reaches the
    // page only through the billing-type click, which applies the hourly rule.
    int billingType = 0;
    bool loaded = false;  // the grid holds the period `start` (false after a failed load)
    // Stored rows of the period beyond the grid's last row: not shown, written back unchanged
    // when the period is saved.
    std::vector<std::string> hiddenLines;
};

}  // namespace hw
