#pragma once
// The pages this module provides, for the server's start-up.
#include <memory>

#include "web/page.h"
#include "web/web_session.h"

namespace hw {

// The first page of every session (WebApplication::CreateStartPage).
std::unique_ptr<web::Page> CreateStartPage(web::WebSession& session);

// The start of every request (WebApplication::OnRequestStart): the session's options and level
// as they are now; a session whose account was deleted, deactivated or given a password by
// someone else ends; a user who must choose a new password sees only that page. True when the
// page shown changed its controls.
bool CheckAccessAtRequest(web::WebSession& session);

}  // namespace hw
