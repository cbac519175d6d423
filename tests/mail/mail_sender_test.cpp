// The mail sender against a real SMTP server (aiosmtpd) and a stand-in sendmail.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/text_file.h"
#include "mail_text/mail_message.h"
#include "mail/mail_sender.h"
#include "mail/server_notice.h"
#include "mail/smtp_peer.h"

namespace hw::test {
namespace {

namespace fs = std::filesystem;

// Written as UTF-8 bytes, so the value does not depend on the encoding the compiler assumes. It
// mixes characters of two bytes (ü is C3 BC) with some of three (the dash is E2 80 94).
const std::string kUmlautSubject =
    "Stundenzettel f\xC3\xBCr M\xC3\xA4rz \xE2\x80\x94 \xE6\x99\x82\xE9\x96\x93";  // für März — 時間

// Drops the "\r" before a line end, so files with either kind of line end compare alike. A line
// end at the close of the text adds no empty entry, because getline finds nothing behind it.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A file that cannot be opened gives an empty text, just as an empty one does; a test that must
// tell the two apart asks fs::exists. Binary mode leaves the bytes as they are, which the check of
// the byte-order mark needs.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test a complete mail and a folder of its own for the logs, so a test changes only the
// fields it is about. The folder is removed with the object, and with it the logs and attachments
// written there.
class MailSenderTest : public testing::Test {
protected:
    MailSenderTest()
    {
        // mkdtemp writes the final name over the X characters, so it needs a writable array and
        // not a string literal.
        char pattern[] = "/tmp/hw-mail-XXXXXX";
        folder_ = mkdtemp(pattern);
        mail.MachineDataPath = folder_ + "/";
        mail.ErrorLogFile = folder_ + "/TBHErrors.log";
        mail.From = "sender@example.com";
        mail.HostAddress = "127.0.0.1";
        mail.Too = "carl@example.com";
        mail.Subject = "Timesheet approved";
        mail.Body = "Line one\r\nLine two";
    }
    ~MailSenderTest() override { fs::remove_all(folder_); }

    // A peer has its port only once it exists, so this is called after the peer is made. Tests
    // that start several peers call it again for each one.
    void UseServer(const SmtpPeer& peer) { mail.SMTPPort = static_cast<uint16_t>(peer.Port()); }

    // The mail log's lines; the file must be UTF-16LE with exactly one byte-order mark.
    std::vector<std::string> LogLines() const
    {
        // A missing or empty log counts as no lines and ends here, before the byte-order mark is
        // asked for.
        const std::string bytes = ReadFile(folder_ + "/TBMail.log");
        if (bytes.empty())
            return {};
        EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
        // The search starts behind the leading mark. Every entry is added to the same file, and an
        // entry that brought its own mark would be found here.
        EXPECT_EQ(bytes.find(std::string("\xFF\xFE", 2), 2), std::string::npos) << "a second byte-order mark";
        return Lines(DecodeText(bytes).text);
    }

    TMail mail;
    std::string folder_;
};

// Host and sender keep their defaults, which is not enough to send on either road. Two equal lines
// in the log show that the refusal is recorded for SMTP and for the system road alike.
TEST_F(MailSenderTest, MissingServerOrSenderIsRefusedWithoutTraffic)
{
    for (bool systemRoad : {false, true}) {
        TMail defaults;
        defaults.MachineDataPath = mail.MachineDataPath;
        defaults.UseMAPI = systemRoad;
        defaults.Too = "x@example.com";
        EXPECT_FALSE(SendEmail(defaults));  // host "mail", no sender address
        EXPECT_EQ(defaults.ErrorMessage, "Invalid SMTP server parameters.");
    }
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{"Invalid SMTP server parameters.", "Invalid SMTP server parameters."}));
}

