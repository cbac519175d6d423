/*
 * Tests the form of a typed address with plain text searches. The forbidden texts are looked for
 * first, on a lower-cased copy, then the single "@", then the domain behind it; the first failure
 * rejects the address.
 */
#include "admin/email_address.h"

#include <array>
#include <string_view>

#include "data/textfns.h"

namespace hw {
namespace {

// ASCII letters and the German capitals Ä, Ö, Ü (UTF-8) to lower case, so that the forbidden
// umlauts are found in either case.
std::string LowerCase(const std::string& text)
{
    std::string lower = text;
    for (std::size_t i = 0; i < lower.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(lower[i]);
        if (c >= 'A' && c <= 'Z') {
            lower[i] = static_cast<char>(c - 'A' + 'a');
        } else if (c == 0xC3 && i + 1 < lower.size()) {
            unsigned char next = static_cast<unsigned char>(lower[i + 1]);
            // In UTF-8 the second byte of a small umlaut lies 0x20 above that of its capital: Ä is
            // C3 84, and 84 + 20 gives A4, the ä of C3 A4.
            if (next == 0x84 || next == 0x96 || next == 0x9C)
                lower[i + 1] = static_cast<char>(next + 0x20);
        }
    }
    return lower;
}

bool HoldsForbiddenText(const std::string& lower)
{
    static constexpr std::array<std::string_view, 11> kForbidden = {
        " ", "\xC3\xA4", "\xC3\xB6", "\xC3\xBC", "\xC3\x9F", "[", "]", "(", ")", ":", ".."};
    for (std::string_view part : kForbidden) {
        if (lower.find(part) != std::string::npos)
            return true;
    }
    return false;
}

bool IsPlausibleDomain(const std::string& domain)
{
    if (domain.size() < 2)
        return false;
    const std::size_t dot = domain.find('.');
    return dot != std::string::npos && dot != 0 && dot != domain.size() - 1;
}

}  // namespace

bool IsInvalidEMailAddress(const std::string& address)
{
    if (TrimText(address).empty())
        return true;
    // The untrimmed address is searched, so a blank at either end rejects it too.
    if (HoldsForbiddenText(LowerCase(address)))
        return true;
    const std::size_t at = address.find('@');
    if (at == std::string::npos || at == 0 || at == address.size() - 1)
        return true;
    if (address.find('@', at + 1) != std::string::npos)
        return true;
    return !IsPlausibleDomain(address.substr(at + 1));
}

}  // namespace hw
