/*
 * Moves whole files between disk and memory as raw bytes and, separately, converts such bytes to
 * and from UTF-8. The encoding that DecodeText reports can be handed back to EncodeText, so that a
 * rewritten file keeps its form. Two small owner classes close the descriptor and delete the
 * temporary file on each way out, a thrown ConfigError included.
 */
#include "config/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "config/codepage.h"
#include "config/config_error.h"

namespace hw {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

class UniqueFd {
public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    // The source is left with -1, so a descriptor has one owner and is closed once.
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Closes now so that a failing close (delayed write error) can be reported.
    bool Close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    void Reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    int fd_;
};

std::string ErrnoText(int error)
{
    return std::generic_category().message(error);
}

// The error number comes in as an argument, so errno is read before building the message can
// change it.
[[noreturn]] void ThrowFileError(std::string_view what, const std::string& path, int error)
{
    throw ConfigError(fmt::format("{} \"{}\". {}", what, path, ErrnoText(error)));
}

bool StartsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

void WriteAll(int fd, std::string_view bytes, const std::string& path)
{
    // A write may take fewer bytes than offered; those taken are dropped from the front and the
    // rest is offered again.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            ThrowFileError("Cannot write file", path, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

mode_t ModeFor(const std::string& path, FileMode mode)
{
    if (mode == FileMode::Private)
        return 0600;
    struct stat st {};
    // The mask drops the file type bits that stat returns along with the permissions.
    if (::stat(path.c_str(), &st) == 0)
        return st.st_mode & 07777;
    return 0644;
}

// Removes the temporary file unless the rename took it over.
class TempFileGuard {
public:
    explicit TempFileGuard(std::string path) : path_(std::move(path)) {}
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;
    ~TempFileGuard()
    {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    // An empty path tells the destructor that there is nothing to delete.
    void Release() { path_.clear(); }

private:
    std::string path_;
};

}  // namespace

// The marks are tested first: a UTF-8 mark is itself valid UTF-8 and would otherwise stay in the
// text as a character. Windows-1252 comes last because nothing in the bytes announces it. Plain
// ASCII and empty input count as Utf8.
DecodedText DecodeText(std::string_view bytes)
{
    if (StartsWith(bytes, kUtf16LeBom))
        return {Utf16LeToUtf8(bytes.substr(kUtf16LeBom.size())), TextEncoding::Utf16LeBom};
    if (StartsWith(bytes, kUtf8Bom))
        return {SanitizeUtf8(bytes.substr(kUtf8Bom.size())), TextEncoding::Utf8Bom};
    if (IsValidUtf8(bytes))
        return {std::string(bytes), TextEncoding::Utf8};
    return {Cp1252ToUtf8(bytes), TextEncoding::Windows1252};
}

std::string EncodeText(std::string_view text, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8Bom:
        return std::string(kUtf8Bom) + SanitizeUtf8(text);
    case TextEncoding::Utf16LeBom:
        return std::string(kUtf16LeBom) + Utf8ToUtf16Le(text);
    case TextEncoding::Windows1252:
        return Utf8ToCp1252(text);
    case TextEncoding::Utf8:
        break;
    }
    return SanitizeUtf8(text);
}

std::string DetectLineBreak(std::string_view text)
{
    // A single "\r\n" anywhere decides, so a text with mixed line breaks gets "\r\n".
    return text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
}

std::optional<std::string> ReadFileIfExists(const std::string& path)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        // Only a missing file is an ordinary answer; a refused permission, for example, throws.
        if (errno == ENOENT)
            return std::nullopt;
        ThrowFileError("Cannot open file", path, errno);
    }
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ThrowFileError("Cannot read file", path, errno);
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

void WriteFileAtomic(const std::string& path, std::string_view bytes, FileMode mode)
{
    // Asked before the rename, while the old file is still there to give its mode.
    const mode_t permissions = ModeFor(path, mode);
    // mkostemp writes the chosen name over the X's, so tempPath must be a modifiable string and
    // holds the real name afterwards.
    std::string tempPath = path + ".XXXXXX";
    UniqueFd fd(::mkostemp(tempPath.data(), O_CLOEXEC));
    if (!fd.Valid())
        ThrowFileError("Cannot create file", path, errno);
    TempFileGuard guard(tempPath);
    if (::fchmod(fd.Get(), permissions) != 0)
        ThrowFileError("Cannot create file", path, errno);
    WriteAll(fd.Get(), bytes, path);
    // The bytes must reach the disk before the rename; otherwise a crash could leave the final
    // name on an incomplete file.
    if (::fsync(fd.Get()) != 0)
        ThrowFileError("Cannot write file", path, errno);
    if (!fd.Close())
        ThrowFileError("Cannot write file", path, errno);
    if (::rename(tempPath.c_str(), path.c_str()) != 0)
        ThrowFileError("Cannot create file", path, errno);
    // The temporary name is gone after the rename, so the guard must not unlink it.
    guard.Release();
}

}  // namespace hw
