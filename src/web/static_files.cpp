#include "web/static_files.h"

#include "base/ascii.h"
#include "web/http/file_handle.h"
#include "web/http/http_target.h"

#include "web/text_util.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/openat2.h>
#endif

namespace hw::web {

// The path of an origin-form or absolute-form target, still encoded.
static std::optional<std::string_view> RawPath(std::string_view target)
{
    if (std::size_t scheme = target.find("://"); scheme != std::string_view::npos && !target.starts_with('/')) {
        std::size_t slash = target.find('/', scheme + 3);
        if (slash == std::string_view::npos)
            return std::string_view("/");
        target.remove_prefix(slash);
    }
    if (!target.starts_with('/'))
        return std::nullopt;
    return target.substr(0, target.find_first_of("?#"));
}

// Separators and NUL must never arrive encoded: a file name has no use for them.
static bool HasForbiddenEscape(std::string_view rawPath)
{
    std::string lower = AsciiLowerCase(rawPath);
    for (std::string_view escape : {"%2f", "%5c", "%00"}) {
        if (lower.find(escape) != std::string::npos)
            return true;
    }
    return false;
}

static bool IsSafeSegment(std::string_view segment)
{
    if (segment.starts_with('.'))
        return false;  // "..", "." and hidden files
    return std::none_of(segment.begin(), segment.end(),
                        [](unsigned char c) { return c < 0x20 || c == 0x7F || c == '\\' || c == '%' || c == ':'; });
}

// The folder-relative path the target names, checked segment by segment; nothing when a
// segment is unsafe or nothing is named.
static std::optional<std::filesystem::path> SafeRelativePath(std::string_view target)
{
    auto rawPath = RawPath(target);
    if (!rawPath || rawPath->find('\\') != std::string_view::npos || HasForbiddenEscape(*rawPath))
        return std::nullopt;
    auto decoded = PercentDecode(*rawPath);
    if (!decoded)
        return std::nullopt;

    std::filesystem::path relative;
    std::string_view rest = *decoded;
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (segment.empty())
            continue;
        if (!IsSafeSegment(segment))
            return std::nullopt;
        relative /= std::string(segment);
    }
    if (relative.empty())
        return std::nullopt;
    return relative;
}

// Resolving both paths to their canonical form and comparing them: works everywhere, but
// costs a system call per path component, the folder's own included.
static std::optional<std::filesystem::path> ResolveByCanonicalPaths(const std::filesystem::path& root,
                                                                    const std::filesystem::path& relative)
{
    std::error_code error;
    std::filesystem::path base = std::filesystem::canonical(root, error);
    if (error)
        return std::nullopt;
    std::filesystem::path file = std::filesystem::canonical(base / relative, error);
    if (error)
        return std::nullopt;
    // A link inside the folder may point anywhere: the resolved file must still be inside.
    auto [baseEnd, fileIt] = std::mismatch(base.begin(), base.end(), file.begin(), file.end());
    if (baseEnd != base.end() || fileIt == file.end())
        return std::nullopt;
    if (!std::filesystem::is_regular_file(file, error))
        return std::nullopt;
    return file;
}

namespace {

// What the kernel said about a path below the folder.
struct Beneath {
    enum class Verdict { Found, Absent, Undecided } verdict = Verdict::Undecided;
    std::filesystem::path file;  // Found: the file's canonical path
};

// Linux resolves the path itself and refuses any step out of the folder (openat2 with
// RESOLVE_BENEATH): a handful of system calls per request instead of one per path component,
// which showed as the largest cost of small static files. Whatever it will not decide (an
// absolute link, a kernel or sandbox without openat2) is left to the portable way.
Beneath ResolveBeneath(const std::filesystem::path& root, const std::filesystem::path& relative)
{
#if defined(__linux__) && defined(SYS_openat2)
    FileHandle folder(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return {};
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    FileHandle file(static_cast<int>(::syscall(SYS_openat2, folder.get(), relative.c_str(), &how, sizeof how)));
    if (file.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {Beneath::Verdict::Absent, {}};
        return {};
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        return {};
    if (!S_ISREG(info.st_mode))
        return {Beneath::Verdict::Absent, {}};
    // The canonical path, so that what is opened later is this file even if a link changes.
    std::array<char, PATH_MAX> resolved{};
    const std::string link = "/proc/self/fd/" + std::to_string(file.get());
    const ssize_t length = ::readlink(link.c_str(), resolved.data(), resolved.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= resolved.size() || resolved[0] != '/')
        return {};
    return {Beneath::Verdict::Found,
            std::filesystem::path(std::string(resolved.data(), static_cast<std::size_t>(length)))};
#else
    (void)root;
    (void)relative;
    return {};
#endif
}

}  // namespace

// The file a safe folder-relative path names, if it is a regular file inside the folder.
static std::optional<std::filesystem::path> ResolveRelative(const std::filesystem::path& root,
                                                            const std::filesystem::path& relative)
{
    Beneath beneath = ResolveBeneath(root, relative);
    switch (beneath.verdict) {
    case Beneath::Verdict::Found:
        return std::move(beneath.file);
    case Beneath::Verdict::Absent:
        return std::nullopt;
    case Beneath::Verdict::Undecided:
        break;
    }
    return ResolveByCanonicalPaths(root, relative);
}

std::optional<std::filesystem::path> ResolveStaticFile(const std::filesystem::path& root, std::string_view target)
{
    std::optional<std::filesystem::path> relative = SafeRelativePath(target);
    if (!relative)
        return std::nullopt;
    return ResolveRelative(root, *relative);
}

std::optional<std::filesystem::path> StaticFolder::Resolve(std::string_view target)
{
    // Bounds the memory: only names of existing files get in, but a client could spell many.
    constexpr std::size_t kMaxRemembered = 1024;
    std::optional<std::filesystem::path> relative = SafeRelativePath(target);
    if (!relative)
        return std::nullopt;
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(mutex_);
        auto it = resolved_.find(relative->native());
        if (it != resolved_.end() && now < it->second.until)
            return it->second.file;
    }
    std::optional<std::filesystem::path> file = ResolveRelative(root_, *relative);
    std::lock_guard lock(mutex_);
    if (!file) {
        resolved_.erase(relative->native());
        return std::nullopt;
    }
    if (resolved_.size() >= kMaxRemembered)
        resolved_.clear();
    resolved_.insert_or_assign(relative->native(), Resolved{*file, now + memory_});
    return file;
}

std::string_view ContentTypeFor(const std::filesystem::path& file)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTypes{{
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".json", "application/json"},
        {".txt", "text/plain; charset=utf-8"},
        {".csv", "text/csv; charset=utf-8"},
        {".xml", "application/xml"},
        {".gif", "image/gif"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".webp", "image/webp"},
        {".pdf", "application/pdf"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".map", "application/json"},
    }};
    std::string extension = AsciiLowerCase(file.extension().string());
    for (const auto& [ext, type] : kTypes) {
        if (ext == extension)
            return type;
    }
    return "application/octet-stream";
}

}  // namespace hw::web
