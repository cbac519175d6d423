#pragma once
// Sending one e-mail for a session's mail sender (TMail, config/mail_settings.h).
//
// Callers fill Too, Subject and Body (and CC, Attachment where wanted), call SendEmail and read
// ErrorMessage when it returns false. Two roads:
//   SMTP (default)  libcurl's SMTP client to HostAddress:SMTPPort, STARTTLS whenever the server
//                   offers it, AUTH LOGIN when Authentication is on; every attempt leaves lines
//                   in MachineDataPath + "TBMail.log".
//   system mail     with UseMAPI: the message goes to the local mail transfer agent as
//                   "sendmail -t -oi" (no shell, message on standard input).
// Nothing escapes: every failure is the result false with its reason in ErrorMessage.
#include <string>

#include "config/mail_settings.h"

namespace hw {

bool SendEmail(TMail& mail);

// The file name of the mail log in the machine data folder.
inline constexpr const char* kMailLogName = "TBMail.log";

}  // namespace hw
