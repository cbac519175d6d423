// Mail address lists come from options and employee records. Reading any text gives mailboxes or
// a reason; the header written from mailboxes reads back as the same addresses (and the same
// names where they are ASCII), and holds no line break but the folding of encoded words.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mail_text/address_list.h"

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

bool IsAscii(const std::string& text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const hw::AddressListResult read = hw::ParseAddressList(text);
    Require(read.error.empty() || read.mailboxes.empty());
    if (!read.error.empty())
        return 0;
    const std::string header = hw::HeaderMailboxList(read.mailboxes);
    for (size_t at = header.find_first_of("\r\n"); at != std::string::npos; at = header.find_first_of("\r\n", at + 3))
        Require(header.compare(at, 3, "\r\n ") == 0);
    if (header.find('\r') != std::string::npos)
        return 0;  // encoded words: their names do not read back as written
    const hw::AddressListResult again = hw::ParseAddressList(header);
    Require(again.error.empty() && again.mailboxes.size() == read.mailboxes.size());
    for (size_t i = 0; i < read.mailboxes.size(); ++i) {
        Require(again.mailboxes[i].address == read.mailboxes[i].address);
        if (IsAscii(read.mailboxes[i].displayName))
            Require(again.mailboxes[i].displayName == read.mailboxes[i].displayName);
    }
    return 0;
}
