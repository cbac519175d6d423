// What the server asks the browser to do besides drawing controls: message boxes, new windows,
// re-submitting the page, focus, the page title, the end of the session.
#pragma once

#include <string>
#include <utility>

namespace hw::web {

struct ClientCommand {
    enum class Kind {
        Message,      // text: shown in a dialog of the page
        OpenWindow,   // text: URL opened in a new window (no window name, no features)
        SubmitClick,  // text: control name ("" = none), arg, flag: validate the form first
        Focus,        // text: control name
        Title,        // text: the page's new title
        End,          // text: shown in place of the page; the session is gone
    };

    ClientCommand(Kind kind, std::string text, std::string arg = {}, bool flag = false)
        : kind(kind), text(std::move(text)), arg(std::move(arg)), flag(flag)
    {}

    Kind kind;
    std::string text;
    std::string arg;
    bool flag = false;

    // The command as the JSON object that hourwise.js executes.
    std::string Json() const;
    // The command as the equivalent script call, e.g. SubmitClick("", "", false); (for logs and
    // tests; the browser never runs script text sent by the server).
    std::string ScriptText() const;
};

}  // namespace hw::web
