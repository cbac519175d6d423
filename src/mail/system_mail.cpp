// The system mail road: the message goes to the local mail transfer agent as "sendmail -t -oi"
// (recipients from the headers; a line holding only "." does not end the message). The program
// runs without a shell and gets the message on its standard input.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "config/text_file.h"
#include "mail_text/mail_message.h"
#include "mail/mail_roads.h"

extern char** environ;

namespace hw::mail_detail {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kNotRunnable = -1;
constexpr int kTimedOut = -2;

// Descriptors closed with their owner.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    void Reset()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Where sendmail is looked for when PATH does not hold it: the traditional places.
std::string SendmailProgram()
{
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "";
    dirs += ":/usr/sbin:/usr/lib";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t colon = dirs.find(':', start);
        if (colon == std::string::npos)
            colon = dirs.size();
        const std::string dir = dirs.substr(start, colon - start);
        if (!dir.empty()) {
            const std::string candidate = dir + "/sendmail";
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = colon + 1;
    }
    return {};
}

// A write to a reader that has gone must not end the server with SIGPIPE: the signal is
// blocked on this thread while writing and a pending one is taken away afterwards.
class SigpipeBlock {
public:
    SigpipeBlock()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~SigpipeBlock()
    {
        const timespec zero{};
        while (sigtimedwait(&pipe_, nullptr, &zero) == SIGPIPE) {}
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

private:
    sigset_t pipe_{};
    sigset_t old_{};
};

bool WriteAll(int fd, const std::string& text, Clock::time_point deadline)
{
    SigpipeBlock block;
    std::size_t written = 0;
    while (written < text.size()) {
        pollfd p{fd, POLLOUT, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
            return false;
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno != EINTR && errno != EAGAIN)
            return false;  // sendmail ended without reading all: its exit status tells why
        if (n > 0)
            written += static_cast<std::size_t>(n);
    }
    return true;
}

int WaitForExit(pid_t pid, Clock::time_point deadline)
{
    int status = 0;
    while (true) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return kNotRunnable;
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return kTimedOut;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return -100 - WTERMSIG(status);
}

std::optional<std::string> AttachmentBytes(const TMail& mail)
{
    if (mail.Attachment.empty())
        return std::nullopt;
    return ReadFileIfExists(mail.Attachment).value_or(std::string());
}

}  // namespace

int SendBySystemMail(const TMail& mail, const MailAddresses& addresses)
{
    const std::string program = SendmailProgram();
    if (program.empty())
        return kNotRunnable;
    std::string message;
    try {
        message = BuildMessageText(mail, addresses, std::filesystem::path(mail.Attachment).filename().string(),
                                   AttachmentBytes(mail), std::time(nullptr));
    } catch (const std::exception&) {
        return kNotRunnable;
    }

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return kNotRunnable;
    Fd readEnd(fds[0]), writeEnd(fds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, readEnd.Get(), STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The server's listening sockets, browser connections and files are not sendmail's: it
    // keeps only 0 to 2, whatever was opened without close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    std::string arg0 = program, arg1 = "-t", arg2 = "-oi";
    char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return kNotRunnable;
    readEnd.Reset();

    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(mail.SendTimeoutMs);
    WriteAll(writeEnd.Get(), message, deadline);
    writeEnd.Reset();
    return WaitForExit(pid, deadline);
}

}  // namespace hw::mail_detail
