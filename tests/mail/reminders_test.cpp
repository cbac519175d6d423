// The reminder run against every test database and a real SMTP server: the previous period, the
// seven-day rule and the lock, who is reminded, the manager mails, and two runs at once. The run
// queues its mails; the outbox worker delivers them.
#include "mail/reminders.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <latch>
#include <set>
#include <thread>

#include "config/ini_file.h"
#include "config/text_file.h"
#include "mail/outbox_worker.h"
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
// Has a time of day on purpose: locks are compared in minutes, while the stored LastCheck is
// expected to be the bare date.
const DateTime kNow = kWednesday + 10.0 / 24;             // 10:00
// The Wednesday of that week, well inside the period whichever day the week starts on.
const DateTime kInPreviousWeek = EncodeDate(2019, 1, 9);  // the previous week: 7 to 13 January
const DateTime kInCurrentWeek = EncodeDate(2019, 1, 14);

TEST(PreviousPeriodTest, EveryEntryPeriod)
{
    struct Case {
        int period, startOfWeek;
        DateTime today, first, last;
    };
    // Each row gives the entry period, the first day of the week, today, and the expected first
    // and last day. With weeks from Monday, 16 January lies in the week of the 14th, so the
    // previous week is 7 to 13 January and the previous two weeks start on 31 December. A January
    // date must reach back into the old year, and an unknown period gives two zero dates.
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
    // Members are initialised in the order of their declaration, not of this list. fns is built
    // from connection, cfg and state, so it has to stay declared after them.
    Session(const TestDatabase& database, const std::string& dataPath)
        : connection(database.Connect()), fns(connection.get(), cfg, state)
    {
        cfg.DataPath = dataPath;
        cfg.Mail.MachineDataPath = dataPath;
    }
    // Tries one reminder run at a fixed time and tells whether it took place. Each call makes a
    // new ReminderRun but passes the same memory, so a later call on this session knows what an
    // earlier one did.
    bool Run(DateTime now = kNow)
    {
        ReminderRun run(
            fns, cfg, nullptr, [now] { return now; }, &memory);
        return run.SendReminders();
    }
    TConfig cfg;
    SessionState state;
    // Belongs to the session, so a second Session behaves like another process that remembers
    // nothing.
    ReminderMemory memory;
    std::unique_ptr<db::Connection> connection;
    DataFns fns;
};

// Sets up a database, an SMTP server and a data folder with the shared options file. A test fills
// the tables, calls SaveOptions, runs one or more sessions and then calls Deliver, because a run
// only queues its mails.
class ReminderTest : public testing::TestWithParam<std::string> {
protected:
    ReminderTest() : database_(GetParam())
    {
        char pattern[] = "/tmp/hw-remind-XXXXXX";
        folder_ = std::string(mkdtemp(pattern)) + "/";
    }
    ~ReminderTest() override
    {
        // The sink is global and may hold references to locals of a test that has ended, so it is
        // removed before the next test runs.
        SetServerNoticeSink(nullptr);
        fs::remove_all(folder_);
    }

