// The SMTP road on libcurl's SMTP client and MIME API.
//
// What curl does not tell through its results is read from its protocol trace
// (CURLOPT_DEBUGFUNCTION): the capabilities of each EHLO answer (STARTTLS, AUTH mechanisms) and
// the server's last reply text, which becomes the error message the user sees. Commands we send
// are never looked at, so the password never reaches a log.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "data/textfns.h"
#include "mail_text/mail_message.h"
#include "mail/mail_roads.h"

namespace hw::mail_detail {
namespace {

using Clock = std::chrono::steady_clock;

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using MimeHandle = std::unique_ptr<curl_mime, MimeDeleter>;

// A curl string list that owns its nodes.
class StringList {
public:
    void Append(const std::string& text)
    {
        curl_slist* grown = curl_slist_append(list_.get(), text.c_str());
        if (grown == nullptr)
            throw std::bad_alloc();
        list_.release();
        list_.reset(grown);
    }
    curl_slist* Get() const { return list_.get(); }

private:
    std::unique_ptr<curl_slist, SlistDeleter> list_;
};

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string ToUpper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// What the trace of one conversation showed.
struct Trace {
    int ehloCount = 0;
    bool firstEhloOffersStartTls = false;
    bool authLoginOffered = false;  // by the latest EHLO answer
    bool tlsStarted = false;
    std::string lastReply;  // text of the server's latest reply, without its code
    int lastReplyCode = 0;
    std::string pendingReply;                    // lines of a multi-line reply so far
    std::string pendingRecipient;                // the address of the RCPT TO awaiting its reply
    std::vector<std::string> refusedRecipients;  // "address: reply"

    void OnCommand(std::string_view line)
    {
        const std::string upper = ToUpper(std::string(line.substr(0, 8)));
        if (upper.rfind("EHLO", 0) == 0) {
            ++ehloCount;
            authLoginOffered = false;
        }
        pendingRecipient.clear();
        if (upper == "RCPT TO:") {
            std::string address(line.substr(8));
            while (!address.empty() && (address.back() == '\r' || address.back() == '\n'))
                address.pop_back();
            pendingRecipient = address;
        }
    }

    void OnReplyLine(std::string line)
    {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (line.size() < 3)
            return;
        const std::string text = line.size() > 4 ? line.substr(4) : std::string();
        const std::string upper = ToUpper(text);
        if (upper == "STARTTLS" && ehloCount == 1)
            firstEhloOffersStartTls = true;
        if (upper.rfind("AUTH", 0) == 0 && (upper.size() == 4 || upper[4] == ' ' || upper[4] == '=')) {
            const std::string mechanisms = " " + upper.substr(5) + " ";
            if (mechanisms.find(" LOGIN ") != std::string::npos)
                authLoginOffered = true;
        }
        pendingReply = JoinNonEmpty(pendingReply, " ", TrimText(text));
        const bool last = line.size() == 3 || line[3] == ' ';
        if (last) {
            lastReply = pendingReply;
            lastReplyCode = std::atoi(line.substr(0, 3).c_str());
            pendingReply.clear();
            if (!pendingRecipient.empty() && lastReplyCode >= 400)
                refusedRecipients.push_back(pendingRecipient + ": " + lastReply);
            pendingRecipient.clear();
        }
    }
};

int OnTrace(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    auto& trace = *static_cast<Trace*>(user);
    const std::string_view text(data, size);
    if (type == CURLINFO_HEADER_OUT) {
        trace.OnCommand(text);
    } else if (type == CURLINFO_HEADER_IN) {
        // One call may carry several lines.
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            end = end == std::string_view::npos ? text.size() : end + 1;
            trace.OnReplyLine(std::string(text.substr(start, end - start)));
            start = end;
        }
    } else if (type == CURLINFO_SSL_DATA_OUT || type == CURLINFO_SSL_DATA_IN) {
        trace.tlsStarted = true;
    }
    return 0;
}

// The body is read through this callback so that a message is never handed over on a
// conversation that skipped the login it needed: curl goes on without AUTH when the server
// offers none, and only here, after MAIL FROM and RCPT TO, can the send still be stopped.
struct BodySource {
    const std::string* body = nullptr;
    std::size_t pos = 0;
    const Trace* trace = nullptr;
    bool loginRequired = false;
    bool refused = false;
};

size_t ReadBody(char* buffer, size_t size, size_t count, void* user)
{
    auto& source = *static_cast<BodySource*>(user);
    if (source.loginRequired && !source.trace->authLoginOffered) {
        source.refused = true;
        return CURL_READFUNC_ABORT;
    }
    const std::size_t n = std::min(size * count, source.body->size() - source.pos);
    std::memcpy(buffer, source.body->data() + source.pos, n);
    source.pos += n;
    return n;
}

// A worker that is stopping abandons the conversation rather than wait for its time-out.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto& shouldStop = *static_cast<const std::function<bool()>*>(user);
    return shouldStop && shouldStop() ? 1 : 0;
}

