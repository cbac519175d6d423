// The outbox against every test database and a real SMTP server: a queued mail is sent once,
// a failed try waits for its back-off and is given up after the last one, two workers never
// send one mail twice, and a mail whose worker died is taken over.
#include "mail/outbox.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "config/text_file.h"
#include "mail/outbox_worker.h"
#include "mail/smtp_peer.h"
#include "support/test_database.h"

namespace hw::test {
namespace {

namespace fs = std::filesystem;

// The starting moment of every test here, 09:00. A DateTime counts days, so nine hours are 9.0/24.
// Time passes only when a test adds to now_ or hands a later moment to the store.
const DateTime kStart = EncodeDate(2026, 12, 1) + 9.0 / 24;
constexpr double kSecond = 1.0 / (24 * 60 * 60);

// A loopback port that nobody listens on: connecting is refused at once.
int ClosedPort()
{
    // The port in the address stays 0, so bind lets the system choose a free one and getsockname
    // reads back which. Closing the socket then leaves that port without a listener.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

// Gives each test its own database, chosen by the test parameter, a private folder, and a clock
// that the test moves by hand. Error lines of the worker are collected in errors_ so a test can
// count them.
class OutboxTest : public testing::TestWithParam<std::string> {
protected:
    OutboxTest() : database_(GetParam())
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/hw-outbox-XXXXXX";
        folder_ = std::string(mkdtemp(pattern)) + "/";
    }
    ~OutboxTest() override { fs::remove_all(folder_); }

    // Builds a worker from callbacks for the mail settings, the connection, the error lines and
    // the clock. The callbacks capture the fixture, so the worker sees each change of now_ and
    // must not outlive the test.
    OutboxWorker Worker(int port)
    {
        return OutboxWorker({[this, port] {
                                 TMail mail;
                                 mail.HostAddress = "127.0.0.1";
                                 mail.SMTPPort = static_cast<uint16_t>(port);
                                 mail.From = "hourwise@example.com";
                                 mail.MachineDataPath = folder_;
                                 return mail;
                             },
                             [this] { return std::shared_ptr<db::Connection>(database_.Connect()); },
                             [this](const std::string& line) { errors_.push_back(line); }},
                            [this] { return now_; });
    }
    long long Queue(const OutboxMail& mail) { return QueueMail(database_.Connection(), mail, now_); }
    // Reads the mail's row afresh on each call, so a test sees what a worker wrote through its own
    // connection. The row must exist, because the first result is taken without a check.
    db::Row Row(long long id)
    {
        return database_.Connection().Query(
            "SELECT Status,Attempts,LastError,NextAttemptAt,SentAt FROM MailOutbox WHERE ID=" + std::to_string(id))[0];
    }

    TestDatabase database_;
    std::string folder_;
    DateTime now_ = kStart;
    std::vector<std::string> errors_;
};

TEST_P(OutboxTest, AQueuedMailIsSentOnceWithItsRecipientsAndReceiptChoice)
{
    SmtpPeer smtp({});
    const long long id = Queue({"Carl Smith <carl@example.com>", "cc@example.com", "b1@example.com, b2@example.com",
                                "Subject \xC3\xA4", "Body\r\nline 2", /*readReceipt=*/true});
    ASSERT_GT(id, 0);
    OutboxWorker worker = Worker(smtp.Port());
    EXPECT_EQ(worker.SendDueMails(), 1);
    // The second round has nothing left to send, which is the "once" of this test.
    EXPECT_EQ(worker.SendDueMails(), 0);
    const auto mails = smtp.Received(1);
    ASSERT_EQ(mails.size(), 1u);
    // The envelope holds bare addresses without the display name, and the To, Cc and Bcc fields
    // all feed it, in that order.
    EXPECT_EQ(mails[0].recipients,
              (std::vector<std::string>{"carl@example.com", "cc@example.com", "b1@example.com", "b2@example.com"}));
    EXPECT_EQ(mails[0].headers.at("To"), "Carl Smith <carl@example.com>");
    // The two blind recipients got the mail, yet no header may reveal them.
    EXPECT_EQ(mails[0].headers.count("Bcc"), 0u);
    EXPECT_EQ(mails[0].headers.at("Disposition-Notification-To"), "hourwise@example.com");
    EXPECT_EQ(mails[0].subject, "Subject \xC3\xA4");
    EXPECT_EQ(Row(id).Text("Status"), "sent");
    EXPECT_EQ(Row(id).Int("Attempts"), 1);
    EXPECT_TRUE(errors_.empty());
}

TEST_P(OutboxTest, AFailedTryWaitsForItsBackOffAndTheLastOneGivesUp)
{
    const long long id = Queue({"carl@example.com", "", "", "Retry me", "Body", true});
    OutboxWorker worker = Worker(ClosedPort());
    double waited = 0;
    // Each turn makes one failing try, then moves the clock up to the next one. The last turn
    // leaves early, because a mail that is given up has no next try.
    for (int attempt = 1; attempt <= kOutboxMaxAttempts; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(worker.SendDueMails(), 0);
        const db::Row row = Row(id);
        EXPECT_EQ(row.Int("Attempts"), attempt);
        EXPECT_FALSE(row.Text("LastError").empty());
        if (attempt == kOutboxMaxAttempts) {
            EXPECT_EQ(row.Text("Status"), "failed");
            break;
        }
        EXPECT_EQ(row.Text("Status"), "queued");
        // Turns minutes into the day fractions of DateTime: the 4 minutes after the third try
        // become 240 seconds, or 240/86400 of a day.
        const double delay = RetryDelayMinutes(attempt) * 60 * kSecond;
        // Not before its time: a round just short of it leaves the mail alone.
        now_ += delay - 2 * kSecond;
        worker.SendDueMails();
        EXPECT_EQ(Row(id).Int("Attempts"), attempt);
        // Adds the two seconds held back above, so the full delay has passed when the next turn
        // tries again.
        now_ += 2 * kSecond;
        waited += delay;
    }
    EXPECT_EQ(RetryDelayMinutes(1), 1);
    EXPECT_EQ(RetryDelayMinutes(3), 4);
    EXPECT_EQ(RetryDelayMinutes(20), 60);
    // The failing tries together leave a single line, and it names the mail by its subject.
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("Retry me"), std::string::npos) << errors_[0];
    // A failed mail is kept for the administrator; later rounds leave it alone.
    now_ += 1;
    worker.SendDueMails();
    EXPECT_EQ(Row(id).Int("Attempts"), kOutboxMaxAttempts);
    // The waits are summed in days, so times 24 gives hours. The final try adds nothing to the
    // sum.
    EXPECT_GT(waited * 24, 3.0) << "the tries spread over hours, not minutes";
}

TEST_P(OutboxTest, OneMailIsClaimedByOneWorkerUntilItsClaimGoesStale)
{
    const long long id = Queue({"carl@example.com", "", "", "Once", "Body", false});
    auto first = database_.Connect();
    auto second = database_.Connect();
    // Two stores with separate connections and worker names stand in for two server processes.
    OutboxStore a(*first, "worker-a"), b(*second, "worker-b");
    // Listing due mails reserves nothing: both workers see the same id, and only Claim decides
    // between them.
    EXPECT_EQ(a.DueIds(now_), std::vector<long long>{id});
    EXPECT_EQ(b.DueIds(now_), std::vector<long long>{id});
    const auto claimed = a.Claim(id, now_);
    ASSERT_TRUE(claimed.has_value());
    EXPECT_EQ(claimed->mail.subject, "Once");
    EXPECT_FALSE(claimed->mail.readReceipt);
    EXPECT_FALSE(b.Claim(id, now_).has_value());
    // Five minutes later the claim still hides the mail from the other worker.
    EXPECT_TRUE(b.DueIds(now_ + 5.0 / (24 * 60)).empty());

    // Worker a died while sending: after the claim time the mail is b's, and a's late word on it
    // changes nothing.
    const DateTime later = now_ + (kOutboxClaimMinutes + 1) / (24 * 60);
    // The moment used is one minute past the claim time, so the claim of worker a no longer holds.
    const auto taken = b.Claim(id, later);
    ASSERT_TRUE(taken.has_value());
    // Claiming is what counts a try, so the one that never finished is included.
    EXPECT_EQ(taken->attempts, 2);
    a.MarkSent(id, later);
    EXPECT_EQ(Row(id).Text("Status"), "sending");
    b.MarkSent(id, later);
    EXPECT_EQ(Row(id).Text("Status"), "sent");

    // Sent mails go after their keeping time.
    b.DeleteOldSent(later + kOutboxKeepSentDays - 1);
    EXPECT_EQ(database_.Connection().Query("SELECT ID FROM MailOutbox").size(), 1u);
    // The two calls lie one day on either side of the keeping time, counted from the moment the
    // mail was marked sent.
    b.DeleteOldSent(later + kOutboxKeepSentDays + 1);
    EXPECT_TRUE(database_.Connection().Query("SELECT ID FROM MailOutbox").empty());
}

TEST(RecipientProblemTest, ReadableListsPassAndOthersSayWhy)
{
    EXPECT_EQ(RecipientProblem("carl@example.com"), "");
    // An empty answer means the list is readable. The comma inside the quotes belongs to the name
    // and does not separate two recipients.
    EXPECT_EQ(RecipientProblem("\"Smith, Carl\" <carl@example.com>, b@example.com"), "");
    // A line break would end the header and start another one, so the list is refused even though
    // its first address is fine.
    EXPECT_NE(RecipientProblem("carl@example.com\r\nBcc: evil@example.com"), "");
    EXPECT_NE(RecipientProblem("Carl <carl@example.com"), "");
    EXPECT_NE(RecipientProblem(" , "), "");
}

HW_INSTANTIATE_DATABASE_TESTS(OutboxTest);

}  // namespace
}  // namespace hw::test
