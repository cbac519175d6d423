// bench_report_queue: reports on the report workers against the pages of other users, and the
// memory of one long report. In one process, with the real pages and the headless browser (no
// HTTP transport), on a test database (SQLite; PostgreSQL and MariaDB through the variables of
// scripts/testdb.sh):
//   1. other users' page times (a new visitor's login page; a login that opens the timesheet)
//      while idle, then while N concurrent reports of R rows each run;
//   2. the process's resident memory while idle and its peak during one report of M rows.
// Prints figures; asserts nothing.
//
// usage: bench_report_queue [--protocol sqlite|postgresql|mysql] [--reports N] [--rows R]
//                           [--memory-rows M] [--pause-ms P]   (defaults: sqlite 8 100000 1000000 20)
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "report_fixture.h"
#include "reports/report_job.h"
#include "support/page_fixture.h"
#include "web/tree_view.h"

namespace {

using namespace hw;
using Clock = std::chrono::steady_clock;

struct Options {
    std::string protocol = "sqlite";
    int reports = 8;
    long rows = 100000;
    long memoryRows = 1000000;
    int pauseMs = 20;  // between two rounds of pages: users read what they get
};

Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--protocol")
            options.protocol = value;
        else if (key == "--reports")
            options.reports = std::stoi(value);
        else if (key == "--rows")
            options.rows = std::stol(value);
        else if (key == "--memory-rows")
            options.memoryRows = std::stol(value);
        else if (key == "--pause-ms")
            options.pauseMs = std::stoi(value);
    }
    return options;
}

long ResidentMb()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The six time rows of the fixture, copied until the table holds `rows` rows in that week;
// digits crossed with themselves make the copies in one statement on every database.
void FillTime(db::Connection& c, long rows)
{
    const char* digits =
        "(SELECT 0 AS d UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 "
        "UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL "
        "SELECT 9)";
    const long copies = rows / 6;
    db::Transaction transaction(c);
    c.Execute(fmt::format(
        "INSERT INTO EmployeeTime (EmployeeID, WorkDate, ClientID, ProjectID, TaskID, Hours, Comments, Submitted, "
        "Approved, BillingType) SELECT t.EmployeeID, t.WorkDate, t.ClientID, t.ProjectID, t.TaskID, t.Hours, "
        "t.Comments, t.Submitted, t.Approved, t.BillingType FROM EmployeeTime t, {0} a, {0} b, {0} c, {0} d, {0} e, "
        "{0} f WHERE a.d + 10 * b.d + 100 * c.d + 1000 * d.d + 10000 * e.d + 100000 * f.d < {1}",
        digits, copies - 1));
    transaction.Commit();
}

class Bench {
public:
    explicit Bench(const std::string& protocol) : fixture_(protocol) { test::LoadReportFixture(fixture_.Db()); }

    long TimeRows() { return fixture_.Db().Query("SELECT COUNT(*) AS n FROM EmployeeTime").front().Int("n"); }
    void Fill(long rows) { FillTime(fixture_.Db(), rows - TimeRows()); }

    // A manager's report browser (one account each: a login ends the account's other session)
    // with "Time by Employee" chosen over the fixture's week.
    std::unique_ptr<web::TestDriver> ReportBrowser(int n)
    {
        auto browser =
            fixture_.LoggedIn(fmt::format("REP{}", n), UserLevel::Manager, PageKind::Reports,
                              [](TIWUserSession& user) { user.cfg.ReportsPath = test::ShippedReportsFolder(); });
        // The visitors of the page rounds pile up as sessions without a login; past the cap on
        // those the oldest end, which must not be these.
        browser->Session().SetLoggedIn(true);
        const web::TreeNode& root = *browser->Get<web::TreeView>("TreeView1").Roots().front();
        for (const auto& node : root.Children())
            if (node->Text() == "Time by Employee")
                browser->NodeClick("TreeView1", node->Id());
        const auto date = [&](int day) {
            return FormatShortDate(EncodeDate(2024, 3, day), test::PageFixture::User(*browser).cfg.Formats());
        };
        browser->Set("dedtFrom", date(4));
        browser->Set("dedtTo", date(10));
        return browser;
    }

    static BackgroundReport* Running(web::TestDriver& browser)
    {
        return ReportsOf(browser.Session(), test::PageFixture::User(browser)).Background();
    }

    // One round of other users' pages: a new visitor's login page, and a login that opens the
    // timesheet. Returns the time of each.
    std::vector<double> PageRound()
    {
        std::vector<double> times;
        auto start = Clock::now();
        auto visitor = fixture_.Browser();
        times.push_back(Ms(Clock::now() - start));
        start = Clock::now();
        auto user = fixture_.LoggedIn("EMP3", UserLevel::User, PageKind::Timesheet);
        times.push_back(Ms(Clock::now() - start));
        return times;
    }

private:
    test::PageFixture fixture_;
};

