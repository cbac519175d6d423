#pragma once
// The pieces of an Internet mail message that both mail roads need: address lists, encoded
// header texts, the Date and Message-ID values, and the whole message as text for the system
// mail road (the SMTP road lets libcurl's MIME API assemble it).
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/mail_settings.h"
#include "mail_text/address_list.h"

namespace hw {

// The sender and the recipients of a mail, read from TMail's From, Too and CC.
struct MailAddresses {
    Mailbox from;
    std::vector<Mailbox> to;
    std::vector<Mailbox> cc;
    std::vector<Mailbox> bcc;  // envelope only
};

// Reads From (exactly one mailbox), Too, CC and Bcc as address lists. Returns why a field cannot be
// read, naming it ("Too: ..."), or an empty text when all can.
std::string ReadMailAddresses(const TMail& mail, MailAddresses& out);

// The name of the first header field (From, Too, CC, Bcc, Subject) that holds a control character
// (CR, LF, NUL, ...): such a value could add header lines or recipients. nullopt when all are
// clean.
std::optional<std::string> FieldWithControlCharacters(const TMail& mail);

// Header text as the mail standards require: plain ASCII stays as it is; anything else becomes
// UTF-8 encoded words ("=?UTF-8?B?...?=", each at most 75 characters, never splitting a
// character), separated by folding white space.
std::string EncodeHeaderText(std::string_view text);

// "Tue, 15 Dec 2026 07:05:00 +0100": the local time with its offset, English names.
std::string MailDate(std::time_t t);
// "<32 random hex digits@domain of from>" ("localhost" when from has no domain).
std::string NewMessageId(const std::string& from);

// Base64 in lines of 76 characters, each ended by CR LF.
std::string Base64Lines(std::string_view bytes);

// The To header's value: the list, or an empty group when every recipient is a blind copy (a
// message without a To field is refused by some mail programs).
std::string ToHeaderValue(const MailAddresses& addresses);

// The whole message for the system mail road: headers (with the read-receipt headers when the
// mail asks for them, and a Bcc header, which "sendmail -t" reads and removes), the body
// as UTF-8 text in base64, and the attachment (its bytes given) as a second part of a
// multipart/mixed message. Lines end in CR LF.
std::string BuildMessageText(const TMail& mail, const MailAddresses& addresses, const std::string& attachmentName,
                             const std::optional<std::string>& attachmentBytes, std::time_t now);

}  // namespace hw
