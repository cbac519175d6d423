/*
 * Waits in one poll loop for a stop descriptor, typed input and a one-shot timer, and turns typed
 * lines into calls on the bound form. Run gathers bytes into lines, RunCommand interprets each
 * one, and the form reads a typed port back through Edit1Text. Output takes a shared mutex so that
 * lines from different threads do not mix, while commands and the timer callback run on the thread
 * that called Run.
 */
#include "server/server_window_console.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ostream>
#include <sstream>

namespace hw {
namespace {

constexpr const char* kHelp = "Commands: port N (change the web server port), browser (open the browser), quit";

}  // namespace

ConsoleServerWindow::ConsoleServerWindow(std::ostream& out, std::ostream& err, int inputFd)
    : out_(out), err_(err), inputFd_(inputFd)
{}

void ConsoleServerWindow::AddMemoLine(const std::string& line)
{
    std::lock_guard lock(outputMutex_);
    out_ << line << std::endl;
}

void ConsoleServerWindow::ShowMessage(const std::string& text)
{
    std::lock_guard lock(outputMutex_);
    err_ << text << std::endl;
}

bool ConsoleServerWindow::RunCommand(const std::string& line)
{
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command.empty())
        return true;
    if (command == "quit" || command == "exit")
        return false;
    // The text must be in edit1_ before the click, because Button1Click fetches it through
    // Edit1Text: "port 8080" leaves "8080" there.
    if (command == "port" && form_ != nullptr) {
        std::getline(words >> std::ws, edit1_);
        form_->Button1Click();
    } else if (command == "browser" && form_ != nullptr) {
        form_->Image1Click();
    } else {
        AddMemoLine(kHelp);
    }
    return true;
}

void ConsoleServerWindow::Run(int stopFd, std::chrono::milliseconds timerDelay, std::function<void()> onTimer)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point timerDue = Clock::now() + timerDelay;
    bool timerPending = static_cast<bool>(onTimer);
    int inputFd = inputFd_;
    std::string pending;
    for (;;) {
        int timeout = -1;
        if (timerPending) {
            // Rounded up, so 0.4 ms left waits 1 ms; rounding down would make poll spin with a
            // zero timeout until the timer is due.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(timerDue - Clock::now());
            timeout = static_cast<int>(std::max<long long>(0, left.count()));
        }
        pollfd fds[2] = {{stopFd, POLLIN, 0}, {inputFd, POLLIN, 0}};
        const int ready = poll(fds, inputFd >= 0 ? 2 : 1, timeout);
        // An interrupted poll leaves revents at zero, so the pass goes on to the timer check and
        // then polls again.
        if (ready < 0 && errno != EINTR)
            return;
        if (fds[0].revents != 0)
            return;
        if (timerPending && Clock::now() >= timerDue) {
            timerPending = false;
            onTimer();
        }
        if (inputFd < 0 || fds[1].revents == 0)
            continue;
        char buffer[512];
        const ssize_t count = read(inputFd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            inputFd = -1;  // end of input: the server goes on without commands
            continue;
        }
        // A read may end anywhere in a line: "port 80" followed by "80\nquit\n" yields the
        // commands "port 8080" and "quit".
        pending.append(buffer, static_cast<std::size_t>(count));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!RunCommand(line))
                return;
        }
    }
}

}  // namespace hw
