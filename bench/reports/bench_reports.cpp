// bench_reports: renders the shipped "Time by Employee" report (grouped by employee, page
// numbers out of the total, so two passes over the rows) to PDF from a SQLite database of N time
// rows, and prints the time of the bare query, the time of the report, its pages and file
// size, and the process's peak memory after each size. Times are given as wall time and as the
// process's CPU time (user + system), which a busy shared machine does not inflate. Sizes run from small to large, so a
// peak that stays put shows that rows are streamed, not held.
//
// usage: bench_reports [rows ...]   (default: 1000 10000 40000)
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "data/db/connection.h"
#include "data/db/schema.h"
#include "reports/report_binding.h"

namespace {

using namespace hw;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// CPU seconds of the process: on a shared machine the wall time also counts other programs.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long PeakMemoryMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

void Fill(db::Connection& c, int rows)
{
    db::Transaction tx(c);
    for (int e = 0; e < 50; ++e)
        c.Execute(
            fmt::format("INSERT INTO Employees (EmployeeID, Name, Active) VALUES ('E{:03}', 'Employee {:03} "
                        "Łukasz', 1)",
                        e, e));
    for (int i = 0; i < rows; ++i) {
        int day = i % 250;
        c.Execute(
            fmt::format("INSERT INTO EmployeeTime (EmployeeID, WorkDate, ClientID, ProjectID, TaskID, Hours, "
                        "Comments) VALUES ('E{:03}', date('2024-01-01', '+{} days'), 'C{}', 'P{}', 'T{}', {}, "
                        "'Work item {}')",
                        i % 50, day, i % 7, i % 13, i % 17, 0.25 * (1 + i % 32), i));
    }
    tx.Commit();
}

void Measure(const fs::path& folder, int rows)
{
    fs::path dbFile = folder / fmt::format("bench-{}.sqlite", rows);
    db::ConnectionSettings settings;
    settings.protocol = "sqlite";
    settings.database = dbFile.string();
    std::unique_ptr<db::Connection> c = db::Open(settings);
    db::InstallSchema(*c, std::string(HOURWISE_SOURCE_DIR) + "/schema");
    Fill(*c, rows);

    const std::string reports = std::string(HOURWISE_SOURCE_DIR) + "/share/Reports/";
    ReportSettings reportSettings;
    reportSettings.reportsPath = reports;
    fs::path pdf = folder / fmt::format("bench-{}.pdf", rows);
    TReportBinding binding([&]() -> db::Connection& { return *c; }, [reportSettings] { return reportSettings; },
                           [&] {
                               return ReportOutput{pdf.string(), "/$/cache/" + pdf.filename().string()};
                           });

    binding.LoadTemplate(reports + "Time by Employee.fr3");
    const std::string sql = binding.GetReportSQL();
    auto start = Clock::now();
    double cpu = CpuSeconds();
    long long read = 0;
    std::unique_ptr<db::Cursor> cursor = c->OpenCursor(sql);
    while (cursor->Next())
        ++read;
    cursor.reset();
    double query = Seconds(start);
    double queryCpu = CpuSeconds() - cpu;

    start = Clock::now();
    cpu = CpuSeconds();
    binding.PrintReport(reports + "Time by Employee.fr3", "", "all employees", "", "2024-01-01", "2024-12-31");
    double report = Seconds(start);
    double reportCpu = CpuSeconds() - cpu;
    std::cout << fmt::format(
        "{:>7} rows  query {:6.3f} s (cpu {:6.3f} s)  report {:6.3f} s (cpu {:6.3f} s)  pages {:5}  "
        "PDF {:8.1f} KB  peak memory {} MB\n",
        read, query, queryCpu, report, reportCpu, binding.LastPageCount(), fs::file_size(pdf) / 1024.0, PeakMemoryMb());
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {1000, 10000, 40000};
    fs::path folder = fs::temp_directory_path() / fmt::format("hw-bench-reports-{}", ::getpid());
    fs::create_directories(folder);
    std::cout << "Time by Employee (grouped, Page N of M) from SQLite\n";
    try {
        for (int rows : sizes)
            Measure(folder, rows);
    } catch (const std::exception& e) {
        std::cerr << "bench_reports: " << e.what() << "\n";
        fs::remove_all(folder);
        return 1;
    }
    // HOURWISE_KEEP_REPORTS=1 keeps the PDFs for a look.
    if (std::getenv("HOURWISE_KEEP_REPORTS"))
        std::cout << "Kept in " << folder.string() << "\n";
    else
        fs::remove_all(folder);
    return 0;
}
