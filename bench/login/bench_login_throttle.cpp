// bench_login_throttle: a simulated day of password guessing against one account through the
// server's login throttle, on a clock of its own (one step per second), so that a day runs in
// seconds. For each attack it prints what the attacker gets (failed guesses on the account in
// the worst hour, and per hour over the day) and what the owner meets meanwhile: every seven
// minutes the owner logs in with the right password from an address without failures, and, as a
// person reading "Try again in N s." would, tries again after N seconds; the wait is the time
// from the first try to the one that is let through (worst and median). The owner's line
// "after a typo" starts with one wrong password from that address first; the line "browser"
// logs in from a new address as well, but with the browser the owner logged in from before (it
// presents a known-browser token, made and checked as the login page does). Within a second the
// attacker goes before the owner, the owner's worst case. The attacker has no token.
//
// usage: bench_login_throttle [hours]   (default: 24)
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "session/device_token.h"
#include "session/login_throttle.h"
#include "web/text_util.h"

namespace {

using namespace hw;
using namespace std::chrono_literals;
using Clock = InMemoryLoginThrottle::Clock;

constexpr const char* kAccount = "alice";

struct Attack {
    std::string name;
    // The addresses that try at this second (elapsed seconds since the start); each tries once.
    std::function<std::vector<std::string>(long second, long guessesSoFar)> tryers;
};

struct Figures {
    std::size_t worstHour = 0;
    double perHour = 0;
    long regularWorst = 0;
    long ownerWorst = 0;
    long ownerMedian = 0;
    long typoWorst = 0;
    long browserWorst = 0;
};

class Simulation {
public:
    explicit Simulation(long hours) : hours_(hours), throttle_({}, [this] { return now_; }) {}

    Figures Run(const Attack& attack)
    {
        std::deque<Clock::time_point> lastHour;
        std::vector<long> ownerWaits;
        std::vector<long> typoWaits;
        std::vector<long> browserWaits;
        Owner regular{"198.51.102.1", -1, false, true};
        Owner owner{"198.51.101.", -1, false, false};
        Owner typist{"198.51.100.", -1, true, false};
        Owner traveller{"198.51.103.", -1, false, false, KnownBrowserVerdict()};
        std::vector<long> regularWaits;
        // The owner's usual address has seen a login before the attack starts.
        throttle_.Admit({Secret::Password, kAccount, regular.address, {}}).guess->Succeeded();
        Figures figures;
        long guesses = 0;
        const long seconds = hours_ * 3600;
        for (long second = 0; second < seconds; ++second, now_ += 1s) {
            for (const std::string& address : attack.tryers(second, guesses)) {
                LoginThrottle::Admission admission = throttle_.Admit({Secret::Password, kAccount, address, {}});
                if (admission.guess) {
                    admission.guess->Failed();
                    lastHour.push_back(now_);
                    ++guesses;
                }
            }
            while (!lastHour.empty() && now_ - lastHour.front() >= 1h)
                lastHour.pop_front();
            figures.worstHour = std::max(figures.worstHour, lastHour.size());
            // The owner logs in every seven minutes: from the usual address, a minute later from a
            // new one, two minutes after that from a new one with a typo first, and then from a new
            // address with the known browser.
            Step(regular, second, second % 420 == 60, regularWaits);
            Step(owner, second, second % 420 == 120, ownerWaits);
            Step(typist, second, second % 420 == 240, typoWaits);
            Step(traveller, second, second % 420 == 330, browserWaits);
        }
        // A login still waiting at the end counts with its wait so far.
        for (auto [o, waits] : {std::pair{&regular, &regularWaits},
                                {&owner, &ownerWaits},
                                {&typist, &typoWaits},
                                {&traveller, &browserWaits}}) {
            if (o->started >= 0)
                waits->push_back(seconds - o->started);
        }
        figures.regularWorst = regularWaits.empty() ? 0 : *std::max_element(regularWaits.begin(), regularWaits.end());
        figures.perHour = static_cast<double>(guesses) / static_cast<double>(hours_);
        std::sort(ownerWaits.begin(), ownerWaits.end());
        std::sort(typoWaits.begin(), typoWaits.end());
        if (!ownerWaits.empty()) {
            figures.ownerWorst = ownerWaits.back();
            figures.ownerMedian = ownerWaits[ownerWaits.size() / 2];
        }
        if (!typoWaits.empty())
            figures.typoWorst = typoWaits.back();
        if (!browserWaits.empty())
            figures.browserWorst = *std::max_element(browserWaits.begin(), browserWaits.end());
        return figures;
    }

private:
    struct Owner {
        std::string address;  // the usual address, or the prefix of a new one for every visit
        long started;         // -1: not logging in
        bool typo;
        bool usual;
        DeviceVerdict device{};
        int visit = 0;
        long nextTry = 0;
    };

