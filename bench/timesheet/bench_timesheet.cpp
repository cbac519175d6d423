// bench_timesheet: how long the timesheet page takes on a PostgreSQL database with many time
// rows, and on a small one for comparison. It measures the data side alone (the data functions
// the page calls), then the real page driven in-process as a browser would drive it: the
// session, the page's creation, its events and its drawing, with no sockets. For each operation
// it prints the median and 99th percentile of the time spent (database round trips included),
// the median CPU time of the benchmark's own thread (the server's share of the work, without the
// database server's; less moved by other work on the machine than the time on the clock) and
// the number of SQL statements run.
//
// The server comes from the environment, as for the tests: HOURWISE_TEST_PG_PORT,
// HOURWISE_TEST_DB_USER, HOURWISE_TEST_DB_PASSWORD (PostgreSQL on 127.0.0.1).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <stdlib.h>
#include <time.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "config/config.h"
#include "data/datefns.h"
#include "data/db/connection.h"
#include "data/db/schema.h"
#include "data/dialect.h"
#include "data/format_settings.h"
#include "data/lookups/datafns.h"
#include "timesheet/period_operations.h"
#include "data/textfns.h"
#include "session/navigation.h"
#include "session/user_session.h"
#include "timesheet/period.h"
#include "timesheet/timesheet_data.h"
#include "timesheet/timesheet_page.h"
#include "web/basic_controls.h"
#include "web/http/http_content.h"
#include "web/testing/test_driver.h"
#include "web/web_application.h"
#include "web/web_session.h"
#include "test_server.h"

namespace {

using namespace hw;
using Clock = std::chrono::steady_clock;

constexpr const char* kUsage = R"usage(usage: bench_timesheet [options]
  --keep              reuse the benchmark databases when they exist, and keep them afterwards
  --runs N            measured runs per data operation (default 200)
  --page-runs N       measured runs per page operation (default 100)
  --only large|small  run one of the two databases only
The PostgreSQL server: HOURWISE_TEST_PG_PORT, HOURWISE_TEST_DB_USER, HOURWISE_TEST_DB_PASSWORD.
)usage";

struct Options {
    bool keep = false;
    int runs = 200;
    int pageRuns = 100;
    std::vector<std::string> sizes = {"large", "small"};
};

constexpr int kEmployees = 400;
constexpr int kMeasuredWeeks = 8;  // loads and saves pick one of the last eight weeks

struct Scale {
    std::string name;
    std::string database;
    std::string firstDay;  // SQL expression of the first day with time rows
};

Scale ScaleNamed(const std::string& name)
{
    if (name == "large")
        return {name, "hw_bench_timesheet_large", "current_date - interval '5 years'"};
    return {name, "hw_bench_timesheet_small", "current_date - interval '63 days'"};
}

using bench::Env;

db::ConnectionSettings ServerSettings(const std::string& database)
{
    if (auto settings = bench::TestPostgres(database))
        return *settings;
    throw std::runtime_error("HOURWISE_TEST_PG_PORT is not set (scripts/testdb.sh start prints it)");
}

std::string SchemaDir()
{
    const std::string source = Env("HOURWISE_SOURCE_DIR");
    return (source.empty() ? std::string(HOURWISE_SOURCE_DIR) : source) + "/schema";
}

// --- The database ---

