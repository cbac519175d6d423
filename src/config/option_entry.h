#pragma once
// What the configuration page accepts as the entry of an option: how the typed text is read, and
// the message that refuses it. A row of the options table names its check; the page runs the
// checks in its order and copies the values of the accepted entries.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "data/format_settings.h"

namespace hw {

// How an entry is read: hours as the timesheet reads them ("7,5", "7.5", "7:30"); digits only
// (leading zeros and all); digits within the 16 bits of the option; the first number in the text;
// an e-mail address or nothing.
enum class EntryForm { Hours, Digits, Word, FirstNumber, EmailAddress };

struct OptionCheck {
    EntryForm form;
    // Shown after the entry when the entry is not of the form ("abc is not a valid number of
    // hours."); without it, `refusal` is shown instead.
    const char* notValid = nullptr;
    // The value an accepted entry must have; `refusal` is shown when it has not.
    bool (*inRange)(double value) = nullptr;
    const char* refusal = nullptr;
};

using Translate = std::function<std::string(const std::string&)>;

// The message that refuses the entry, in the user's language; nullopt when it is accepted.
std::optional<std::string> RefusalOf(const OptionCheck& check, const std::string& entry, const FormatSettings& fs,
                                     const Translate& translate);
// The value an entry of the form stands for (0 for one that is not of it).
double EntryValue(EntryForm form, const std::string& entry, const FormatSettings& fs);

// The checks of the e-mail address fields.
bool IsValidEmailAddress(std::string_view text);

}  // namespace hw
