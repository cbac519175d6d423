// Drives the pages of a web application in-process, through the same event dispatch as the
// HTTP routes (security checks, posted values, handlers, page switches, queued commands), with
// no sockets. One driver is one browser with one session.
//
//   TestDriver browser(app);
//   browser.Select("cboLogin", "Administrator");
//   browser.Set("edtPassword", "secret");
//   browser.Click("btnOK");
//   EXPECT_EQ(browser.PageName(), "frmTimesheet");
#pragma once

#include "web/page.h"
#include "web/record_navigator.h"
#include "web/web_application.h"
#include "web/web_session.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hw::web {

class TestDriver {
public:
    // Starts a session with the application's callbacks and loads its first page.
    explicit TestDriver(WebApplication& application, bool secure = false);
    ~TestDriver();

    WebSession& Session() const { return *session_; }
    bool Ended() const { return ended_; }
    const std::string& EndText() const { return endText_; }  // what the browser shows once ended

    Page& CurrentPage() const;
    std::string PageName() const { return CurrentPage().Name(); }
    template <class T>
    T& Get(std::string_view name) const
    {
        return CurrentPage().Get<T>(name);
    }
    template <class T>
    bool PageIs() const
    {
        return dynamic_cast<T*>(&CurrentPage()) != nullptr;
    }

    // Values sent with the next event, as the browser would post them.
    void Set(std::string_view name, std::string text);          // an edit's text
    void Select(std::string_view name, std::string_view item);  // combo, radio group, list box item
    void SelectIndex(std::string_view name, int index);
    void Check(std::string_view name, bool checked);
    void Post(std::string_view name, std::string rawValue);  // any value, as a forged request would

    // Events by control name. Each is sent the way the control is drawn (asynchronously or as a
    // form submission); a control drawn without the trigger (hidden, disabled) gets the event
    // asynchronously, as a forged request.
    EventResult Click(std::string_view name);   // buttons, images, menu entries, check boxes
    EventResult Change(std::string_view name);  // edits, combo boxes, list boxes, radio groups
    EventResult Exit(std::string_view name);    // an edit loses the focus
    EventResult CellClick(std::string_view grid, int row, int col);
    EventResult RowClick(std::string_view grid, int row);
    EventResult NodeClick(std::string_view tree, int nodeId);
    EventResult NavigatorClick(std::string_view navigator, NavigatorButton button);
    EventResult TabClick(std::string_view tabs, int index);
    EventResult TimerTick(std::string_view timer);
    // A plain submission of the page: values applied, no handler, page drawn again.
    EventResult Submit();

    // The request the next event would send, for tests that tamper with it.
    EventRequest MakeRequest(std::string_view control, std::string_view kind, std::string_view arg, bool async);
    EventResult Send(EventRequest request);

    // The browser's cookies (besides the session's): sent with every event, updated from the
    // answers as a browser would. SetCookie stands for a cookie the browser brought along.
    const CookieJar& Cookies() const { return cookies_; }
    std::string Cookie(std::string_view name) const;
    void SetCookie(std::string_view name, std::string value)
    {
        cookies_.insert_or_assign(std::string(name), std::move(value));
    }

    // What the browser was told.
    std::vector<std::string> Messages() const;
    void ClearMessages();
    std::vector<std::string> Scripts() const;  // every command as script text
    std::vector<std::string> NewWindows() const;
    std::string FocusedControl() const;  // the last control given the focus
    void ClearCommands() { commands_.clear(); }

    // The page as the browser loads it (GET /); start-up commands are collected.
    std::string RenderPage();
    // The last asynchronous answer (out-of-band updates and commands).
    const std::string& LastAnswer() const { return lastAnswer_; }

private:
    EventResult Fire(std::string_view name, std::string_view kind, std::string_view arg);
    std::optional<bool> DrawnAsync(const Control& control, std::string_view kind, std::string_view arg) const;

    WebApplication& application_;
    std::shared_ptr<WebSession> session_;
    FormValues pending_;
    CookieJar cookies_;
    std::vector<ClientCommand> commands_;
    std::string lastAnswer_;
    bool ended_ = false;
    std::string endText_;
};

}  // namespace hw::web
