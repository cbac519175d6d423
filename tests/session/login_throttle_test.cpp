// The login throttle on a clock of the test's own: an attacker is slowed and bounded per
// account, whatever addresses guess, while the owner at an address without failures, or with a
// browser that logged in before, gets in.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "session/login_throttle.h"

namespace hw {
namespace {

using namespace std::chrono_literals;
using Clock = InMemoryLoginThrottle::Clock;

class LoginThrottleTest : public ::testing::Test {
protected:
    explicit LoginThrottleTest(ThrottlePolicy policy = {}) : throttle_(policy, [this] { return now_; }) {}

    // One attempt with a wrong password (or the right one); the seconds to wait when refused.
    // `browser` names a valid known-browser token the attempt presents.
    int Guess(const std::string& account, const std::string& address, bool right = false,
              const std::string& browser = {})
    {
        LoginThrottle::Admission admission = throttle_.Admit({Secret::Password, account, address, {browser}});
        if (!admission.guess)
            return admission.waitSeconds;
        right ? admission.guess->Succeeded() : admission.guess->Failed();
        return 0;
    }

    Clock::time_point now_ = Clock::time_point() + 1000h;
    InMemoryLoginThrottle throttle_;
};

TEST_F(LoginThrottleTest, OneAddressIsSlowedPerAccountWhileTheOwnerAtAnotherAddressGetsInAtOnce)
{
    // Wrong passwords from one address, tried as soon as the throttle allows, for two minutes.
    std::vector<int> waits;
    for (int second = 0; second < 120; ++second, now_ += 1s) {
        if (const int wait = Guess("alice", "192.0.2.7"); wait > 0)
            waits.push_back(wait);
    }
    ASSERT_FALSE(waits.empty());
    EXPECT_EQ(waits.front(), 1) << "three failures are free, the fourth costs a second";

    // Then one attempt a minute for an hour.
    for (int minute = 0; minute < 60; ++minute, now_ += 1min)
        Guess("alice", "192.0.2.7");
    Guess("alice", "192.0.2.7");
    EXPECT_GT(Guess("alice", "192.0.2.7"), 0);

    EXPECT_EQ(Guess("alice", "198.51.100.1", true), 0) << "the owner at a clean address waits for nothing";
}

TEST_F(LoginThrottleTest, TheFailuresOfOneAccountStayWithinItsHourlyBudgetFromAnySetOfAddresses)
{
    struct Case {
        const char* name;
        int addresses;  // the attacker's addresses, used in turn; 0: a new one for every guess
    };
    for (const Case& c : {Case{"one address", 1}, Case{"fifty addresses", 50}, Case{"a new address each time", 0}}) {
        SCOPED_TRACE(c.name);
        throttle_.Clear();
        std::deque<Clock::time_point> failures;  // of the last hour
        std::size_t mostInAnHour = 0;
        int total = 0;
        for (int second = 0; second < 4 * 3600; ++second, now_ += 1s) {
            // Every address asks each second; a real attacker cannot do better.
            const int count = c.addresses == 0 ? 1 : c.addresses;
            for (int a = 0; a < count; ++a) {
                const std::string address =
                    c.addresses == 0 ? "10.0." + std::to_string(total / 250) + "." + std::to_string(total % 250)
                                     : "10.1.0." + std::to_string(a);
                if (Guess("alice", address) == 0) {
                    failures.push_back(now_);
                    ++total;
                }
            }
            while (!failures.empty() && now_ - failures.front() >= 1h)
                failures.pop_front();
            mostInAnHour = std::max(mostInAnHour, failures.size());
        }
        EXPECT_LE(mostInAnHour, 100u);
        if (c.addresses == 50) {
            EXPECT_GE(mostInAnHour, 85u) << "many addresses reach the budget, not less";
        }
    }
}

TEST_F(LoginThrottleTest, AnAddressTheOwnerLoggedInFromStaysOpenWhileManyAddressesGuess)
{
    EXPECT_EQ(Guess("alice", "198.51.100.1", true), 0);
    // A new address for every guess uses up what addresses without failures may try.
    for (int i = 0; i < 100; ++i, now_ += 1s)
        Guess("alice", "10.0.0." + std::to_string(i));
    EXPECT_GT(Guess("alice", "198.51.100.2", true), 0) << "a new address of the owner now waits";
    EXPECT_EQ(Guess("alice", "198.51.100.1", true), 0) << "the owner's known address does not";
    // Typos there cost the owner the delay of one address on one account, nothing more.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Guess("alice", "198.51.100.1"), 0);
    EXPECT_EQ(Guess("alice", "198.51.100.1", true), 1);
    now_ += 1s;
    EXPECT_EQ(Guess("alice", "198.51.100.1", true), 0);
}

// The attacks that make a never-failed address look like the attacker's: every second, one guess
// from each of 50 addresses in turn, or from a new address each time.
void RotatingAttack(const std::function<int(const std::string&)>& guess, int addresses, int seconds,
                    const std::function<void()>& tick)
{
    int total = 0;
    for (int second = 0; second < seconds; ++second, tick()) {
        for (int a = 0; a < (addresses == 0 ? 1 : addresses); ++a, ++total)
            guess(addresses == 0 ? "10.0." + std::to_string(total / 250) + "." + std::to_string(total % 250)
                                 : "10.1.0." + std::to_string(a));
    }
}

TEST_F(LoginThrottleTest, TheOwnersKnownBrowserGetsInFromANewAddressDuringARotatingAttack)
{
    for (int addresses : {50, 0}) {
        SCOPED_TRACE(addresses == 0 ? "a new address each time" : "fifty addresses");
        throttle_.Clear();
        RotatingAttack([&](const std::string& address) { return Guess("alice", address); }, addresses, 600,
                       [&] { now_ += 1s; });
        // The owner's browser from an address nobody used: the token is what lets it through.
        EXPECT_GT(Guess("alice", "198.51.100.1", true), 5) << "a new browser on a new address waits";
        for (int visit = 0; visit < 3; ++visit, now_ += 1h) {
            EXPECT_EQ(Guess("alice", "198.51.100." + std::to_string(visit + 2), true, "owner-laptop"), 0);
            RotatingAttack([&](const std::string& address) { return Guess("alice", address); }, addresses, 60,
                           [&] { now_ += 1s; });
        }
    }
}

TEST_F(LoginThrottleTest, ABrowserThatKeepsFailingLosesItsPrivilege)
{
    RotatingAttack([&](const std::string& address) { return Guess("alice", address); }, 0, 600, [&] { now_ += 1s; });
    // Its own failures delay it as an address's do: three free, then 1 s, then 2 s.
    for (int wait : {0, 0, 0, 0, 1}) {
        EXPECT_EQ(Guess("alice", "198.51.100.1", false, "stolen"), wait);
        now_ += std::chrono::seconds(wait);
        if (wait > 0) {
            EXPECT_EQ(Guess("alice", "198.51.100.1", false, "stolen"), 0);
        }
    }
    // Five failures since its last login: from here on it is a browser like any other.
    EXPECT_GT(Guess("alice", "198.51.100.2", true, "stolen"), 5);
    // The known browsers of an account share one allowance: the owner's other browser waits
    // until it has refilled for one guess (5 an hour), not for the attack.
    EXPECT_GT(Guess("alice", "198.51.100.3", true, "owner-phone"), 5);
    now_ += 12min;
    EXPECT_EQ(Guess("alice", "198.51.100.3", true, "owner-phone"), 0);

    // A login through the other ways (the attack over and its budget refilled) gives it back.
    now_ += 2h;
    EXPECT_EQ(Guess("alice", "198.51.100.2", true, "stolen"), 0);
    RotatingAttack([&](const std::string& address) { return Guess("alice", address); }, 0, 600, [&] { now_ += 1s; });
    EXPECT_EQ(Guess("alice", "198.51.100.4", true, "stolen"), 0);
}

TEST_F(LoginThrottleTest, ManyTrustedBrowsersShareOneAllowanceOnTopOfTheHundred)
{
    // The worst case: an attacker holding many of the account's tokens (each used for fewer
    // failures than take its trust away) and a new address for every guess.
    std::deque<Clock::time_point> failures;
    std::size_t mostInAnHour = 0;
    int total = 0;
    for (int second = 0; second < 3 * 3600; ++second, now_ += 1s) {
        const std::string address = "10.0." + std::to_string(total / 250) + "." + std::to_string(total % 250);
        if (Guess("alice", address, false, "token-" + std::to_string(total / 3)) == 0) {
            failures.push_back(now_);
            ++total;
        }
        while (!failures.empty() && now_ - failures.front() >= 1h)
            failures.pop_front();
        mostInAnHour = std::max(mostInAnHour, failures.size());
    }
    const ThrottlePolicy policy;
    EXPECT_LE(mostInAnHour, 100 + static_cast<std::size_t>(policy.knownBrowsers.burst + policy.knownBrowsers.perHour));
    EXPECT_GT(mostInAnHour, 30u);
}

TEST_F(LoginThrottleTest, GuessesInFlightHoldTheirTurnAndUncheckedOnesGiveItBack)
{
    // Many attempts admitted at once, before any outcome is known, still stay within the budget.
    std::vector<LoginThrottle::Guess> inFlight;
    for (int i = 0; i < 200; ++i) {
        LoginThrottle::Admission admission =
            throttle_.Admit({Secret::Password, "alice", "203.0.113." + std::to_string(i), {}});
        if (admission.guess)
            inFlight.push_back(std::move(*admission.guess));
    }
    EXPECT_EQ(inFlight.size(), 10u) << "the burst of addresses without failures";
    EXPECT_GT(Guess("alice", "203.0.113.250", true), 0);

    // None of them could be checked (the database was down): their turns come back.
    inFlight.clear();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Guess("alice", "198.51.100." + std::to_string(i), true), 0);
}

TEST_F(LoginThrottleTest, DelaysDoubleAndTheOwnersOwnSuccessForgivesTheirTypos)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Guess("alice", "192.0.2.7"), 0);
    EXPECT_EQ(Guess("alice", "192.0.2.7"), 0);
    EXPECT_EQ(Guess("alice", "192.0.2.7"), 1);
    now_ += 1s;
    EXPECT_EQ(Guess("alice", "192.0.2.7"), 0);
    EXPECT_EQ(Guess("alice", "192.0.2.7"), 2);
    now_ += 2s;
    EXPECT_EQ(Guess("alice", "192.0.2.7", true), 0);
    // After the right password the address starts afresh on that account.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Guess("alice", "192.0.2.7"), 0);
    EXPECT_EQ(Guess("alice", "192.0.2.7"), 1);
    // So it does a quarter of an hour after its last failure.
    now_ += 15min;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Guess("alice", "192.0.2.7"), 0);

    // One address trying one password on many accounts: ten failures are free in all.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(Guess("user" + std::to_string(i), "192.0.2.9"), 0);
    EXPECT_EQ(Guess("user11", "192.0.2.9"), 1);
}

TEST_F(LoginThrottleTest, OneAccountIsOneAccountWhateverItsLetterCaseOrTrailingBlanks)
{
    for (const char* spelling : {"Alice", "alice ", "ALICE", "alice"})
        EXPECT_EQ(Guess(spelling, "192.0.2.7"), 0);
    EXPECT_EQ(Guess("aLiCe", "192.0.2.7"), 1);
    // The setup password is an account of its own.
    LoginThrottle::Admission setup = throttle_.Admit({Secret::SetupPassword, "alice", "192.0.2.8", {}});
    EXPECT_TRUE(setup.guess.has_value());
}

TEST_F(LoginThrottleTest, StaysBoundedUnderAFloodOfMadeUpNames)
{
    ThrottlePolicy policy;
    policy.maxRecords = 300;
    policy.addressFreeFailures = 1000000;
    throttle_.SetPolicy(policy);
    int admitted = 0;
    for (int i = 0; i < 5000; ++i, now_ += 10ms)
        admitted += Guess("made-up-" + std::to_string(i), "10.2." + std::to_string(i % 7) + ".1") == 0;
    EXPECT_EQ(admitted, 5000);
    EXPECT_LE(throttle_.RecordCount(), 300u);
}

}  // namespace
}  // namespace hw