    // The shared options a configuration page would have saved.
    void SaveOptions(DateTime lastCheck, DateTime lock, bool managersApprove = false)
    {
        // Writes the options first and the two run values afterwards, directly into the file. A
        // value of 0 stands for "never checked" or "not locked". Sessions read this file, so call
        // this before a session runs.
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
    // What the outbox worker of a server would send now, with the saved mail settings.
    int Deliver()
    {
        // Loads the settings from the options file just as a server would and returns the number
        // of mails sent. An error line from the worker fails the test at once.
        OutboxWorker worker({[this] {
                                 TConfig cfg;
                                 cfg.DataPath = folder_;
                                 cfg.Mail.MachineDataPath = folder_;
                                 cfg.LoadOptions();
                                 return cfg.Mail;
                             },
                             [this] { return std::shared_ptr<db::Connection>(database_.Connect()); },
                             [](const std::string& line) { ADD_FAILURE() << line; }},
                            [] { return kNow; });
        return worker.SendDueMails();
    }
    // A log that was never written reads as empty text.
    std::string ErrorLog() const { return DecodeText(ReadFileIfExists(folder_ + "TBHErrors.log").value_or("")).text; }
    // Reads the file anew each time. The default of -1 tells a missing key from a stored 0.
    DateTime Stored(const char* key) const
    {
        return IniFile::Open(folder_ + "TBHourwise.ini", ServerFormatSettings()).ReadDateTime("MailOptions", key, -1);
    }
    // The id is used as the name too, which is why the manager mail is expected to list plain ids.
    void Employee(const std::string& id, const std::string& email, const std::string& manager = "", bool active = true)
    {
        Exec("INSERT INTO Employees (EmployeeID,Name,Level,Active,EMail,Manager) VALUES (" + SqlTextLiteral(id) + "," +
             SqlTextLiteral(id) + ",'U'," + (active ? "1" : "0") + "," + SqlTextLiteral(email) + "," +
             SqlTextLiteral(manager) + ")");
    }
    // Adds one entry of eight hours on the given day. The flags decide whether the person counts
    // as having submitted and whether the manager still has to approve.
    void Time(const std::string& id, DateTime day, bool submitted, bool approved)
    {
        Exec("INSERT INTO EmployeeTime (EmployeeID,WorkDate,Hours,Submitted,Approved,BillingType) VALUES (" +
             SqlTextLiteral(id) + "," + SqlDateLiteral(GetParam(), day) + ",8," + (submitted ? "1" : "0") + "," +
             (approved ? "1" : "0") + ",0)");
    }
    void Exec(const std::string& sql) { database_.Connection().Execute(sql); }

    TestDatabase database_;
    // Started before the constructor body runs and kept for the whole test, so its port is known
    // to SaveOptions and its mails add up over several runs.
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
    // The rows sit on both sides of each limit: seven days since the last check is still too soon
    // and eight is enough, a lock of 40 minutes holds and one of 70 is ignored.
    const Case cases[] = {
        {"never checked", -1, -1, true},          {"checked six days ago", 6, -1, false},
        {"checked seven days ago", 7, -1, false}, {"checked eight days ago", 8, -1, true},
        {"lock 40 minutes old", 8, 40, false},    {"lock 70 minutes old", 8, 70, true},
    };
    // The server keeps all mails of the test, so the expected number grows with each case that
    // runs.
    std::size_t mails = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Eight days before Wednesday the 16th gives 8 January; a negative number gives 0, the
        // mark for never.
        const DateTime lastCheck =
            c.lastCheckDaysAgo < 0 ? 0 : IncDay(kWednesday, -static_cast<int>(c.lastCheckDaysAgo));
        // Minutes become a part of a day: 40 minutes before 10:00 is kNow - 40/1440, or 09:20.
        const DateTime lock = c.lockMinutesAgo < 0 ? 0 : kNow - c.lockMinutesAgo / (24 * 60);
        SaveOptions(lastCheck, lock);
        Session session(database_, folder_);
        EXPECT_EQ(session.Run(), c.runs);
        // Called for refused runs too, so a mail queued by mistake would show up in the count.
        Deliver();
        if (c.runs) {
            ++mails;
            // The date is stored without the time of day, and the lock is released.
            EXPECT_DOUBLE_EQ(Stored("LastCheck"), kWednesday);
            EXPECT_DOUBLE_EQ(Stored("Lock"), 0);
        } else {
            EXPECT_DOUBLE_EQ(Stored("LastCheck"), lastCheck);
            // A refused run must leave a foreign lock as it was. The tolerance, a billionth of a
            // day, is under a tenth of a millisecond and allows for rounding on the way through
            // the file.
            EXPECT_NEAR(Stored("Lock"), lock, 1e-9);
        }
        EXPECT_EQ(smtp_.Received(mails, std::chrono::milliseconds(c.runs ? 5000 : 200)).size(), mails);
    }
}

