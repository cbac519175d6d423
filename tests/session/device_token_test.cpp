// Known-browser tokens: only a token this machine's key issued for the same account, within its
// lifetime, is trusted; the key is made once, kept private, and never built in.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "config/test_files.h"
#include "session/device_token.h"

namespace hw {
namespace {

using namespace std::chrono_literals;
using Clock = DeviceTokens::Clock;

const std::string kKey(32, 'k');
const Clock::time_point kIssued = Clock::time_point(1'800'000'000s);

std::string Account(const std::string& id)
{
    return ThrottleAccountKey({Secret::Password, id, {}, {}});
}

TEST(DeviceTokens, OnlyTheAccountsOwnUnexpiredTokenFromThisKeyIsTrusted)
{
    const DeviceTokens tokens(kKey);
    const std::string cookie = tokens.Renewed({}, Account("alice"), kIssued);
    std::string forged = cookie;
    forged.back() = forged.back() == '0' ? '1' : '0';
    std::string redated = cookie;
    redated[cookie.find('.') - 1] ^= 1;  // a second off, under the same MAC
    struct Case {
        const char* name;
        std::string cookie;
        std::string account;
        Clock::time_point now;
        bool trusted;
    };
    const Case cases[] = {
        {"its own", cookie, "alice", kIssued + 1h, true},
        {"the ID spelt otherwise", cookie, "Alice ", kIssued, true},
        {"just before it expires", cookie, "alice", kIssued + DeviceTokens::kLifetime - 1s, true},
        {"expired", cookie, "alice", kIssued + DeviceTokens::kLifetime, false},
        {"issued in the future", cookie, "alice", kIssued - 1h, false},
        {"another account", cookie, "bob", kIssued, false},
        {"a changed MAC", forged, "alice", kIssued, false},
        {"a changed issue time", redated, "alice", kIssued, false},
        {"none", "", "alice", kIssued, false},
        {"malformed", "x.y~.~1800000000.~~", "alice", kIssued, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tokens.Check(c.cookie, Account(c.account), c.now).Trusted(), c.trusted);
    }
    EXPECT_FALSE(DeviceTokens(std::string(32, 'o')).Check(cookie, Account("alice"), kIssued).Trusted())
        << "another machine's key";
    // The throttle knows the browser by a name that is not the token itself.
    const DeviceVerdict verdict = tokens.Check(cookie, Account("alice"), kIssued);
    EXPECT_EQ(cookie.find(verdict.device), std::string::npos);
    EXPECT_EQ(cookie.find("alice"), std::string::npos) << "the cookie names no account";
}

TEST(DeviceTokens, OneBrowserKeepsTheTokensOfAFewAccounts)
{
    const DeviceTokens tokens(kKey);
    std::string cookie;
    const std::vector<std::string> ids = {"ann", "bob", "cat", "dan", "eve"};
    Clock::time_point now = kIssued;
    for (const std::string& id : ids)
        cookie = tokens.Renewed(cookie, Account(id), now += 1min);
    // The latest four; "ann" was dropped.
    for (const std::string& id : ids)
        EXPECT_EQ(tokens.Check(cookie, Account(id), now).Trusted(), id != "ann") << id;
    // Renewing one account replaces its token rather than adding another.
    const std::string renewed = tokens.Renewed(cookie, Account("bob"), now += 1min);
    EXPECT_EQ(std::count(renewed.begin(), renewed.end(), '~'), 3);
    EXPECT_TRUE(tokens.Check(renewed, Account("bob"), now).Trusted());
    EXPECT_TRUE(tokens.Check(renewed, Account("cat"), now).Trusted());
    // A renewed token lives its full lifetime from the renewal.
    EXPECT_TRUE(tokens.Check(renewed, Account("bob"), kIssued + DeviceTokens::kLifetime + 3min).Trusted());
}

TEST(DeviceTokens, TheMachineKeyIsMadeOnceIntoAPrivateFileAndReadFromIt)
{
    test::TempDir folder;
    std::vector<std::string> logged;
    auto log = [&](const std::string& line) { logged.push_back(line); };

    const std::string fresh = folder.Path() + "fresh/";
    const DeviceTokens* made = MachineDeviceTokens(fresh, log);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(MachineDeviceTokens(fresh, log), made);
    struct stat info {};
    ASSERT_EQ(::stat((fresh + kDeviceKeyFileName).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(std::filesystem::directory_iterator(fresh)->path().filename(), kDeviceKeyFileName)
        << "no temporary file left behind";

    // A key already in the file is the one used.
    const std::string given = folder.Path() + "given/";
    std::filesystem::create_directories(given);
    test::WriteBytes(given + kDeviceKeyFileName, std::string(64, 'a') + "\n");
    const DeviceTokens* read = MachineDeviceTokens(given, log);
    ASSERT_NE(read, nullptr);
    const std::string cookie = DeviceTokens(std::string(32, '\xaa')).Renewed({}, Account("alice"), Clock::now());
    EXPECT_TRUE(read->Check(cookie, Account("alice"), Clock::now()).Trusted());
    EXPECT_FALSE(made->Check(cookie, Account("alice"), Clock::now()).Trusted());
    EXPECT_TRUE(logged.empty());

    // A damaged file turns known browsers off, with one line naming the file and not its text.
    const std::string damaged = folder.Path() + "damaged/";
    std::filesystem::create_directories(damaged);
    test::WriteBytes(damaged + kDeviceKeyFileName, "secret-looking-text");
    EXPECT_EQ(MachineDeviceTokens(damaged, log), nullptr);
    EXPECT_EQ(MachineDeviceTokens(damaged, log), nullptr);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find(damaged + kDeviceKeyFileName), std::string::npos);
    EXPECT_EQ(logged[0].find("secret-looking-text"), std::string::npos);
}

}  // namespace
}  // namespace hw
