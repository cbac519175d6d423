/*
 * Reads and checks the address fields of a mail and builds the message text from them.
 * ReadMailAddresses fills a MailAddresses, which BuildMessageText then takes together with the
 * mail, the optional attachment and the time. The header values come from small helpers for dates,
 * identifiers, recipients and encoded text. Bodies and attachments go through base64, so their
 * bytes never appear raw between the headers and boundaries. The functions share no mutable state.
 */
#include "mail_text/mail_message.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <stdexcept>

#include "base/utf8.h"
#include "data/textfns.h"

namespace hw {
namespace {

constexpr std::size_t kEncodedWordLimit = 75;
constexpr const char* kEncodedWordStart = "=?UTF-8?B?";
constexpr const char* kEncodedWordEnd = "?=";

bool IsAscii(std::string_view text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

bool HasControlCharacter(std::string_view text)
{
    // The unsigned type matters: with a signed char, UTF-8 bytes would be negative and count as
    // below 0x20.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

std::string Base64(std::string_view bytes)
{
    // Four characters for each started group of 3 bytes, plus one for the NUL that EVP_EncodeBlock
    // appends: 1 byte needs 4 + 1. The resize below drops that NUL. The length is passed as an
    // int, so the input must fit one.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

// The value goes in unchanged, so it may contain a line break only as folding, CR LF and a blank,
// as EncodeHeaderText writes it.
std::string HeaderLine(const std::string& name, const std::string& value)
{
    return name + ": " + value + "\r\n";
}

// A file name inside a quoted header parameter: quotes and backslashes would end or escape it.
std::string QuotableFileName(std::string name)
{
    for (char& c : name)
        if (c == '"' || c == '\\')
            c = '_';
    return name;
}

}  // namespace

// Stops at the first field that cannot be read. Fields read before it are already stored in out,
// so out is complete only when the returned text is empty. Empty recipient fields are accepted; an
// empty From is not.
std::string ReadMailAddresses(const TMail& mail, MailAddresses& out)
{
    const AddressListResult from = ParseAddressList(mail.From);
    if (!from.error.empty())
        return "From: " + from.error;
    if (from.mailboxes.size() != 1)
        return "From: one sender address belongs here";
    out.from = from.mailboxes.front();
    struct List {
        const char* name;
        const std::string* text;
        std::vector<Mailbox>* mailboxes;
    };
    for (const List& list :
         {List{"Too", &mail.Too, &out.to}, List{"CC", &mail.CC, &out.cc}, List{"Bcc", &mail.Bcc, &out.bcc}}) {
        AddressListResult read = ParseAddressList(*list.text);
        if (!read.error.empty())
            return std::string(list.name) + ": " + read.error;
        *list.mailboxes = std::move(read.mailboxes);
    }
    return {};
}

std::optional<std::string> FieldWithControlCharacters(const TMail& mail)
{
    // The order decides which name is returned when several fields are affected. Tab counts as a
    // control character here, although the address reader accepts it as a blank.
    const std::pair<const char*, const std::string*> fields[] = {
        {"From", &mail.From}, {"Too", &mail.Too}, {"CC", &mail.CC}, {"Bcc", &mail.Bcc}, {"Subject", &mail.Subject}};
    for (const auto& [name, value] : fields)
        if (HasControlCharacter(*value))
            return std::string(name);
    return std::nullopt;
}

std::string EncodeHeaderText(std::string_view text)
{
    if (IsAscii(text))
        return std::string(text);
    // Each encoded word carries at most this many bytes of text: 4 characters per 3 bytes.
    const std::size_t room = (kEncodedWordLimit - std::char_traits<char>::length(kEncodedWordStart) -
                              std::char_traits<char>::length(kEncodedWordEnd)) /
                             4 * 3;
    std::string encoded;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = pos;
        // Takes whole characters while they fit: with 2-byte characters it stops at 44 bytes,
        // since the next would make 46. The outer loop advances only if Utf8SequenceLength returns
        // 1 to 45 for the byte at pos.
        while (end < text.size()) {
            const std::size_t next = end + Utf8SequenceLength(static_cast<unsigned char>(text[end]));
            if (next - pos > room)
                break;
            // A sequence cut off at the end of the text would reach past it, so the end is capped.
            end = std::min(next, text.size());
        }
        if (!encoded.empty())
            encoded += "\r\n ";
        encoded += kEncodedWordStart + Base64(text.substr(pos, end - pos)) + kEncodedWordEnd;
        pos = end;
    }
    return encoded;
}

std::string MailDate(std::time_t t)
{
    // Fixed English names, because strftime would take them from the locale.
    static constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    localtime_r(&t, &local);
    const long offsetMinutes = local.tm_gmtoff / 60;
    // The sign is printed separately, so hours and minutes are split from the absolute value: -210
    // minutes gives "-0330".
    const long absolute = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday],
                  local.tm_mday, kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
                  offsetMinutes < 0 ? '-' : '+', absolute / 60, absolute % 60);
    return text;
}

std::string NewMessageId(const std::string& from)
{
    std::array<unsigned char, 16> random{};
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1)
        throw std::runtime_error("No random bytes for a Message-ID.");
    std::string id = "<";
    for (unsigned char b : random) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", b);
        id += hex;
    }
    // The last "@" is the one before the domain; a quoted local part may contain others.
    const std::size_t at = from.rfind('@');
    std::string domain = at == std::string::npos ? "" : TrimText(from.substr(at + 1));
    if (!domain.empty() && domain.back() == '>')
        domain.pop_back();
    return id + "@" + (domain.empty() ? "localhost" : domain) + ">";
}

