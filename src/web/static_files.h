// Mapping request targets to files of the static files folder, safely.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace hw::web {

// The regular file below `root` that the target's path names, or nothing when the path is
// malformed, would leave `root` (by "..", encoded separators or dots, backslashes, NUL, double
// encoding or a link pointing outside), names a hidden file (a segment starting with "."), or is
// not a regular file (no directory listings).
std::optional<std::filesystem::path> ResolveStaticFile(const std::filesystem::path& root, std::string_view target);

// ResolveStaticFile for one folder, with a short memory: a name resolved within the last
// `memory` is not resolved again, since resolving took most of a small file's answer time. Only
// names of files found are kept, so a file added is seen at once; a file removed is caught where
// it is opened; a link re-pointed inside the folder is followed after `memory` at most. What is
// kept was checked to be inside the folder. Thread-safe.
class StaticFolder {
public:
    explicit StaticFolder(std::filesystem::path root,
                          std::chrono::steady_clock::duration memory = std::chrono::seconds(1))
        : root_(std::move(root)), memory_(memory)
    {}

    std::optional<std::filesystem::path> Resolve(std::string_view target);

private:
    struct Resolved {
        std::filesystem::path file;
        std::chrono::steady_clock::time_point until;
    };

    std::filesystem::path root_;
    std::chrono::steady_clock::duration memory_;
    std::mutex mutex_;
    std::unordered_map<std::string, Resolved> resolved_;  // by folder-relative path
};

// The Content-Type for a file name's extension; "application/octet-stream" when unknown.
std::string_view ContentTypeFor(const std::filesystem::path& file);

}  // namespace hw::web
