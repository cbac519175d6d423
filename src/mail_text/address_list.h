#pragma once
// Address lists as the mail standard writes them (RFC 5322 section 3.4): the recipients and the
// sender of a mail may carry display names ("Carl Smith <carl@example.com>",
// "\"Smith, Carl\" <carl@example.com>"), so a comma does not always separate two addresses.
//
// Read: mailboxes (a bare addr-spec, or a display name and an addr-spec in angle brackets),
// groups ("Team: a@x, b@y;", their members count), quoted strings with backslash escapes,
// comments in parentheses (nested), and UTF-8 in names. Not read: the obsolete forms (routes,
// quoted pairs outside quotes). Entries may also be separated by ";" outside a group, as some
// mail programs write lists; empty entries are skipped.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hw {

struct Mailbox {
    std::string displayName;  // decoded: quotes and escapes removed; empty when none
    std::string address;      // the addr-spec, "local@domain", for the SMTP envelope

    bool operator==(const Mailbox&) const = default;
};

struct AddressListResult {
    std::vector<Mailbox> mailboxes;
    std::string error;  // why the text cannot be read; empty when it can
};

AddressListResult ParseAddressList(std::string_view text);

// The mailbox as a header line shows it: the bare address without a display name, else the
// name (quoted where the standard needs it, as encoded words when it is not ASCII) and the
// address in angle brackets.
std::string HeaderMailbox(const Mailbox& mailbox);
// The mailboxes for a To or Cc header, separated by ", ".
std::string HeaderMailboxList(const std::vector<Mailbox>& mailboxes);

}  // namespace hw
