#include "data/password_hash.h"

#include <argon2.h>
#include <fmt/format.h>
#include <sodium.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace hw {
namespace {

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

// Argon2id at OWASP's recommended minimum (19 MiB, two passes, one lane). libsodium's
// "interactive" preset (64 MiB) cost about 0.3 s per login on a small server, which users notice
// at every login, for no protection the minimum does not give.
constexpr std::uint32_t kTimeCost = 2;
constexpr std::uint32_t kMemoryKiB = 19 * 1024;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

// Argon2's working memory comes from here rather than from the library's own allocation: a
// fresh 19 MiB of small pages costs more to fault in than the hash itself (about 60 ms instead
// of 22 ms per login on a small virtual server). So a work area is laid on 2 MiB boundaries
// and asks for huge pages, is faulted in at once, and one of them is kept for the next hash
// (logins at the same moment get areas of their own, unmapped after use). The library wipes
// an area before it hands it back, so the area kept holds nothing of a password.
constexpr std::size_t kHugePage = 2 * 1024 * 1024;

class SpareWorkArea {
public:
    std::uint8_t* Take(std::size_t bytes)
    {
        std::lock_guard lock(mutex_);
        if (bytes != std::size_t{kMemoryKiB} * 1024)
            return nullptr;
        return std::exchange(area_, nullptr);
    }
    // False when one is kept already, or for an area of other costs than today's (an older
    // record's): the caller unmaps its own.
    bool Keep(std::uint8_t* area, std::size_t bytes)
    {
        std::lock_guard lock(mutex_);
        if (area_ != nullptr || bytes != std::size_t{kMemoryKiB} * 1024)
            return false;
        area_ = area;
        return true;
    }

private:
    std::mutex mutex_;
    std::uint8_t* area_ = nullptr;  // of kMemoryKiB
};

SpareWorkArea& Spare()
{
    static SpareWorkArea spare;
    return spare;
}

int AllocateWorkArea(std::uint8_t** memory, std::size_t bytes)
{
    if (std::uint8_t* kept = Spare().Take(bytes)) {
        *memory = kept;
        return ARGON2_OK;
    }
    const std::size_t length = bytes + kHugePage;
    void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return ARGON2_MEMORY_ALLOCATION_ERROR;
    const auto base = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t start = (base + kHugePage - 1) & ~(kHugePage - 1);
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t end = start + ((bytes + page - 1) & ~(page - 1));
    // Only the aligned part stays mapped, so that freeing needs nothing but its start and size.
    if (start > base)
        munmap(mapped, start - base);
    if (base + length > end)
        munmap(reinterpret_cast<void*>(end), base + length - end);
    auto* area = reinterpret_cast<std::uint8_t*>(start);
    madvise(area, bytes, MADV_HUGEPAGE);
    // Faulted in before the hash starts: one page at a time from inside it costs far more.
    // Kernels before 5.14 do not know the advice; touching every page does the same.
    bool populated = false;
#ifdef MADV_POPULATE_WRITE
    populated = madvise(area, bytes, MADV_POPULATE_WRITE) == 0;
#endif
    if (!populated)
        std::memset(area, 0, bytes);
    *memory = area;
    return ARGON2_OK;
}

void FreeWorkArea(std::uint8_t* memory, std::size_t bytes)
{
    if (!Spare().Keep(memory, bytes))
        munmap(memory, bytes);
}

// What a stored record may ask of one login before it is refused unread.
constexpr std::size_t kMaxRecordLength = 255;  // the width of the column that stores it
constexpr std::uint32_t kMaxMemoryKiB = 1024 * 1024;
constexpr std::uint32_t kMaxTimeCost = 64;

// A PHC string "$argon2id$v=19$m=<KiB>,t=<passes>,p=<lanes>$<salt>$<hash>", salt and hash in
// base64 without padding, as libsodium and the reference library write it.
struct HashRecord {
    std::uint32_t version = ARGON2_VERSION_13;
    std::uint32_t memoryKiB = 0;
    std::uint32_t timeCost = 0;
    std::uint32_t lanes = 0;
    std::vector<std::uint8_t> salt;
    std::vector<std::uint8_t> hash;
};

bool ReadNumber(std::string_view& text, std::string_view key, std::uint32_t& value)
{
    if (text.substr(0, key.size()) != key)
        return false;
    text.remove_prefix(key.size());
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data() || (text[0] == '0' && end - text.data() > 1))
        return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

bool ReadBase64(std::string_view text, std::vector<std::uint8_t>& bytes)
{
    if (text.empty())
        return false;  // neither salt nor hash may be empty
    bytes.resize(text.size());
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0 ||
        end != text.data() + text.size())
        return false;
    bytes.resize(length);
    return true;
}

