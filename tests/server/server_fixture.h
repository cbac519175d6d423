// A throwaway installation for the server tests: program folder, machine options file and
// temporary folder under one test folder; a view that records what the window would show; and
// small socket helpers for 127.0.0.1.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "config/test_files.h"
#include "server/controller.h"
#include "server/server_form.h"
#include "web/page.h"

namespace hw::test {

class BlankPage : public web::Page {
public:
    explicit BlankPage(web::WebSession& session) : web::Page(session, "frmBlank", "Blank") {}
};

class RecordingView : public ServerWindowView {
public:
    void AddMemoLine(const std::string& line) override
    {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    }
    void ShowMessage(const std::string& text) override
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(text);
    }
    std::string Edit1Text() const override { return edit1; }
    void Minimize() override { minimized = true; }

    std::vector<std::string> Lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::vector<std::string> Messages() const
    {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    bool HasLine(const std::string& line) const
    {
        const auto lines = Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // Messages may come from another thread (a browser launch that failed late).
    bool WaitForMessages(std::size_t count) const
    {
        for (int i = 0; i < 500; ++i) {
            if (Messages().size() >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    void Clear()
    {
        std::lock_guard lock(mutex_);
        lines_.clear();
        messages_.clear();
    }

    std::string edit1;
    bool minimized = false;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<std::string> messages_;
};

// A socket bound to 127.0.0.1 on a port the system chose; closed with the object.
class BoundSocket {
public:
    explicit BoundSocket(bool listening)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            (listening && ::listen(fd_, 1) != 0) ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("cannot bind a test socket");
        port_ = ntohs(address.sin_port);
    }
    ~BoundSocket() { ::close(fd_); }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A port that was free a moment ago.
inline uint16_t FreePort()
{
    return BoundSocket(false).Port();
}

// The status line of GET / on 127.0.0.1:port; "" when nothing answers.
inline std::string HttpStatusLine(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            char buffer[512];
            ssize_t count;
            while (answer.find("\r\n") == std::string::npos && (count = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                answer.append(buffer, static_cast<std::size_t>(count));
        }
    }
    ::close(fd);
    return answer.substr(0, answer.find("\r\n"));
}

// The folders of one server under a test folder of its own.
class ServerFolders {
public:
    ServerFolders()
        : paths_{root_.Path() + "program/", root_.Path() + "common/Tallybrook/TBHourwise.ini", root_.Path() + "tmp/"}
    {
        std::filesystem::create_directories(paths_.programFolder);
    }
    const ServerPaths& Paths() const { return paths_; }
    std::string Root() const { return root_.Path(); }
    void WriteMachineOptions(const std::string& text) const { WriteBytes(paths_.machineIniFile, text); }
    void WriteSslIni(const std::string& text) const { WriteBytes(paths_.programFolder + "SSL.ini", text); }

private:
    TempDir root_;
    ServerPaths paths_;
};

// Sessions get an int as their object and a blank first page; the port they report is
// `sessionPort`.
inline SessionHooks BlankSessionHooks(uint16_t sessionPort)
{
    SessionHooks hooks;
    hooks.attach = [sessionPort](web::WebSession& session) {
        session.EmplaceData<int>(0);
        return sessionPort;
    };
    hooks.startPage = [](web::WebSession& session) { return std::make_unique<BlankPage>(session); };
    return hooks;
}

}  // namespace hw::test
