// The login throttle on a clock of the test's own: an attacker is slowed and bounded per
// account, whatever addresses guess, while the owner at an address without failures gets in.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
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
    int Guess(const std::string& account, const std::string& address, bool right = false)
    {
        LoginThrottle::Admission admission = throttle_.Admit({Secret::Password, account, address});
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

TEST_F(LoginThrottleTest, GuessesInFlightHoldTheirTurnAndUncheckedOnesGiveItBack)
{
    // Many attempts admitted at once, before any outcome is known, still stay within the budget.
    std::vector<LoginThrottle::Guess> inFlight;
    for (int i = 0; i < 200; ++i) {
        LoginThrottle::Admission admission =
            throttle_.Admit({Secret::Password, "alice", "203.0.113." + std::to_string(i)});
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
    LoginThrottle::Admission setup = throttle_.Admit({Secret::SetupPassword, "alice", "192.0.2.8"});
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