// Reference data and time rows, generated on the server in a few set-based statements.
void Populate(db::Connection& c, const Scale& scale)
{
    const std::vector<std::string> statements = {
        "INSERT INTO Divisions (DivisionID,Description,AdminID) "
        "SELECT 'd'||g, 'Division '||g, 'Administrator' FROM generate_series(1,10) g",
        "INSERT INTO Employees (EmployeeID,Name,DivisionID,Level,Manager,Type,Active,FullTime) "
        "SELECT 'emp'||g, 'Employee '||lpad(g::text,4,'0'), 'd'||(1+g%10), "
        "CASE WHEN g%20=1 THEN 'M' ELSE 'U' END, CASE WHEN g%20=1 THEN '' ELSE 'emp'||(g-(g-1)%20) END, "
        "'0', 1, 1 FROM generate_series(1,400) g",
        "INSERT INTO Employees (EmployeeID,Name,Level,Type,Active) "
        "VALUES ('Administrator','Administrator','A','0',1)",
        "INSERT INTO Clients (ClientID,Name,Active,AllowOvertime) "
        "SELECT 'cl'||g, 'Client '||lpad(g::text,4,'0'), CASE WHEN g%50=0 THEN 0 ELSE 1 END, "
        "CASE WHEN g%3=0 THEN 1 ELSE 0 END FROM generate_series(1,500) g",
        "INSERT INTO Projects (ProjectID,Description,ClientID,Active) "
        "SELECT 'pr'||g, 'Project '||lpad(g::text,4,'0'), "
        "CASE WHEN g%100=0 THEN '' ELSE 'cl'||(1+g%500) END, CASE WHEN g%40=0 THEN 0 ELSE 1 END "
        "FROM generate_series(1,2000) g",
        "INSERT INTO Tasks (TaskID,Description,ProjectID,Active) "
        "SELECT 'tk'||g, 'Task '||lpad(g::text,4,'0'), "
        "CASE WHEN g%100=0 THEN '' ELSE 'pr'||(1+g%2000) END, 1 FROM generate_series(1,5000) g",
        "INSERT INTO Phases (PhaseID,Description,TaskID,Active) "
        "SELECT 'ph'||g, 'Phase '||g, CASE WHEN g<=10 THEN '' ELSE 'tk'||(1+g%5000) END, 1 "
        "FROM generate_series(1,50) g",
        "INSERT INTO Actions (ActionID,Description,Active) "
        "SELECT 'ac'||g, 'Action '||g, 1 FROM generate_series(1,20) g",
        "INSERT INTO EmployeeProjects (EmployeeID,ProjectID) "
        "SELECT 'emp'||e, 'pr'||(1+(e*37+k*101)%2000) FROM generate_series(1,400) e, "
        "generate_series(0,9) k",
        "INSERT INTO EmployeeTasks (EmployeeID,TaskID) "
        "SELECT 'emp'||e, 'tk'||(1+(e*53+k*211)%5000) FROM generate_series(1,400) e, "
        "generate_series(0,19) k",
        "INSERT INTO Holidays (HolidayDate,DivisionID) "
        "SELECT make_date(y, h.m, h.d), '' FROM generate_series(extract(year FROM current_date)::int-5, "
        "extract(year FROM current_date)::int+1) y, (VALUES (1,1),(5,1),(12,25),(12,26)) AS h(m,d)",
        // Two entries per employee and workday.
        "INSERT INTO EmployeeTime (EmployeeID,WorkDate,ClientID,ProjectID,TaskID,PhaseID,ActionID,"
        "Hours,Comments,Submitted,Approved,ProjectApproved,BillingType) "
        "SELECT 'emp'||e, d::date, 'cl'||(1+x.p%500), 'pr'||x.p, 'tk'||(1+(x.p+k)%5000), '', '', 4, "
        "'Work on project '||x.p, 1, CASE WHEN d < current_date - 14 THEN 1 ELSE 0 END, 0, 0 "
        "FROM generate_series(1,400) e CROSS JOIN generate_series((" +
            scale.firstDay +
            ")::date, current_date, interval '1 day') d "
            "CROSS JOIN generate_series(0,1) k CROSS JOIN LATERAL (SELECT 1+(e*37+k*101)%2000 AS p) x "
            "WHERE extract(isodow FROM d) < 6",
    };
    db::Transaction transaction(c);
    for (const std::string& sql : statements)
        c.Execute(sql);
    transaction.Commit();
    c.Execute("ANALYZE");
}

bool DatabaseExists(db::Connection& admin, const std::string& name)
{
    return !admin.Query("SELECT 1 AS found FROM pg_database WHERE datname='" + name + "'").empty();
}

