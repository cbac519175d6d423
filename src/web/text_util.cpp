/*
 * Turns text from and for the browser into forms that the page code can use. Form bodies are split
 * into pairs first and decoded afterwards, and each decoded part passes through SanitizeUtf8, so
 * FormValues filled by ParseUrlEncoded hold well-formed UTF-8. The other functions are independent
 * of each other and keep no state. They work on bytes, and where characters matter they rely on
 * the bit patterns of UTF-8.
 */
#include "web/text_util.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "base/ascii.h"

namespace hw::web {

// Each input character is looked at once, so the "&" of an entity just written is not escaped
// again. Text that is already escaped does get escaped a second time: "&lt;" becomes "&amp;lt;".
std::string HtmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string JsonString(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    // The byte must be unsigned: with a signed char, bytes from 0x80 up would be negative and fall
    // under the c < 0x20 test below.
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == '\'') {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

// Length of the well-formed UTF-8 sequence at text[i], or 0 when it is malformed.
static std::size_t Utf8SequenceLength(std::string_view text, std::size_t i)
{
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // The second byte normally spans 0x80 to 0xBF; four lead bytes narrow that range to shut out
    // code points that UTF-8 does not allow.
    unsigned char min2 = 0x80, max2 = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            min2 = 0xA0;  // overlong
        if (lead == 0xED)
            max2 = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 followed by less than 0x90 would encode a code point below U+10000, which has a
        // shorter form.
        if (lead == 0xF0)
            min2 = 0x90;
        // F4 followed by more than 0x8F would go past U+10FFFF, the last code point.
        if (lead == 0xF4)
            max2 = 0x8F;
    } else {
        // This covers stray continuation bytes, C0 and C1, which could only start overlong forms,
        // and F5 upwards.
        return 0;
    }
    // A sequence cut off by the end of the text is refused here, before its missing bytes would be
    // read.
    if (i + length > text.size())
        return 0;
    if (byte(i + 1) < min2 || byte(i + 1) > max2)
        return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    }
    return length;
}

std::string SanitizeUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            // One byte is replaced at a time, and the next byte is tried as a new start. A
            // three-byte character cut to E2 82 therefore yields two U+FFFD, and the result can be
            // longer than the input.
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::string TruncateUtf8(std::string_view text, std::size_t maxChars)
{
    if (maxChars == 0)
        return std::string(text);
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes have the form 10xxxxxx; every other byte starts a character.
        bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        // The cut falls just before the first character too many, so no character is split. With
        // maxChars 2, "aéb" counts a at byte 0, é at byte 1 and b at byte 3, and the first three
        // bytes are returned.
        if (startsCharacter && ++chars > maxChars)
            return std::string(text.substr(0, i));
    }
    return std::string(text);
}

std::optional<std::string> RefusedCharacters(std::string_view text, TextLines lines)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // NUL is tested first because it is refused in both modes and has its own wording.
        if (c == 0)
            return "holds a NUL character, which no field takes.";
        const bool lineControl = c == '\t' || c == '\r' || c == '\n';
        // C1 controls (U+0080 to U+009F) are the two bytes C2 80 to C2 9F in UTF-8.
        const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        const bool control = c < 0x20 || c == 0x7F || c1;
        if (!control || (lines == TextLines::Many && lineControl))
            continue;
        // The first refused character decides. In a multi-line text, tabs and line breaks were
        // skipped above, so the second phrase holds true.
        return lines == TextLines::One
                   ? "holds a line break, a tab or another control character, which a one-line field does not take."
                   : "holds a control character other than a tab or a line break.";
    }
    return std::nullopt;
}

