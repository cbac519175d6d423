// Load figures for the whole server: simulated users log in, load and save their week again and
// again, while a flood of cookie-less requests hits the login page. The real `hourwise` runs as
// a child process on a throwaway installation (SQLite, or PostgreSQL of scripts/testdb.sh) and
// is watched from outside: resident memory, open descriptors and database connections at the
// start, in the middle and at the end. Prints figures; asserts nothing.
//
//   hw_bench_session_load [--protocol sqlite|postgresql] [--minutes M] [--users N] [--pool P]
//                         [--flood R] [--server PATH]
//
// PostgreSQL needs HOURWISE_TEST_PG_PORT, HOURWISE_TEST_DB_USER and HOURWISE_TEST_DB_PASSWORD
// (eval "$(scripts/testdb.sh start /tmp/somewhere)").
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "config/scramble.h"
#include "data/db/connection.h"
#include "load_driver.h"
#include "test_server.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Options {
    std::string protocol = "sqlite";
    double minutes = 10;
    int users = 200;
    int pool = 20;
    std::size_t flood = 20000;
    std::string server = HW_SERVER_EXE;
};

Options ParseOptions(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--protocol")
            o.protocol = value;
        else if (name == "--minutes")
            o.minutes = std::stod(value);
        else if (name == "--users")
            o.users = std::stoi(value);
        else if (name == "--pool")
            o.pool = std::stoi(value);
        else if (name == "--flood")
            o.flood = std::stoul(value);
        else if (name == "--server")
            o.server = value;
        else
            throw std::invalid_argument("unknown option " + name);
    }
    if (o.protocol != "sqlite" && o.protocol != "postgresql")
        throw std::invalid_argument("--protocol is sqlite or postgresql");
    return o;
}

using hw::bench::Env;

// ---- The installation and its database --------------------------------------------------------

