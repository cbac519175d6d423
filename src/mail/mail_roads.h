#pragma once
// The two roads of SendEmail; internal to the mail module.
#include <string>
#include <vector>

#include "config/mail_settings.h"
#include "mail_text/mail_message.h"

namespace hw::mail_detail {

// What an SMTP conversation came to.
struct SmtpOutcome {
    bool sent = false;
    bool authenticationFailed = false;           // login ID empty, or the server offers no AUTH LOGIN
    std::string error;                           // the reason when not sent (and not an authentication failure)
    std::string security;                        // a line for the mail log: STARTTLS or unencrypted
    std::vector<std::string> refusedRecipients;  // "address: reply" of recipients the server refused
};

SmtpOutcome SendBySmtp(const TMail& mail, const MailAddresses& addresses);

// Hands the message to the local mail transfer agent ("sendmail -t -oi"), which holds no
// descriptor of the server but its standard input, output and error. Returns 0 on success, -1
// when no sendmail program can be run, otherwise sendmail's exit status (or the signal that ended
// it, negated and minus 100).
int SendBySystemMail(const TMail& mail, const MailAddresses& addresses);

}  // namespace hw::mail_detail