// Covers the plain road from end to end: what the server received and what the log says must both
// agree with the mail. The envelope lists the recipients of Too before those of CC. AskReadReceipt
// is left at its default, which asks for a receipt, so both receipt headers are expected.
TEST_F(MailSenderTest, PlainServerReceivesEveryRecipientHeaderAndTheUtf8Subject)
{
    SmtpPeer peer({});
    UseServer(peer);
    mail.Too = "carl@example.com, dora@example.com";
    mail.CC = "boss@example.com";
    mail.Subject = kUmlautSubject;
    // The literal is split because "e" is a hex digit and would be taken into the escape before
    // it. The line with a single dot would end the message in SMTP if it were sent as it stands,
    // and the "=" is special in some mail encodings; the body has to arrive unchanged all the
    // same.
    mail.Body =
        "Gr\xC3\xBC\xC3\x9F"
        "e\r\nline = two\r\n.\r\nend";
    mail.EMailLoginID = "someone";  // Authentication off: never used

    ASSERT_TRUE(SendEmail(mail)) << mail.ErrorMessage;
    EXPECT_EQ(mail.ErrorMessage, "");

    const auto received = peer.Received(1);
    ASSERT_EQ(received.size(), 1u);
    const ReceivedMail& got = received[0];
    EXPECT_EQ(got.recipients, (std::vector<std::string>{"carl@example.com", "dora@example.com", "boss@example.com"}));
    EXPECT_EQ(got.mailFrom, "sender@example.com");
    EXPECT_FALSE(got.authenticated);
    EXPECT_EQ(got.subject, kUmlautSubject);
    EXPECT_EQ(got.body, mail.Body);
    EXPECT_EQ(got.headers.at("To"), "carl@example.com, dora@example.com");
    EXPECT_EQ(got.headers.at("Cc"), "boss@example.com");
    EXPECT_EQ(got.headers.at("Disposition-Notification-To"), "sender@example.com");
    EXPECT_EQ(got.headers.at("Return-Receipt-To"), "sender@example.com");
    EXPECT_TRUE(got.headers.contains("Date"));
    // Only the domain can be foretold; it is that of the sender's address.
    EXPECT_NE(got.headers.at("Message-ID").find("@example.com>"), std::string::npos);
    EXPECT_TRUE(got.attachments.empty());

    const std::string server = "127.0.0.1:" + std::to_string(peer.Port());
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "SMTP connection to " + server + " not encrypted: the server offers no STARTTLS.",
                              "E-Mail sent: " + kUmlautSubject + " carl@example.com, dora@example.com"}));
}

// A recipient the server refuses (a mistyped address among the blind copies of a reminder)
// costs only its own mail: the others get it, and the mail log names the refused one.
TEST_F(MailSenderTest, ARefusedRecipientDoesNotStopTheOthers)
{
    SmtpPeer peer({.refuse = "gone@example.com"});
    UseServer(peer);
    // Without a visible recipient the To header gets the placeholder "undisclosed-recipients:;".
    // The blind copies stand in the envelope alone, so no recipient learns of the others.
    mail.Too.clear();
    mail.Bcc = "carl@example.com, gone@example.com, dora@example.com";
    mail.AskReadReceipt = false;
    ASSERT_TRUE(SendEmail(mail)) << mail.ErrorMessage;
    const auto received = peer.Received(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].recipients, (std::vector<std::string>{"carl@example.com", "dora@example.com"}));
    EXPECT_EQ(received[0].headers.at("To"), "undisclosed-recipients:;");
    EXPECT_FALSE(received[0].headers.contains("Bcc"));
    EXPECT_FALSE(received[0].headers.contains("Disposition-Notification-To"));
    const std::vector<std::string> log = LogLines();
    ASSERT_EQ(log.size(), 3u);
    // Only the start is compared, as the text behind the colon is left to the server's answer.
    EXPECT_EQ(log[1].rfind("Recipient refused, the others were sent the mail: <gone@example.com>: ", 0), 0u) << log[1];
}

