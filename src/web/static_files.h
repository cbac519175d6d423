// Mapping request targets to files of the static files folder, safely.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace hw::web {

// The regular file below `root` that the target's path names, or nothing when the path is
// malformed, would leave `root` (by "..", encoded separators or dots, backslashes, NUL, double
// encoding or a link pointing outside), names a hidden file (a segment starting with "."), or is
// not a regular file (no directory listings).
std::optional<std::filesystem::path> ResolveStaticFile(const std::filesystem::path& root, std::string_view target);

// The Content-Type for a file name's extension; "application/octet-stream" when unknown.
std::string_view ContentTypeFor(const std::filesystem::path& file);

}  // namespace hw::web
