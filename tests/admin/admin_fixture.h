// The page tests of the record editors and the employee account page: the timesheet page
// fixture's installation and reference records, plus two divisions and a second action, with
// browsers that reach the pages the way a user does, through the timesheet page's Tools menu.
#pragma once

#include <memory>
#include <string>

#include "admin/editor_layout.h"
#include "timesheet/page_fixture.h"
#include "web/testing/test_driver.h"

namespace hw::test {

// Besides the timesheet fixture's records:
//   Divisions  d1 "Sales" (admin Administrator), d2 "Support"
//   Actions    a2 "Read"
class AdminPageTest : public TimesheetPageTest {
protected:
    AdminPageTest();

    // A browser logged in as the Administrator (level A), on the page of `kind`, opened from the
    // timesheet page's menu. IDs are shown in the pick-lists unless idDisplay is false.
    std::unique_ptr<web::TestDriver> OpenPage(PageKind kind, bool idDisplay = true);

    long long Count(const std::string& table, const std::string& column, const std::string& value);
    // The record's row; fails the test when there is none.
    db::Row Record(const EditorLayout& layout, const std::string& id);
};

// A date or a decimal number as the server shows it.
std::string ShownDate(DateTime d);
std::string ShownNumber(std::string text);

// The menu entry of the timesheet page that opens the page of the kind.
std::string MenuEntryOf(PageKind kind);

}  // namespace hw::test