// Opens the scale's database, building it first unless --keep finds it already there.
std::unique_ptr<db::Connection> PrepareDatabase(const Scale& scale, const Options& options)
{
    std::unique_ptr<db::Connection> admin = db::Open(ServerSettings("postgres"));
    if (options.keep && DatabaseExists(*admin, scale.database)) {
        std::cout << fmt::format("Reusing the database {}.\n", scale.database);
        return db::Open(ServerSettings(scale.database));
    }
    admin->Execute("DROP DATABASE IF EXISTS " + scale.database + " WITH (FORCE)");
    admin->Execute("CREATE DATABASE " + scale.database +
                   " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'");
    std::cout << fmt::format("Building the database {} ...\n", scale.database) << std::flush;
    const auto begin = Clock::now();
    std::unique_ptr<db::Connection> c = db::Open(ServerSettings(scale.database));
    db::InstallSchema(*c, SchemaDir());
    Populate(*c, scale);
    std::cout << fmt::format("  built in {:.1f} s\n", std::chrono::duration<double>(Clock::now() - begin).count());
    return c;
}

void DropDatabase(const Scale& scale)
{
    db::Open(ServerSettings("postgres"))->Execute("DROP DATABASE IF EXISTS " + scale.database + " WITH (FORCE)");
}

long long CountOf(db::Connection& c, const std::string& table)
{
    return c.Query("SELECT COUNT(*) AS n FROM " + table).front().Int("n");
}

// --- Measuring ---

struct Figures {
    std::vector<double> milliseconds;
    std::vector<double> cpuMilliseconds;
    std::vector<long long> statements;
};

// CPU time of the calling thread: the in-process server's work, not the database server's.
double ThreadCpuMilliseconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

double Percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const size_t rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

// Runs prepare and then the operation a few times unmeasured, then `runs` times with only the
// operation measured.
Figures Measure(db::Connection& c, int runs, const std::function<void()>& prepare,
                const std::function<void()>& operation)
{
    for (int i = 0; i < 5; ++i) {
        prepare();
        operation();
    }
    Figures f;
    for (int i = 0; i < runs; ++i) {
        prepare();
        const long long statementsBefore = c.StatementCount();
        const double cpuBefore = ThreadCpuMilliseconds();
        const auto begin = Clock::now();
        operation();
        f.milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        f.cpuMilliseconds.push_back(ThreadCpuMilliseconds() - cpuBefore);
        f.statements.push_back(c.StatementCount() - statementsBefore);
    }
    return f;
}

void PrintFigures(const std::string& operation, const Figures& f)
{
    const auto [fewest, most] = std::minmax_element(f.statements.begin(), f.statements.end());
    const std::string statements = *fewest == *most ? fmt::format("{}", *fewest) : fmt::format("{}-{}", *fewest, *most);
    std::cout << fmt::format("  {:<34} {:>6} {:>11.2f} {:>9.2f} {:>8.2f} {:>11}\n", operation, f.milliseconds.size(),
                             Percentile(f.milliseconds, 0.5), Percentile(f.milliseconds, 0.99),
                             Percentile(f.cpuMilliseconds, 0.5), statements);
}

// One user's session: its options, data functions and the timesheet data on one connection.
struct Session {
    explicit Session(db::Connection& c)
        : cfg(FormatSettings::Invariant()), fns(&c, cfg, state), data(fns, cfg.Formats())
    {
        cfg.UserDataPath = "/nonexistent-hourwise-bench/";  // no default timesheet file
        cfg.TimesheetEntryPeriod = 1;
        cfg.StartOfWeek = 1;
        cfg.TimesheetRows = 10;
        data.SetLayout({CommentsColumnFor(1, Today()), cfg.TimesheetRows});
    }
    TConfig cfg;
    SessionState state;
    DataFns fns;
    TimesheetData data;
};

