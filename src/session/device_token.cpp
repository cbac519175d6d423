/*
 * Makes and recognises the tokens that mark a browser as known to an account. No issued token is
 * stored on the server: a presented one is rebuilt from its issue time, the account and the key,
 * then compared, so the key is the one secret to keep. Check looks through a cookie for a token of
 * the account, and Renewed composes the cookie's next value after a login. MachineDeviceTokens
 * supplies the shared object for a data path, reading or creating the key file when it has none
 * yet. Replacing the key invalidates the tokens issued under the old one.
 */
#include "session/device_token.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "config/config_error.h"
#include "config/folders.h"
#include "config/text_file.h"
#include "web/text_util.h"

namespace hw {

namespace {

constexpr std::size_t kKeyBytes = 32;
// Must not be a character that occurs within a token, which is made of a decimal number, a dot and
// hex digits.
constexpr char kSeparator = '~';  // between the tokens of one cookie
// A token issued this far ahead of the clock still counts (clocks of several instances).
constexpr std::chrono::minutes kClockSkew{5};

std::string Hex(const unsigned char* bytes, std::size_t size)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // The high half comes first: byte 0x3c becomes "3c".
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 0xf];
    }
    return hex;
}

std::string HmacHex(const std::string& key, std::string_view text)
{
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac, &size) == nullptr)
        throw std::runtime_error("Could not compute a browser token");
    return Hex(mac, size);
}

// The views point into the cookie's text, which must outlive them. Empty pieces are dropped, so
// "a~~b" gives "a" and "b".
std::vector<std::string_view> Split(std::string_view cookie)
{
    std::vector<std::string_view> tokens;
    while (!cookie.empty()) {
        const auto end = cookie.find(kSeparator);
        if (std::string_view token = cookie.substr(0, end); !token.empty())
            tokens.push_back(token);
        cookie = end == std::string_view::npos ? std::string_view() : cookie.substr(end + 1);
    }
    return tokens;
}

// The issue time of a token "<seconds>.<mac>"; nullopt when it is not of that form or outside
// its lifetime at `now`.
std::optional<long long> IssuedAt(std::string_view token, DeviceTokens::Clock::time_point now)
{
    const auto dot = token.find('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    long long issued = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + dot, issued);
    // The whole part before the dot must be a number: "12x.ab" stops at the x and is refused.
    if (error != std::errc() || end != token.data() + dot)
        return std::nullopt;
    const auto at = DeviceTokens::Clock::time_point(std::chrono::seconds(issued));
    // A token three minutes ahead passes and one six minutes ahead does not; at exactly 90 days it
    // has expired. The MAC is not looked at here, so a result does not yet mean the token is
    // genuine.
    if (at > now + kClockSkew || now - at >= DeviceTokens::kLifetime)
        return std::nullopt;
    return issued;
}

std::optional<std::string> DecodeKey(std::string_view text)
{
    // CreateKeyFile ends the file with a newline, which has to go before the length is compared
    // with 64 digits.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    if (text.size() != kKeyBytes * 2)
        return std::nullopt;
    std::string key;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        // The end check catches a pair such as "3g", which parses without an error but uses one
        // character.
        if (error != std::errc() || end != text.data() + i + 2)
            return std::nullopt;
        key += static_cast<char>(value);
    }
    return key;
}

// Writes a new random key unless the file exists already. Through a private temporary file and
// link(), which never replaces a file: two processes starting at once end up with one key.
void CreateKeyFile(const std::string& path)
{
    unsigned char bytes[kKeyBytes];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw ConfigError("Could not make random bytes for the browser key");
    const std::string text = Hex(bytes, sizeof bytes) + "\n";
    // The temporary file lies beside the final one because link() works only within one file
    // system.
    const std::string temporary = path + "." + web::RandomHex(8) + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw ConfigError("Could not create " + temporary + ": " + std::strerror(errno));
    // A short write counts as a failure. The data is synced before the link, so the final name
    // does not appear ahead of its contents.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    // Saved at once, since close() and the later calls may overwrite errno.
    const int writeError = errno;
    ::close(fd);
    // EEXIST is a success: another process has made the key first, and the caller reads that one.
    const bool linked = written && (::link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST);
    const int linkError = errno;
    ::unlink(temporary.c_str());
    // Tested before the link, because a failed write leaves `linked` false too. The temporary file
    // is already removed when either error is thrown.
    if (!written)
        throw ConfigError("Could not write " + temporary + ": " + std::strerror(writeError));
    if (!linked)
        throw ConfigError("Could not create " + path + ": " + std::strerror(linkError));
}

