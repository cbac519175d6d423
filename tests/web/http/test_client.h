// A small blocking HTTP/HTTPS client for the listener tests. Every operation gives up after
// kDeadline, so a server that hangs fails the test instead of hanging it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hw::web::test {

struct TestResponse {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
    std::string body;
    bool keepAlive = false;

    std::string Header(std::string_view lowerName) const;  // "" when absent
    bool HasHeader(std::string_view lowerName) const;
};

class TestClient {
public:
    static constexpr std::chrono::seconds kDeadline{10};

    explicit TestClient(uint16_t port);  // plain HTTP to 127.0.0.1
    struct From {
        std::string address;  // a loopback address other than 127.0.0.1, e.g. "127.0.0.2"
    };
    TestClient(uint16_t port, From source);                  // plain HTTP to 127.0.0.1 from `source`
    TestClient(uint16_t port, const std::string& rootFile);  // HTTPS, server verified against rootFile
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    void Send(std::string_view raw);              // throws std::runtime_error
    TestResponse Read(bool answersHead = false);  // throws std::runtime_error
    std::string ReadSome();                       // at least one byte; throws
    bool WaitForClose();                          // reads and drops data until the server closes; false on deadline
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// "GET /path HTTP/1.1" with a Host header and the extra header lines (each ending in \r\n).
std::string GetRequest(std::string_view path, std::string_view extraHeaders = "");

}  // namespace hw::web::test
