#pragma once
// The mail sender of one options object: the settings that the options files carry, the fields
// of the message a caller fills, and the result of the last send. Sending itself (SMTP or the
// system mail road) belongs to the mail module (mail/mail_sender.h: SendEmail), which works from
// these values; this header only holds them, so that the options layer needs no mail library.
#include <cstdint>
#include <functional>
#include <string>

#include "data/datetime.h"

namespace hw {

struct TMail {
    // --- settings ---
    bool UseMAPI = false;         // hand mails to the system mail road (sendmail) in place of SMTP
    bool Authentication = false;  // log in to the SMTP server before sending
    uint16_t SMTPPort = 25;
    std::string EMailLoginID;
    std::string EMailPassword;  // clear text in memory; enciphered in the options file
    std::string From;           // sender of every mail: one address, a display name allowed
    std::string HostAddress = "mail";
    std::string MachineDataPath;  // machine data folder; the mail log "TBMail.log" lives here
    std::string ErrorLogFile;     // "TBHErrors.log" of the data folder (system mail road failures)
    // A PEM file of certificates that STARTTLS trusts besides the system's (machine option
    // "MailCAFile"); empty: the system's certificate store only.
    std::string CAFile;
    DateTime tsLock = 0;        // reminder run lock time stamp (0 = no run in progress)
    DateTime dteLastCheck = 0;  // date of the last reminder run that sent its mail

    // --- the message; kept after a send until a caller overwrites it ---
    // Recipients: an address list as mails write it ("a@x, \"Smith, Carl\" <carl@y>").
    std::string Too;
    std::string CC;  // copy recipients, same form; may be empty
    // Blind copy recipients, same form: in the envelope only, so that they do not see each other.
    std::string Bcc;
    std::string Subject;
    std::string Body;            // plain text, lines separated by CR LF
    std::string Attachment;      // full path of one file to attach; empty for none
    bool AskReadReceipt = true;  // the read-receipt headers, to the sender

    // --- result ---
    std::string ErrorMessage;  // why the last send failed; emptied at the start of each send

    // Translates the sender's own fixed texts; unset: they are used as they stand.
    std::function<std::string(const std::string&)> Translate;

    // Bounds of one SMTP conversation, so that a mail server that does not answer cannot hold
    // a browser request for long: connecting, and the whole send.
    int ConnectTimeoutMs = 10000;
    int SendTimeoutMs = 30000;
    // Asked while a conversation runs; true abandons it (a mail worker that is stopping).
    std::function<bool()> ShouldStop;
};

}  // namespace hw
