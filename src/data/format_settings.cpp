/*
 * Turns the number and date conventions of the process locale into a FormatSettings value.
 * FromProcessLocale opens a private locale object, reads the separators and the strftime date
 * format from it, and passes the format through DatePatternFromStrftime, whose PatternWriter
 * assembles the pattern text. DateSeparatorOf then reads the separator back out of the finished
 * pattern. A category whose locale is neutral keeps the invariant defaults. ServerFormatSettings
 * runs this path once and keeps the result, with month names turned into numbers.
 */
#include "data/format_settings.h"

#include <langinfo.h>
#include <locale.h>

#include <memory>
#include <string_view>
#include <type_traits>

namespace hw {

namespace {

using LocaleHandle = std::unique_ptr<std::remove_pointer_t<locale_t>, decltype(&freelocale)>;

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The C and POSIX locales (and glibc's C.UTF-8) carry no regional preference: they give ISO dates.
bool IsNeutralLocaleName(std::string_view name)
{
    return name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.");
}

// Builds a date pattern: tokens go in as they are, literal letters and quote characters are
// quoted so that they cannot be read as tokens.
class PatternWriter {
public:
    void Token(std::string_view token)
    {
        CloseQuote();
        out_ += token;
        hasToken_ = true;
    }

    void Literal(char c)
    {
        // A run of letters shares one pair of quotes: %d de %B gives dd "de" MMMM, the quote
        // opening at the d and closing at the blank.
        if (IsAsciiLetter(c)) {
            if (!inQuote_)
                out_ += '"';
            inQuote_ = true;
            out_ += c;
            return;
        }
        CloseQuote();
        // A quote character is wrapped in the other kind, since inside its own kind it would end
        // the quoted part.
        if (c == '"')
            out_ += "'\"'";
        else if (c == '\'')
            out_ += "\"'\"";
        else
            out_ += c;
    }

    bool HasToken() const { return hasToken_; }

    std::string Finish(bool trimCommas)
    {
        CloseQuote();
        // Commas go only when a weekday was dropped: "%d.%m.%Y, %a" leaves "dd.MM.yyyy, " and ends
        // as "dd.MM.yyyy".
        auto isTrimmed = [&](char c) { return c == ' ' || (trimCommas && c == ','); };
        size_t first = 0;
        size_t last = out_.size();
        while (first < last && isTrimmed(out_[first]))
            ++first;
        while (last > first && isTrimmed(out_[last - 1]))
            --last;
        return out_.substr(first, last - first);
    }

private:
    void CloseQuote()
    {
        if (inQuote_)
            out_ += '"';
        inQuote_ = false;
    }

    std::string out_;
    bool inQuote_ = false;
    bool hasToken_ = false;
};

bool IsStrftimeFlag(char c)
{
    return c == '-' || c == '_' || c == '0' || c == '^' || c == '#';
}

}  // namespace

FormatSettings FormatSettings::Invariant()
{
    return FormatSettings{};
}

std::string DatePatternFromStrftime(const std::string& fmt)
{
    PatternWriter writer;
    bool centuryPending = false;  // "%C%y" is a four-digit year
    bool weekdayDropped = false;
    bool skipSeparators = false;  // the blanks and commas that followed a dropped weekday
    size_t i = 0;
    while (i < fmt.size()) {
        if (fmt[i] != '%') {
            if (!(skipSeparators && (fmt[i] == ' ' || fmt[i] == ','))) {
                writer.Literal(fmt[i]);
                skipSeparators = false;
            }
            ++i;
            continue;
        }
        skipSeparators = false;
        ++i;
        // Only - and _ take the leading zero away: %-d gives d, while %0d and %d give dd.
        bool unpadded = false;
        while (i < fmt.size() && IsStrftimeFlag(fmt[i])) {
            unpadded = unpadded || fmt[i] == '-' || fmt[i] == '_';
            ++i;
        }
        // A field width and the E and O modifiers are passed over without effect, so %Ey is
        // handled as %y.
        while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9')
            ++i;
        while (i < fmt.size() && (fmt[i] == 'E' || fmt[i] == 'O'))
            ++i;
        if (i >= fmt.size())
            break;
        const char conversion = fmt[i++];
        switch (conversion) {
        case 'd':
            writer.Token(unpadded ? "d" : "dd");
            break;
        case 'e':
            writer.Token("d");
            break;
        case 'm':
            writer.Token(unpadded ? "M" : "MM");
            break;
        case 'Y':
        case 'G':
            writer.Token("yyyy");
            break;
        case 'y':
        case 'g':
            writer.Token(centuryPending ? "yyyy" : "yy");
            break;
        case 'C':
            centuryPending = true;
            break;
        case 'b':
        case 'h':
            writer.Token("MMM");
            break;
        case 'B':
            writer.Token("MMMM");
            break;
        case 'F':
            writer.Token("yyyy-MM-dd");
            break;
        case 'D':
            writer.Token("MM/dd/yy");
            break;
        case 'a':
        case 'A':
        case 'u':
        case 'w':
            weekdayDropped = true;
            // Blanks and commas right after the weekday go with it: "%a, %d/%m/%Y" gives
            // "dd/MM/yyyy".
            skipSeparators = true;
            break;
        case '%':
            writer.Literal('%');
            break;
        case 'n':
        case 't':
            writer.Literal(' ');
            break;
        default:
            break;  // times, time zones and the like have no place in a date pattern
        }
        // The mark lasts through literals up to the next conversion, so in %C%y/%y only the first
        // year gets four digits.
        if (conversion != 'C')
            centuryPending = false;
    }
    // Literals alone make no date pattern; a bare %A, or an empty format, ends here.
    if (!writer.HasToken())
        return FormatSettings::Invariant().shortDateFormat;
    return writer.Finish(weekdayDropped);
}

char DateSeparatorOf(const std::string& pattern)
{
    // Holds the quote character that opened the current literal, 0 outside; the other kind of
    // quote inside it is plain text.
    char quote = 0;
    for (char c : pattern) {
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        // Bytes of multi-byte characters are not taken, whether char is signed (below the blank)
        // or unsigned (above 0x7f).
        const bool asciiPunctuation = c > ' ' && c < 0x7f && !IsAsciiLetter(c) && !(c >= '0' && c <= '9');
        if (asciiPunctuation || c == ' ')
            return c;
    }
    return '-';
}

namespace {

// A separator that is one byte in the locale is used as it is; the multi-byte ones (narrow
// no-break spaces and the like) have no single-character form here.
char DecimalSeparatorFrom(const char* radix)
{
    const std::string_view text = radix ? radix : "";
    return text.size() == 1 ? text[0] : '.';
}

char ThousandSeparatorFrom(const char* thousep, char decimalSeparator)
{
    const std::string_view text = thousep ? thousep : "";
    // A separator equal to the decimal one would make numbers ambiguous, so it falls through to
    // the default below.
    if (text.size() == 1 && text[0] != decimalSeparator)
        return text[0];
    if (text.size() > 1)
        return ' ';
    return decimalSeparator == ',' ? '.' : ',';
}

}  // namespace

FormatSettings FormatSettings::FromProcessLocale()
{
    FormatSettings fs = Invariant();
    // Only the two categories read here: a broken setting of another category must not cost
    // the server its regional formats.
    LocaleHandle locale(newlocale(LC_NUMERIC_MASK | LC_TIME_MASK, "", static_cast<locale_t>(nullptr)), &freelocale);
    // newlocale gives null when the environment names a locale that is not installed; the
    // invariant settings then stand.
    if (!locale)
        return fs;

    if (!IsNeutralLocaleName(nl_langinfo_l(_NL_LOCALE_NAME(LC_NUMERIC), locale.get()))) {
        fs.decimalSeparator = DecimalSeparatorFrom(nl_langinfo_l(RADIXCHAR, locale.get()));
        fs.thousandSeparator = ThousandSeparatorFrom(nl_langinfo_l(THOUSEP, locale.get()), fs.decimalSeparator);
    }
    if (!IsNeutralLocaleName(nl_langinfo_l(_NL_LOCALE_NAME(LC_TIME), locale.get()))) {
        // The text belongs to the locale object; it is converted into a string before the handle
        // frees it.
        const char* dFmt = nl_langinfo_l(D_FMT, locale.get());
        fs.shortDateFormat = DatePatternFromStrftime(dFmt ? dFmt : "");
        fs.dateSeparator = DateSeparatorOf(fs.shortDateFormat);
    }
    return fs;
}

std::string ShortenMonthNames(const std::string& pattern)
{
    std::string result = pattern;
    // The longer name goes first: a search for MMM would also hit MMMM and leave MMM behind.
    if (const size_t at = result.find("MMMM"); at != std::string::npos)
        result.replace(at, 4, "MM");
    if (const size_t at = result.find("MMM"); at != std::string::npos)
        result.replace(at, 3, "MM");
    return result;
}

const FormatSettings& ServerFormatSettings()
{
    static const FormatSettings settings = [] {
        FormatSettings fs = FormatSettings::FromProcessLocale();
        // The date separator was taken before the month is shortened and stays right, as month
        // letters are never separators.
        fs.shortDateFormat = ShortenMonthNames(fs.shortDateFormat);
        return fs;
    }();
    return settings;
}

}  // namespace hw
