#pragma once
// Slows down the guessing of secrets (login passwords, the current password on the password
// pages, the setup password) without locking the owner out. Every path that checks a secret
// asks the throttle first, keyed by the account and the client address, and tells it the
// outcome:
//
//   LoginThrottle::Admission admission = LoginThrottle::Shared().Admit({Secret::Password, id, address, verdict});
//   if (!admission.guess)
//       return TooManyAttemptsMessage(admission.waitSeconds);  // nothing was checked
//   ... check the secret ...
//   ok ? admission.guess->Succeeded() : admission.guess->Failed();
//
// `verdict` is what the browser's known-browser token says (DeviceTokens::Check; {} where the
// path checks none). A guess dropped without an outcome (the check could not run) gives its turn
// back.
//
// These rules hold together (the numbers are ThrottlePolicy's):
//  - one address guessing one account: a few failures free, then a delay after each failure
//    that doubles;
//  - one address over all accounts: the same with more failures free, so that one address
//    cannot try one password on every account;
//  - one account from every address: a budget of failed guesses per hour, kept in three
//    allowances. Addresses the account has logged in from lately draw from their own, then
//    addresses without failures from theirs, and addresses that have failed from the third, so
//    that an attacker's addresses cannot use up the owner's way in. All three together bound the
//    failures on an account in any hour, whatever set of addresses guesses;
//  - a browser the account has logged in from (it presents a valid known-browser token for the
//    account, device_token.h) draws from a fourth allowance of its own, from any address, and
//    is held up only by its own failures; after a few failures since its last login it counts
//    as unknown. So an owner on a new address with their usual browser is not locked out by
//    guesses from addresses that look as new as theirs.
//
// The throttle is an interface: the server keeps its state in memory (InMemoryLoginThrottle),
// and an implementation that keeps it in the database for several instances, or keys on the
// address a trusted proxy reports, plugs in through SetShared without touching the callers.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace hw {

// What kind of secret an attempt guesses. Each kind has its own accounts (an employee's password
// and the setup password never share a budget); one client address is one address for all.
enum class Secret {
    Password,       // an employee's password: the login and the current-password checks
    SetupPassword,  // the machine's setup password (the connection-only page)
};

// What the browser's known-browser token says about the attempt's account (DeviceTokens::Check).
struct DeviceVerdict {
    std::string device;  // the name of a valid token for the account; empty: none valid
    bool Trusted() const { return !device.empty(); }
};

struct LoginAttempt {
    Secret secret = Secret::Password;
    std::string account;        // the employee ID as typed; ignored for the setup password
    std::string clientAddress;  // empty when not known (the in-process test driver)
    DeviceVerdict device;       // not trusted unless the caller checked a token
};

class LoginThrottle;

enum class GuessOutcome { Failed, Succeeded, NotChecked };

// One admitted attempt. Move-only; destroyed without an outcome it counts as not checked.
class LoginGuess {
public:
    LoginGuess(LoginGuess&& other) noexcept;
    LoginGuess& operator=(LoginGuess&& other) noexcept;
    LoginGuess(const LoginGuess&) = delete;
    LoginGuess& operator=(const LoginGuess&) = delete;
    ~LoginGuess();

    void Failed() { Settle(GuessOutcome::Failed); }
    void Succeeded() { Settle(GuessOutcome::Succeeded); }

private:
    friend class LoginThrottle;
    LoginGuess(LoginThrottle* throttle, LoginAttempt attempt, int drawn);
    void Settle(GuessOutcome outcome);

    LoginThrottle* throttle_;
    LoginAttempt attempt_;
    int drawn_;
};

class LoginThrottle {
public:
    using Guess = LoginGuess;

    struct Admission {
        int waitSeconds = 0;         // when refused: seconds until the next attempt may go ahead
        std::optional<Guess> guess;  // when admitted: report the outcome through it
    };

    virtual ~LoginThrottle() = default;

    // The throttle of the server process (in memory unless SetShared installed another).
    static LoginThrottle& Shared();
    static void SetShared(std::unique_ptr<LoginThrottle> throttle);

    // Asks to check one attempt. When admitted, the attempt holds one turn of the account's
    // budget until its outcome is known; when refused, the secret must not be checked.
    virtual Admission Admit(const LoginAttempt& attempt) = 0;
    // Forgets every failure and budget (a test's fresh start).
    virtual void Clear() = 0;

protected:
    // `drawn` is what Admit put into the guess (which budget the turn came from).
    virtual void Settle(const LoginAttempt& attempt, int drawn, GuessOutcome outcome) = 0;
    Guess MakeGuess(LoginAttempt attempt, int drawn) { return Guess(this, std::move(attempt), drawn); }

private:
    friend class LoginGuess;
};

