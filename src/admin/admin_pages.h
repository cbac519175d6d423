#pragma once
// The pages of this module, for the server's start-up: the record editors and the employee
// account page.

namespace hw {

// Registers the pages of every record editor kind and of the employee account page (replacing
// the stand-ins). Call it after the session module registered its pages.
void RegisterAdminPages();

}  // namespace hw
