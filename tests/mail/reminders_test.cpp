// The reminder run against every test database and a real SMTP server: the previous period, the
// seven-day rule and the lock, who is reminded, the manager mails, and two sessions at once.
#include "mail/reminders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <latch>
#include <set>
#include <thread>

#include "config/ini_file.h"
#include "data/datefns.h"
#include "data/dialect.h"
#include "data/textfns.h"
#include "mail/server_notice.h"
#include "mail/smtp_peer.h"
#include "support/test_database.h"

namespace hw::test {
namespace {

namespace fs = std::filesystem;

const DateTime kWednesday = EncodeDate(2019, 1, 16);      // today in these tests
const DateTime kNow = kWednesday + 10.0 / 24;             // 10:00
const DateTime kInPreviousWeek = EncodeDate(2019, 1, 9);  // the previous week: 7 to 13 January
const DateTime kInCurrentWeek = EncodeDate(2019, 1, 14);

TEST(PreviousPeriodTest, EveryEntryPeriod)
{
    struct Case {
        int period, startOfWeek;
        DateTime today, first, last;
    };
    const Case cases[] = {
        {0, 1, kWednesday, EncodeDate(2019, 1, 15), EncodeDate(2019, 1, 15)},
        {1, 1, kNow, EncodeDate(2019, 1, 7), EncodeDate(2019, 1, 13)},
        {1, 0, kWednesday, EncodeDate(2019, 1, 6), EncodeDate(2019, 1, 12)},  // weeks from Sunday
        {2, 1, kWednesday, EncodeDate(2018, 12, 31), EncodeDate(2019, 1, 13)},
        {3, 1, EncodeDate(2019, 3, 15), EncodeDate(2019, 2, 1), EncodeDate(2019, 2, 28)},
        {3, 1, EncodeDate(2019, 1, 1), EncodeDate(2018, 12, 1), EncodeDate(2018, 12, 31)},
        {7, 1, kWednesday, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.period) + " on " + DateToSqlText(c.today));
        const PreviousPeriod p = GetPreviousPeriod(c.period, c.startOfWeek, c.today);
        EXPECT_EQ(DateToSqlText(p.first), DateToSqlText(c.first));
        EXPECT_EQ(DateToSqlText(p.last), DateToSqlText(c.last));
    }
}

// One session: its own options object (reading the shared options file of the test's data
// folder) and connection.
struct Session {
    Session(const TestDatabase& database, const std::string& dataPath)
        : connection(database.Connect()), fns(connection.get(), cfg)
    {
        cfg.DataPath = dataPath;
        cfg.Mail.MachineDataPath = dataPath;
    }
    bool Run(DateTime now = kNow)
    {
        ReminderRun run(fns, cfg, nullptr, [now] { return now; });
        return run.SendReminders();
    }
    TConfig cfg;
    std::unique_ptr<db::Connection> connection;
    DataFns fns;
};

class ReminderTest : public testing::TestWithParam<std::string> {
protected:
    ReminderTest() : database_(GetParam())
    {
        char pattern[] = "/tmp/hw-remind-XXXXXX";
        folder_ = std::string(mkdtemp(pattern)) + "/";
    }
    ~ReminderTest() override
    {
        SetServerNoticeSink(nullptr);
        fs::remove_all(folder_);
    }

    // The shared options a configuration page would have saved.
    void SaveOptions(DateTime lastCheck, DateTime lock, bool managersApprove = false)
    {
        TConfig cfg;
        cfg.DataPath = folder_;
        cfg.SendEmailReminders = true;
        cfg.ManagersApproveTimesheets = managersApprove;
        cfg.Mail.HostAddress = "127.0.0.1";
        cfg.Mail.SMTPPort = static_cast<uint16_t>(smtp_.Port());
        cfg.Mail.From = "hourwise@example.com";
        ASSERT_TRUE(cfg.SaveOptions());
        // The two values a reminder run owns (saving the options keeps what the file holds).
        IniFile ini = IniFile::Open(folder_ + "TBHourwise.ini", ServerFormatSettings());
        ini.WriteDateTime("MailOptions", "LastCheck", lastCheck);
        ini.WriteDateTime("MailOptions", "Lock", lock);
        ini.Save(FileMode::Private);
    }
    DateTime Stored(const char* key) const
    {
        return IniFile::Open(folder_ + "TBHourwise.ini", ServerFormatSettings()).ReadDateTime("MailOptions", key, -1);
    }
    void Employee(const std::string& id, const std::string& email, const std::string& manager = "", bool active = true)
    {
        Exec("INSERT INTO Employees (EmployeeID,Name,Level,Active,EMail,Manager) VALUES (" + SqlTextLiteral(id) + "," +
             SqlTextLiteral(id) + ",'U'," + (active ? "1" : "0") + "," + SqlTextLiteral(email) + "," +
             SqlTextLiteral(manager) + ")");
    }
    void Time(const std::string& id, DateTime day, bool submitted, bool approved)
    {
        Exec("INSERT INTO EmployeeTime (EmployeeID,WorkDate,Hours,Submitted,Approved,BillingType) VALUES (" +
             SqlTextLiteral(id) + "," + SqlDateLiteral(GetParam(), day) + ",8," + (submitted ? "1" : "0") + "," +
             (approved ? "1" : "0") + ",0)");
    }
    void Exec(const std::string& sql) { database_.Connection().Execute(sql); }

