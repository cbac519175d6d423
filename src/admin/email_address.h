#pragma once
// The plausibility test of e-mail addresses typed on the client and employee pages.
#include <string>

namespace hw {

// True when the address is rejected: empty (after trimming), holding a blank, an umlaut, "ß",
// a bracket, a parenthesis, ":" or "..", not exactly one "@" with text on both sides, or a domain
// shorter than two characters whose first "." is missing, first or last. So "a@b.c" is the
// shortest address accepted, and "b.c." passes as a domain.
bool IsInvalidEMailAddress(const std::string& address);

}  // namespace hw
