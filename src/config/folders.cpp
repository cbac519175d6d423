/*
 * Resolves the two supported folder numbers to paths and offers small path helpers. Each lookup
 * tries its environment variables in order and falls back to a folder below the home folder.
 * Nothing is cached, so a changed environment shows at the next call.
 */
#include "config/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace hw {
namespace {

std::optional<std::string> Environment(const char* name)
{
    const char* value = std::getenv(name);
    // A variable set to empty text counts as unset, so the next fallback gets its turn.
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::string(value);
}

std::optional<std::string> HomeFolder()
{
    if (auto home = Environment("HOME"))
        return home;
    // sysconf gives -1 when the system names no limit, hence the fixed size as a fallback.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A missing account is reported as success with a null result, so both are checked. The
    // strings of the entry live in the local buffer, which is why the folder is returned as a
    // copy.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || *found->pw_dir == '\0')
        return std::nullopt;
    return std::string(found->pw_dir);
}

std::optional<std::string> UnderHome(const char* relative)
{
    const auto home = HomeFolder();
    if (!home)
        return std::nullopt;
    return IncludeTrailingPathDelimiter(*home) + relative;
}

std::optional<std::string> DocumentsFolder()
{
    if (auto path = Environment("HOURWISE_DOCUMENTS"))
        return path;
    if (auto path = Environment("XDG_DOCUMENTS_DIR"))
        return path;
    return UnderHome("Documents");
}

std::optional<std::string> CommonDocumentsFolder()
{
    if (auto path = Environment("HOURWISE_COMMON_DOCUMENTS"))
        return path;
    if (auto path = Environment("XDG_DATA_HOME"))
        return path;
    return UnderHome(".local/share");
}

}  // namespace

std::optional<std::string> GetSpecialFolder(int csidl)
{
    // Stays empty for an unknown number as well as for a failed lookup.
    std::optional<std::string> folder;
    if (csidl == CSIDL_PERSONAL)
        folder = DocumentsFolder();
    if (csidl == CSIDL_COMMON_DOCUMENTS)
        folder = CommonDocumentsFolder();
    if (!folder)
        return std::nullopt;
    return IncludeTrailingPathDelimiter(*folder);
}

std::string IncludeTrailingPathDelimiter(std::string path)
{
    // Empty input becomes "/", the root.
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

std::string ExcludeTrailingPathDelimiter(std::string path)
{
    // Takes off one slash only: "/a//" gives "/a/", and "/" gives empty text.
    if (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

bool ForceDirectories(const std::string& path)
{
    std::error_code error;
    // The error is ignored because the check below decides, so a folder that already exists gives
    // true.
    std::filesystem::create_directories(path, error);
    return DirectoryExists(path);
}

bool DirectoryExists(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

}  // namespace hw