int SeekBody(void* user, curl_off_t offset, int origin)
{
    auto& source = *static_cast<BodySource*>(user);
    if (origin != SEEK_SET || offset < 0 || static_cast<std::size_t>(offset) > source.body->size())
        return CURL_SEEKFUNC_CANTSEEK;
    source.pos = static_cast<std::size_t>(offset);
    return CURL_SEEKFUNC_OK;
}

// One conversation, with or without STARTTLS demanded.
class Conversation {
public:
    Conversation(const TMail& mail, const MailAddresses& addresses, bool requireTls, Clock::time_point deadline)
        : mail_(mail), addresses_(addresses), requireTls_(requireTls), deadline_(deadline)
    {}

    CURLcode Run();
    const Trace& TraceOf() const { return trace_; }
    bool BodyRefused() const { return body_.refused; }
    std::string CurlMessage(CURLcode code) const
    {
        return errorBuffer_[0] != '\0' ? std::string(errorBuffer_) : std::string(curl_easy_strerror(code));
    }

private:
    void SetConnection(CURL* curl);
    void SetEnvelope(CURL* curl);
    curl_mime* BuildMime(CURL* curl);

    const TMail& mail_;
    const MailAddresses& addresses_;
    bool requireTls_;
    Clock::time_point deadline_;
    Trace trace_;
    BodySource body_;
    std::string url_;
    StringList recipients_;
    StringList headers_;
    MimeHandle mime_;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
};

void Conversation::SetConnection(CURL* curl)
{
    url_ = "smtp://" + mail_.HostAddress + ":" + std::to_string(mail_.SMTPPort);
    curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer_);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(left, 1)));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(mail_.ConnectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_USE_SSL, requireTls_ ? CURLUSESSL_ALL : CURLUSESSL_NONE);
    if (!mail_.CAFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, mail_.CAFile.c_str());
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);  // the trace goes to OnTrace only
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &OnTrace);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &trace_);
    // One refused recipient (a mistyped address) does not keep the mail from the others; the
    // refusals are told in the mail log.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);
    if (mail_.ShouldStop) {
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &mail_.ShouldStop);
    }
    if (mail_.Authentication) {
        curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
        curl_easy_setopt(curl, CURLOPT_USERNAME, mail_.EMailLoginID.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, mail_.EMailPassword.c_str());
    }
}

void Conversation::SetEnvelope(CURL* curl)
{
    // The envelope takes the bare addresses; display names belong to the headers only.
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, ("<" + addresses_.from.address + ">").c_str());
    for (const std::vector<Mailbox>* list : {&addresses_.to, &addresses_.cc, &addresses_.bcc})
        for (const Mailbox& mailbox : *list)
            recipients_.Append("<" + mailbox.address + ">");
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients_.Get());
}