    TestDatabase database_;
    SmtpPeer smtp_{{}};
    std::string folder_;
};

TEST_P(ReminderTest, SevenDayRuleAndLock)
{
    Employee("e1", "carl@example.com");
    struct Case {
        const char* what;
        double lastCheckDaysAgo;
        double lockMinutesAgo;  // < 0: no lock
        bool runs;
    };
    const Case cases[] = {
        {"never checked", -1, -1, true},          {"checked six days ago", 6, -1, false},
        {"checked seven days ago", 7, -1, false}, {"checked eight days ago", 8, -1, true},
        {"lock 40 minutes old", 8, 40, false},    {"lock 70 minutes old", 8, 70, true},
    };
    std::size_t mails = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DateTime lastCheck =
            c.lastCheckDaysAgo < 0 ? 0 : IncDay(kWednesday, -static_cast<int>(c.lastCheckDaysAgo));
        const DateTime lock = c.lockMinutesAgo < 0 ? 0 : kNow - c.lockMinutesAgo / (24 * 60);
        SaveOptions(lastCheck, lock);
        Session session(database_, folder_);
        EXPECT_EQ(session.Run(), c.runs);
        if (c.runs) {
            ++mails;
            EXPECT_DOUBLE_EQ(Stored("LastCheck"), kWednesday);
            EXPECT_DOUBLE_EQ(Stored("Lock"), 0);
        } else {
            EXPECT_DOUBLE_EQ(Stored("LastCheck"), lastCheck);
            EXPECT_NEAR(Stored("Lock"), lock, 1e-9);
        }
        EXPECT_EQ(smtp_.Received(mails, std::chrono::milliseconds(c.runs ? 5000 : 200)).size(), mails);
    }
}

TEST_P(ReminderTest, WhoIsRemindedAndWhatManagersAreTold)
{
    Employee("m1", "m1@example.com");
    Employee("e1", "e1@example.com", "m1");
    Time("e1", kInPreviousWeek, true, false);         // submitted, not approved: listed for m1
    Employee("e2", " e2@example.com ", "m1", false);  // inactive, no time: reminded, not listed
    Employee("m2", "m2@example.com");
    Employee("e3", "e3@example.com", "m2");
    Time("e3", kInPreviousWeek, true, true);  // approved: m2 gets no mail
    Employee("e4", "", "m3");                 // m3 has no address
    Time("e4", kInPreviousWeek, false, false);
    Employee("e5", "e5@example.com");
    Time("e5", kInCurrentWeek, true, false);  // this week does not count
    SaveOptions(0, 0, true);

    std::vector<std::string> progress;
    SetServerNoticeSink([&](const std::string& line) {
        progress.push_back(line);
        // Another session saves an option while the run goes on: the run must keep it.
        IniFile ini = IniFile::Open(folder_ + "TBHourwise.ini", ServerFormatSettings());
        ini.WriteString("Options", "ProjectTerm", "Job");
        ini.Save(FileMode::Private);
    });
    Session session(database_, folder_);
    EXPECT_TRUE(session.Run());

    const auto mails = smtp_.Received(2);
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].recipients, std::vector<std::string>{"m1@example.com"});
    EXPECT_EQ(mails[0].subject, "Unapproved timesheets");
    EXPECT_EQ(mails[0].body,
              "This is a reminder that timesheets for the following people have not yet been approved for last "
              "week.\r\n\r\ne1\r\n");
    EXPECT_EQ(mails[1].subject, "Missing timesheet");
    EXPECT_EQ(std::set<std::string>(mails[1].recipients.begin(), mails[1].recipients.end()),
              (std::set<std::string>{"m1@example.com", "e2@example.com", "m2@example.com", "e5@example.com"}));
    EXPECT_EQ(mails[1].body, "This is a reminder that you have not yet submitted a timesheet for last week.");

    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), "Sending Manager Reminder Emails: 0 / 4");
    EXPECT_EQ(progress.back(), "Sending Manager Reminder Emails: 4 / 4");
    const IniFile ini = IniFile::Open(folder_ + "TBHourwise.ini", ServerFormatSettings());
    EXPECT_EQ(ini.ReadString("Options", "ProjectTerm", ""), "Job");
    EXPECT_DOUBLE_EQ(Stored("Lock"), 0);
}

TEST_P(ReminderTest, NobodyToRemindLeavesTheLastCheckSoTheNextRenderingChecksAgain)
{
    Employee("e1", "e1@example.com");
    Time("e1", kInPreviousWeek, true, false);
    SaveOptions(0, 0);
    Session session(database_, folder_);
    EXPECT_TRUE(session.Run());
    EXPECT_DOUBLE_EQ(Stored("LastCheck"), 0);
    EXPECT_TRUE(session.Run());
    EXPECT_TRUE(smtp_.Received(0, std::chrono::milliseconds(200)).empty());
}

TEST_P(ReminderTest, AFailingManagerPartClearsTheLock)
{
    Employee("e1", "e1@example.com", "m1");
    SaveOptions(0, 0, true);
    Exec("DROP TABLE EmployeeTime");
    Session session(database_, folder_);
    EXPECT_THROW(session.Run(), db::Error);
    EXPECT_DOUBLE_EQ(Stored("Lock"), 0);
    EXPECT_DOUBLE_EQ(Stored("LastCheck"), 0);
}

TEST_P(ReminderTest, TwoSessionsAtTheSameMomentStartOneRun)
{
    Employee("e1", "e1@example.com");
    SaveOptions(0, 0);
    Session first(database_, folder_), second(database_, folder_);
    std::atomic<int> runs = 0;
    std::latch start(2);
    const auto render = [&](Session& session) {
        start.arrive_and_wait();
        runs += session.Run() ? 1 : 0;
    };
    std::thread one(render, std::ref(first)), two(render, std::ref(second));
    one.join();
    two.join();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(smtp_.Received(1).size(), 1u);
    EXPECT_EQ(smtp_.Received(0, std::chrono::milliseconds(300)).size(), 1u);
}

HW_INSTANTIATE_DATABASE_TESTS(ReminderTest);

}  // namespace
}  // namespace hw::test
