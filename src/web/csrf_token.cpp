#include "web/csrf_token.h"

#include "web/text_util.h"

namespace hw::web {

namespace {

constexpr char kHex[] = "0123456789abcdef";

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A posted token: masked (twice the length, all hex) or, from the test driver, as it is.
std::string UnmaskToken(std::string_view posted, std::size_t tokenLength)
{
    if (posted.size() != 2 * tokenLength)
        return std::string(posted);
    std::string token;
    for (std::size_t i = 0; i < tokenLength; ++i) {
        const int pad = HexDigit(posted[i]);
        const int masked = HexDigit(posted[tokenLength + i]);
        if (pad < 0 || masked < 0)
            return std::string(posted);
        token += kHex[pad ^ masked];
    }
    return token;
}

}  // namespace

std::string MaskCsrfToken(std::string_view token)
{
    const std::string pad = RandomHex((token.size() + 1) / 2).substr(0, token.size());
    std::string masked = pad;
    for (std::size_t i = 0; i < token.size(); ++i) {
        const int digit = HexDigit(token[i]);
        if (digit < 0)
            return std::string(token);  // not a hex token: nothing to mask with
        masked += kHex[digit ^ HexDigit(pad[i])];
    }
    return masked;
}

bool CsrfTokenMatches(std::string_view posted, std::string_view token)
{
    return SecureEquals(UnmaskToken(posted, token.size()), token);
}

}  // namespace hw::web
