// bench_data_manager: the data manager's grid over EmployeeTime with 1,000,000 rows. The data set
// counts the rows and reads one page ordered by the key; these figures show what opening the
// table, the next page, the last page and the page before it cost.
//
//   bench_data_manager [rows]      (default 1000000)
// SQLite always (a file in the temporary folder); PostgreSQL too when HOURWISE_TEST_PG_PORT,
// HOURWISE_TEST_DB_USER and HOURWISE_TEST_DB_PASSWORD name a server (scripts/testdb.sh).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "data/db/connection.h"
#include "data/db/dataset.h"
#include "data/db/schema.h"
#include "test_server.h"

namespace {

using namespace hw;
using Clock = std::chrono::steady_clock;

// Odd on purpose of Median(): with 7 sorted times, index 7 / 2 = 3 is the true middle, three runs
// below it and three above, so no averaging is needed.
constexpr int kRuns = 7;

std::string SchemaDir()
{
    return std::string(HOURWISE_SOURCE_DIR) + "/schema";
}

// Runs the work once on the calling thread and returns the wall time as a fraction of
// milliseconds. The steady clock cannot jump when the system time is adjusted, so the difference
// is not negative.
double Milliseconds(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The median of a few runs: one slow run on a loaded machine does not move it.
double Median(const std::function<void()>& work)
{
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run)
        times.push_back(Milliseconds(work));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Fills the table with one statement: the recursive query counts i from 1 up to rows, and each
// column is derived from i by a remainder, which fixes the number of distinct values. Row 1234,
// for example, gets E34, C34, P34, T334, 2.5 hours and a date 1234 days after the start. ID is not
// in the column list, so the database has to supply it.
void PopulateSqlite(db::Connection& c, long long rows)
{
    c.Execute(
        fmt::format("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {}) "
                    "INSERT INTO EmployeeTime (EmployeeID, WorkDate, ClientID, ProjectID, TaskID, Hours, Comments) "
                    "SELECT 'E' || (i % 200), date('2020-01-01', '+' || (i % 2000) || ' days'), 'C' || (i % 50), "
                    "'P' || (i % 300), 'T' || (i % 900), (i % 8) + 0.5, 'row ' || i FROM n",
                    rows));
}

// Uses the same remainders as PopulateSqlite(), so both databases hold matching values; keep the
// two in step or their figures stop being comparable. Adding an integer to a DATE adds days in
// PostgreSQL.
void PopulatePostgres(db::Connection& c, long long rows)
{
    c.Execute(
        fmt::format("INSERT INTO EmployeeTime (EmployeeID, WorkDate, ClientID, ProjectID, TaskID, Hours, Comments) "
                    "SELECT 'E' || (i % 200), DATE '2020-01-01' + (i % 2000), 'C' || (i % 50), 'P' || (i % 300), "
                    "'T' || (i % 900), (i % 8) + 0.5, 'row ' || i FROM generate_series(1, {}) AS s(i)",
                    rows));
    // Refreshes the planner's statistics after the bulk insert, so that the measured queries are
    // not planned on the figures of an empty table.
    c.Execute("ANALYZE EmployeeTime");
}

void Measure(const std::string& name, db::Connection& c)
{
    db::DataSet time(c, db::TableSource{"EmployeeTime", {"ID"}});
    // Closing first makes each run a full open. The last run leaves the data set open, which
    // RecordCount() and the paging below rely on.
    const double open = Median([&] {
        time.Close();
        time.Open();
    });
    fmt::print("{:<11} rows {:>9}  open (count + first page) {:8.2f} ms", name, time.RecordCount(), open);
    // First() puts each run back at the same starting place; without it, seven runs would walk
    // seven pages deep. Its cost is part of the figure, as is that of the positioning call in the
    // two measurements below.
    const double next = Median([&] {
        time.First();
        time.NextPage();
    });
    const double last = Median([&] {
        time.First();
        time.Last();
    });
    const double prior = Median([&] {
        time.Last();
        time.PriorPage();
    });
    fmt::print("  next page {:8.2f} ms  last page {:8.2f} ms  page before last {:8.2f} ms\n", next, last, prior);
}

void RunSqlite(long long rows)
{
    const std::string file = (std::filesystem::temp_directory_path() / "hw_bench_data_manager.db").string();
    // A run that ended with an exception leaves its file behind; removing a file that does not
    // exist is not an error.
    std::filesystem::remove(file);
    db::ConnectionSettings s;
    s.protocol = "sqlite";
    s.database = file;
    std::unique_ptr<db::Connection> c = db::Open(s);
    db::InstallSchema(*c, SchemaDir());
    const double fill = Milliseconds([&] { PopulateSqlite(*c, rows); });
    fmt::print("sqlite      filled in {:.0f} ms\n", fill);
    Measure("sqlite", *c);
    // The connection goes before its file does: Windows refuses to delete a file that is still
    // open.
    c.reset();
    std::filesystem::remove(file);
}

void RunPostgres(long long rows)
{
    std::optional<db::ConnectionSettings> server = bench::TestPostgres("postgres");
    // Having no server configured is a normal outcome, so main() still returns 0.
    if (!server) {
        fmt::print("postgresql  skipped (HOURWISE_TEST_PG_PORT not set)\n");
        return;
    }
    db::ConnectionSettings s = *server;
    const std::string name = "hw_bench_data_manager";
    {
        // The inner block closes the administrative connection before the new database is opened.
        // DROP and CREATE are separate calls because PostgreSQL does not run CREATE DATABASE
        // inside a transaction block.
        std::unique_ptr<db::Connection> admin = db::Open(s);
        admin->Execute("DROP DATABASE IF EXISTS " + name);
        admin->Execute("CREATE DATABASE " + name);
    }
    s.database = name;
    {
        std::unique_ptr<db::Connection> c = db::Open(s);
        db::InstallSchema(*c, SchemaDir());
        const double fill = Milliseconds([&] { PopulatePostgres(*c, rows); });
        fmt::print("postgresql  filled in {:.0f} ms\n", fill);
        Measure("postgresql", *c);
    }
    // PostgreSQL cannot drop the database a session is connected to, nor one with other sessions
    // in it. The block above has therefore closed its connection, and this one goes to a different
    // database.
    s.database = "postgres";
    db::Open(s)->Execute("DROP DATABASE IF EXISTS " + name);
}

}  // namespace

int main(int argc, char** argv)
{
    const long long rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    try {
        RunSqlite(rows);
        RunPostgres(rows);
    } catch (const std::exception& e) {
        std::cerr << "bench_data_manager: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