TEST_P(ReminderTest, WhoIsRemindedAndWhatManagersAreTold)
{
    // m1 and m2 have entered no time of their own, so they are reminded like anyone else besides
    // being managers.
    Employee("m1", "m1@example.com");
    Employee("e1", "e1@example.com", "m1");
    Time("e1", kInPreviousWeek, true, false);         // submitted, not approved: listed for m1
    Employee("e2", " e2@example.com ", "m1", false);  // inactive, no time: not reminded
    Time("e2", kInPreviousWeek, false, false);        // but listed for m1
    Employee("m2", "m2@example.com");
    Employee("e3", "e3@example.com", "m2");
    Time("e3", kInPreviousWeek, true, true);  // approved: m2 gets no mail
    Employee("e4", "", "m3");                 // m3 has no address
    Time("e4", kInPreviousWeek, false, false);
    Employee("e5", "Eve Five <e5@example.com>");
    Time("e5", kInCurrentWeek, true, false);          // this week does not count
    Employee("e6", "\"Six, broken <e6@example.com");  // cannot be read: logged and left out
    Employee("e7", "e7@example.com");                 // starts after the period
    Exec("UPDATE Employees SET StartDate=" + SqlDateLiteral(GetParam(), kInCurrentWeek) + " WHERE EmployeeID='e7'");
    // The last argument turns on the manager part; without it only the missing timesheets would be
    // mailed.
    SaveOptions(0, 0, true);

    std::vector<std::string> progress;
    // The run reports its progress through this sink, which gives the test a way to act in the
    // middle of it.
    SetServerNoticeSink([&](const std::string& line) {
        progress.push_back(line);
        // Another session saves an option while the run goes on: the run must keep it.
        IniFile ini = IniFile::Open(folder_ + "TBHourwise.ini", ServerFormatSettings());
        ini.WriteString("Options", "ProjectTerm", "Job");
        ini.Save(FileMode::Private);
    });
    Session session(database_, folder_);
    EXPECT_TRUE(session.Run());
    EXPECT_TRUE(smtp_.Received(0, std::chrono::milliseconds(200)).empty());  // queued, not sent
    // Two mails in all: one for manager m1 and one shared by everybody whose timesheet is missing.
    EXPECT_EQ(Deliver(), 2);

    const auto mails = smtp_.Received(2);
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].recipients, std::vector<std::string>{"m1@example.com"});
    EXPECT_EQ(mails[0].subject, "Unapproved timesheets");
    // Both people of m1 appear, one per line: e1 waits for approval, and e2 is listed although
    // inactive and without a submitted entry.
    EXPECT_EQ(mails[0].body,
              "This is a reminder that timesheets for the following people have not yet been approved for last "
              "week.\r\n\r\ne1\r\ne2\r\n");
    EXPECT_EQ(mails[1].subject, "Missing timesheet");
    // Compared as a set, since the order of the recipients does not matter here.
    EXPECT_EQ(std::set<std::string>(mails[1].recipients.begin(), mails[1].recipients.end()),
              (std::set<std::string>{"m1@example.com", "m2@example.com", "e5@example.com"}));
    EXPECT_EQ(mails[1].body, "This is a reminder that you have not yet submitted a timesheet for last week.");
    // The reminded do not see each other, and nobody is asked for a read receipt.
    EXPECT_EQ(mails[1].headers.at("To"), "undisclosed-recipients:;");
    for (const ReceivedMail& mail : mails) {
        EXPECT_EQ(mail.headers.count("Bcc"), 0u);
        EXPECT_EQ(mail.headers.count("Disposition-Notification-To"), 0u);
        EXPECT_EQ(mail.headers.count("Return-Receipt-To"), 0u);
    }
    // One unreadable address costs only its owner the reminder; the others above still got theirs.
    EXPECT_NE(ErrorLog().find("No reminder for e6"), std::string::npos) << ErrorLog();

    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), "Sending Manager Reminder Emails: 0 / 4");
    EXPECT_EQ(progress.back(), "Sending Manager Reminder Emails: 4 / 4");
    const IniFile ini = IniFile::Open(folder_ + "TBHourwise.ini", ServerFormatSettings());
    // Had the run written back the options it loaded at its start, the term saved meanwhile would
    // be lost.
    EXPECT_EQ(ini.ReadString("Options", "ProjectTerm", ""), "Job");
    EXPECT_DOUBLE_EQ(Stored("Lock"), 0);
}