// The peer's certificate is made known through CAFile; without it the connection fails, as
// FailedStartTlsDoesNotFallBackToPlain shows. The login must be made after the switch to TLS, so
// the peer reports both for the same mail.
TEST_F(MailSenderTest, LoginRunsOverStartTlsAndCarriesTheAttachment)
{
    SmtpPeer peer({.account = "mailer:s3cret pass", .noLoginMechanism = false, .tls = true});
    UseServer(peer);
    mail.CAFile = peer.CertificateFile();
    mail.Authentication = true;
    mail.EMailLoginID = "mailer";
    mail.EMailPassword = "s3cret pass";
    mail.Attachment = folder_ + "/report.csv";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // SendEmail reads it.
    std::ofstream(mail.Attachment) << "a;b\n1;2\n";

    ASSERT_TRUE(SendEmail(mail)) << mail.ErrorMessage;
    const auto received = peer.Received(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0].tls);
    EXPECT_TRUE(received[0].authenticated);
    EXPECT_EQ(received[0].login, "mailer");
    EXPECT_EQ(received[0].contentType, "multipart/mixed");
    EXPECT_EQ(received[0].body, mail.Body);
    ASSERT_EQ(received[0].attachments.size(), 1u);
    // The receiver sees the file's name without its folder, and the content byte for byte.
    EXPECT_EQ(received[0].attachments[0], std::make_pair(std::string("report.csv"), std::string("a;b\n1;2\n")));

    const auto log = LogLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "SMTP connection to 127.0.0.1:" + std::to_string(peer.Port()) + " encrypted with STARTTLS.");
    EXPECT_EQ(log[1], "E-Mail sent: Timesheet approved carl@example.com");
    EXPECT_EQ(ReadFile(folder_ + "/TBMail.log").find("s3cret"), std::string::npos);
}

// The caller gets the server's own text, which is the last line of the log too. The second send
// uses the same TMail and the same peer, so nothing of the failed attempt may stay behind: the new
// password has to be used and ErrorMessage has to be emptied.
TEST_F(MailSenderTest, RejectedLoginGivesTheServersTextAndTheNextSendConnectsAfresh)
{
    SmtpPeer peer({.account = "mailer:right", .tls = true});
    UseServer(peer);
    mail.CAFile = peer.CertificateFile();
    mail.Authentication = true;
    mail.EMailLoginID = "mailer";
    mail.EMailPassword = "wrong";

    EXPECT_FALSE(SendEmail(mail));
    EXPECT_EQ(mail.ErrorMessage, "5.7.8 Authentication credentials invalid");
    EXPECT_EQ(LogLines().back(), mail.ErrorMessage);

    mail.EMailPassword = "right";
    EXPECT_TRUE(SendEmail(mail)) << mail.ErrorMessage;
    EXPECT_EQ(mail.ErrorMessage, "");
    EXPECT_EQ(peer.Received(1).size(), 1u);
}

