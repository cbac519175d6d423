/*
 * Turns typed text into a number by way of integer hundredths, so that rounding follows the typed
 * digits and not their binary approximation. ReadTypedNumber takes the sign and the whole digits,
 * then reads minutes or a fraction according to the form, moving one position through the trimmed
 * text. Text left over at the end makes the whole input unreadable.
 */
#include "data/typed_number.h"

#include <string_view>

#include "base/ascii.h"
#include "data/textfns.h"

namespace hw {
namespace {

constexpr std::size_t kMaxWholeDigits = 9;

std::string_view TakeDigits(std::string_view text, std::size_t& pos)
{
    const std::size_t start = pos;
    while (pos < text.size() && IsDigit(text[pos]))
        ++pos;
    return text.substr(start, pos - start);
}

bool IsDecimalSeparator(char c, const FormatSettings& fs)
{
    return c == fs.decimalSeparator || c == '.' || c == ',';
}

// The whole number of digits that fit (at most nine significant ones); nothing when they do not.
std::optional<long long> WholeNumber(std::string_view digits)
{
    // Leading zeros do not count towards the limit, but the last digit stays, so "000" is 0. An
    // empty run also gives 0, which lets ",5" read as 0.5.
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    if (digits.size() > kMaxWholeDigits)
        return std::nullopt;
    long long value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// Hundredths of "whole.fraction", rounded half away from zero on the third decimal as typed.
long long Hundredths(long long whole, std::string_view fraction)
{
    long long hundredths = whole * 100;
    if (!fraction.empty())
        hundredths += (fraction[0] - '0') * 10;
    if (fraction.size() > 1)
        hundredths += fraction[1] - '0';
    // Later digits are not looked at: 1.005 gives 100 + 0 + 0 + 1 = 101, though the double 1.005
    // lies just below the half.
    if (fraction.size() > 2 && fraction[2] >= '5')
        ++hundredths;
    return hundredths;
}

// Minutes as a fraction of an hour, rounded to hundredths half away from zero: 1:20 is 1.33.
long long HundredthsOfTime(long long whole, int minutes)
{
    // Adding 60 before dividing by 120 adds the half in integers: 20 minutes give 4060 / 120 = 33.
    return whole * 100 + (minutes * 100 * 2 + 60) / 120;
}

}  // namespace

std::optional<double> ReadTypedNumber(const std::string& text, const FormatSettings& fs, NumberForm form)
{
    const std::string trimmed = TrimText(text);
    const std::string_view t = trimmed;
    std::size_t pos = 0;
    double sign = 1;
    if (pos < t.size() && (t[pos] == '+' || t[pos] == '-')) {
        sign = t[pos] == '-' ? -1 : 1;
        ++pos;
    }
    const std::string_view whole = TakeDigits(t, pos);
    long long hundredths = 0;
    const std::optional<long long> wholeValue = WholeNumber(whole);
    // Acted on only after the rest is checked: ten digits followed by a letter are no number, not
    // one that is too large.
    const bool tooMany = !wholeValue;

    if (form == NumberForm::Hours && pos < t.size() && t[pos] == ':') {
        ++pos;
        const std::string_view minutes = TakeDigits(t, pos);
        if (whole.empty() || minutes.size() != 2 || pos != t.size())
            return std::nullopt;
        const int m = (minutes[0] - '0') * 10 + (minutes[1] - '0');
        if (m >= 60)
            return std::nullopt;
        if (!tooMany)
            hundredths = HundredthsOfTime(*wholeValue, m);
    } else {
        std::string_view fraction;
        if (form != NumberForm::Whole && pos < t.size() && IsDecimalSeparator(t[pos], fs)) {
            ++pos;
            fraction = TakeDigits(t, pos);
        }
        if ((whole.empty() && fraction.empty()) || pos != t.size())
            return std::nullopt;
        if (!tooMany)
            hundredths = Hundredths(*wholeValue, fraction);
    }
    if (tooMany)
        return sign * kTooManyDigits;
    return sign * static_cast<double>(hundredths) / 100 + 0.0;  // + 0.0 turns -0 into 0
}

}  // namespace hw
