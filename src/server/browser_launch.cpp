/*
 * Builds the server's local start addresses and opens one in the desktop's browser through
 * xdg-open. The launch runs in two stages: a failure to start is reported before the call returns,
 * while a detached thread waits for the child and reports a bad ending later. Both stages send
 * their text through the caller's onError, and a successful launch is silent.
 */
#include "server/browser_launch.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include <fmt/format.h>

extern char** environ;

namespace hw {
namespace {

// posix_spawn attributes and file actions, released on every path.
class SpawnSetup {
public:
    SpawnSetup()
    {
        posix_spawnattr_init(&attributes_);
        posix_spawn_file_actions_init(&actions_);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // The server blocks its termination signals and holds listening sockets; the browser must
    // get neither, or it would ignore Ctrl-C and keep the port after the server has ended.
    void ForChildProcess()
    {
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes_, &none);
        // The mask set above takes effect only with this flag.
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK);
        // Input reads as empty, while descriptors 1 and 2 stay shared with the server because
        // closing starts at 3.
        posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    }

    posix_spawnattr_t* Attributes() { return &attributes_; }
    posix_spawn_file_actions_t* Actions() { return &actions_; }

private:
    posix_spawnattr_t attributes_;
    posix_spawn_file_actions_t actions_;
};

std::string FailureText(const std::string& url, const std::string& reason)
{
    return fmt::format("Could not launch the browser at {}: {}", url, reason);
}

std::string ExitText(int status)
{
    if (WIFEXITED(status))
        return fmt::format("xdg-open ended with status {}", WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return fmt::format("xdg-open was ended by signal {}", WTERMSIG(status));
    return "xdg-open ended abnormally";
}

}  // namespace

std::string StartUrl(uint16_t port)
{
    return port == 80 ? std::string("http://127.0.0.1/") : fmt::format("http://127.0.0.1:{}/", port);
}

std::string SecureStartUrl(uint16_t port)
{
    return fmt::format("https://127.0.0.1:{}/", port);
}

void LaunchWithXdgOpen(const std::string& url, std::function<void(const std::string&)> onError)
{
    SpawnSetup setup;
    setup.ForChildProcess();
    // argv needs writable, null-terminated strings, hence the local copies; no shell parses the
    // URL.
    std::string program = "xdg-open";
    std::string argument = url;
    std::vector<char*> argv{program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), setup.Actions(), setup.Attributes(), argv.data(), environ);
    if (rc != 0) {
        // posix_spawnp returns its error number, so the text comes from rc, not errno.
        onError(FailureText(url, fmt::format("xdg-open could not be started ({})", std::strerror(rc))));
        return;
    }
    // Waiting here reaps the child without blocking the caller. onError then runs on this thread,
    // possibly after the caller has returned, so whatever it captures must still be alive.
    std::thread([pid, url, onError = std::move(onError)] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR)
                return;  // the child was reaped elsewhere: nothing to report
        }
        if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0))
            onError(FailureText(url, ExitText(status)));
    }).detach();
}

}  // namespace hw
