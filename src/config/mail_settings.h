#pragma once
// The mail settings that the options files carry. Sending (SMTP or the system mail interface)
// belongs to the mail module, which works from these values; this header only holds them.
#include <cstdint>
#include <string>

#include "data/datetime.h"

namespace hw {

struct TMail {
    bool UseMAPI = false;         // hand mails to the system mail interface in place of SMTP
    bool Authentication = false;  // log in to the SMTP server before sending
    uint16_t SMTPPort = 25;
    std::string EMailLoginID;
    std::string EMailPassword;  // clear text in memory; enciphered in the options file
    std::string From;           // sender address of every mail
    std::string HostAddress = "mail";
    std::string MachineDataPath;  // machine data folder; the mail log "TBMail.log" lives here
    DateTime tsLock = 0;          // reminder run lock time stamp (0 = no run in progress)
    DateTime dteLastCheck = 0;    // date of the last reminder run that sent its mail
};

}  // namespace hw