class Installation {
public:
    explicit Installation(const Options& options) : options_(options)
    {
        root_ = fs::temp_directory_path() / fmt::format("hourwise-load-{}", ::getpid());
        fs::create_directories(root_ / "documents");
        fs::create_directories(root_ / "common/Tallybrook/Hourwise");
        ::setenv("HOURWISE_DOCUMENTS", (root_ / "documents").c_str(), 1);
        ::setenv("HOURWISE_COMMON_DOCUMENTS", (root_ / "common").c_str(), 1);
        std::string database = "bench.db";
        std::string connection;
        if (options.protocol == "postgresql") {
            database = fmt::format("hw_load_{}", ::getpid());
            Admin()->Execute("CREATE DATABASE " + database);
            pgDatabase_ = database;
            connection =
                fmt::format("IPAddr=127.0.0.1\nPort={}\nDBUserName={}\nDBPassword={}\n", Env("HOURWISE_TEST_PG_PORT"),
                            Env("HOURWISE_TEST_DB_USER"), hw::ScrambleText(Env("HOURWISE_TEST_DB_PASSWORD")));
        }
        // Every simulated user comes from 127.0.0.1 on a connection of its own, so the per-address
        // caps on sessions and connections must hold them all while they log in; the flood (20
        // connections) comes from the same address.
        std::ofstream(root_ / "common/Tallybrook/TBHourwise.ini")
            << "[Options]\nProtocol=" << options.protocol << "\nDataBaseName=" << database << "\n"
            << connection << "DBPoolSize=" << options.pool << "\nMaxAnonymousSessionsPerAddress=" << options.users + 100
            << "\nMaxConnectionsPerAddress=" << options.users + 100 << "\n";
        if (std::system(fmt::format("'{}' --init-db --demo >/dev/null", options.server).c_str()) != 0)
            throw std::runtime_error("hourwise --init-db --demo failed");
    }
    ~Installation()
    {
        try {
            if (!pgDatabase_.empty())
                Admin()->Execute("DROP DATABASE IF EXISTS " + pgDatabase_);
        } catch (const std::exception& e) {
            std::cerr << "could not drop " << pgDatabase_ << ": " << e.what() << "\n";
        }
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // How durable the database is, for the figures of saves.
    std::string Durability() const
    {
        if (pgDatabase_.empty())
            return "SQLite in WAL mode, synchronous=FULL";
        return hw::bench::PostgresDurability(*Admin());
    }

    // Connections the server holds on the database.
    int DatabaseConnections(pid_t server) const
    {
        if (!pgDatabase_.empty()) {
            return static_cast<int>(
                Admin()
                    ->Query("SELECT COUNT(*) AS N FROM pg_stat_activity WHERE datname = '" + pgDatabase_ + "'")
                    .at(0)
                    .Int("N"));
        }
        // Each SQLite connection holds the database file open.
        int count = 0;
        std::error_code error;
        for (const auto& fd : fs::directory_iterator(fmt::format("/proc/{}/fd", server), error)) {
            if (fs::read_symlink(fd.path(), error).filename() == "bench.db")
                ++count;
        }
        return count;
    }

private:
    std::unique_ptr<hw::db::Connection> Admin() const
    {
        std::optional<hw::db::ConnectionSettings> server = hw::bench::TestPostgres("postgres");
        if (!server)
            throw std::runtime_error("HOURWISE_TEST_PG_PORT is not set (scripts/testdb.sh start prints it)");
        return hw::db::Open(*server);
    }

    const Options& options_;
    fs::path root_;
    std::string pgDatabase_;
};

// ---- The server process -------------------------------------------------------------------------

class ServerProcess {
public:
    ServerProcess(const std::string& exe, uint16_t port)
    {
        const std::string log = (fs::temp_directory_path() / fmt::format("hourwise-load-{}.log", ::getpid())).string();
        std::cout.flush();
        pid_ = ::fork();
        if (pid_ == 0) {
            std::freopen("/dev/null", "r", stdin);
            std::freopen(log.c_str(), "w", stdout);
            std::freopen(log.c_str(), "a", stderr);
            const std::string portText = std::to_string(port);
            ::execl(exe.c_str(), exe.c_str(), "--address", "127.0.0.1", "--port", portText.c_str(), nullptr);
            ::_exit(127);
        }
        for (int i = 0; i < 200; ++i) {
            std::ifstream in(log);
            std::string text((std::istreambuf_iterator<char>(in)), {});
            if (text.find("Listening on port") != std::string::npos)
                return;
            std::this_thread::sleep_for(50ms);
        }
        throw std::runtime_error("the server did not start; see " + log);
    }
    ~ServerProcess()
    {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

uint16_t FreePort()
{
    std::random_device random;
    return static_cast<uint16_t>(20000 + random() % 20000);
}

long ResidentKb(pid_t pid)
{
    std::ifstream status(fmt::format("/proc/{}/status", pid));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

int OpenDescriptors(pid_t pid)
{
    int count = 0;
    std::error_code error;
    for (auto it = fs::directory_iterator(fmt::format("/proc/{}/fd", pid), error);
         !error && it != fs::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

// ---- The scripts --------------------------------------------------------------------------------

const std::regex kCsrf(R"re(name="__csrf" value="([0-9a-f]+)")re");
const std::regex kPage(R"re(name="__page" value="([^"]+)")re");
const std::regex kNewCsrf(R"re(id="hw-csrf" name="__csrf" value="([0-9a-f]+)")re");

hw::bench::LoadStep Get(const std::string& name)
{
    hw::bench::LoadStep step;
    step.name = name;
    step.path = "/";
    step.extract = {{"csrf", kCsrf}, {"page", kPage}};
    return step;
}

hw::bench::LoadStep Event(const std::string& name, const std::string& fields)
{
    hw::bench::LoadStep step;
    step.name = name;
    step.method = "POST";
    step.path = "/$/event";
    step.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    step.body = "__csrf={{csrf}}&__page={{page}}&__kind=click&__arg=&" + fields;
    step.extract = {{"csrf", kNewCsrf}};
    // An event the server refused, or a session that ended under the user, is a failure.
    step.onResponse = [](const hw::bench::LoadResponse& response, hw::bench::VirtualUser&) {
        for (const auto& [header, value] : response.headers) {
            if (header == "hx-redirect" && value == "/$/ended")
                return false;
        }
        return true;
    };
    return step;
}

// Users log in as alice or bob (the login list: "-- No Selection --", Administrator, alice, bob,
// manager), then load and save their week: one hour more in the first cell each time.
// Logging in: when many log in at once the server turns some away as busy, and they try again,
// as a person would. Once in, the remaining tries press the refresh button instead (the driver
// has no way to skip a step). A user still turned away after the last try counts as a failure.
constexpr int kLoginTries = 20;

hw::bench::LoadStep LoginStep(int attempt)
{
    hw::bench::LoadStep step = Event(attempt == 0 ? "log in" : "log in again", "__event={{loginEvent}}");
    // The answer brings the timesheet page itself.
    step.extract = {{"csrf", kCsrf}, {"page", kPage}};
    if (attempt > 0) {
        // A person tries again after a moment, and waits longer each time; people turned away
        // together do not all come back at the same moment.
        step.pauseBefore = std::chrono::milliseconds(200 * attempt);
        step.pauseJitter = std::chrono::milliseconds(2000);
        step.pauseWhen = [](const hw::bench::VirtualUser& user) {
            const auto in = user.vars.find("in");
            return in == user.vars.end() || in->second != "1";
        };
    }
    const bool last = attempt == kLoginTries - 1;
    step.onResponse = [last](const hw::bench::LoadResponse& response, hw::bench::VirtualUser& user) {
        if (user.vars["in"] == "1")
            return true;
        for (const auto& [header, value] : response.headers) {
            if (header == "hourwise-page" && value == "new") {
                user.vars["in"] = "1";
                user.vars["loginEvent"] = "btnLoad";
                return true;
            }
        }
        const bool busy = response.body.find("The server is busy") != std::string::npos;
        return !last && busy;
    };
    return step;
}

// Users log in as alice or bob (the login list: "-- No Selection --", Administrator, alice, bob,
// manager), then go to the week before and back to their week, each a real load of a week from
// the database, and save their week: one hour more in the first cell each time.
hw::bench::LoadScript UserScript()
{
    hw::bench::LoadScript script;
    script.setup.push_back(Get("login page"));
    for (int attempt = 0; attempt < kLoginTries; ++attempt)
        script.setup.push_back(LoginStep(attempt));
    script.loop.push_back(Event("load the week before", "__event=btnPrevPeriod"));
    script.loop.push_back(Event("load the week again", "__event=btnNextPeriod"));
    hw::bench::LoadStep save = Event("save week", "__event=btnSave&edtCell_1_5={{hours}}&edtComment_1=load");
    save.onResponse = [](const hw::bench::LoadResponse& response, hw::bench::VirtualUser& user) {
        user.vars["hours"] = std::to_string((std::atoi(user.vars["hours"].c_str()) % 8) + 1);
        for (const auto& [header, value] : response.headers) {
            if (header == "hx-redirect" && value == "/$/ended")
                return false;
        }
        return true;
    };
    script.loop.push_back(save);
    return script;
}

// Every request without a cookie: each one makes a new session at the login page.
hw::bench::LoadScript FloodScript()
{
    hw::bench::LoadScript script;
    hw::bench::LoadStep step;
    step.name = "cookie-less GET /";
    step.path = "/";
    step.onResponse = [](const hw::bench::LoadResponse&, hw::bench::VirtualUser& user) {
        user.cookies.clear();
        return true;
    };
    script.loop.push_back(step);
    return script;
}

struct Sample {
    std::string when;
    long rssKb;
    int descriptors;
    int connections;
};

}  // namespace

int main(int argc, char** argv)
{
    try {
        const Options options = ParseOptions(argc, argv);
        const auto duration = std::chrono::milliseconds(static_cast<long long>(options.minutes * 60000));
        std::cout << fmt::format("== {} users on {} for {:.1f} min, pool {}, flood of {} cookie-less requests\n",
                                 options.users, options.protocol, options.minutes, options.pool, options.flood);
        Installation installation(options);
        std::cout << "   " << installation.Durability() << "; load average " << hw::bench::LoadAverage() << "\n";
        const uint16_t port = FreePort();
        ServerProcess server(options.server, port);

        std::mutex samplesMutex;
        std::vector<Sample> samples;
        auto sample = [&](const std::string& when) {
            Sample s{when, ResidentKb(server.Pid()), OpenDescriptors(server.Pid()),
                     installation.DatabaseConnections(server.Pid())};
            std::lock_guard lock(samplesMutex);
            samples.push_back(s);
            std::cout << fmt::format("  [{}] RSS {} kB, descriptors {}, database connections {}\n", s.when, s.rssKb,
                                     s.descriptors, s.connections)
                      << std::flush;
        };
        sample("start");

        // The users, each with its account and a cookie jar.
        hw::bench::LoadOptions userLoad;
        userLoad.port = port;
        userLoad.connections = options.users;
        userLoad.maxRequests = static_cast<std::size_t>(-1);
        userLoad.duration = duration;
        // All users log in at once: password hashing (19 MiB and tens of milliseconds each, a few
        // at a time, a few more waiting, the rest told to try again) spreads the logins out.
        userLoad.requestTimeout = 600s;
        hw::bench::LoadScript users = UserScript();
        users.setup.front().onResponse = [](const hw::bench::LoadResponse&, hw::bench::VirtualUser& user) {
            const bool alice = user.id % 2 == 0;
            user.vars["login"] = alice ? "2" : "3";
            user.vars["password"] = alice ? "alice" : "bob";
            user.vars["loginEvent"] = "btnOK&cboLogin=" + user.vars["login"] + "&edtPassword=" + user.vars["password"];
            user.vars["hours"] = "1";
            return true;
        };

        hw::bench::LoadReport userReport, floodReport;
        std::jthread usersThread([&] {
            try {
                userReport = hw::bench::RunLoad(userLoad, users);
            } catch (const std::exception& e) {
                std::cerr << "users: " << e.what() << "\n";
            }
        });
        // The flood starts a third of the way in, beside the working users.
        std::jthread floodThread([&] {
            std::this_thread::sleep_for(duration / 3);
            sample("before flood");
            hw::bench::LoadOptions floodLoad;
            floodLoad.port = port;
            floodLoad.connections = 20;
            floodLoad.maxRequests = options.flood;
            floodLoad.duration = 3 * duration;  // the whole flood, even when it outlasts the users
            try {
                floodReport = hw::bench::RunLoad(floodLoad, FloodScript());
            } catch (const std::exception& e) {
                std::cerr << "flood: " << e.what() << "\n";
            }
            sample("after flood");
        });
        std::jthread sampler([&] {
            std::this_thread::sleep_for(duration / 2);
            sample("middle");
        });
        usersThread.join();
        floodThread.join();
        sampler.join();
        sample("end of load");

        // After the flood: fresh users log in and work as before.
        hw::bench::LoadOptions checkLoad = userLoad;
        checkLoad.connections = 20;
        checkLoad.duration = 15s;
        const hw::bench::LoadReport checkReport = hw::bench::RunLoad(checkLoad, users);
        sample("after check");
        // Anonymous sessions of the flood end by the cap or the idle time-out; the sweeper hands
        // their memory back.
        std::this_thread::sleep_for(5s);
        sample("5 s after");

        std::cout << "\nload average " << hw::bench::LoadAverage() << "\n";
        std::cout << "\n-- users\n";
        hw::bench::PrintReport(std::cout, userReport);
        std::cout << "\n-- flood\n";
        hw::bench::PrintReport(std::cout, floodReport);
        std::cout << "\n-- 20 users logging in and working after the flood\n";
        hw::bench::PrintReport(std::cout, checkReport);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "hw_bench_session_load: " << e.what() << "\n";
        return 1;
    }
}
