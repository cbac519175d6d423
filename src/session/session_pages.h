#pragma once
// The pages this module provides, for the server's start-up.
#include <memory>

#include "web/page.h"
#include "web/web_session.h"

namespace hw {

// The first page of every session (WebApplication::CreateStartPage).
std::unique_ptr<web::Page> CreateStartPage(web::WebSession& session);

}  // namespace hw
