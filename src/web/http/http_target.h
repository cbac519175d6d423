// Splitting a request target into path and query; shared by the server and its tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hw::web {

struct TargetParts {
    std::string path;   // percent-decoded, not normalised: "/a/../b" stays as it is
    std::string query;  // raw, as sent
};

// Accepts origin-form ("/p?q") and absolute-form ("http://host/p?q") targets. Returns nothing
// for anything else ("*", authority-form), for a broken percent escape and for an escape that
// decodes to NUL, which no file name or control name may hold.
std::optional<TargetParts> SplitTarget(std::string_view target);

// Strict percent-decoding: nothing for a broken escape or one that decodes to NUL. '+' stays '+'.
std::optional<std::string> PercentDecode(std::string_view text);

}  // namespace hw::web
