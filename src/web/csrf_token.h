// The session's CSRF token as pages carry it and events post it back. It goes out under a fresh
// random pad each time (pad, then token XOR pad, in hex), so that compressed answers never repeat
// it and its length cannot be guessed a byte at a time from their size (BREACH).
#pragma once

#include <string>
#include <string_view>

namespace hw::web {

// The token under a new pad; a token that is not hex goes out as it is.
std::string MaskCsrfToken(std::string_view token);

// Whether `posted` (masked, or as it is from the test driver) is the session's `token`; compared
// in constant time.
bool CsrfTokenMatches(std::string_view posted, std::string_view token);

}  // namespace hw::web