// How many failed guesses an account takes from one group of addresses: up to `burst` at once,
// and then `perHour` spread evenly over the hour. In any hour at most burst + perHour fail.
struct GuessAllowance {
    double burst = 10;
    double perHour = 60;
};

struct ThrottlePolicy {
    // One address against one account.
    int pairFreeFailures = 3;
    std::chrono::seconds pairFirstDelay{1};  // after the first failure past the free ones
    std::chrono::seconds pairMaxDelay{60};   // the delay doubles up to this
    // One address against all accounts together.
    int addressFreeFailures = 10;
    std::chrono::seconds addressFirstDelay{1};
    std::chrono::seconds addressMaxDelay{60};
    // One account from every address without a trusted browser: the sum of these three
    // allowances (burst + perHour) bounds the failed guesses per hour; 100 with these values.
    GuessAllowance knownAddresses{5, 5};      // addresses the account logged in from lately
    GuessAllowance cleanAddresses{10, 20};    // addresses without a failure (on any account)
    int typoFailures = 1;                     // failures that still leave an address "without"
    GuessAllowance failingAddresses{10, 50};  // the others
    std::chrono::hours knownFor{30 * 24};     // how long a login makes its address known
    // Browsers with a valid token for the account, from any address: a budget of their own on top
    // of the 100 (a token comes only from a login to the account). Its own failures delay it as
    // an address's do on one account; past `browserFailures` since its last login, kept for
    // `browserFailuresKept`, it counts as unknown.
    GuessAllowance knownBrowsers{5, 5};
    int browserFailures = 5;
    std::chrono::hours browserFailuresKept{24};
    // A failure is forgotten this long after an address's last one.
    std::chrono::seconds forgetAfter{15 * 60};
    // Records past this number are dropped, oldest first, so that a flood of made-up names
    // cannot grow the memory without end.
    std::size_t maxRecords = 100000;
};

class InMemoryLoginThrottle final : public LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    explicit InMemoryLoginThrottle(ThrottlePolicy policy = {}, Now now = {});

    Admission Admit(const LoginAttempt& attempt) override;
    void Clear() override;

    void SetPolicy(const ThrottlePolicy& policy);
    std::size_t RecordCount() const;

protected:
    void Settle(const LoginAttempt& attempt, int drawn, GuessOutcome outcome) override;

private:
    // Failures of one address (on one account, or on all).
    struct Failures {
        int count = 0;
        Clock::time_point last;
    };
    // A budget of turns that refills at a steady rate up to its burst.
    struct Bucket {
        double tokens = 0;
        Clock::time_point refilled;
    };
    enum Drawn { FromKnown, FromClean, FromFailing, FromBrowser, kAllowances };
    struct Account {
        Bucket buckets[kAllowances];
    };

    Clock::duration DelayAfter(const Failures& failures, int free, Clock::duration first, Clock::duration max) const;
    Clock::duration Remaining(const Failures* failures, int free, Clock::duration first, Clock::duration max,
                              Clock::time_point now) const;
    const GuessAllowance& AllowanceOf(int drawn) const;
    Bucket& Refilled(Account& account, int drawn, Clock::time_point now);
    const Failures* Recent(const std::map<std::string, Failures>& records, const std::string& key,
                           Clock::time_point now, Clock::duration forgetAfter) const;
    std::optional<Admission> AdmitBrowser(const LoginAttempt& attempt, Account& account, const std::string& accountKey,
                                          Clock::time_point now);
    void Sweep(Clock::time_point now);
    std::size_t RecordCountLocked() const;

    Now now_;
    mutable std::mutex mutex_;
    ThrottlePolicy policy_;
    std::map<std::string, Failures> pairs_;           // account key + address
    std::map<std::string, Failures> addresses_;       // address
    std::map<std::string, Account> accounts_;         // account key
    std::map<std::string, Clock::time_point> known_;  // account key + address: last login
    std::map<std::string, Failures> browsers_;        // account key + browser: since its login
    std::size_t settledSinceSweep_ = 0;
};

// The key of an account: the secret's kind and the ID as databases compare it (letter case and
// trailing blanks do not tell two accounts apart on every database, so they do not here either).
std::string ThrottleAccountKey(const LoginAttempt& attempt);

// "Too many failed attempts. Try again in N s." (shown as it stands, like "Invalid password").
std::string TooManyAttemptsMessage(int seconds);
// The client address for a log line; "an unknown address" when there is none.
std::string AddressText(const std::string& clientAddress);

}  // namespace hw
