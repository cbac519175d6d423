#include "web/html_writer.h"

#include "web/control.h"
#include "web/text_util.h"

#include <string>

namespace hw::web {

void HtmlWriter::Text(std::string_view text)
{
    html_ += HtmlEscape(text);
}

void HtmlWriter::Open(std::string_view tag)
{
    html_ += '<';
    html_ += tag;
}

void HtmlWriter::Attr(std::string_view name, std::string_view value)
{
    html_ += ' ';
    html_ += name;
    html_ += "=\"";
    html_ += HtmlEscape(value);
    html_ += '"';
}

void HtmlWriter::AttrInt(std::string_view name, long long value)
{
    Attr(name, std::to_string(value));
}

void HtmlWriter::Flag(std::string_view name, bool on)
{
    if (!on)
        return;
    html_ += ' ';
    html_ += name;
}

void HtmlWriter::Close(std::string_view tag)
{
    html_ += "</";
    html_ += tag;
    html_ += '>';
}

void HtmlWriter::Element(std::string_view tag, std::string_view text)
{
    Open(tag);
    EndOpen();
    Text(text);
    Close(tag);
}

void HtmlWriter::OutOfBandAttr()
{
    Attr("hx-swap-oob", "true");
    outOfBandPending_ = false;
}

void HtmlWriter::OpenControl(std::string_view tag, const Control& control, std::string_view kindClass)
{
    Open(tag);
    Attr("id", control.Name());
    std::string classes{kindClass};
    if (control.Width() == 0)
        classes += " hw-zero-width";
    if (!control.CssClass().empty())
        classes += " " + control.CssClass();
    Attr("class", classes);
    if (control.Width() >= 0)
        Attr("style", "width:" + std::to_string(control.Width()) + "px");
    if (!control.Hint().empty())
        Attr("title", control.Hint());
    if (outOfBandPending_)
        OutOfBandAttr();
}

void HtmlWriter::EventSource(const Control& target, std::string_view arg)
{
    Attr("data-hw-event", target.Name());
    if (!arg.empty())
        Attr("data-hw-arg", arg);
}

void HtmlWriter::Trigger(std::string_view domEvent, bool async)
{
    Attr("data-hw-" + std::string(domEvent), async ? "a" : "s");
}

void HtmlWriter::EventTrigger(const Control& target, std::string_view domEvent, bool async, std::string_view arg)
{
    EventSource(target, arg);
    Trigger(domEvent, async);
}

void HtmlWriter::Child(const Control& control)
{
    if (control.Visible()) {
        control.Render(*this);
        return;
    }
    std::string_view tag = control.PlaceholderTag();
    Open(tag);
    Attr("id", control.Name());
    Flag("hidden");
    if (outOfBandPending_)
        OutOfBandAttr();
    EndOpen();
    Close(tag);
}

}  // namespace hw::web
