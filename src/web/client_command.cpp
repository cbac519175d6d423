/*
 * Turns a browser command into text, either as a JSON object or as the equivalent script call. In
 * both forms text and arg go through JsonString, which has to supply the quotes as well as the
 * escaping, since none are added around its result here.
 */
#include "web/client_command.h"

#include "web/text_util.h"

namespace hw::web {

static const char* KindName(ClientCommand::Kind kind)
{
    switch (kind) {
    case ClientCommand::Kind::Message:
        return "message";
    case ClientCommand::Kind::OpenWindow:
        return "open";
    case ClientCommand::Kind::SubmitClick:
        return "submit";
    case ClientCommand::Kind::Focus:
        return "focus";
    case ClientCommand::Kind::Title:
        return "title";
    case ClientCommand::Kind::End:
        return "end";
    }
    // Reached only by a value outside the enum. With no default label, a compiler can warn when a
    // new kind is left out.
    return "";
}

std::string ClientCommand::Json() const
{
    std::string json = "{\"type\":\"" + std::string(KindName(kind)) + "\",\"text\":" + JsonString(text);
    // Only this kind carries the two extra keys; an empty arg is still written, as an empty
    // string.
    if (kind == Kind::SubmitClick) {
        json += ",\"arg\":" + JsonString(arg) + ",\"validate\":" + (flag ? "true" : "false");
    }
    return json + "}";
}

std::string ClientCommand::ScriptText() const
{
    switch (kind) {
    case Kind::Message:
        return "ShowMessage(" + JsonString(text) + ");";
    case Kind::OpenWindow:
        return "NewWindow(" + JsonString(text) + ", \"\", \"\");";
    case Kind::SubmitClick:
        return "SubmitClick(" + JsonString(text) + ", " + JsonString(arg) + ", " + (flag ? "true" : "false") + ");";
    case Kind::Focus:
        return "Focus(" + JsonString(text) + ");";
    case Kind::Title:
        return "document.title = " + JsonString(text) + ";";
    case Kind::End:
        return "EndSession(" + JsonString(text) + ");";
    }
    return {};
}

}  // namespace hw::web