// A run that found nobody to remind still counts for its seven days: the managers are not told
// again at every check.
TEST_P(ReminderTest, NobodyToRemindStillCountsAsTheWeeksCheck)
{
    Employee("m1", "m1@example.com");
    Employee("e1", "e1@example.com", "m1");
    Time("e1", kInPreviousWeek, true, false);
    // With this entry both employees have submitted, so the list of people to remind is empty
    // while e1 still waits for approval by m1.
    Time("m1", kInPreviousWeek, true, true);
    SaveOptions(0, 0, true);
    Session session(database_, folder_);
    EXPECT_TRUE(session.Run());
    EXPECT_DOUBLE_EQ(Stored("LastCheck"), kWednesday);
    // The check was made today, so the same session does not run again, and one manager mail is
    // all there is to deliver.
    EXPECT_FALSE(session.Run());
    EXPECT_EQ(Deliver(), 1);
    const auto mails = smtp_.Received(1);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].subject, "Unapproved timesheets");
}

// Makes the file impossible to replace, also for root (the immutable flag); false when the
// system allows neither way.
bool MakeUnwritable(const std::string& file, bool on)
{
    // Without root rights it is enough to take write permission from the folder, which stops a new
    // file from being moved over the old one. Root passes such permission bits, so there the file
    // itself gets the immutable flag.
    if (geteuid() != 0)
        return chmod(fs::path(file).parent_path().c_str(), on ? 0555 : 0755) == 0;
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The current flags are read first and only one bit is changed, so the others survive. If
    // reading fails, nothing is set and the result is false, as on a file system without such
    // flags.
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return done;
}

TEST_P(ReminderTest, ARunWhoseLastCheckCannotBeWrittenStillCountsInThisProcess)
{
    Employee("e1", "e1@example.com");
    SaveOptions(0, 0);
    const std::string options = folder_ + "TBHourwise.ini";
    if (!MakeUnwritable(options, true))
        GTEST_SKIP() << "this system cannot make the options file unwritable";
    Session session(database_, folder_);
    // The first run goes ahead although its date cannot be saved. The second is stopped by the
    // session's memory alone, since the file still says "never checked". A new session has no such
    // memory and runs.
    const bool first = session.Run();
    const bool second = session.Run();
    const bool another = Session(database_, folder_).Run();  // a process without the memory
    // Must be undone before the fixture deletes the folder, because an immutable file cannot be
    // removed.
    MakeUnwritable(options, false);
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_TRUE(another);
    EXPECT_DOUBLE_EQ(Stored("LastCheck"), 0);
    if (geteuid() == 0) {  // else the read-only folder holds the error log too
        EXPECT_NE(ErrorLog().find("could not write LastCheck"), std::string::npos) << ErrorLog();
    }
}

TEST_P(ReminderTest, AFailingManagerPartClearsTheLock)
{
    Employee("e1", "e1@example.com", "m1");
    SaveOptions(0, 0, true);
    // Without this table the manager part fails with a database error in the middle of the run.
    Exec("DROP TABLE EmployeeTime");
    Session session(database_, folder_);
    EXPECT_THROW(session.Run(), db::Error);
    EXPECT_DOUBLE_EQ(Stored("Lock"), 0);
    // The failed run is not counted as a check, so the next one may start at once instead of seven
    // days later.
    EXPECT_DOUBLE_EQ(Stored("LastCheck"), 0);
}

TEST_P(ReminderTest, TwoSessionsAtTheSameMomentStartOneRun)
{
    Employee("e1", "e1@example.com");
    SaveOptions(0, 0);
    // Each session has its own connection and memory, so the two can only learn of each other
    // through what they share on disk and in the database.
    Session first(database_, folder_), second(database_, folder_);
    std::atomic<int> runs = 0;
    // Holds each thread until both have arrived, so that the two runs start as close together as
    // possible.
    std::latch start(2);
    const auto render = [&](Session& session) {
        start.arrive_and_wait();
        runs += session.Run() ? 1 : 0;
    };
    std::thread one(render, std::ref(first)), two(render, std::ref(second));
    one.join();
    two.join();
    EXPECT_EQ(runs.load(), 1);
    Deliver();
    EXPECT_EQ(smtp_.Received(1).size(), 1u);
    EXPECT_EQ(smtp_.Received(0, std::chrono::milliseconds(300)).size(), 1u);
}

HW_INSTANTIATE_DATABASE_TESTS(ReminderTest);

}  // namespace
}  // namespace hw::test
