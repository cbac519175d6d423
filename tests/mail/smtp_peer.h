// A real SMTP server for tests: tests/mail/smtp_server.py (aiosmtpd) run by Debian's python on a
// free loopback port. What it received is read back from the files it writes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace hw::test {

struct ReceivedMail {
    std::string mailFrom;
    std::vector<std::string> recipients;         // the envelope's RCPT TO
    std::map<std::string, std::string> headers;  // decoded
    std::string contentType;
    std::string subject;                                           // decoded
    std::string body;                                              // decoded text of the text/plain part
    std::vector<std::pair<std::string, std::string>> attachments;  // name, content
    bool authenticated = false;
    std::string login;
    bool tls = false;
};

class SmtpPeer {
public:
    struct Options {
        std::string account;  // "user:password": offers AUTH and accepts only that account
        bool noLoginMechanism = false;
        bool tls = false;
        bool dead = false;   // accepts and never answers
        std::string refuse;  // a recipient refused with 550
    };
    explicit SmtpPeer(const Options& options);
    ~SmtpPeer();
    SmtpPeer(const SmtpPeer&) = delete;
    SmtpPeer& operator=(const SmtpPeer&) = delete;

    int Port() const { return port_; }
    // The throwaway certificate of a --tls server (a CA file for the client).
    std::string CertificateFile() const { return folder_ + "/cert.pem"; }
    // The messages received so far, in order, waiting up to `wait` for at least `atLeast`.
    std::vector<ReceivedMail> Received(std::size_t atLeast = 0,
                                       std::chrono::milliseconds wait = std::chrono::seconds(5)) const;

private:
    std::string folder_;
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    int port_ = 0;
};

// The folder of the tests' own scripts (tests/mail).
std::string MailTestScripts();

}  // namespace hw::test
