#include "server/app.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>

#include "config/folders.h"
#include "data/db/pool.h"
#include "mail/server_notice.h"
#include "server/command_line.h"
#include "server/controller.h"
#include "server/mail_services.h"
#include "server/server_form.h"
#include "server/server_window_console.h"
#include "server/server_window_fltk.h"
#include "server/setup_commands.h"
#include "server/start_checks.h"
#include "session/navigation.h"
#include "session/session_pages.h"
#include "session/user_session.h"
#include "timesheet/timesheet_page.h"

namespace hw {
namespace {

constexpr const char* kUsage =
    "Usage: hourwise [-LaunchBrowser] [-LaunchBrowserSSL] [-Minimize] [--address A] [--port N]\n"
    "       hourwise --init-db [--demo]\n"
    "       hourwise --upgrade-db\n"
    "       hourwise --prepare-default\n";

// A file descriptor closed with its owner.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// SIGINT and SIGTERM become readable on the returned descriptor, so that the window's loop ends
// the server in order. Called before any thread starts: the threads inherit the blocked mask
// and the signals reach only the descriptor.
FileDescriptor TerminationSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return FileDescriptor(signalfd(-1, &signals, SFD_CLOEXEC));
}

std::unique_ptr<ServerWindow> OpenServerWindow()
{
    if (auto window = FltkServerWindow::Open())
        return window;
    std::cout << TFormCustom::ApplicationTitle << " - " << TFormCustom::Caption << std::endl;
    return std::make_unique<ConsoleServerWindow>(std::cout, std::cerr, isatty(STDIN_FILENO) ? STDIN_FILENO : -1);
}

void ActOnSwitches(const ServerCommandLine& commandLine, TFormCustom& form, ServerWindow& window)
{
    if (form.Started() && commandLine.launchBrowser)
        form.Image1Click();
    if (form.Started() && commandLine.launchBrowserSSL)
        form.LaunchBrowserSSL();
    if (commandLine.minimize)
        window.Minimize();
}

// Lines of the mail module (system mail failures, reminder progress) go to the server window
// while it exists.
class NoticesToWindow {
public:
    explicit NoticesToWindow(ServerWindowView& window)
    {
        SetServerNoticeSink([&window](const std::string& line) { window.AddMemoLine(line); });
    }
    ~NoticesToWindow() { SetServerNoticeSink(nullptr); }
    NoticesToWindow(const NoticesToWindow&) = delete;
    NoticesToWindow& operator=(const NoticesToWindow&) = delete;
};

// The start-up work on the database and its file, as lines for the server window.
std::vector<std::string> StartChecks(const std::string& programFolder)
{
    TConfig cfg;
    cfg.AppPath = IncludeTrailingPathDelimiter(programFolder);
    cfg.Initialize();
    std::vector<std::string> lines = HashPlainPasswordsAtStart(cfg);
    if (std::string warning = DatabaseFileWarning(cfg); !warning.empty())
        lines.push_back(std::move(warning));
    return lines;
}

}  // namespace

int RunServer(const std::string& programFolder, const std::vector<std::string>& args)
{
    const ServerCommandLine commandLine = ParseServerCommandLine(args);
    if (!commandLine.error.empty()) {
        std::cerr << commandLine.error << "\n" << kUsage;
        return 2;
    }
    if (commandLine.help) {
        std::cout << kUsage;
        return 0;
    }
    if (std::string refusal = SchemaRefusal(programFolder); !refusal.empty()) {
        std::cerr << refusal << "\n";
        return 1;
    }
    const std::vector<std::string> startLines = StartChecks(programFolder);
    const FileDescriptor stopSignals = TerminationSignals();
    if (stopSignals.Get() < 0) {
        std::cerr << "Could not watch for termination signals: " << std::strerror(errno) << "\n";
        return 1;
    }
    RegisterPages();

    std::unique_ptr<ServerWindow> window = OpenServerWindow();
    const NoticesToWindow notices(*window);
    // Mail leaves from here, never from a browser request; it stops before the window goes.
    std::optional<MailServices> mail(std::in_place, programFolder);
    for (const std::string& line : startLines)
        window->AddMemoLine(line);
    const bool onConsole = dynamic_cast<ConsoleServerWindow*>(window.get()) != nullptr;
    TIWServerController controller(DefaultServerPaths(programFolder), UserSessionHooks(programFolder));
    std::string controllerError;
    try {
        controller.IWServerControllerBaseCreate();
        controller.Loaded();
    } catch (const std::exception& e) {
        controllerError = e.what();
    }

    TFormCustom form(controller, *window, LaunchWithXdgOpen, {commandLine.address, commandLine.port});
    window->Bind(form);
    bool started = false;
    if (controllerError.empty())
        started = form.FormCreate();
    else
        window->ShowMessage(controllerError);
    // A service manager expects a server that cannot listen to end with a failure status; the
    // desktop window stays open with its message instead.
    if (!started && onConsole)
        return 1;

    ActOnSwitches(commandLine, form, *window);
    window->Run(stopSignals.Get(), TIWServerController::TimerInterval, [&controller] { controller.Timer1Timer(); });
    form.FormClose();
    mail.reset();
    // The sessions have ended with the listener; their connections wait idle in the pool.
    db::ConnectionPool::Shared().CloseIdle();
    return 0;
}

}  // namespace hw
