#include "server/server_form.h"

#include <exception>
#include <filesystem>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "config/folders.h"
#include "config/ini_file.h"
#include "server/command_line.h"

namespace hw {

// Messages from other threads reach the view only while the form lives.
struct TFormCustom::MessageChannel {
    std::mutex mutex;
    ServerWindowView* view = nullptr;

    void Post(const std::string& text)
    {
        std::lock_guard lock(mutex);
        if (view != nullptr)
            view->ShowMessage(text);
    }
};

namespace {

// Writes the port into the machine options file, keeping its other keys. Returns the error
// text, empty on success.
std::string SaveWebServerPort(const std::string& machineIniFile, uint16_t port)
{
    try {
        ForceDirectories(std::filesystem::path(machineIniFile).parent_path().string());
        IniFile ini = IniFile::Open(machineIniFile, ServerFormatSettings());
        ini.WriteInteger("Options", "WebServerPort", port);
        // The file also holds the database password.
        ini.Save(FileMode::Private);
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace

std::string InvalidPortMessage(const std::string& typed)
{
    return fmt::format("'{}' is not a valid port: type a whole number from 0 to 65535.", typed);
}

TFormCustom::TFormCustom(TIWServerController& controller, ServerWindowView& view, BrowserLauncher launcher,
                         StartOptions startOptions)
    : controller_(controller),
      view_(view),
      launcher_(std::move(launcher)),
      startOptions_(std::move(startOptions)),
      messages_(std::make_shared<MessageChannel>())
{
    messages_->view = &view_;
}

TFormCustom::~TFormCustom()
{
    FormClose();
    std::lock_guard lock(messages_->mutex);
    messages_->view = nullptr;
}

bool TFormCustom::FormCreate()
{
    const WebPortReading reading = ReadWebServerPort(controller_.Paths().machineIniFile);
    if (!reading.error.empty())
        view_.AddMemoLine(reading.error);
    controller_.SetWebPort(startOptions_.port.value_or(reading.port));
    // Failures the browser sees only in short (a session that could not start, a handler that
    // failed) are told here in full.
    if (!controller_.Application().OnHandlerError) {
        controller_.Application().OnHandlerError = [this](const std::string& line) {
            IWStandAloneServer1DebugLog(line);
        };
    }

    auto server = std::make_unique<web::HttpServer>(
        controller_.ListenerSetup(startOptions_.address,
                                  [this](const std::string& line) { IWStandAloneServer1DebugLog(line); }),
        controller_.Application().Handler());
    try {
        server->Start();
    } catch (const std::exception& e) {
        ShowMessage(e.what());
        return false;
    }
    IWStandAloneServer1 = std::move(server);
    // A configured 0 becomes the port the system chose.
    controller_.SetWebPort(IWStandAloneServer1->HttpPort());

    view_.AddMemoLine("Server started");
    view_.AddMemoLine(fmt::format("Listening on port: {}", controller_.WebPort()));
    view_.AddMemoLine("");
    return true;
}

void TFormCustom::Image1Click()
{
    // The port setting may already name the port of the next start (a new session, the timer,
    // Update); the browser belongs on the port that is listening now.
    const uint16_t port = Started() ? IWStandAloneServer1->HttpPort() : controller_.WebPort();
    launcher_(StartUrl(port), MessageSink());
}

void TFormCustom::LaunchBrowserSSL()
{
    if (!Started() || IWStandAloneServer1->HttpsPort() == 0) {
        ShowMessage("There is no HTTPS listener: set SSLPort in SSL.ini to use HTTPS.");
        return;
    }
    launcher_(SecureStartUrl(IWStandAloneServer1->HttpsPort()), MessageSink());
}

void TFormCustom::Button1Click()
{
    const std::string typed = view_.Edit1Text();
    const std::optional<uint16_t> port = ParsePort(typed);
    if (!port) {
        ShowMessage(InvalidPortMessage(typed));
        return;
    }
    // The file is written first so that a failure changes nothing and is not announced as a
    // change.
    if (const std::string error = SaveWebServerPort(controller_.Paths().machineIniFile, *port); !error.empty()) {
        ShowMessage(fmt::format("The port was not changed: {}", error));
        return;
    }
    controller_.SetWebPort(*port);
    if (controller_.IsLoaded())
        controller_.Application().EndAllSessions();
    view_.AddMemoLine("Port changed to: " + typed);
}

void TFormCustom::IWStandAloneServer1DebugLog(const std::string& line)
{
    view_.AddMemoLine(line);
}

void TFormCustom::FormClose()
{
    if (IWStandAloneServer1) {
        IWStandAloneServer1->Stop();
        IWStandAloneServer1.reset();
    }
    if (controller_.IsLoaded())
        controller_.Application().EndAllSessions();
}

void TFormCustom::ShowMessage(const std::string& text)
{
    messages_->Post(text);
}

std::function<void(const std::string&)> TFormCustom::MessageSink()
{
    return [channel = messages_](const std::string& text) { channel->Post(text); };
}

}  // namespace hw
