// The HTML documents the browser gets: a page's whole document (head, header bar, the form with
// the page's controls, the shared lists and the start-up commands) and the one-message document
// shown when a session ends or cannot start; and the pieces an event's answer repeats out of band.
#pragma once

#include "web/client_command.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace hw::web {

class HtmlWriter;
class Page;
class WebSession;
struct WebSettings;

enum class Placement { InPage, OutOfBand };

// The hidden element whose data the browser's script runs as commands.
void WriteCommands(HtmlWriter& writer, const std::vector<ClientCommand>& commands, Placement placement);
// The hidden field with the session's CSRF token, masked anew.
void WriteCsrfField(HtmlWriter& writer, const WebSession& session, Placement placement);

std::string PageDocument(const WebSettings& settings, WebSession& session, const Page& page,
                         const std::vector<ClientCommand>& commands, std::chrono::seconds sessionTimeout);

// A page of one text with one link to a new session (which starts at the login page).
std::string MessageDocument(const WebSettings& settings, std::string_view text, std::string_view linkText);

}  // namespace hw::web