    // One second of an owner: a new visit from a new address, or the next try of a waiting one.
    void Step(Owner& owner, long second, bool visitStarts, std::vector<long>& waits)
    {
        if (owner.started < 0 && visitStarts) {
            owner.started = second;
            owner.nextTry = second;
            if (!owner.usual)
                owner.address =
                    owner.address.substr(0, owner.address.rfind('.') + 1) + std::to_string(++owner.visit % 250);
            if (owner.typo) {
                LoginThrottle::Admission first = throttle_.Admit({Secret::Password, kAccount, owner.address, {}});
                if (first.guess)
                    first.guess->Failed();
            }
        }
        if (owner.started < 0 || second < owner.nextTry)
            return;
        LoginThrottle::Admission admission = throttle_.Admit({Secret::Password, kAccount, owner.address, owner.device});
        if (!admission.guess) {
            owner.nextTry = second + admission.waitSeconds;
            return;
        }
        admission.guess->Succeeded();
        waits.push_back(second - owner.started);
        owner.started = -1;
    }

    // The verdict on the cookie a browser got at an earlier login to the account.
    static DeviceVerdict KnownBrowserVerdict()
    {
        const DeviceTokens tokens(web::RandomHex(16));
        const std::string accountKey = ThrottleAccountKey({Secret::Password, kAccount, {}, {}});
        const auto now = DeviceTokens::Clock::now();
        return tokens.Check(tokens.Renewed({}, accountKey, now), accountKey, now);
    }

    long hours_;
    Clock::time_point now_ = Clock::time_point() + 1000h;
    InMemoryLoginThrottle throttle_;
};

std::vector<Attack> Attacks()
{
    auto oneAddress = [](long, long) { return std::vector<std::string>{"192.0.2.7"}; };
    return {
        {"as reported: 18 guesses in 2 min from one address, then 1 a minute",
         [](long second, long) {
             const bool opening = second < 120 && second % 7 == 0 && second / 7 < 18;
             const bool later = second >= 120 && second % 60 == 0;
             return opening || later ? std::vector<std::string>{"192.0.2.7"} : std::vector<std::string>{};
         }},
        {"one address, as fast as let through", oneAddress},
        {"50 addresses in turn, each as fast as let through",
         [](long, long) {
             std::vector<std::string> addresses;
             for (int a = 0; a < 50; ++a)
                 addresses.push_back(fmt::format("203.0.113.{}", a));
             return addresses;
         }},
        {"a new address for every guess (a botnet), as fast as let through",
         [](long, long guesses) {
             return std::vector<std::string>{
                 fmt::format("10.{}.{}.{}", guesses / 62500, guesses / 250 % 250, guesses % 250)};
         }},
    };
}

}  // namespace

int main(int argc, char** argv)
{
    const long hours = argc > 1 ? std::max(1L, std::atol(argv[1])) : 24;
    const ThrottlePolicy policy;
    std::cout << fmt::format(
        "Login throttle, {} simulated hours against one account. Budget per account and hour: {} "
        "(addresses the account logged in from: {} at once + {} an hour; without failures: {} + {}; "
        "others: {} + {}),\nand {} + {} more for browsers that logged in to the account before.\n"
        "Aims: the attacker at most 100 failed guesses per hour per account; the owner at an address "
        "without failures waits at most 5 s.\n\n",
        hours,
        policy.knownAddresses.burst + policy.knownAddresses.perHour + policy.cleanAddresses.burst +
            policy.cleanAddresses.perHour + policy.failingAddresses.burst + policy.failingAddresses.perHour,
        policy.knownAddresses.burst, policy.knownAddresses.perHour, policy.cleanAddresses.burst,
        policy.cleanAddresses.perHour, policy.failingAddresses.burst, policy.failingAddresses.perHour,
        policy.knownBrowsers.burst, policy.knownBrowsers.perHour);
    std::cout << "The owner's waits: from the usual address (no failures, a login before), from a new address\n"
                 "(no failures): worst and median, from a new address after one typo: worst, and from a new\n"
                 "address with the browser of an earlier login: worst.\n\n";
    std::cout << fmt::format("{:<74} {:>10} {:>8} {:>8} {:>9} {:>9} {:>9} {:>9}\n", "attack", "worst hour", "per hour",
                             "usual", "new", "median", "typo", "browser");
    for (const Attack& attack : Attacks()) {
        Simulation simulation(hours);
        const Figures f = simulation.Run(attack);
        std::cout << fmt::format("{:<74} {:>10} {:>8.1f} {:>7}s {:>8}s {:>8}s {:>8}s {:>8}s\n", attack.name,
                                 f.worstHour, f.perHour, f.regularWorst, f.ownerWorst, f.ownerMedian, f.typoWorst,
                                 f.browserWorst);
    }
    return 0;
}