std::string LoadOrCreateKey(const std::string& folder)
{
    const std::string path = IncludeTrailingPathDelimiter(folder) + kDeviceKeyFileName;
    std::optional<std::string> text = ReadFileIfExists(path);
    if (!text) {
        ForceDirectories(folder);
        CreateKeyFile(path);
        // Read back rather than taken from the bytes just made, since the file may hold another
        // process's key.
        text = ReadFileIfExists(path);
    }
    // A file that exists but cannot be decoded is not replaced; it ends in the error below.
    std::optional<std::string> key = text ? DecodeKey(*text) : std::nullopt;
    if (!key)
        throw ConfigError(path + " does not hold a browser key; remove it to have a new one made");
    return *key;
}

}  // namespace

DeviceTokens::DeviceTokens(std::string key) : key_(std::move(key)) {}

std::string DeviceTokens::Token(std::string_view accountKey, long long issued) const
{
    const std::string time = std::to_string(issued);
    // The leading word keeps this MAC apart from the "name" MAC that Check makes with the same
    // key.
    return time + "." + HmacHex(key_, "browser\n" + std::string(accountKey) + "\n" + time);
}

bool DeviceTokens::Valid(std::string_view token, std::string_view accountKey, Clock::time_point now) const
{
    const std::optional<long long> issued = IssuedAt(token, now);
    // The whole text is compared, so a time written differently, such as with a leading zero, does
    // not match.
    return issued && web::SecureEquals(token, Token(accountKey, *issued));
}

std::string DeviceTokens::Renewed(std::string_view cookie, std::string_view accountKey, Clock::time_point now) const
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    std::string renewed = Token(accountKey, seconds);
    // Starts at one for the new token, leaving room for three others. As new tokens go to the
    // front, those at the end of the cookie drop out first.
    std::size_t kept = 1;
    for (std::string_view token : Split(cookie)) {
        if (kept == kMaxAccounts)
            break;
        // Another account's token is judged by form and age alone, as its account is not known
        // here; its MAC is tested when that account logs in.
        if (!IssuedAt(token, now) || Valid(token, accountKey, now))
            continue;  // expired or malformed, or the account's old token
        (renewed += kSeparator) += token;
        ++kept;
    }
    return renewed;
}

DeviceVerdict DeviceTokens::Check(std::string_view cookie, std::string_view accountKey, Clock::time_point now) const
{
    for (std::string_view token : Split(cookie)) {
        // The throttle knows the browser by a name derived from the token, not by the token.
        if (Valid(token, accountKey, now))
            return {HmacHex(key_, "name\n" + std::string(token)).substr(0, 32)};
    }
    return {};
}

const DeviceTokens* MachineDeviceTokens(const std::string& machineDataPath,
                                        const std::function<void(const std::string&)>& log)
{
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<DeviceTokens>> tokens;
    static std::map<std::string, std::string> lastError;
    // Held during the file work as well, so simultaneous first calls make one object. `log` also
    // runs under it and must not call this function again.
    std::lock_guard lock(mutex);
    // Entries are never removed, so the returned pointer stays valid while the process runs
    // normally.
    if (auto it = tokens.find(machineDataPath); it != tokens.end())
        return it->second.get();
    try {
        auto made = std::make_unique<DeviceTokens>(LoadOrCreateKey(machineDataPath));
        lastError.erase(machineDataPath);
        return tokens.emplace(machineDataPath, std::move(made)).first->second.get();
    } catch (const std::exception& error) {
        std::string& last = lastError[machineDataPath];
        // The stored text is empty at the first failure, so that one is logged. Failures are not
        // cached as a result: the next call tries the file again, and a repaired key takes effect
        // without a restart.
        if (last != error.what() && log)
            log(std::string("Logins go on without known browsers: ") + error.what());
        last = error.what();
        return nullptr;
    }
}

}  // namespace hw