curl_mime* Conversation::BuildMime(CURL* curl)
{
    const auto header = [this](const std::string& name, const std::string& value) {
        headers_.Append(name + ": " + value);
    };
    const std::string from = HeaderMailbox(addresses_.from);
    header("Date", MailDate(std::time(nullptr)));
    header("Message-ID", NewMessageId(addresses_.from.address));
    header("From", from);
    if (const std::string to = ToHeaderValue(addresses_); !to.empty())
        header("To", to);
    if (!addresses_.cc.empty())
        header("Cc", HeaderMailboxList(addresses_.cc));
    header("Subject", EncodeHeaderText(mail_.Subject));
    if (mail_.AskReadReceipt) {
        header("Disposition-Notification-To", from);
        header("Return-Receipt-To", from);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers_.Get());

    mime_.reset(curl_mime_init(curl));
    curl_mimepart* text = curl_mime_addpart(mime_.get());
    body_ = BodySource{&mail_.Body, 0, &trace_, mail_.Authentication, false};
    curl_mime_data_cb(text, static_cast<curl_off_t>(mail_.Body.size()), &ReadBody, &SeekBody, nullptr, &body_);
    curl_mime_type(text, "text/plain; charset=UTF-8");
    curl_mime_encoder(text, "quoted-printable");
    if (!mail_.Attachment.empty()) {
        curl_mimepart* file = curl_mime_addpart(mime_.get());
        curl_mime_filedata(file, mail_.Attachment.c_str());
        curl_mime_type(file, "application/octet-stream");
        curl_mime_encoder(file, "base64");
    }
    return mime_.get();
}

CURLcode Conversation::Run()
{
    CurlHandle curl(curl_easy_init());
    if (!curl)
        return CURLE_FAILED_INIT;
    SetConnection(curl.get());
    SetEnvelope(curl.get());
    curl_easy_setopt(curl.get(), CURLOPT_MIMEPOST, BuildMime(curl.get()));
    return curl_easy_perform(curl.get());
}

std::string SecurityLine(const TMail& mail, bool tls)
{
    const std::string server = mail.HostAddress + ":" + std::to_string(mail.SMTPPort);
    return tls ? "SMTP connection to " + server + " encrypted with STARTTLS."
               : "SMTP connection to " + server + " not encrypted: the server offers no STARTTLS.";
}

// A failure's text: the server's own reply when it refused something, else curl's.
std::string FailureText(const Conversation& conversation, CURLcode code)
{
    const Trace& trace = conversation.TraceOf();
    const bool serverRefused = trace.lastReplyCode >= 400 && !trace.lastReply.empty();
    if (serverRefused && code != CURLE_OPERATION_TIMEDOUT && code != CURLE_COULDNT_CONNECT)
        return trace.lastReply;
    return conversation.CurlMessage(code);
}

}  // namespace

SmtpOutcome SendBySmtp(const TMail& mail, const MailAddresses& addresses)
{
    InitCurlOnce();
    SmtpOutcome outcome;
    if (mail.Authentication && mail.EMailLoginID.empty()) {
        outcome.authenticationFailed = true;
        return outcome;
    }
    if (!mail.Attachment.empty() && !std::filesystem::is_regular_file(mail.Attachment)) {
        outcome.error = "The attachment " + mail.Attachment + " cannot be read.";
        return outcome;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(mail.SendTimeoutMs);

    // STARTTLS is demanded first. Only a server whose first EHLO answer did not offer it is
    // spoken to again without TLS; one that offered it and then failed is a failure.
    Conversation secured(mail, addresses, true, deadline);
    CURLcode code = secured.Run();
    const Conversation* last = &secured;
    std::unique_ptr<Conversation> plain;
    if (code == CURLE_USE_SSL_FAILED && secured.TraceOf().ehloCount > 0 && !secured.TraceOf().firstEhloOffersStartTls &&
        Clock::now() < deadline) {
        plain = std::make_unique<Conversation>(mail, addresses, false, deadline);
        code = plain->Run();
        last = plain.get();
    }
    const Trace& trace = last->TraceOf();
    if (trace.ehloCount > 0)
        outcome.security = SecurityLine(mail, last == &secured);

    if (code == CURLE_OK) {
        outcome.sent = true;
        outcome.refusedRecipients = trace.refusedRecipients;
        return outcome;
    }
    const bool loginMissing = mail.Authentication && trace.ehloCount > 0 && !trace.authLoginOffered;
    if (last->BodyRefused() || (loginMissing && code == CURLE_LOGIN_DENIED)) {
        outcome.authenticationFailed = true;
        return outcome;
    }
    outcome.error = FailureText(*last, code);
    return outcome;
}

}  // namespace hw::mail_detail
