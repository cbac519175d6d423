/*
 * Limits how fast secrets can be guessed, keeping failure counts and token budgets in memory.
 * Admit works out the delays owed by the address and the account, takes one token from a budget
 * and hands out a LoginGuess; that guess later calls Settle, which records the failure or puts the
 * token back. The maps share one mutex and the same composed keys, so Admit and Settle must build
 * those keys identically. Clean-up happens inside Settle, where Sweep drops records that have gone
 * stale or become too numerous.
 */
#include "session/login_throttle.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/ascii.h"

namespace hw {

namespace {

// Holds the process-wide throttle in a function-local static, so it is built on first use. The
// slot itself has no lock: SetShared belongs before requests are served, while no other thread
// calls Shared.
std::unique_ptr<LoginThrottle>& SharedSlot()
{
    static std::unique_ptr<LoginThrottle> throttle = std::make_unique<InMemoryLoginThrottle>();
    return throttle;
}

// Settled guesses, whatever their outcome, between two sweeps, so that stale records go even while
// the record limit is not reached.
constexpr std::size_t kSettlesPerSweep = 1000;

// Drops the records of `map` that `forgotten` says carry nothing, then, past `max`, the ones
// `older` orders first.
template <class Map, class Forgotten, class Older>
void Trim(Map& map, std::size_t max, Forgotten forgotten, Older older)
{
    std::erase_if(map, [&](const auto& entry) { return forgotten(entry.second); });
    // Stale records go in any case; the sort below is paid for only when the rest still exceeds
    // `max`.
    if (map.size() <= max)
        return;
    // Iterators are collected because a std::map cannot be sorted by value. Erasing one entry of a
    // std::map leaves the iterators to the others valid, which the loop below relies on.
    std::vector<typename Map::const_iterator> byAge;
    byAge.reserve(map.size());
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        byAge.push_back(it);
    std::sort(byAge.begin(), byAge.end(), [&](auto a, auto b) { return older(a->second, b->second); });
    // Cuts to half of `max` rather than to `max`, so the next few inserts do not force another
    // sort. With max 25001 and 25002 records left, 12502 are dropped and 12500 stay.
    const std::size_t drop = map.size() - max / 2;
    for (std::size_t i = 0; i < drop; ++i)
        map.erase(byAge[i]);
}

}  // namespace

LoginThrottle& LoginThrottle::Shared()
{
    return *SharedSlot();
}

// Destroys the previous throttle, to which outstanding guesses hold plain pointers, so those must
// be settled first. The argument must not be null, as Shared dereferences the slot.
void LoginThrottle::SetShared(std::unique_ptr<LoginThrottle> throttle)
{
    SharedSlot() = std::move(throttle);
}

LoginGuess::LoginGuess(LoginThrottle* throttle, LoginAttempt attempt, int drawn)
    : throttle_(throttle), attempt_(std::move(attempt)), drawn_(drawn)
{}

// Clearing the source's pointer leaves one owner of the turn; the moved-from guess then settles
// nothing when destroyed.
LoginGuess::LoginGuess(LoginGuess&& other) noexcept
    : throttle_(std::exchange(other.throttle_, nullptr)), attempt_(std::move(other.attempt_)), drawn_(other.drawn_)
{}

LoginGuess& LoginGuess::operator=(LoginGuess&& other) noexcept
{
    if (this != &other) {
        // The guess being overwritten still holds a turn, which has to go back before its fields
        // are replaced. The self-assignment test above keeps a guess from giving up its own turn
        // here.
        Settle(GuessOutcome::NotChecked);
        throttle_ = std::exchange(other.throttle_, nullptr);
        attempt_ = std::move(other.attempt_);
        drawn_ = other.drawn_;
    }
    return *this;
}

LoginGuess::~LoginGuess()
{
    Settle(GuessOutcome::NotChecked);
}

void LoginGuess::Settle(GuessOutcome outcome)
{
    if (throttle_ == nullptr)
        return;
    // The pointer is cleared before the call, so a turn is settled at most once: after Failed() or
    // Succeeded(), the destructor's NotChecked does nothing.
    LoginThrottle* throttle = std::exchange(throttle_, nullptr);
    throttle->Settle(attempt_, drawn_, outcome);
}

// ---- In memory ---------------------------------------------------------------------------------

namespace {

using Seconds = std::chrono::duration<double>;

}  // namespace

InMemoryLoginThrottle::InMemoryLoginThrottle(ThrottlePolicy policy, Now now)
    : now_(now ? std::move(now) : Now([] { return Clock::now(); })), policy_(policy)
{}

void InMemoryLoginThrottle::SetPolicy(const ThrottlePolicy& policy)
{
    std::lock_guard lock(mutex_);
    // Existing buckets keep their tokens until Refilled next touches them, which caps them at the
    // new burst.
    policy_ = policy;
}

void InMemoryLoginThrottle::Clear()
{
    std::lock_guard lock(mutex_);
    pairs_.clear();
    addresses_.clear();
    accounts_.clear();
    known_.clear();
    browsers_.clear();
}

std::size_t InMemoryLoginThrottle::RecordCount() const
{
    std::lock_guard lock(mutex_);
    return RecordCountLocked();
}

// The caller must hold mutex_. Settle uses this variant because std::mutex cannot be locked again
// by the thread that owns it.
std::size_t InMemoryLoginThrottle::RecordCountLocked() const
{
    return pairs_.size() + addresses_.size() + accounts_.size() + known_.size() + browsers_.size();
}

// The delay owed after the latest failure. With 3 free, a first delay of 1 s and a maximum of 60
// s, failure 4 costs 1 s, failure 5 costs 2 s, failure 9 costs 32 s, and failure 10 would cost 64
// s but is capped at 60.
InMemoryLoginThrottle::Clock::duration InMemoryLoginThrottle::DelayAfter(const Failures& failures, int free,
                                                                         Clock::duration first,
                                                                         Clock::duration max) const
{
    const int past = failures.count - free;
    if (past <= 0)
        return Clock::duration::zero();
    Clock::duration delay = first;
    // Stopping at `max` also keeps a very large count from overflowing the duration.
    for (int i = 1; i < past && delay < max; ++i)
        delay *= 2;
    return std::min(delay, max);
}

// The part of the delay still ahead, measured from the last failure: 5 pair failures owe 2 s, so 1
// s later 1 s remains. Null, as Recent returns it, means no delay.
InMemoryLoginThrottle::Clock::duration InMemoryLoginThrottle::Remaining(const Failures* failures, int free,
                                                                        Clock::duration first, Clock::duration max,
                                                                        Clock::time_point now) const
{
    if (failures == nullptr)
        return Clock::duration::zero();
    const Clock::time_point allowed = failures->last + DelayAfter(*failures, free, first, max);
    return allowed > now ? allowed - now : Clock::duration::zero();
}

// Finds a record that still counts, or null. A record exactly `forgetAfter` old is already
// forgotten, matching the >= tests in Settle and Sweep. The pointer leads into the map, so it is
// good only while the lock is held and the record stays.
const InMemoryLoginThrottle::Failures* InMemoryLoginThrottle::Recent(const std::map<std::string, Failures>& records,
                                                                     const std::string& key, Clock::time_point now,
                                                                     Clock::duration forgetAfter) const
{
    auto it = records.find(key);
    if (it == records.end() || it->second.count == 0 || now - it->second.last >= forgetAfter)
        return nullptr;
    return &it->second;
}

const GuessAllowance& InMemoryLoginThrottle::AllowanceOf(int drawn) const
{
    switch (drawn) {
    case FromKnown:
        return policy_.knownAddresses;
    case FromClean:
        return policy_.cleanAddresses;
    case FromBrowser:
        return policy_.knownBrowsers;
    default:
        return policy_.failingAddresses;
    }
}

// Buckets are topped up lazily, when looked at, so no timer is needed. With burst 5 and 5 per
// hour, 2 tokens become 4.5 after half an hour and stop at 5 after two hours.
InMemoryLoginThrottle::Bucket& InMemoryLoginThrottle::Refilled(Account& account, int drawn, Clock::time_point now)
{
    Bucket& bucket = account.buckets[drawn];
    const GuessAllowance& allowance = AllowanceOf(drawn);
    // Fractions of an hour count, so tokens are rarely whole numbers; callers therefore test for
    // at least 1. Negative elapsed time is clamped to zero below.
    const double hours = Seconds(now - bucket.refilled).count() / 3600.0;
    bucket.tokens = std::min(allowance.burst, bucket.tokens + std::max(0.0, hours) * allowance.perHour);
    bucket.refilled = now;
    return bucket;
}

LoginThrottle::Admission InMemoryLoginThrottle::Admit(const LoginAttempt& attempt)
{
    std::lock_guard lock(mutex_);
    const Clock::time_point now = now_();
    const std::string accountKey = ThrottleAccountKey(attempt);
    const std::string pairKey = accountKey + '\n' + attempt.clientAddress;
    // Both waits are computed before any budget is touched, because the known-address path looks
    // at the pair's wait alone.
    const Clock::duration pairWait =
        Remaining(Recent(pairs_, pairKey, now, policy_.forgetAfter), policy_.pairFreeFailures, policy_.pairFirstDelay,
                  policy_.pairMaxDelay, now);
    const Failures* address = Recent(addresses_, attempt.clientAddress, now, policy_.forgetAfter);
    const Clock::duration addressWait =
        Remaining(address, policy_.addressFreeFailures, policy_.addressFirstDelay, policy_.addressMaxDelay, now);

    // A new account starts with full buckets stamped now. A default Bucket is empty, so skipping
    // this would make the first attempt depend on the clock's epoch.
    auto [it, added] = accounts_.try_emplace(accountKey);
    if (added) {
        for (int drawn = 0; drawn < kAllowances; ++drawn)
            it->second.buckets[drawn] = {AllowanceOf(drawn).burst, now};
    }
    if (std::optional<Admission> browser = AdmitBrowser(attempt, it->second, accountKey, now)) {
        // An account created just for this refused attempt is removed again, so made-up names do
        // not pile up. An existing one stays, since its buckets may be partly spent.
        if (!browser->guess && added)
            accounts_.erase(it);
        return std::move(*browser);
    }
    // An address the owner logged in from lately is held up only by its own failures; past its
    // allowance it is treated like any other address.
    const auto known = known_.find(pairKey);
    // Refilled stands last because it changes the bucket; the cheaper tests decide first. The
    // address-wide wait is left out on purpose: failures on other accounts do not hold up a known
    // address.
    if (known != known_.end() && now - known->second < policy_.knownFor && pairWait == Clock::duration::zero() &&
        Refilled(it->second, FromKnown, now).tokens >= 1) {
        it->second.buckets[FromKnown].tokens -= 1;
        return {0, MakeGuess(attempt, FromKnown)};
    }

    // One typo does not make an address suspect; each address so takes at most that many more
    // turns from the allowance of clean addresses, which is bounded all the same.
    const int drawn = address == nullptr || address->count <= policy_.typoFailures ? FromClean : FromFailing;
    Clock::duration wait = std::max(pairWait, addressWait);
    Bucket& bucket = Refilled(it->second, drawn, now);
    // Less than one token means waiting for the missing fraction. At 0.5 tokens and 20 per hour
    // that is 0.5 * 3600 / 20 = 90 s. A rate of zero would divide by zero, so forgetAfter serves
    // as the wait instead.
    if (bucket.tokens < 1) {
        const double perHour = AllowanceOf(drawn).perHour;
        const Clock::duration refill =
            perHour > 0 ? std::chrono::duration_cast<Clock::duration>(Seconds((1 - bucket.tokens) * 3600.0 / perHour))
                        : std::chrono::duration_cast<Clock::duration>(policy_.forgetAfter);
        wait = std::max(wait, refill);
    }
    if (wait > Clock::duration::zero()) {
        if (added)
            accounts_.erase(it);  // a refused attempt leaves nothing behind
        // Rounded up: "try again in 0 s" would be refused once more.
        return {static_cast<int>(std::chrono::ceil<std::chrono::seconds>(wait).count()), std::nullopt};
    }
    // The token is taken once nothing can refuse the attempt any more, so a refusal costs the
    // account no turn.
    bucket.tokens -= 1;
    return {0, MakeGuess(attempt, drawn)};
}

// The owner's browser (a valid token for the account) with few failures of its own: neither the
// address's failures nor the other allowances hold it up. nullopt: it is treated as any browser.
std::optional<LoginThrottle::Admission> InMemoryLoginThrottle::AdmitBrowser(const LoginAttempt& attempt,
                                                                            Account& account,
                                                                            const std::string& accountKey,
                                                                            Clock::time_point now)
{
    if (!attempt.device.Trusted())
        return std::nullopt;
    // Counts at or past browserFailures lose the browser's privilege. With the default policy, 4
    // failures still mean a 1 s delay here, while 5 send the attempt to the ordinary address
    // rules.
    const Failures* failures =
        Recent(browsers_, accountKey + '\n' + attempt.device.device, now, policy_.browserFailuresKept);
    if (failures != nullptr && failures->count >= policy_.browserFailures)
        return std::nullopt;
    const Clock::duration wait =
        Remaining(failures, policy_.pairFreeFailures, policy_.pairFirstDelay, policy_.pairMaxDelay, now);
    // A pending delay is a final refusal, not nullopt; otherwise the browser could skip its own
    // delay by falling through to the address allowances. An empty bucket below does fall through.
    if (wait > Clock::duration::zero())
        return Admission{static_cast<int>(std::chrono::ceil<std::chrono::seconds>(wait).count()), std::nullopt};
    Bucket& bucket = Refilled(account, FromBrowser, now);
    if (bucket.tokens < 1)
        return std::nullopt;
    bucket.tokens -= 1;
    return Admission{0, MakeGuess(attempt, FromBrowser)};
}

// Reached through LoginGuess. Failed leaves the token spent and raises the counts; the other two
// outcomes return it, and Succeeded also clears the owner's failures.
void InMemoryLoginThrottle::Settle(const LoginAttempt& attempt, int drawn, GuessOutcome outcome)
{
    std::lock_guard lock(mutex_);
    const Clock::time_point now = now_();
    const std::string accountKey = ThrottleAccountKey(attempt);
    const std::string pairKey = accountKey + '\n' + attempt.clientAddress;
    if (outcome == GuessOutcome::Failed) {
        // The turn stays spent: that is what the budget counts.
        for (auto* record : {&pairs_[pairKey], &addresses_[attempt.clientAddress]}) {
            // A stale count starts again at 1 instead of continuing; a record just created by
            // operator[] has count 0 either way.
            if (now - record->last >= policy_.forgetAfter)
                record->count = 0;
            ++record->count;
            record->last = now;
        }
        // Whichever allowance it drew from, a trusted browser's failure counts against its trust.
        if (attempt.device.Trusted()) {
            Failures& browser = browsers_[accountKey + '\n' + attempt.device.device];
            if (now - browser.last >= policy_.browserFailuresKept)
                browser.count = 0;
            ++browser.count;
            browser.last = now;
        }
    } else if (auto it = accounts_.find(accountKey); it != accounts_.end()) {
        // Neither the owner's logins nor attempts that were never checked use up the budget.
        Bucket& bucket = Refilled(it->second, drawn, now);
        // Refilling first and then capping at the burst keeps a returned turn from lifting the
        // bucket above its limit. If a sweep removed the account meanwhile, there is nothing to
        // give back.
        bucket.tokens = std::min(AllowanceOf(drawn).burst, bucket.tokens + 1);
    }
    if (outcome == GuessOutcome::Succeeded) {
        known_[pairKey] = now;
        if (attempt.device.Trusted())
            browsers_.erase(accountKey + '\n' + attempt.device.device);
        // The owner's own typos from this address are forgiven, there and on the address.
        if (auto pair = pairs_.find(pairKey); pair != pairs_.end()) {
            // Takes off just this account's share: an address with 7 failures, 2 of them on this
            // account, keeps 5. The floor at 0 matters when the address count was restarted while
            // an old pair record still held its larger count.
            if (auto address = addresses_.find(attempt.clientAddress); address != addresses_.end())
                address->second.count = std::max(0, address->second.count - pair->second.count);
            pairs_.erase(pair);
        }
    }
    if (++settledSinceSweep_ >= kSettlesPerSweep || RecordCountLocked() > policy_.maxRecords) {
        settledSinceSweep_ = 0;
        Sweep(now);
    }
}

// A record equal to a fresh one (failures forgotten, a budget full again) carries nothing.
void InMemoryLoginThrottle::Sweep(Clock::time_point now)
{
    // Each of the five maps gets its own limit; a maxRecords of 100000 gives 25001. The + 1 keeps
    // the limit above zero for tiny settings.
    const std::size_t max = policy_.maxRecords / 4 + 1;
    auto quiet = [&](const Failures& f) { return f.count == 0 || now - f.last >= policy_.forgetAfter; };
    auto older = [](const Failures& a, const Failures& b) { return a.last < b.last; };
    Trim(pairs_, max, quiet, older);
    Trim(
        browsers_, max, [&](const Failures& f) { return f.count == 0 || now - f.last >= policy_.browserFailuresKept; },
        older);
    Trim(addresses_, max, quiet, older);
    Trim(
        known_, max, [&](Clock::time_point at) { return now - at >= policy_.knownFor; },
        [](Clock::time_point a, Clock::time_point b) { return a < b; });
    // Refills the buckets and returns their sum, so accounts can be compared by how much budget
    // they have left.
    auto left = [&](Account& a) {
        double tokens = 0;
        for (int drawn = 0; drawn < kAllowances; ++drawn)
            tokens += Refilled(a, drawn, now).tokens;
        return tokens;
    };
    // Summed in the same order as in `left`, so an untouched account matches exactly, without a
    // rounding tolerance. The default bursts give 5 + 10 + 10 + 5 = 30.
    double full = 0;
    for (int drawn = 0; drawn < kAllowances; ++drawn)
        full += AllowanceOf(drawn).burst;
    // Computed up front because Trim hands out const accounts, which Refilled cannot update. Map
    // nodes do not move, so their addresses serve as keys.
    std::map<const Account*, double> tokens;
    for (auto& [key, account] : accounts_)
        tokens[&account] = left(account);
    // Accounts have no single age, so the fullest go first: they lose the least when a later
    // attempt recreates them with full buckets.
    Trim(
        accounts_, max, [&](const Account& a) { return tokens[&a] >= full; },
        [&](const Account& a, const Account& b) { return tokens[&a] > tokens[&b]; });
}

std::string ThrottleAccountKey(const LoginAttempt& attempt)
{
    // The "password:" prefix below keeps an employee whose ID is "setup" apart from this key.
    // "JDoe " becomes "password:jdoe"; leading blanks are kept.
    if (attempt.secret == Secret::SetupPassword)
        return "setup";
    std::string id = attempt.account;
    while (!id.empty() && (id.back() == ' ' || id.back() == '\t'))
        id.pop_back();
    return "password:" + AsciiLowerCase(id);
}

std::string TooManyAttemptsMessage(int seconds)
{
    return "Too many failed attempts. Try again in " + std::to_string(seconds) + " s.";
}

std::string AddressText(const std::string& clientAddress)
{
    return clientAddress.empty() ? "an unknown address" : clientAddress;
}

}  // namespace hw