// An empty result, when there are neither To nor Bcc recipients, makes BuildMessageText leave out
// the To line.
std::string ToHeaderValue(const MailAddresses& addresses)
{
    if (!addresses.to.empty())
        return HeaderMailboxList(addresses.to);
    return addresses.bcc.empty() ? std::string() : "undisclosed-recipients:;";
}

std::string Base64Lines(std::string_view bytes)
{
    const std::string encoded = Base64(bytes);
    std::string lines;
    // 58 bytes encode to 80 characters, giving a line of 76 and one of 4. Empty input gives no
    // line at all.
    for (std::size_t pos = 0; pos < encoded.size(); pos += 76)
        lines += encoded.substr(pos, 76) + "\r\n";
    return lines;
}

// Throws when NewMessageId gets no random bytes. Whether attachmentBytes is set decides the form:
// an empty but present attachment still makes a multipart message, and without bytes
// attachmentName is not used.
std::string BuildMessageText(const TMail& mail, const MailAddresses& addresses, const std::string& attachmentName,
                             const std::optional<std::string>& attachmentBytes, std::time_t now)
{
    const std::string from = HeaderMailbox(addresses.from);
    std::string text;
    text += HeaderLine("Date", MailDate(now));
    text += HeaderLine("Message-ID", NewMessageId(addresses.from.address));
    text += HeaderLine("From", from);
    if (const std::string to = ToHeaderValue(addresses); !to.empty())
        text += HeaderLine("To", to);
    if (!addresses.cc.empty())
        text += HeaderLine("Cc", HeaderMailboxList(addresses.cc));
    if (!addresses.bcc.empty())
        text += HeaderLine("Bcc", HeaderMailboxList(addresses.bcc));
    text += HeaderLine("Subject", EncodeHeaderText(mail.Subject));
    if (mail.AskReadReceipt) {
        text += HeaderLine("Disposition-Notification-To", from);
        text += HeaderLine("Return-Receipt-To", from);
    }
    text += HeaderLine("MIME-Version", "1.0");

    // These describe the body: they join the message headers when there is no attachment, and open
    // the first part when there is one.
    const std::string bodyHeaders =
        HeaderLine("Content-Type", "text/plain; charset=UTF-8") + HeaderLine("Content-Transfer-Encoding", "base64");
    if (!attachmentBytes) {
        return text + bodyHeaders + "\r\n" + Base64Lines(mail.Body);
    }
    // Skips the "<" and takes the 32 hex digits. Base64 contains neither "-" nor "_", so no
    // encoded line can be mistaken for the boundary.
    const std::string boundary = "=_hourwise_" + NewMessageId("").substr(1, 32);
    text += HeaderLine("Content-Type", "multipart/mixed; boundary=\"" + boundary + "\"");
    text += "\r\n--" + boundary + "\r\n" + bodyHeaders + "\r\n" + Base64Lines(mail.Body);
    text += "--" + boundary + "\r\n";
    text += HeaderLine("Content-Type", "application/octet-stream");
    text += HeaderLine("Content-Transfer-Encoding", "base64");
    text += HeaderLine("Content-Disposition",
                       "attachment; filename=\"" + EncodeHeaderText(QuotableFileName(attachmentName)) + "\"");
    // The empty line ends the part's headers. Base64Lines closes its lines with CR LF, so the
    // closing boundary, marked by its trailing "--", starts on a line of its own.
    text += "\r\n" + Base64Lines(*attachmentBytes);
    text += "--" + boundary + "--\r\n";
    return text;
}

}  // namespace hw