class Picker {
public:
    std::string Employee() { return fmt::format("emp{}", 1 + Uniform(kEmployees)); }
    // The Monday of one of the last complete weeks.
    DateTime Week() { return IncDay(WeekStartOn(2, Today()), -7 * (1 + Uniform(kMeasuredWeeks))); }

private:
    int Uniform(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    std::mt19937 random_{20190114};
};

// Page creation's data part: the five ID=name maps with their pick-lists.
void BuildMaps(Session& s)
{
    s.data.LoadClientMap();
    s.data.LoadProjectMap(0);
    s.data.LoadTaskMap();
    s.data.LoadPhaseMap();
    s.data.LoadActionMap();
}

// The data part of loading a week: the two state tests and the row lines.
std::vector<std::string> LoadRowLines(Session& s, DateTime week)
{
    s.data.IsTimesheetApproved(0, false, week);
    s.data.IsTimesheetSubmitted(0, false, week);
    std::vector<std::string> rows;
    s.data.BuildTimesheetRows(rows, 0, false, false, false, week);
    return rows;
}

// The project, task and phase lists of every shown row, rebuilt for the row's client, project
// and task, as loading a week does.
void RebuildRowLists(Session& s, const std::vector<std::string>& rows)
{
    PickList projects, tasks, phases;
    for (size_t i = 0; i < rows.size() && i < s.cfg.TimesheetRows; ++i) {
        s.fns.LoadProjectList(projects, GetDelimitedField(rows[i], ';', 0), s.state.EmployeeID, false, true);
        s.fns.LoadTaskList(tasks, GetDelimitedField(rows[i], ';', 1), s.state.EmployeeID, true);
        s.fns.LoadPhaseList(phases, GetDelimitedField(rows[i], ';', 2), true);
    }
}

void LoadWeek(Session& s, DateTime week)
{
    RebuildRowLists(s, LoadRowLines(s, week));
}

// Ten grid rows with hours on the five workdays.
PeriodSave TenRowWeek(DateTime week)
{
    PeriodSave input;
    for (int row = 0; row < 10; ++row) {
        for (int day = 0; day < 5; ++day) {
            TimeEntry e;
            e.clientID = fmt::format("cl{}", 1 + row);
            e.projectID = fmt::format("pr{}", 1 + row);
            e.taskID = fmt::format("tk{}", 1 + row);
            e.workDate = IncDay(week, day);
            e.hours = 0.75 + row * 0.25;
            e.comments = fmt::format("Row {} of the benchmark", row + 1);
            input.entries.push_back(e);
        }
    }
    return input;
}

// The save of the period operations, at the period's stored version, as the employee.
void SaveWeek(Session& s, DateTime week)
{
    PeriodOperations operations(s.fns, {s.state.EmployeeID, UserLevel::Administrator});
    const PeriodKey period{s.state.EmployeeID, week, IncDay(week, 6)};
    operations.Save(period, operations.Record(period).version, TenRowWeek(week));
}

// --- The page, driven in-process as a browser would drive it ---

void Expect(bool condition, const std::string& what)
{
    if (!condition)
        throw std::runtime_error(what);
}

std::string MakeTempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "hw-bench-timesheet-XXXXXX").string();
    Expect(::mkdtemp(pattern.data()) != nullptr, "Cannot create a temporary folder");
    return pattern + "/";
}

