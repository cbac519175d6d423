#pragma once
// The server window's behaviour, apart from any window toolkit: starting the listeners, the
// memo lines, the browser launch and the port change. A ServerWindowView (a desktop window or
// the console) shows it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/browser_launch.h"
#include "server/controller.h"
#include "web/http/http_server.h"

namespace hw {

class ServerWindowView {
public:
    virtual ~ServerWindowView() = default;
    // Adds a line at the end of memoLog. Callable from any thread; lines keep the order in which
    // they were added and the caller never waits for the window.
    virtual void AddMemoLine(const std::string& line) = 0;
    // Shows a message box (on the console, a line on standard error). Callable from any thread.
    virtual void ShowMessage(const std::string& text) = 0;
    // The text of Edit1 as typed.
    virtual std::string Edit1Text() const = 0;
    virtual void Minimize() = 0;
};

class TFormCustom {
public:
    static constexpr std::string_view ApplicationTitle = "Hourwise Web Enterprise";
    static constexpr std::string_view Caption = "Tallybrook Application Server";
    static constexpr std::string_view Image1Hint = "Click here to launch the browser";
    static constexpr std::string_view Button1Caption = "Update";
    static constexpr std::string_view Button1Hint = "Change the web server port";
    static constexpr std::string_view Label2Caption = "Port";

    // Where the listeners bind: `address`, and `port` in place of the machine options' port.
    struct StartOptions {
        std::string address = "0.0.0.0";
        std::optional<uint16_t> port;
    };

    TFormCustom(TIWServerController& controller, ServerWindowView& view, BrowserLauncher launcher,
                StartOptions startOptions);
    ~TFormCustom();  // FormClose
    TFormCustom(const TFormCustom&) = delete;
    TFormCustom& operator=(const TFormCustom&) = delete;

    // Reads the web port, starts the listeners and logs "Server started" and the port. When the
    // listeners cannot start, the error is shown, nothing is logged and false is returned.
    bool FormCreate();
    bool Started() const { return IWStandAloneServer1 != nullptr; }

    // Opens the browser at the start page of the running listener.
    void Image1Click();
    // Opens the browser at the HTTPS address; a message when there is no HTTPS listener.
    void LaunchBrowserSSL();
    // Port change from Edit1: a port that is not a whole number from 0 to 65535 is reported and
    // changes nothing. Else the file gets the new port, the port setting changes, every session
    // ends and memoLog says so. The running listener keeps its port.
    void Button1Click();
    void IWStandAloneServer1DebugLog(const std::string& line);

    // Stops the listeners and ends every session; idempotent.
    void FormClose();

private:
    void ShowMessage(const std::string& text);
    std::function<void(const std::string&)> MessageSink();

    TIWServerController& controller_;
    ServerWindowView& view_;
    BrowserLauncher launcher_;
    StartOptions startOptions_;
    // Shared with the threads that wait for a launched browser: they may report after the form
    // is gone, and then their message is dropped.
    struct MessageChannel;
    std::shared_ptr<MessageChannel> messages_;
    std::unique_ptr<web::HttpServer> IWStandAloneServer1;
};

// The error text of Button1Click for a port that was typed wrong.
std::string InvalidPortMessage(const std::string& typed);

}  // namespace hw
