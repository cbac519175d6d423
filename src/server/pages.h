#pragma once
// The one place where every page kind gets its page.
namespace hw {

// Registers every page with the navigation: the stand-ins of the pages still to come and each
// module's page (which wins over its stand-in whatever the order of the lines). A new page adds
// its line here.
void RegisterPages();

}  // namespace hw