// A throwaway installation whose sessions connect to the benchmark database the way the
// server's do, through the machine options file: Documents and Common Documents live in a
// temporary folder. Every new session is logged in as an ordinary employee (no password check:
// its cost is not the page's) and starts on the timesheet page.
class PageInstallation {
public:
    explicit PageInstallation(const std::string& database) : root_(MakeTempFolder())
    {
        ::setenv("HOURWISE_DOCUMENTS", (root_ + "docs").c_str(), 1);
        ::setenv("HOURWISE_COMMON_DOCUMENTS", (root_ + "common").c_str(), 1);
        SaveMachineOptions(ServerSettings(database));

        web::WebSettings settings;
        settings.sweepInterval = std::chrono::milliseconds(0);
        settings.cacheFolder = root_ + "cache";
        app_ = std::make_unique<web::WebApplication>(settings);
        app_->OnNewSession = [this](web::WebSession& session) {
            auto& user = session.EmplaceData<TIWUserSession>(root_ + "app");
            Expect(user.IsConnected(), "The session could not connect to the benchmark database");
            user.state.LoginID = user.state.EmployeeID = "emp1";
            user.state.SecurityLevel = UserLevel::User;
            // The same period and grid as the data figures above.
            user.cfg.TimesheetEntryPeriod = 1;
            user.cfg.StartOfWeek = 1;
            user.cfg.TimesheetRows = 10;
        };
        app_->CreateStartPage = [](web::WebSession& session) { return std::make_unique<TfrmTimesheet>(session); };
        RegisterPage<TfrmTimesheet>(PageKind::Timesheet);
    }
    ~PageInstallation()
    {
        app_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    PageInstallation(const PageInstallation&) = delete;
    PageInstallation& operator=(const PageInstallation&) = delete;

    std::unique_ptr<web::TestDriver> OpenBrowser() { return std::make_unique<web::TestDriver>(*app_); }

private:
    void SaveMachineOptions(const db::ConnectionSettings& s) const
    {
        TConfig cfg;
        cfg.AppPath = root_ + "app/";
        cfg.Initialize();
        cfg.Protocol = s.protocol;
        cfg.IPAddress = s.host;
        cfg.ServerPort = std::to_string(s.port);
        cfg.DataBaseName = s.database;
        cfg.DBUserName = s.user;
        cfg.DBPassword = s.password;
        Expect(cfg.SaveMachineOptions(), "Cannot write the machine options");
    }

    std::string root_;
    std::unique_ptr<web::WebApplication> app_;
};

TIWUserSession& User(web::TestDriver& browser)
{
    return UserSession(browser.Session());
}

std::string DateText(DateTime d)
{
    return FormatShortDate(d, ServerFormatSettings());
}

std::string StatusBar(web::TestDriver& browser)
{
    return browser.Get<web::Label>("lblStatusBar").Caption();
}

void ExpectDone(const web::EventResult& result, const std::string& event)
{
    Expect(result.status == web::EventStatus::Done,
           fmt::format("{} was not run (status {})", event, static_cast<int>(result.status)));
}

// The session's user and the period the timesheet page opens at.
void ChooseUserAndWeek(web::TestDriver& browser, const std::string& employeeID, DateTime week)
{
    TIWUserSession& user = User(browser);
    user.state.LoginID = user.state.EmployeeID = employeeID;
    user.state.TimeSheetDate = week;
}

// What the server does when a navigation shows the timesheet page: the page is created (its
// lists built and its period loaded) and, once the browser follows, drawn.
void ShowTimesheet(web::TestDriver& browser)
{
    // Outside a request the new page replaces the old one at once, so that the drawing below is
    // the new page's.
    ShowPage(browser.Session(), PageKind::Timesheet);
    Expect(!browser.RenderPage().empty(), "The timesheet page was not drawn");
}

// Chooses an entry of a row's list and reports the change, as the browser does.
void Choose(web::TestDriver& browser, const std::string& list, const std::string& entry)
{
    browser.Select(list, entry);
    ExpectDone(browser.Change(list), "The change of " + list);
}

// Ten rows, each a client with one of its projects and a task of that project (project p
// belongs to client 1+p%500, task t to project 1+t%2000), with hours on the five workdays and
// a comment. The values are posted with the next event, as the browser posts them.
void FillTenRows(web::TestDriver& browser)
{
    for (int row = 1; row <= 10; ++row) {
        const int project = row + 1;
        const std::string r = std::to_string(row);
        Choose(browser, "cboClient_" + r, fmt::format("Client {:04}", 1 + project % 500));
        Choose(browser, "cboProject_" + r, fmt::format("Project {:04}", project));
        Choose(browser, "cboTask_" + r, fmt::format("Task {:04}", project - 1));
        std::string hours = fmt::format("{:.2f}", 0.75 + row * 0.25);
        std::replace(hours.begin(), hours.end(), '.', ServerFormatSettings().decimalSeparator);
        for (int col = 5; col < 10; ++col)  // Monday to Friday
            browser.Set(fmt::format("edtCell_{}_{}", row, col), hours);
        browser.Set("edtComment_" + r, fmt::format("Row {} of the benchmark", row));
    }
}

// The generated time is submitted, and an employee cannot save a submitted week: the week is
// opened again first, as a manager's rejection would.
void ReopenWeek(db::Connection& c, const std::string& employeeID, DateTime week)
{
    c.Execute("UPDATE EmployeeTime SET Submitted=0, Approved=0 WHERE EmployeeID=" + SqlTextLiteral(employeeID) +
              " AND WorkDate BETWEEN " + SqlDateLiteral(c.Protocol(), week) + " AND " +
              SqlDateLiteral(c.Protocol(), IncDay(week, 6)));
}

// The HTML of the page as drawn, and what it is compressed (pages go uncompressed by default;
// the second figure says what a compressing proxy would send).
void PrintPageSize(web::TestDriver& browser, const std::string& what)
{
    const std::string html = browser.RenderPage();
    if (const char* dump = std::getenv("HOURWISE_BENCH_DUMP_PAGE")) {
        std::ofstream(std::string(dump) + "-" + std::to_string(html.size()) + ".html") << html;
    }
    // Large lists are fetched apart (once per browser, then from its cache).
    std::size_t apart = 0;
    const std::string marker = "data-hw-src=\"/$/list/";
    for (std::size_t at = html.find(marker); at != std::string::npos; at = html.find(marker, at + 1)) {
        const std::size_t id = at + marker.size();
        if (auto list = browser.Session().Lists().Find(html.substr(id, html.find('"', id) - id)))
            apart += list->size();
    }
    std::cout << fmt::format("  page size, {}: {:.1f} KB of HTML ({:.1f} KB gzipped); lists fetched apart {:.1f} KB\n",
                             what, html.size() / 1024.0, web::GzipCompress(html, 6).size() / 1024.0, apart / 1024.0);
}

void MeasurePage(db::Connection& c, const Scale& scale, const Options& options)
{
    PageInstallation installation(scale.database);
    std::unique_ptr<web::TestDriver> browser = installation.OpenBrowser();
    db::Connection& sessionConnection = User(*browser).Connection();
    std::cout << "  the page, in-process (one browser, one session; server time of each request):\n";

    Picker pick;
    std::string employee;
    DateTime week = 0;
    const auto pickEmployeeAndWeek = [&] {
        employee = pick.Employee();
        week = pick.Week();
    };

    PrintFigures("show the page (create, load, draw)", Measure(
                                                           sessionConnection, options.pageRuns,
                                                           [&] {
                                                               pickEmployeeAndWeek();
                                                               ChooseUserAndWeek(*browser, employee, week);
                                                           },
                                                           [&] { ShowTimesheet(*browser); }));

    // The page is opened at the week before, then the date box is changed to the week.
    PrintFigures("load a week (DateEdit1 change)", Measure(
                                                       sessionConnection, options.pageRuns,
                                                       [&] {
                                                           pickEmployeeAndWeek();
                                                           ChooseUserAndWeek(*browser, employee, IncDay(week, -7));
                                                           ShowTimesheet(*browser);
                                                           browser->Set("DateEdit1", DateText(week));
                                                       },
                                                       [&] {
                                                           const web::EventResult r = browser->Change("DateEdit1");
                                                           ExpectDone(r, "The change of DateEdit1");
                                                           Expect(!r.pageSwitched, "DateEdit1 showed another page");
                                                       }));

    PrintFigures("save a 10-row week (btnSave click)",
                 Measure(
                     sessionConnection, options.pageRuns,
                     [&] {
                         pickEmployeeAndWeek();
                         ReopenWeek(c, employee, week);
                         ChooseUserAndWeek(*browser, employee, week);
                         ShowTimesheet(*browser);
                         FillTenRows(*browser);
                         browser->ClearMessages();
                     },
                     [&] {
                         ExpectDone(browser->Click("btnSave"), "btnSave");
                         Expect(StatusBar(*browser) == "Saved",
                                "The save was refused: " + fmt::format("{}", fmt::join(browser->Messages(), " / ")));
                     }));

    // The last week saved, shown again: ten rows, each with its client, project and task lists.
    PrintPageSize(*browser, "ten rows typed and saved");
    ShowTimesheet(*browser);
    PrintPageSize(*browser, "the same week opened again");
    ChooseUserAndWeek(*browser, employee, IncDay(week, 7 * 52));
    ShowTimesheet(*browser);
    PrintPageSize(*browser, "an employee's empty week");
    ChooseUserAndWeek(*browser, "Administrator", pick.Week());
    ShowTimesheet(*browser);
    PrintPageSize(*browser, "the administrator's empty week");
}

void RunScale(const Scale& scale, const Options& options)
{
    std::unique_ptr<db::Connection> c = PrepareDatabase(scale, options);
    std::cout << fmt::format("\nDatabase {}: {} time rows, {} employees, {} clients, {} projects, {} tasks\n",
                             scale.name, CountOf(*c, "EmployeeTime"), CountOf(*c, "Employees"), CountOf(*c, "Clients"),
                             CountOf(*c, "Projects"), CountOf(*c, "Tasks"));
    std::cout << "  " << bench::PostgresDurability(*c) << "\n  load average " << bench::LoadAverage() << "\n";
    std::cout << fmt::format("  {:<34} {:>6} {:>11} {:>9} {:>8} {:>11}\n", "operation", "runs", "median ms", "p99 ms",
                             "cpu ms", "statements");
    std::cout << "  the data functions alone:\n";

    Session s(*c);
    Picker pick;
    DateTime week = 0;
    std::vector<std::string> rows;
    // Every run works for a randomly chosen employee and week.
    const auto pickEmployeeAndWeek = [&] {
        s.state.EmployeeID = s.state.LoginID = pick.Employee();
        week = pick.Week();
    };
    const auto pickAndLoadRows = [&] {
        pickEmployeeAndWeek();
        rows = LoadRowLines(s, week);
    };
    PrintFigures("maps and pick-lists (page creation)",
                 Measure(*c, options.runs, pickEmployeeAndWeek, [&] { BuildMaps(s); }));
    PrintFigures("load a week", Measure(*c, options.runs, pickEmployeeAndWeek, [&] { LoadWeek(s, week); }));
    PrintFigures("  of it: state tests and row lines",
                 Measure(*c, options.runs, pickEmployeeAndWeek, [&] { LoadRowLines(s, week); }));
    PrintFigures("  of it: the rows' pick-lists",
                 Measure(*c, options.runs, pickAndLoadRows, [&] { RebuildRowLists(s, rows); }));
    PrintFigures("save a 10-row week", Measure(*c, options.runs, pickEmployeeAndWeek, [&] { SaveWeek(s, week); }));
    MeasurePage(*c, scale, options);
    std::cout << "  load average " << bench::LoadAverage() << "\n";

    c.reset();
    if (!options.keep)
        DropDatabase(scale);
}

Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--keep") {
            options.keep = true;
        } else if (arg == "--runs" && i + 1 < argc) {
            options.runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--page-runs" && i + 1 < argc) {
            options.pageRuns = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--only" && i + 1 < argc &&
                   (std::string(argv[i + 1]) == "large" || std::string(argv[i + 1]) == "small")) {
            options.sizes = {argv[++i]};
        } else {
            std::cerr << kUsage;
            std::exit(arg == "--help" ? 0 : 2);
        }
    }
    return options;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = ParseOptions(argc, argv);
    try {
        for (const std::string& size : options.sizes)
            RunScale(ScaleNamed(size), options);
    } catch (const std::exception& e) {
        std::cerr << "bench_timesheet: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
