#include "data/password_hash.h"

#include <sodium.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stdexcept>

namespace hw {
namespace {

// Argon2id at OWASP's recommended minimum (19 MiB, two passes, one lane). libsodium's
// "interactive" preset (64 MiB) cost about 0.3 s per login on a small server, which users notice
// at every login, for no protection the minimum does not give.
constexpr unsigned long long kOpsLimit = 2;
constexpr std::size_t kMemLimit = 19 * 1024 * 1024;

// Bounds the hashes of the process: a few run at once, so that a burst of logins cannot exhaust
// memory, and a few more may wait for them. A caller waits on its request thread, so past that
// bound it is refused at once: the request threads (8) must stay free for everyone else's
// pages, events and files while logins pile up.
class HashSlots {
public:
    void Acquire()
    {
        std::unique_lock lock(mutex_);
        if (inUse_ >= maxConcurrent_ && waiting_ >= maxWaiting_)
            throw PasswordHashBusy();
        ++waiting_;
        free_.wait(lock, [this] { return inUse_ < maxConcurrent_; });
        --waiting_;
        ++inUse_;
    }
    void SetLimits(int concurrent, int waiting)
    {
        {
            std::lock_guard lock(mutex_);
            maxConcurrent_ = concurrent;
            maxWaiting_ = waiting;
        }
        free_.notify_all();
    }
    void Release()
    {
        {
            std::lock_guard lock(mutex_);
            --inUse_;
        }
        free_.notify_one();
    }

private:
    int maxConcurrent_ = 4;  // memory: 19 MiB each
    int maxWaiting_ = 2;
    std::mutex mutex_;
    std::condition_variable free_;
    int inUse_ = 0;
    int waiting_ = 0;
};

HashSlots& Slots()
{
    static HashSlots slots;
    return slots;
}

struct SlotGuard {
    SlotGuard() { Slots().Acquire(); }
    ~SlotGuard() { Slots().Release(); }
};

void EnsureSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("The password hashing library could not be initialised.");
}

}  // namespace

void SetPasswordHashThreads(int requestThreads)
{
    const int concurrent = std::clamp(requestThreads / 2, 1, 4);
    const int waiting = std::clamp(requestThreads - concurrent - 2, 0, 2);
    Slots().SetLimits(concurrent, waiting);
}

std::string HashPassword(const std::string& password)
{
    EnsureSodium();
    SlotGuard slot;
    char record[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(record, password.data(), password.size(), kOpsLimit, kMemLimit) != 0)
        throw std::runtime_error("Out of memory while hashing a password.");
    return record;
}

bool IsPasswordHashRecord(const std::string& stored)
{
    return stored.rfind("$argon2id$", 0) == 0;
}

bool VerifyPasswordHash(const std::string& record, const std::string& password)
{
    if (!IsPasswordHashRecord(record) || record.size() >= crypto_pwhash_STRBYTES)
        return false;
    EnsureSodium();
    SlotGuard slot;
    return crypto_pwhash_str_verify(record.c_str(), password.data(), password.size()) == 0;
}

bool PasswordHashNeedsUpgrade(const std::string& record)
{
    if (!IsPasswordHashRecord(record) || record.size() >= crypto_pwhash_STRBYTES)
        return false;
    EnsureSodium();
    return crypto_pwhash_str_needs_rehash(record.c_str(), kOpsLimit, kMemLimit) == 1;
}

}  // namespace hw