std::string RandomHex(std::size_t byteCount)
{
    std::string bytes(byteCount, '\0');
    // A failure throws, so a caller never gets a token made of the zero bytes the buffer started
    // with.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(byteCount)) != 1) {
        throw std::runtime_error("The system random source failed.");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(byteCount * 2);
    // Unsigned bytes keep b >> 4 within 0 to 15, the range of kHex; 0xAF gives "af".
    for (unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    return out;
}

std::optional<int> ParseIndex(std::string_view text, int count)
{
    const auto value = ParseDigits(text, 9);
    // With count 3, "2" is accepted and "3" is not; with count 0 no index is valid.
    if (!value || *value >= count)
        return std::nullopt;
    return value;
}

namespace {

// A path starts at a "/" that begins a word: at the start, after a blank, a quote, a bracket,
// "=" or ":". "and/or" and "1/2" are no paths.
bool StartsPath(std::string_view text, std::size_t i)
{
    if (text[i] != '/')
        return false;
    // This test must come before the look at text[i - 1].
    if (i == 0)
        return true;
    const char before = text[i - 1];
    return before == ' ' || before == '\t' || before == '"' || before == '\'' || before == '(' || before == '[' ||
           before == '=' || before == ':' || before == '\n';
}

bool EndsPath(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '\'' || c == ')' || c == ']' ||
           c == ',' || c == ';';
}

}  // namespace

std::string HideServerPaths(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (!StartsPath(text, i)) {
            out += text[i++];
            continue;
        }
        std::size_t end = i;
        // StartsPath made sure that text[i] is "/", which does not end a path, so the path holds
        // at least one character and the outer loop moves on.
        while (end < text.size() && !EndsPath(text[end]))
            ++end;
        std::string_view path = text.substr(i, end - i);
        // A sentence may end right after the path.
        while (path.size() > 1 && (path.back() == '.' || path.back() == ':'))
            path.remove_suffix(1);
        // The end is fixed before trailing slashes are dropped. For "/srv/x/." the result is "x.":
        // the slash disappears, while the full stop lies after pathEnd and is copied by the outer
        // loop.
        const std::size_t pathEnd = i + path.size();
        while (path.size() > 1 && path.back() == '/')
            path.remove_suffix(1);
        // A lone "/" stays as it is, since it has no last part to show.
        out += path.size() == 1 ? path : path.substr(path.rfind('/') + 1);
        i = pathEnd;
    }
    return out;
}

bool SecureEquals(std::string_view a, std::string_view b)
{
    // The lengths must match before the memory is compared, because CRYPTO_memcmp reads a.size()
    // bytes from both texts.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Form decoding is lenient where a browser would be: a broken escape stays as typed.
static std::string DecodeFormComponent(std::string_view text)
{
    // Plus signs become blanks before the escapes are decoded, so an escaped plus survives:
    // "a+b%2B" gives "a b+".
    std::string plus;
    plus.reserve(text.size());
    for (char c : text)
        plus += c == '+' ? ' ' : c;
    std::string out;
    out.reserve(plus.size());
    for (std::size_t i = 0; i < plus.size(); ++i) {
        // An escape needs two more characters; "%4" at the end or "%zz" is copied unchanged.
        bool escape = plus[i] == '%' && i + 2 < plus.size();
        int high = escape ? HexDigitValue(plus[i + 1]) : -1;
        int low = escape ? HexDigitValue(plus[i + 2]) : -1;
        if (high >= 0 && low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += plus[i];
        }
    }
    // The check has to wait until all escapes are decoded, since one character may arrive as
    // several of them, such as %C3%A9 for é.
    return SanitizeUtf8(out);
}

FormValues FormValues::ParseUrlEncoded(std::string_view body)
{
    FormValues values;
    while (!body.empty()) {
        std::size_t amp = body.find('&');
        std::string_view pair = body.substr(0, amp);
        body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
        // Empty pairs, as in "a=1&&b=2", are skipped.
        if (pair.empty())
            continue;
        // Only the first "=" separates, so "a=b=c" gives a the value "b=c". A name without "=" is
        // stored with an empty value and counts as sent.
        std::size_t eq = pair.find('=');
        std::string_view name = pair.substr(0, eq);
        std::string_view value = eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
        values.Add(DecodeFormComponent(name), DecodeFormComponent(value));
    }
    return values;
}

void FormValues::Add(std::string name, std::string value)
{
    items_.emplace_back(std::move(name), std::move(value));
}

// The pointer leads into items_, so a later Add may leave it dangling.
const std::string* FormValues::Last(std::string_view name) const
{
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        if (it->first == name)
            return &it->second;
    }
    return nullptr;
}

// The views refer to the stored strings: use them before the next Add and while this object lives.
std::vector<std::string_view> FormValues::All(std::string_view name) const
{
    std::vector<std::string_view> out;
    for (const auto& [key, value] : items_) {
        if (key == name)
            out.push_back(value);
    }
    return out;
}

}  // namespace hw::web
