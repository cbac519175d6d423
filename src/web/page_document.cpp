/*
 * Assembles complete HTML documents as text, one for a page with its form and one for a single
 * message. Both share the head and the header bar, and each is written strictly from top to bottom
 * into one HtmlWriter, whose text is taken at the end. WriteCommands and WriteCsrfField are also
 * open to other callers, who choose with Placement whether the element is part of a document or
 * marked as an out-of-band update.
 */
#include "web/page_document.h"

#include "web/csrf_token.h"
#include "web/html_writer.h"
#include "web/page.h"
#include "web/web_application.h"
#include "web/web_session.h"

namespace hw::web {

namespace {

// htmx is told not to evaluate code, so that the strict script policy of every answer holds.
constexpr std::string_view kHtmxConfig =
    R"({"allowEval":false,"allowScriptTags":false,"includeIndicatorStyles":false,"historyEnabled":false,)"
    R"("selfRequestsOnly":true,"defaultSwapStyle":"none"})";

// A length above 1 means that something already follows the opening bracket, so a comma is due.
// Two commands give "[a,b]" and an empty list gives "[]".
std::string CommandsJson(const std::vector<ClientCommand>& commands)
{
    std::string json = "[";
    for (const ClientCommand& command : commands) {
        if (json.size() > 1)
            json += ',';
        json += command.Json();
    }
    return json + "]";
}

// Leaves the body to the caller. An empty title falls back to the application's name.
void WriteHead(HtmlWriter& writer, const WebSettings& settings, std::string_view title)
{
    writer.Raw("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">");
    writer.Raw("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">");
    writer.Open("meta");
    writer.Attr("name", "htmx-config");
    // The configuration is JSON full of double quotes, so it goes through Attr and not into the
    // raw markup.
    writer.Attr("content", kHtmxConfig);
    writer.EndOpen();
    writer.Element("title", title.empty() ? std::string_view(settings.applicationName) : title);
    writer.Raw("<link rel=\"stylesheet\" href=\"/css/framework.css\">");
    // These sheets follow the framework's own, so their rules win where the specificity is equal.
    for (const std::string& sheet : settings.styleSheets) {
        writer.Open("link");
        writer.Attr("rel", "stylesheet");
        writer.Attr("href", sheet);
        writer.EndOpen();
    }
    // The second script is deferred: it runs once the document is parsed, and after htmx, which
    // loads without defer.
    writer.Raw("<script src=\"/js/htmx.min.js\"></script><script src=\"/js/hourwise.js\" defer></script>");
    writer.Raw("</head>");
}

// The dialog used for message boxes and confirmations, and the overlay that blocks input while
// a request runs.
void WriteFrameworkElements(HtmlWriter& writer)
{
    writer.Raw(
        "<dialog id=\"hw-dialog\" class=\"hw-dialog\"><form method=\"dialog\"><p class=\"hw-dialog-text\"></p>"
        "<p class=\"hw-dialog-link\" hidden><a target=\"_blank\" rel=\"noopener\">Open</a></p>"
        "<div class=\"hw-dialog-buttons\"><button value=\"ok\" class=\"hw-dialog-ok\">OK</button>"
        "<button value=\"cancel\" class=\"hw-dialog-cancel\" hidden>Cancel</button></div></form></dialog>"
        "<div id=\"hw-busy\" class=\"hw-busy\" hidden><div class=\"hw-busy-spinner\"></div></div>");
}

// The bar at the top of every page: the product's name and the page's heading.
void WriteHeader(HtmlWriter& writer, const WebSettings& settings, std::string_view heading)
{
    writer.Raw("<header class=\"hw-header\"><span class=\"hw-brand\">");
    writer.Text(settings.applicationName);
    writer.Raw("</span>");
    // MessageDocument passes an empty heading and so gets a bar with the brand alone.
    if (!heading.empty())
        writer.Element("h1", heading);
    writer.Raw("</header>");
}

}  // namespace

// The element is written even without commands, with "[]" as its data, so its id is present in
// each page document.
void WriteCommands(HtmlWriter& writer, const std::vector<ClientCommand>& commands, Placement placement)
{
    writer.Open("div");
    writer.Attr("id", "hw-commands");
    writer.Flag("hidden");
    if (placement == Placement::OutOfBand)
        writer.OutOfBandAttr();
    writer.Attr("data-commands", CommandsJson(commands));
    writer.EndOpen();
    writer.Close("div");
}

// The field has a fixed id, by which an out-of-band copy can find and replace the one in the page.
void WriteCsrfField(HtmlWriter& writer, const WebSession& session, Placement placement)
{
    writer.Open("input");
    writer.Attr("type", "hidden");
    writer.Attr("id", "hw-csrf");
    writer.Attr("name", "__csrf");
    writer.Attr("value", MaskCsrfToken(session.CsrfToken()));
    if (placement == Placement::OutOfBand)
        writer.OutOfBandAttr();
    writer.EndOpen();
}

// The page draws only its controls, so everything around them comes from here. The CSRF field and
// the page's instance id stand inside the form because they have to be posted with it; lists,
// commands and dialog stay outside.
std::string PageDocument(const WebSettings& settings, WebSession& session, const Page& page,
                         const std::vector<ClientCommand>& commands, std::chrono::seconds sessionTimeout)
{
    HtmlWriter writer;
    // Set before page.Render, so that the store is in place when the controls write themselves.
    // The same store goes to WriteSharedLists after the controls are drawn.
    writer.UseListStore(&session.Lists());
    WriteHead(writer, settings, page.Title());
    writer.Open("body");
    writer.Attr("class", "hw-page");
    writer.Attr("data-page", page.Name());
    // A count of whole seconds: a time-out of 20 minutes is written as 1200.
    writer.AttrInt("data-hw-timeout", sessionTimeout.count());
    writer.EndOpen();
    WriteHeader(writer, settings, page.Title());
    writer.Open("main");
    // The page's name becomes a class that style sheets can select: "frmLogin" gives "hw-main
    // hw-frmLogin".
    writer.Attr("class", "hw-main hw-" + page.Name());
    writer.EndOpen();
    writer.Raw("<form id=\"hw-form\" method=\"post\" action=\"/$/submit\" novalidate autocomplete=\"off\">");
    WriteCsrfField(writer, session, Placement::InPage);
    writer.Open("input");
    writer.Attr("type", "hidden");
    writer.Attr("name", "__page");
    writer.Attr("value", page.InstanceId());
    writer.EndOpen();
    page.Render(writer);
    writer.Raw("</form></main>");
    writer.WriteSharedLists("hw-lists", false, &session.Lists());
    writer.Raw("<div id=\"hw-lists-update\" hidden></div>");
    WriteCommands(writer, commands, Placement::InPage);
    WriteFrameworkElements(writer);
    writer.Raw("</body></html>\n");
    return writer.Take();
}

// Needs no session or page, so it also serves when neither exists. It has no form, CSRF field or
// commands, and its link is a plain request for "/".
std::string MessageDocument(const WebSettings& settings, std::string_view text, std::string_view linkText)
{
    HtmlWriter writer;
    WriteHead(writer, settings, settings.applicationName);
    writer.Raw("<body class=\"hw-page hw-ended\">");
    WriteHeader(writer, settings, {});
    writer.Raw("<main class=\"hw-ended-card\"><p class=\"hw-ended-text\">");
    writer.Text(text);
    writer.Raw("</p><p><a class=\"hw-button is-default\" href=\"/\">");
    writer.Text(linkText);
    writer.Raw("</a></p></main></body></html>\n");
    return writer.Take();
}

}  // namespace hw::web
