/*
 * Runs a Python SMTP server as a child process for the mail tests and reads back what it received.
 * The constructor starts the server with a new temporary folder and waits until it prints its
 * port; the server stores each mail there as a numbered JSON file, which Received turns into
 * ReceivedMail values. The open pipe to the server's standard input keeps it alive, and the
 * destructor closes that pipe, waits for the process and only then deletes the folder.
 */
#include "mail/smtp_peer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace hw::test {
namespace {

namespace fs = std::filesystem;
namespace pt = boost::property_tree;

std::string NewFolder()
{
    std::string pattern = (fs::temp_directory_path() / "hw-smtp-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// The plain fields fall back to a default when absent, but recipients, headers and attachments
// must be present: get_child throws without them.
ReceivedMail ReadMail(const fs::path& json)
{
    pt::ptree tree;
    pt::read_json(json.string(), tree);
    ReceivedMail mail;
    mail.mailFrom = tree.get<std::string>("mail_from", "");
    for (const auto& [key, value] : tree.get_child("rcpt_tos"))
        mail.recipients.push_back(value.data());
    for (const auto& [key, value] : tree.get_child("headers"))
        mail.headers[key] = value.data();
    mail.contentType = tree.get<std::string>("content_type", "");
    mail.subject = tree.get<std::string>("subject", "");
    mail.body = tree.get<std::string>("body", "");
    for (const auto& [key, value] : tree.get_child("attachments"))
        mail.attachments.emplace_back(value.get<std::string>("name"), value.get<std::string>("data"));
    mail.authenticated = tree.get<bool>("authenticated", false);
    mail.login = tree.get<std::string>("login", "");
    mail.tls = tree.get<bool>("tls", false);
    return mail;
}

}  // namespace

std::string MailTestScripts()
{
    // The environment variable wins over the path compiled in, so a built test can run against a
    // source tree elsewhere.
    const char* source = std::getenv("HOURWISE_SOURCE_DIR");
    return std::string(source != nullptr ? source : HOURWISE_SOURCE_DIR) + "/tests/mail";
}

SmtpPeer::SmtpPeer(const Options& options) : folder_(NewFolder())
{
    std::vector<std::string> args = {"/usr/bin/python3", MailTestScripts() + "/smtp_server.py", folder_};
    if (!options.account.empty())
        args.insert(args.end(), {"--auth", options.account});
    if (options.noLoginMechanism)
        args.push_back("--no-login-mechanism");
    if (options.tls)
        args.push_back("--tls");
    if (options.dead)
        args.push_back("--dead");
    if (!options.refuse.empty())
        args.insert(args.end(), {"--refuse", options.refuse});
    // These pointers lead into the strings of args, so args must not change from here until the
    // process is started. posix_spawn needs the closing null.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int in[2], out[2];
    // Close-on-exec keeps the parent's pipe ends out of the child, while the copies made by dup2
    // stay open. Otherwise the server would hold the writing end of its own input and never see it
    // close.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    // The parent gives up its copy of the writing end, so the read below ends if the server dies
    // without printing a line.
    close(out[1]);
    stdinFd_ = in[1];
    if (spawned != 0) {
        close(out[0]);
        throw std::runtime_error("could not start the SMTP test server");
    }
    // The first line of output is the port. If the output ends early, the text converts to 0 and
    // the constructor throws.
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(out[0]);
    port_ = std::atoi(line.c_str());
    if (port_ <= 0)
        throw std::runtime_error("the SMTP test server did not start (is python3-aiosmtpd installed?)");
}

SmtpPeer::~SmtpPeer()
{
    if (stdinFd_ >= 0)
        close(stdinFd_);  // the server ends when its input closes
    if (pid_ > 0) {
        int status = 0;
        // Gives the server up to 300 times 10 ms, about three seconds. Once the loop has collected
        // the child, the next waitpid returns an error and not 0, so no signal is sent.
        for (int i = 0; i < 300 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    // Taking an error code keeps remove_all from throwing out of the destructor on a file error.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

std::vector<ReceivedMail> SmtpPeer::Received(std::size_t atLeast, std::chrono::milliseconds wait) const
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (true) {
        std::vector<ReceivedMail> mails;
        // Files count up from 1, and the first missing number ends the list. Every round reads all
        // of them again, so the result holds all mails since the start.
        for (int n = 1; fs::exists(fs::path(folder_) / (std::to_string(n) + ".json")); ++n)
            mails.push_back(ReadMail(fs::path(folder_) / (std::to_string(n) + ".json")));
        // When time runs out, the mails found so far are returned without an error, so callers
        // have to check the number.
        if (mails.size() >= atLeast || std::chrono::steady_clock::now() >= deadline)
            return mails;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace hw::test
