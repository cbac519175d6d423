#pragma once
// The pages this module provides, for the server's start-up.
#include <memory>

#include "web/page.h"
#include "web/web_session.h"

namespace hw {

// Registers the login page, the configuration page and the stand-ins of the pages still to
// come (the timesheet page among them). Call it before the page modules register their own
// pages, which then replace the stand-ins.
void RegisterSessionPages();

// The first page of every session (WebApplication::CreateStartPage).
std::unique_ptr<web::Page> CreateStartPage(web::WebSession& session);

}  // namespace hw
