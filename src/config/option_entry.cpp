// Reading and checking the entries of options typed on the configuration page.
#include "config/option_entry.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "data/textfns.h"
#include "data/typed_number.h"

namespace hw {
namespace {

// Kept as a double because it is compared with the double that WholeNumberOf gives; the bound is
// 65535.
constexpr double kMaxWord = std::numeric_limits<uint16_t>::max();

bool IsEmailCharacter(char c)
{
    return c == '-' || c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z');
}

// The value of a text of digits, leading zeros and all ("052" is 52).
double WholeNumberOf(const std::string& digits)
{
    // Default format settings do, since callers ask this for digits without separators. A text the
    // reader refuses counts as 0.
    return ReadTypedNumber(digits, FormatSettings{}, NumberForm::Whole).value_or(0);
}

bool IsOfForm(EntryForm form, const std::string& entry, const FormatSettings& fs)
{
    switch (form) {
    case EntryForm::Hours:
        return ReadTypedNumber(entry, fs, NumberForm::Hours).has_value();
    case EntryForm::Digits:
        return IsAllDigits(entry);
    case EntryForm::Word:
        // The value is compared before anything narrows it to 16 bits: "65535" passes, while
        // "65536" is refused instead of wrapping to 0.
        return IsAllDigits(entry) && WholeNumberOf(entry) <= kMaxWord;
    case EntryForm::FirstNumber:
        return true;
    case EntryForm::EmailAddress:
        return entry.empty() || IsValidEmailAddress(entry);
    }
    return false;
}

}  // namespace

double EntryValue(EntryForm form, const std::string& entry, const FormatSettings& fs)
{
    switch (form) {
    case EntryForm::Hours:
        return ReadTypedNumber(entry, fs, NumberForm::Hours).value_or(0);
    case EntryForm::Digits:
    case EntryForm::Word:
        return WholeNumberOf(entry);
    case EntryForm::FirstNumber:
        return FirstNumberIn(entry, fs);
    case EntryForm::EmailAddress:
        return 0;
    }
    return 0;
}

std::optional<std::string> RefusalOf(const OptionCheck& check, const std::string& entry, const FormatSettings& fs,
                                     const Translate& translate)
{
    // The form is settled before the range, so inRange only judges a value that was really read
    // from the entry, not the 0 that stands for an unreadable one.
    if (!IsOfForm(check.form, entry, fs))
        return check.notValid ? entry + " " + translate(check.notValid) : translate(check.refusal);
    if (check.inRange && !check.inRange(EntryValue(check.form, entry, fs)))
        return translate(check.refusal);
    return std::nullopt;
}

bool IsValidEmailAddress(std::string_view text)
{
    const std::size_t at = text.find('@');
    if (at == std::string_view::npos || text.find("..") != std::string_view::npos)
        return false;
    const std::string_view local = text.substr(0, at);
    const std::string_view domain = text.substr(at + 1);
    if (local.empty() || domain.size() < 4)
        return false;
    const std::size_t dot = domain.find('.');
    if (dot == std::string_view::npos || domain.size() - dot - 1 < 2)
        return false;
    return std::all_of(local.begin(), local.end(), IsEmailCharacter) &&
           std::all_of(domain.begin(), domain.end(), IsEmailCharacter);
}

}  // namespace hw
