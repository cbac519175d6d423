#include "mail/mail_sender.h"

#include <exception>
#include <string>

#include "config/error_log.h"
#include "data/textfns.h"
#include "mail_text/mail_message.h"
#include "mail/mail_roads.h"
#include "mail/server_notice.h"

namespace hw {
namespace {

constexpr const char* kInvalidParameters = "Invalid SMTP server parameters.";
constexpr const char* kCouldNotAuthenticate = "Could not authenticate. Please verify your mail server parameters.";
constexpr const char* kMailSent = "E-Mail sent:";

std::string Translated(const TMail& mail, const std::string& text)
{
    return mail.Translate ? mail.Translate(text) : text;
}

std::string MailLog(const TMail& mail)
{
    return mail.MachineDataPath + kMailLogName;
}

bool Fail(TMail& mail, const std::string& message)
{
    mail.ErrorMessage = message;
    AppendLineToFile(MailLog(mail), message);
    return false;
}

// The system road has no error box on a server desktop: its failure goes to the server window
// and the error log, and also to ErrorMessage, so that a caller that shows it has a reason.
bool SendSystemMail(TMail& mail, const MailAddresses& addresses)
{
    const int code = mail_detail::SendBySystemMail(mail, addresses);
    if (code == 0)
        return true;
    const std::string text = "Error sending mail (" + std::to_string(code) + ").";
    mail.ErrorMessage = text;
    ServerNotice(text);
    AppendLineToFile(mail.ErrorLogFile, text);
    return false;
}

bool SendSmtpMail(TMail& mail, const MailAddresses& addresses)
{
    mail_detail::SmtpOutcome outcome;
    try {
        outcome = mail_detail::SendBySmtp(mail, addresses);
    } catch (const std::exception& e) {
        return Fail(mail, e.what());
    }
    if (!outcome.security.empty())
        AppendLineToFile(MailLog(mail), outcome.security);
    if (outcome.sent) {
        for (const std::string& refused : outcome.refusedRecipients)
            AppendLineToFile(MailLog(mail), "Recipient refused, the others were sent the mail: " + refused);
        AppendLineToFile(MailLog(mail), Translated(mail, kMailSent) + " " + mail.Subject + " " +
                                            JoinNonEmpty(mail.Too, ", ", mail.Bcc));
        return true;
    }
    if (outcome.authenticationFailed)
        return Fail(mail, Translated(mail, kCouldNotAuthenticate));
    return Fail(mail, outcome.error);
}

}  // namespace

bool SendEmail(TMail& mail)
{
    mail.ErrorMessage.clear();
    if (mail.HostAddress.empty() || mail.From.empty())
        return Fail(mail, Translated(mail, kInvalidParameters));
    // Addresses and subjects come from employee records and options: a line break in one of
    // them would add header lines or recipients on either road.
    if (const auto field = FieldWithControlCharacters(mail)) {
        return Fail(mail, Translated(mail, "The mail was not sent: a line break or another control character in") +
                              " " + *field + ".");
    }
    MailAddresses addresses;
    if (const std::string unreadable = ReadMailAddresses(mail, addresses); !unreadable.empty())
        return Fail(mail,
                    Translated(mail, "The mail was not sent: an address cannot be read in") + " " + unreadable + ".");
    if (mail.UseMAPI)
        return SendSystemMail(mail, addresses);
    return SendSmtpMail(mail, addresses);
}

}  // namespace hw