std::string Base64(const std::vector<std::uint8_t>& bytes)
{
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL_NO_PADDING), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::optional<HashRecord> ParseRecord(std::string_view text)
{
    constexpr std::string_view kPrefix = "$argon2id$";
    if (text.size() > kMaxRecordLength || text.substr(0, kPrefix.size()) != kPrefix)
        return std::nullopt;
    text.remove_prefix(kPrefix.size());
    HashRecord record;
    record.version = ARGON2_VERSION_10;  // a record without "v=" predates version 1.3
    if (text.substr(0, 2) == "v=") {
        if (!ReadNumber(text, "v=", record.version) || text.substr(0, 1) != "$")
            return std::nullopt;
        text.remove_prefix(1);
    }
    if (!ReadNumber(text, "m=", record.memoryKiB) || !ReadNumber(text, ",t=", record.timeCost) ||
        !ReadNumber(text, ",p=", record.lanes) || text.substr(0, 1) != "$")
        return std::nullopt;
    text.remove_prefix(1);
    const std::size_t cut = text.find('$');
    if (cut == std::string_view::npos || !ReadBase64(text.substr(0, cut), record.salt) ||
        !ReadBase64(text.substr(cut + 1), record.hash))
        return std::nullopt;
    // Bounds of the algorithm, and of what one login may cost this server.
    if ((record.version != ARGON2_VERSION_10 && record.version != ARGON2_VERSION_13) || record.lanes != 1 ||
        record.timeCost < 1 || record.timeCost > kMaxTimeCost || record.memoryKiB < 8 ||
        record.memoryKiB > kMaxMemoryKiB || record.salt.size() < ARGON2_MIN_SALT_LENGTH || record.hash.size() < 16 ||
        record.hash.size() > 64)
        return std::nullopt;
    return record;
}

// The raw Argon2id hash of the password with the record's costs and salt.
std::vector<std::uint8_t> ComputeHash(const std::string& password, const HashRecord& record, std::size_t length)
{
    std::vector<std::uint8_t> out(length);
    std::vector<std::uint8_t> salt = record.salt;
    std::vector<std::uint8_t> secret(password.begin(), password.end());
    argon2_context context{};
    context.out = out.data();
    context.outlen = static_cast<std::uint32_t>(out.size());
    context.pwd = secret.empty() ? nullptr : secret.data();
    context.pwdlen = static_cast<std::uint32_t>(secret.size());
    context.salt = salt.data();
    context.saltlen = static_cast<std::uint32_t>(salt.size());
    context.t_cost = record.timeCost;
    context.m_cost = record.memoryKiB;
    context.lanes = record.lanes;
    context.threads = 1;
    context.version = record.version;
    context.allocate_cbk = AllocateWorkArea;
    context.free_cbk = FreeWorkArea;
    const int result = argon2_ctx(&context, Argon2_id);
    sodium_memzero(secret.data(), secret.size());
    if (result != ARGON2_OK)
        throw std::runtime_error(std::string("A password could not be hashed: ") + argon2_error_message(result));
    return out;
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
    HashRecord record;
    record.memoryKiB = kMemoryKiB;
    record.timeCost = kTimeCost;
    record.lanes = 1;
    record.salt.resize(kSaltBytes);
    randombytes_buf(record.salt.data(), record.salt.size());
    SlotGuard slot;
    record.hash = ComputeHash(password, record, kHashBytes);
    return fmt::format("$argon2id$v={}$m={},t={},p={}${}${}", record.version, record.memoryKiB, record.timeCost,
                       record.lanes, Base64(record.salt), Base64(record.hash));
}

bool IsPasswordHashRecord(const std::string& stored)
{
    return stored.rfind("$argon2id$", 0) == 0;
}

bool VerifyPasswordHash(const std::string& record, const std::string& password)
{
    const std::optional<HashRecord> parsed = ParseRecord(record);
    if (!parsed)
        return false;
    EnsureSodium();
    SlotGuard slot;
    const std::vector<std::uint8_t> hash = ComputeHash(password, *parsed, parsed->hash.size());
    return sodium_memcmp(hash.data(), parsed->hash.data(), hash.size()) == 0;
}

bool PasswordHashNeedsUpgrade(const std::string& record)
{
    const std::optional<HashRecord> parsed = ParseRecord(record);
    return parsed &&
           (parsed->version != ARGON2_VERSION_13 || parsed->memoryKiB != kMemoryKiB || parsed->timeCost != kTimeCost ||
            parsed->salt.size() != kSaltBytes || parsed->hash.size() != kHashBytes);
}

}  // namespace hw