struct Percentiles {
    double p50, p99, max;
    std::size_t count;
};

Percentiles Of(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    const auto at = [&](double q) {
        return times[std::min(times.size() - 1, static_cast<std::size_t>(q * static_cast<double>(times.size())))];
    };
    return {at(0.50), at(0.99), times.back(), times.size()};
}

void PrintTimes(const std::string& what, const Percentiles& p)
{
    std::cout << fmt::format("  {:<44} p50 {:8.1f} ms  p99 {:8.1f} ms  max {:8.1f} ms  ({} pages)\n", what, p.p50,
                             p.p99, p.max, p.count);
}

void MeasureLatency(const Options& options)
{
    Bench bench(options.protocol);
    bench.Fill(options.rows);
    std::cout << fmt::format("Other users' pages under {} concurrent reports of {} rows ({}; {} report workers)\n",
                             options.reports, bench.TimeRows(), options.protocol, ReportQueue::Shared().Concurrency());

    std::vector<double> idle;
    bench.PageRound();  // warm-up
    for (int i = 0; i < 100; ++i) {
        for (double t : bench.PageRound())
            idle.push_back(t);
        std::this_thread::sleep_for(std::chrono::milliseconds(options.pauseMs));
    }
    const Percentiles quiet = Of(idle);
    PrintTimes("idle", quiet);

    std::vector<std::unique_ptr<web::TestDriver>> reporters;
    for (int i = 0; i < options.reports; ++i)
        reporters.push_back(bench.ReportBrowser(i));
    const auto start = Clock::now();
    std::vector<double> clicks;
    for (auto& browser : reporters) {
        const auto click = Clock::now();
        browser->Click("btnPreview");
        clicks.push_back(Ms(Clock::now() - click));
    }
    std::vector<double> busy;
    const auto allEnded = [&] {
        return std::all_of(reporters.begin(), reporters.end(), [](const auto& b) {
            BackgroundReport* run = Bench::Running(*b);
            return run == nullptr || run->Job().Ended();
        });
    };
    while (!allEnded() || busy.size() < 20) {
        for (double t : bench.PageRound())
            busy.push_back(t);
        std::this_thread::sleep_for(std::chrono::milliseconds(options.pauseMs));
    }
    const double reportsSeconds = Ms(Clock::now() - start) / 1000;
    const Percentiles loaded = Of(busy);
    PrintTimes(fmt::format("while the {} reports ran ({:.1f} s)", options.reports, reportsSeconds), loaded);
    PrintTimes("the clicks that started the reports", Of(clicks));
    std::cout << fmt::format("  p99 under reports / p99 idle: {:.2f} (aim: within 2)\n", loaded.p99 / quiet.p99);
    for (auto& browser : reporters)
        if (BackgroundReport* run = Bench::Running(*browser))
            if (run->Job().GetState() != ReportJob::State::Finished)
                std::cout << "  a report did not finish: " << run->Job().ErrorText() << "\n";
}

void MeasureMemory(const Options& options)
{
    Bench bench(options.protocol);
    bench.Fill(options.memoryRows);
    auto browser = bench.ReportBrowser(0);
    const long idle = ResidentMb();
    std::atomic<long> peak{idle};
    std::atomic<bool> done{false};
    std::thread sampler([&] {
        while (!done) {
            peak = std::max(peak.load(), ResidentMb());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const auto start = Clock::now();
    browser->Click("btnPreview");
    BackgroundReport* run = Bench::Running(*browser);
    long long rows = 0;
    int pages = 0;
    if (run != nullptr) {
        run->WaitFor(std::chrono::hours(2));
        rows = run->Job().RowsRead();
        pages = run->Job().PagesDrawn();
        if (run->Job().GetState() != ReportJob::State::Finished)
            std::cout << "  the report did not finish: " << run->Job().ErrorText() << "\n";
    }
    const double seconds = Ms(Clock::now() - start) / 1000;
    done = true;
    sampler.join();
    std::cout << fmt::format(
        "Memory during one report of {} rows ({}): idle {} MB, peak {} MB, peak - idle {} MB (aim: at most 100 MB); "
        "{} rows drawn on {} pages in {:.1f} s\n",
        bench.TimeRows(), options.protocol, idle, peak.load(), peak.load() - idle, rows, pages, seconds);
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = ParseOptions(argc, argv);
    try {
        if (options.reports > 0 && options.rows > 0)
            MeasureLatency(options);
        if (options.memoryRows > 0)
            MeasureMemory(options);
    } catch (const std::exception& e) {
        std::cerr << "bench_report_queue: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
