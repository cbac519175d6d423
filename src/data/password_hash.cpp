#include "data/password_hash.h"

#include <sodium.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace hw {
namespace {

// Each hash takes crypto_pwhash_MEMLIMIT_INTERACTIVE (64 MiB); bound how many run at once so a
// burst of logins cannot exhaust memory.
class HashSlots {
public:
    void Acquire()
    {
        std::unique_lock lock(mutex_);
        free_.wait(lock, [this] { return inUse_ < kMaxConcurrent; });
        ++inUse_;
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
    static constexpr int kMaxConcurrent = 4;
    std::mutex mutex_;
    std::condition_variable free_;
    int inUse_ = 0;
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

std::string HashPassword(const std::string& password)
{
    EnsureSodium();
    SlotGuard slot;
    char record[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(record, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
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

}  // namespace hw
