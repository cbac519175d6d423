#pragma once
// Regional formats of the server, read once from the process locale and passed explicitly.
// Nothing in the system changes the global locale.
#include <string>

namespace hw {

struct FormatSettings {
    char decimalSeparator = '.';
    char thousandSeparator = ',';
    char dateSeparator = '-';
    // Delphi-style pattern of the short date format: "yyyy-MM-dd", "dd/MM/yyyy", "M/d/yyyy" ...
    // Month names ("MMM", "MMMM") are possible in the raw locale form; see ShortenMonthNames.
    std::string shortDateFormat = "yyyy-MM-dd";

    // ISO dates and "." decimals: what a C/POSIX locale gives.
    static FormatSettings Invariant();
    // Reads LC_NUMERIC and LC_TIME of the process environment (without setlocale).
    static FormatSettings FromProcessLocale();
};

// The first "MMMM" becomes "MM", then the first "MMM" becomes "MM", so that short dates always
// carry the month as a number. Idempotent.
std::string ShortenMonthNames(const std::string& pattern);

// The server's formats: FromProcessLocale() with ShortenMonthNames applied, computed once on
// first use (thread-safe) and never changed afterwards.
const FormatSettings& ServerFormatSettings();

// Converts a strftime date format (the locale's D_FMT, e.g. "%d.%m.%Y") into the pattern form
// used by shortDateFormat ("dd.MM.yyyy"). Weekday names are left out; literal letters are
// quoted. A format without day, month or year gives "yyyy-MM-dd".
std::string DatePatternFromStrftime(const std::string& strftimeFormat);

// The first separator character of a date pattern ("dd.MM.yyyy" -> '.'), '-' when it has none.
char DateSeparatorOf(const std::string& pattern);

}  // namespace hw