// Authentication on, but no login can be made: nothing may be handed over.
TEST_F(MailSenderTest, NoLoginPossibleSendsNothing)
{
    // The three causes share one message, so the trace names the case in the output of a failed
    // check.
    struct Case {
        const char* what;
        SmtpPeer::Options server;
        std::string loginID;
    };
    const Case cases[] = {
        {"empty login ID", {.account = "mailer:pw"}, ""},
        {"server offers no LOGIN mechanism", {.account = "mailer:pw", .noLoginMechanism = true}, "mailer"},
        {"server offers no AUTH at all", {}, "mailer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmtpPeer peer(c.server);
        UseServer(peer);
        mail.Authentication = true;
        mail.EMailLoginID = c.loginID;
        mail.EMailPassword = "pw";
        EXPECT_FALSE(SendEmail(mail));
        EXPECT_EQ(mail.ErrorMessage, "Could not authenticate. Please verify your mail server parameters.");
        EXPECT_EQ(LogLines().back(), mail.ErrorMessage);
        // The 300 ms leave a mail that was sent by mistake time to arrive; an immediate look could
        // find the list empty too early.
        EXPECT_TRUE(peer.Received(0, std::chrono::milliseconds(300)).empty());
    }
}

// A server that offers STARTTLS but whose certificate is not trusted is never spoken to in
// the clear.
TEST_F(MailSenderTest, FailedStartTlsDoesNotFallBackToPlain)
{
    // CAFile stays unset here, which is what makes the handshake fail; the account itself would be
    // accepted. Neither the password nor the mail may then go out unencrypted, so the attempt ends
    // with the certificate error.
    SmtpPeer peer({.account = "mailer:pw", .tls = true});
    UseServer(peer);
    mail.Authentication = true;
    mail.EMailLoginID = "mailer";
    mail.EMailPassword = "pw";

    EXPECT_FALSE(SendEmail(mail));
    EXPECT_NE(mail.ErrorMessage.find("certificate"), std::string::npos) << mail.ErrorMessage;
    EXPECT_EQ(LogLines().back(), mail.ErrorMessage);
    EXPECT_TRUE(peer.Received(0, std::chrono::milliseconds(300)).empty());
}

// A line break would let the rest of the value start a header or an SMTP command of its own, such
// as another recipient. The whole mail is refused and not cleaned up, and the message names the
// field. A lone "\n" counts as well as "\r\n", as the CC case shows.
TEST_F(MailSenderTest, LineBreaksInHeaderFieldsAreRefused)
{
    SmtpPeer peer({});
    UseServer(peer);
    struct Case {
        // A pointer to a member lets one loop put the value into a different field for each case.
        std::string TMail::*field;
        std::string value;
        std::string name;
    };
    const Case cases[] = {
        {&TMail::Subject, "Hello\r\nBcc: victim@example.com", "Subject"},
        {&TMail::Too, "carl@example.com\r\nRCPT TO:<victim@example.com>", "Too"},
        {&TMail::CC, "a@example.com\nb@example.com", "CC"},
        {&TMail::From, "sender@example.com\r\nReply-To: x@evil.example", "From"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on a copy, so the bad value of one does not stay in the mail for the
        // next.
        TMail attempt = mail;
        // c.field binds tighter than ".*", so this sets the member that the case points to.
        attempt.*c.field = c.value;
        EXPECT_FALSE(SendEmail(attempt));
        EXPECT_EQ(attempt.ErrorMessage,
                  "The mail was not sent: a line break or another control character in " + c.name + ".");
        EXPECT_EQ(LogLines().back(), attempt.ErrorMessage);
    }
    // Asked once after the loop, because the cases share the one peer and none of them may have
    // reached it.
    EXPECT_TRUE(peer.Received(0, std::chrono::milliseconds(300)).empty());
}

// Display names, quoted commas, groups and comments: the envelope gets the bare addresses, the
// headers the mailboxes as written (read back by the server's own mail parser).
TEST_F(MailSenderTest, AddressesWithDisplayNamesReachTheirRecipients)
{
    SmtpPeer peer({});
    UseServer(peer);
    mail.From = "Hourwise (timesheets) <sender@example.com>";
    // Both "," and ";" separate recipients, but not inside quotes: "Smith, Carl" stays one name,
    // and the three mailboxes give three envelope addresses. The header joins them with commas
    // only.
    mail.Too =
        "Carl Smith <carl@example.com>, \"Smith, Carl\" <carl.smith@example.com>;"
        " Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m <zoe@example.com>";
    // The group is dissolved into its members, the comment in parentheses is dropped, and the
    // quoted local part keeps its quotes and backslashes in the envelope.
    mail.CC = "Team: dora@example.com, (the boss) boss@example.com;, \"odd \\\"name\\\"\"@example.com";
    ASSERT_TRUE(SendEmail(mail)) << mail.ErrorMessage;

    const auto received = peer.Received(1);
    ASSERT_EQ(received.size(), 1u);
    const ReceivedMail& got = received[0];
    EXPECT_EQ(got.mailFrom, "sender@example.com");
    EXPECT_EQ(got.recipients,
              (std::vector<std::string>{"carl@example.com", "carl.smith@example.com", "zoe@example.com",
                                        "dora@example.com", "boss@example.com", "\"odd \\\"name\\\"\"@example.com"}));
    // The comment "(timesheets)" is gone from the header while the display name stays; the receipt
    // header below repeats the same form.
    EXPECT_EQ(got.headers.at("From"), "Hourwise <sender@example.com>");
    EXPECT_EQ(got.headers.at("To"),
              "Carl Smith <carl@example.com>, \"Smith, Carl\" <carl.smith@example.com>, "
              "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m <zoe@example.com>");
    EXPECT_EQ(got.headers.at("Disposition-Notification-To"), "Hourwise <sender@example.com>");
    EXPECT_NE(got.headers.at("Message-ID").find("@example.com>"), std::string::npos);
}

TEST_F(MailSenderTest, UnreadableAddressesAreRefusedBeforeAnyTraffic)
{
    SmtpPeer peer({});
    UseServer(peer);
    struct Case {
        std::string TMail::*field;
        std::string value;
        std::string reason;
    };
    const Case cases[] = {
        {&TMail::Too, "Carl Smith <carl@example.com", "Too: the list ends where \">\" belongs"},
        {&TMail::Too, "Smith, Carl <carl@example.com>", "Too: the address \"Smith\" has no \"@\" and domain"},
        {&TMail::CC, "\"Carl <carl@example.com>", "CC: a quoted text is not closed"},
        {&TMail::From, "a@example.com, b@example.com", "From: one sender address belongs here"},
        {&TMail::From, "   ", "From: one sender address belongs here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TMail attempt = mail;
        attempt.*c.field = c.value;
        EXPECT_FALSE(SendEmail(attempt));
        EXPECT_EQ(attempt.ErrorMessage, "The mail was not sent: an address cannot be read in " + c.reason + ".");
        EXPECT_EQ(LogLines().back(), attempt.ErrorMessage);
    }
    // No case may get as far as the server, not even with those addresses of the list that could
    // be read.
    EXPECT_TRUE(peer.Received(0, std::chrono::milliseconds(300)).empty());
}

// A server that never answers must not hold up the caller for longer than the two limits allow.
// They add up to 3 seconds; the test accepts up to 6, to leave room for a slow machine.
TEST_F(MailSenderTest, DeadServerFailsWithinTheBound)
{
    SmtpPeer peer({.account = "", .noLoginMechanism = false, .tls = false, .dead = true});
    UseServer(peer);
    mail.ConnectTimeoutMs = 1000;
    mail.SendTimeoutMs = 2000;
    // steady_clock is not moved by corrections of the system time, so the measured span is
    // reliable.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SendEmail(mail));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(6));
    EXPECT_NE(mail.ErrorMessage.find("timed out"), std::string::npos) << mail.ErrorMessage;
    EXPECT_EQ(LogLines().back(), mail.ErrorMessage);
}

// Forty "ä" are 80 bytes, or 108 characters of Base64, too many for one word of at most 75. Prefix
// and suffix take 12 of these, which leaves room for 60 characters of Base64, or 45 bytes. A cut
// after 45 bytes would go through the middle of an "ä", so a word can hold 44 at most.
TEST(MailMessageTest, LongUtf8SubjectsBecomeEncodedWordsThatNeverSplitACharacter)
{
    std::string subject;
    for (int i = 0; i < 40; ++i)
        subject += "\xC3\xA4";  // ä
    const std::string encoded = EncodeHeaderText(subject);
    std::istringstream words(encoded);
    std::string word, decoded;
    while (words >> word) {
        ASSERT_LE(word.size(), 75u);
        ASSERT_EQ(word.substr(0, 10), "=?UTF-8?B?");
        // Takes off the 10 characters of the prefix and the 2 of the closing "?=", 12 in all.
        const std::string b64 = word.substr(10, word.size() - 12);
        std::string bytes(b64.size(), '\0');
        int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
        // EVP_DecodeBlock returns 3 bytes for every 4 characters and counts the padding as zero
        // bytes. "w6Q=", one "ä", gives 3, and the one "=" taken off leaves the real 2.
        n -= static_cast<int>(std::count(b64.end() - 2, b64.end(), '='));
        bytes.resize(n);
        ASSERT_EQ(bytes.size() % 2, 0u) << "a character split across words";
        decoded += bytes;
    }
    EXPECT_EQ(decoded, subject);
    // A text of plain ASCII needs no encoding and stays readable in the header.
    EXPECT_EQ(EncodeHeaderText("Plain subject"), "Plain subject");
}

// --- The system mail road ---

class SystemMailTest : public MailSenderTest {
protected:
    // Puts a shell script named sendmail at the front of PATH, so the system road starts it before
    // any real one. The script writes its arguments to out.args, one to a line, and its standard
    // input to out.msg, and ends with the code in HW_SENDMAIL_EXIT, or 0 if that is unset. Tests
    // steer it through environment variables, because it runs as a process of its own.
    SystemMailTest()
    {
        bin_ = folder_ + "/bin";
        fs::create_directory(bin_);
        const std::string script = bin_ + "/sendmail";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "printf '%s\\n' \"$@\" > \"$HW_SENDMAIL_OUT.args\"\n"
                                 "cat > \"$HW_SENDMAIL_OUT.msg\"\n"
                                 "exit \"${HW_SENDMAIL_EXIT:-0}\"\n";
        // A newly written file has no execute permission, and without it the script could not be
        // started.
        fs::permissions(script, fs::perms::owner_all);
        // getenv gives null for an unset variable, from which no std::string may be built. The
        // value is copied, as the setenv below replaces it.
        oldPath_ = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", (bin_ + ":" + oldPath_).c_str(), 1);
        setenv("HW_SENDMAIL_OUT", (folder_ + "/out").c_str(), 1);
        mail.UseMAPI = true;
        SetServerNoticeSink([this](const std::string& line) { notices_.push_back(line); });
    }
    // The sink holds this object's address, so it is taken out before notices_ is destroyed. PATH
    // and the exit code belong to the whole process and would otherwise reach the tests that
    // follow. The base class removes the folder with the script afterwards.
    ~SystemMailTest() override
    {
        SetServerNoticeSink(nullptr);
        setenv("PATH", oldPath_.c_str(), 1);
        unsetenv("HW_SENDMAIL_EXIT");
    }

    std::string bin_, oldPath_;
    std::vector<std::string> notices_;
};

TEST_F(SystemMailTest, MessageGoesToSendmailOnStandardInput)
{
    mail.Too = "carl@example.com, dora@example.com";
    mail.Subject = kUmlautSubject;
    // A quote is allowed in a file name, but in the header it would close the filename parameter,
    // so an underscore takes its place.
    mail.Attachment = folder_ + "/re\"port.csv";
    std::ofstream(mail.Attachment) << "a;b\n";
    ASSERT_TRUE(SendEmail(mail)) << mail.ErrorMessage;

    // No recipient is given as an argument: "-t" makes sendmail take them from the headers, and
    // "-oi" keeps a line with a single dot from ending the message.
    EXPECT_EQ(ReadFile(folder_ + "/out.args"), "-t\n-oi\n");
    const std::string message = ReadFile(folder_ + "/out.msg");
    EXPECT_NE(message.find("To: carl@example.com, dora@example.com\r\n"), std::string::npos);
    EXPECT_NE(message.find("From: sender@example.com\r\n"), std::string::npos);
    EXPECT_NE(message.find("Subject: =?UTF-8?B?"), std::string::npos);
    EXPECT_NE(message.find("Content-Type: multipart/mixed; boundary="), std::string::npos);
    // The empty line ends the headers of the text part, and the Base64 of the body has to follow
    // at once.
    EXPECT_NE(message.find("\r\n\r\n" + Base64Lines(mail.Body)), std::string::npos);
    // The file name cannot end its quoted parameter early.
    EXPECT_NE(message.find("filename=\"re_port.csv\"\r\n\r\n" + Base64Lines("a;b\n")), std::string::npos);
    EXPECT_TRUE(notices_.empty());
    EXPECT_FALSE(fs::exists(folder_ + "/TBMail.log"));  // this road keeps no mail log
}

// Blind copies reach sendmail in a Bcc header, which "sendmail -t" takes as recipients and
// removes; a mail that asks for no read receipt carries none of its headers.
TEST_F(SystemMailTest, BlindCopiesAndNoReadReceipt)
{
    mail.Too.clear();
    mail.Bcc = "carl@example.com, dora@example.com";
    mail.AskReadReceipt = false;
    ASSERT_TRUE(SendEmail(mail)) << mail.ErrorMessage;
    const std::string message = ReadFile(folder_ + "/out.msg");
    EXPECT_NE(message.find("To: undisclosed-recipients:;\r\n"), std::string::npos) << message;
    // The script stores what it is given, so the Bcc line is still visible here. On the SMTP road
    // it must be missing from the message, since nothing behind the sender would remove it.
    EXPECT_NE(message.find("Bcc: carl@example.com, dora@example.com\r\n"), std::string::npos) << message;
    EXPECT_EQ(message.find("Disposition-Notification-To"), std::string::npos) << message;
    EXPECT_EQ(message.find("Return-Receipt-To"), std::string::npos) << message;
}

// sendmail is a program of its own: it must not hold the server's listening sockets, browser
// connections or files, even those opened without close-on-exec.
TEST_F(SystemMailTest, SendmailHoldsOnlyStandardDescriptors)
{
    // Replaces the script's text; the file exists already, so it keeps its execute permission.
    // exec lets ls take over the shell's process, so the list shows the descriptors that sendmail
    // itself was started with.
    std::ofstream(bin_ + "/sendmail") << "#!/bin/sh\n"
                                         "cat > \"$HW_SENDMAIL_OUT.msg\"\n"
                                         "exec ls -l /proc/self/fd > \"$HW_SENDMAIL_OUT.fds\"\n";
    const int listening = socket(AF_INET, SOCK_STREAM, 0);  // as a server's, without SOCK_CLOEXEC
    ASSERT_GE(listening, 0);
    // The port stays 0, so the system picks a free one and the test cannot clash with a running
    // server.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listening, 1), 0);
    const int file = open((folder_ + "/held").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(file, 0);

    mail.Too = "\"Smith, Carl\" <carl@example.com>";
    // The result is kept and checked only after both closes, because a failing ASSERT_TRUE would
    // leave the test before them.
    const bool sent = SendEmail(mail);
    close(listening);
    close(file);
    ASSERT_TRUE(sent) << mail.ErrorMessage;

    // "ls -l" lines end in "N -> target"; ls's own handle on the folder it lists is left out.
    std::vector<std::string> held;
    for (const std::string& line : Lines(ReadFile(folder_ + "/out.fds"))) {
        const std::size_t arrow = line.find(" -> ");
        // Lines without an arrow, such as the "total" line that "ls -l" starts with, name no
        // descriptor.
        if (arrow == std::string::npos || line.ends_with("/fd"))
            continue;
        // Searches backwards from the last digit before the arrow for the blank in front of the
        // number. A line ending in "12:00 0 -> pipe:[7]" becomes "0 pipe:[7]"; the 4 skips the
        // arrow with its blanks.
        const std::size_t start = line.rfind(' ', arrow - 1) + 1;
        held.push_back(line.substr(start, arrow - start) + " " + line.substr(arrow + 4));
    }
    // Standard input is the pipe that brings the message and standard output the file of the
    // script's redirection. The third entry is only counted; where it leads is not compared. The
    // listening socket or the held file would raise the count.
    ASSERT_EQ(held.size(), 3u) << testing::PrintToString(held);
    EXPECT_TRUE(held[0].starts_with("0 pipe:")) << held[0];
    EXPECT_EQ(held[1], "1 " + folder_ + "/out.fds");
    EXPECT_NE(ReadFile(folder_ + "/out.msg").find("To: \"Smith, Carl\" <carl@example.com>\r\n"), std::string::npos);
}

// This road keeps no mail log, so a failure has to show in three other places: ErrorMessage, the
// notice sink and the error log. The number in the message is the script's exit code.
TEST_F(SystemMailTest, FailuresReachTheServerWindowAndTheErrorLog)
{
    setenv("HW_SENDMAIL_EXIT", "75", 1);
    EXPECT_FALSE(SendEmail(mail));
    EXPECT_EQ(mail.ErrorMessage, "Error sending mail (75).");
    EXPECT_EQ(notices_, std::vector<std::string>{"Error sending mail (75)."});
    EXPECT_EQ(Lines(DecodeText(ReadFile(folder_ + "/TBHErrors.log")).text),
              std::vector<std::string>{"Error sending mail (75)."});

    // With a real sendmail in one of these folders, changing PATH is not enough to make sure that
    // none is found. The checks above have already run when the test is skipped.
    if (fs::exists("/usr/sbin/sendmail") || fs::exists("/usr/lib/sendmail"))
        GTEST_SKIP() << "a real sendmail is installed";
    // No sendmail can be found now, so there is no exit code to report and the message carries -1.
    // The destructor restores PATH.
    setenv("PATH", "/nonexistent", 1);
    EXPECT_FALSE(SendEmail(mail));
    EXPECT_EQ(mail.ErrorMessage, "Error sending mail (-1).");
}

}  // namespace
}  // namespace hw::test
