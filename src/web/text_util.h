// Small text helpers of the page framework: escaping for HTML and JSON, form decoding, and
// random tokens.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hw::web {

// Escapes & < > " ' so the result is safe both as element text and inside a quoted attribute.
std::string HtmlEscape(std::string_view text);

// A quoted JSON string. Besides the JSON escapes, < > & and ' become \u escapes so that the
// result can also sit inside HTML without ending an element or attribute early.
std::string JsonString(std::string_view text);

// Replaces every malformed UTF-8 sequence by U+FFFD, so that browser input cannot put invalid
// text into the controls.
std::string SanitizeUtf8(std::string_view text);

// Cuts text to at most maxChars code points (0 = no limit).
std::string TruncateUtf8(std::string_view text, std::size_t maxChars);

// The one rule for characters in posted text: NUL is never taken; a one-line field takes no
// control character at all (C0, DEL and C1: no line break, no tab, no escape); a multi-line text
// takes TAB, CR and LF and no other. Returns why the text is refused, as a phrase that follows
// the field's name ("holds a NUL character, which no field takes."); nullopt when it is taken.
enum class TextLines { One, Many };
std::optional<std::string> RefusedCharacters(std::string_view text, TextLines lines);

// 2 * byteCount lower-case hex digits from the system's cryptographic random source.
std::string RandomHex(std::size_t byteCount);

// A decimal index 0 <= i < count written with digits only; nothing for anything else.
std::optional<int> ParseIndex(std::string_view text, int count);

// Error texts go to browsers with absolute paths of the server cut to their last part
// ("Cannot open file \"/srv/x/TBHourwise.ini\"" -> "Cannot open file \"TBHourwise.ini\""), so
// that a failure does not tell a visitor how the server's folders are laid out.
std::string HideServerPaths(std::string_view text);

// Equal-length comparison that takes the same time wherever the texts differ.
bool SecureEquals(std::string_view a, std::string_view b);

// The values of an application/x-www-form-urlencoded body, in the order sent.
class FormValues {
public:
    static FormValues ParseUrlEncoded(std::string_view body);

    void Add(std::string name, std::string value);
    // The last value sent under name; nothing when the name was not sent.
    const std::string* Last(std::string_view name) const;
    std::vector<std::string_view> All(std::string_view name) const;
    bool Has(std::string_view name) const { return Last(name) != nullptr; }

private:
    std::vector<std::pair<std::string, std::string>> items_;
};

}  // namespace hw::web
