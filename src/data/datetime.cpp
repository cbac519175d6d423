/*
 * Converts between calendar dates, times of day and a single floating-point value, and formats and
 * parses dates by a short pattern. The integral part of the value is the day number and the size
 * of its fraction is the time of day, also before day 0: -1.25 is day -1 at 06:00. For that reason
 * the functions take a value apart with WholeDays and TimeFraction and rebuild it with
 * ComposeDateTime instead of doing plain arithmetic on it. Formatting and parsing share
 * SplitPattern, so both read a pattern the same way.
 */
#include "data/datetime.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <ctime>
#include <string_view>
#include <vector>

#include "base/ascii.h"

namespace hw {

namespace {

constexpr long long kUnixEpochDay = 25569;  // 1 January 1970 as a day number
constexpr long long kMsPerDay = 86'400'000;
// Far beyond any date of use; keeps the integer arithmetic clear of overflow for absurd input.
constexpr double kDayLimit = 1e9;

constexpr std::array<std::string_view, 12> kMonthNames = {"January",   "February", "March",    "April",
                                                          "May",       "June",     "July",     "August",
                                                          "September", "October",  "November", "December"};
constexpr std::array<std::string_view, 7> kWeekdayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                           "Thursday", "Friday", "Saturday"};

// C++ division rounds toward zero; this rounds down, so -1 by 12 gives -1 and not 0. One is taken
// off when there is a remainder and the signs differ.
long long FloorDiv(long long a, long long b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
// For a positive b the result lies in 0..b-1, also for negative a: -1 modulo 7 is 6.
long long FloorMod(long long a, long long b)
{
    return a - FloorDiv(a, b) * b;
}

// Days since 1 January 1970 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
long long DaysFromCivil(long long y, long long m, long long d)
{
    // Years are counted from March, which puts the leap day at the very end; January and February
    // belong to the year before.
    y -= m <= 2;
    const long long era = FloorDiv(y, 400);
    const long long yoe = y - era * 400;
    // The day of that year, from 0 on 1 March. The fraction yields the days before each month:
    // April, one month after March, gives (153 + 2) / 5 = 31.
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 moves the origin to 1970. For 1 January 1970, y is
    // 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, with the same 400-year eras and years that start in March.
CivilDate CivilFromDays(long long z)
{
    z += 719468;
    const long long era = FloorDiv(z, 146097);
    const long long doe = z - era * 146097;
    // Leap days are taken out before dividing by 365. Day 1460, the first leap day of an era,
    // gives (1460 - 1) / 365 = 3 and so stays in year 3.
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Turns the day of the year back into months since March: 306 gives 1532 / 153 = 10, which is
    // January, and the calendar year below is then one higher.
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    const long long y = yoe + era * 400 + (m <= 2);
    return CivilDate{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

// The day a date value falls on: its integral part.
long long WholeDays(DateTime d)
{
    // NaN fails both comparisons below and has no integer value, so it is settled here as day 0.
    if (std::isnan(d))
        return 0;
    if (d > kDayLimit)
        return static_cast<long long>(kDayLimit);
    if (d < -kDayLimit)
        return -static_cast<long long>(kDayLimit);
    // Truncates toward zero and does not round down: -1.25 must give day -1, with TimeFraction
    // supplying 0.25.
    return static_cast<long long>(std::trunc(d));
}

double TimeFraction(DateTime d)
{
    // Infinity minus infinity would be NaN, so values that are not finite count as midnight.
    if (!std::isfinite(d))
        return 0.0;
    return std::fabs(d - std::trunc(d));
}

// Inverse of WholeDays/TimeFraction: before day 0 the time is subtracted.
DateTime ComposeDateTime(long long day, double time)
{
    const auto dayValue = static_cast<double>(day);
    return day >= 0 ? dayValue + time : dayValue - time;
}

// A day number with the milliseconds since its midnight; ToStamp keeps ms below kMsPerDay.
struct Stamp {
    long long day;
    long long ms;
};

Stamp ToStamp(DateTime d)
{
    Stamp s{WholeDays(d), std::llround(TimeFraction(d) * kMsPerDay)};
    // Rounding can reach a full day: 1.9999999999 gives 86400000 ms, which becomes day 2 at
    // midnight.
    if (s.ms >= kMsPerDay) {
        s.ms -= kMsPerDay;
        ++s.day;
    }
    return s;
}

CivilTime TimeFromMs(long long ms)
{
    return CivilTime{static_cast<int>(ms / 3'600'000), static_cast<int>(ms / 60'000 % 60),
                     static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000)};
}

DateTime FromTm(const std::tm& tm, int ms)
{
    // std::tm counts years from 1900 and months from 0.
    return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
}

}  // namespace

bool IsLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month)
{
    static constexpr std::array<int, 12> kLengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The 0 lets TryEncodeDate refuse a bad month through its day check alone.
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kLengths[month - 1];
}

// Does not check its input but carries it over: month 13 of 2023 has index 12 and becomes January
// 2024, and month 0 is December of the year before. A day outside the month likewise runs into a
// neighbouring month.
DateTime EncodeDate(int year, int month, int day)
{
    const long long monthIndex = static_cast<long long>(month) - 1;
    const long long y = year + FloorDiv(monthIndex, 12);
    const long long m = FloorMod(monthIndex, 12) + 1;
    return static_cast<double>(DaysFromCivil(y, m, day) + kUnixEpochDay);
}

DateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms)
{
    const long long dayNumber = static_cast<long long>(EncodeDate(year, month, day));
    const long long timeMs = hour * 3'600'000LL + minute * 60'000LL + second * 1000LL + ms;
    // The time goes through ComposeDateTime because it must be subtracted for days before day 0.
    return ComposeDateTime(dayNumber, static_cast<double>(timeMs) / kMsPerDay);
}

std::optional<DateTime> TryEncodeDate(int year, int month, int day)
{
    if (year < 1 || year > 9999 || day < 1 || day > DaysInMonth(year, month))
        return std::nullopt;
    return EncodeDate(year, month, day);
}

CivilDate DecodeDate(DateTime d)
{
    return CivilFromDays(WholeDays(d) - kUnixEpochDay);
}

CivilTime DecodeTime(DateTime d)
{
    const long long ms = std::llround(TimeFraction(d) * kMsPerDay);
    // Without a date there is no day to carry into, so a time that rounds up to midnight stays at
    // 23:59:59.999. DecodeDateTime carries it instead.
    return TimeFromMs(ms < kMsPerDay ? ms : kMsPerDay - 1);
}

CivilDateTime DecodeDateTime(DateTime d)
{
    const Stamp s = ToStamp(d);
    return CivilDateTime{CivilFromDays(s.day - kUnixEpochDay), TimeFromMs(s.ms)};
}

DateTime DateOf(DateTime d)
{
    return static_cast<double>(WholeDays(d));
}

// Moves the day and keeps the time of day, also across day 0. From -1.25 (06:00), two days on is
// 1.25; plain addition would give 0.75, which is 18:00.
DateTime IncDay(DateTime d, int days)
{
    return ComposeDateTime(WholeDays(d) + days, TimeFraction(d));
}

DateTime Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

DateTime Now()
{
    timespec ts{};
    // Seconds and milliseconds come from one clock reading, so they belong together.
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    return FromTm(tm, static_cast<int>(ts.tv_nsec / 1'000'000));
}

std::string_view EnglishWeekdayName(int weekday)
{
    // A number outside 1..7 gives an empty name.
    return weekday >= 1 && weekday <= 7 ? kWeekdayNames[weekday - 1] : std::string_view{};
}

std::string_view EnglishMonthName(int month)
{
    return month >= 1 && month <= 12 ? kMonthNames[month - 1] : std::string_view{};
}

// The floored remainder keeps the result in 1..7 for days before day 0 too: day -1 gives 5 + 1 =
// 6, Friday.
int DayOfWeek(DateTime d)
{
    // Day 0, 30 December 1899, was a Saturday.
    return static_cast<int>(FloorMod(WholeDays(d) + 6, 7)) + 1;
}

// ---- Short date patterns ---------------------------------------------------------------------

namespace {

enum class PartKind { Day, Month, Year, Literal };

struct PatternPart {
    PartKind kind;
    int width = 0;     // how many pattern letters: "dd" is 2
    std::string text;  // the literal text
};

// Extends a literal that is already last, so neighbouring literal characters form one part.
void AppendLiteral(std::vector<PatternPart>& parts, std::string_view text)
{
    if (parts.empty() || parts.back().kind != PartKind::Literal)
        parts.push_back({PartKind::Literal, 0, {}});
    parts.back().text += text;
}

// Cuts a pattern into runs of one letter and the literal text between them: "dd/mm/yyyy" gives Day
// 2, "/", Month 2, "/", Year 4.
std::vector<PatternPart> SplitPattern(const std::string& pattern)
{
    std::vector<PatternPart> parts;
    size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        // Quoted text is literal even where it holds d, m or y. Without a closing quote it runs to
        // the end of the pattern.
        if (c == '"' || c == '\'') {
            const size_t close = pattern.find(c, i + 1);
            const size_t end = close == std::string::npos ? pattern.size() : close;
            AppendLiteral(parts, std::string_view(pattern).substr(i + 1, end - i - 1));
            i = close == std::string::npos ? end : end + 1;
            continue;
        }
        const char lower = AsciiLower(c);
        if (lower != 'd' && lower != 'm' && lower != 'y') {
            AppendLiteral(parts, std::string_view(&pattern[i], 1));
            ++i;
            continue;
        }
        size_t run = i;
        while (run < pattern.size() && AsciiLower(pattern[run]) == lower)
            ++run;
        const PartKind kind = lower == 'd' ? PartKind::Day : lower == 'm' ? PartKind::Month : PartKind::Year;
        parts.push_back({kind, static_cast<int>(run - i), {}});
        i = run;
    }
    return parts;
}

// The width picks the form: one letter is the plain number, two pad it with a zero, three give the
// short name and more the full name. A year has two digits up to width 2, else at least four.
std::string FormatPart(const PatternPart& part, const CivilDate& date, int weekday)
{
    switch (part.kind) {
    case PartKind::Day:
        if (part.width == 1)
            return fmt::format("{}", date.day);
        if (part.width == 2)
            return fmt::format("{:02}", date.day);
        if (part.width == 3)
            return std::string(kWeekdayNames[weekday - 1].substr(0, 3));
        return std::string(kWeekdayNames[weekday - 1]);
    case PartKind::Month:
        if (part.width == 1)
            return fmt::format("{}", date.month);
        if (part.width == 2)
            return fmt::format("{:02}", date.month);
        if (part.width == 3)
            return std::string(kMonthNames[date.month - 1].substr(0, 3));
        return std::string(kMonthNames[date.month - 1]);
    case PartKind::Year:
        if (part.width <= 2)
            return fmt::format("{:02}", FloorMod(date.year, 100));
        return fmt::format("{:04}", date.year);
    case PartKind::Literal:
        return part.text;
    }
    return {};
}

bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}
// Reads a date text part by part; every reader returns false when the text does not fit.
class DateReader {
public:
    explicit DateReader(std::string_view text) : text_(text) {}

    bool AtEnd() const { return pos_ == text_.size(); }

    // Stops at maxDigits even when more digits follow, so that patterns without separators can be
    // read. The limits passed here, 2 and 4, also keep value from overflowing.
    bool Number(size_t maxDigits, int& value, size_t& digits)
    {
        value = 0;
        digits = 0;
        while (pos_ < text_.size() && digits < maxDigits && IsDigit(text_[pos_])) {
            value = value * 10 + (text_[pos_++] - '0');
            ++digits;
        }
        return digits > 0;
    }

    // A name of the list, full or by its first three letters, in any letter case; yields 1..n.
    template <size_t N>
    bool Name(const std::array<std::string_view, N>& names, int& index)
    {
        // Length 0 stands for the full name. Full names go first, since "Mar" would also match
        // "March" and leave "ch" unread.
        for (size_t length : {size_t{0}, size_t{3}}) {
            for (size_t n = 0; n < N; ++n) {
                const std::string_view name = length == 0 ? names[n] : names[n].substr(0, length);
                if (MatchesIgnoringCase(name)) {
                    pos_ += name.size();
                    index = static_cast<int>(n) + 1;
                    return true;
                }
            }
        }
        return false;
    }

    // A blank in the pattern needs at least one blank in the text and takes all that follow it;
    // other characters must match exactly, letter case included.
    bool Literal(std::string_view literal)
    {
        for (char c : literal) {
            if (c == ' ') {
                if (pos_ >= text_.size() || text_[pos_] != ' ')
                    return false;
                while (pos_ < text_.size() && text_[pos_] == ' ')
                    ++pos_;
            } else {
                if (pos_ >= text_.size() || text_[pos_] != c)
                    return false;
                ++pos_;
            }
        }
        return true;
    }

private:
    bool MatchesIgnoringCase(std::string_view name) const
    {
        if (text_.size() - pos_ < name.size())
            return false;
        for (size_t k = 0; k < name.size(); ++k)
            if (AsciiLower(text_[pos_ + k]) != AsciiLower(name[k]))
                return false;
        return true;
    }

    std::string_view text_;
    // Does not pass text_.size(); the unsigned subtraction in MatchesIgnoringCase relies on that.
    size_t pos_ = 0;
};

// The count of digits decides, not the value: "24" becomes 2024, while "0024" stays year 24.
int YearFromDigits(int value, size_t digits)
{
    // Two-digit years fall into a fixed window 1950..2049.
    if (digits <= 2)
        return value < 50 ? 2000 + value : 1900 + value;
    return value;
}

bool OnlyLiteralsFrom(const std::vector<PatternPart>& parts, size_t index)
{
    for (size_t k = index; k < parts.size(); ++k)
        if (parts[k].kind != PartKind::Literal)
            return false;
    return true;
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

}  // namespace

std::string FormatShortDate(DateTime d, const FormatSettings& fs)
{
    const CivilDate date = DecodeDate(d);
    const int weekday = DayOfWeek(d);
    std::string result;
    for (const PatternPart& part : SplitPattern(fs.shortDateFormat))
        result += FormatPart(part, date, weekday);
    return result;
}

// Walks the pattern and the text side by side; the first part that does not fit ends the parse
// with nullopt.
std::optional<DateTime> ParseShortDate(const std::string& text, const FormatSettings& fs)
{
    const std::vector<PatternPart> parts = SplitPattern(fs.shortDateFormat);
    DateReader reader(TrimBlanks(text));
    int day = 0, month = 0, year = 0, weekday = 0;
    for (size_t k = 0; k < parts.size(); ++k) {
        const PatternPart& part = parts[k];
        // Literals at the end of the pattern may be missing from the text: "d.m.yyyy." also takes
        // "5.3.2024". If a day, month or year is still due, its reader fails at the end of the
        // text.
        if (reader.AtEnd() && OnlyLiteralsFrom(parts, k))
            break;
        // With no separator after it, a short year must stop at two digits: "yymmdd" reads
        // "240305" as 24, 03, 05. With a separator, or at the end, four digits are accepted too.
        const bool tokenFollows = k + 1 < parts.size() && parts[k + 1].kind != PartKind::Literal;
        int value = 0;
        size_t digits = 0;
        bool ok = false;
        switch (part.kind) {
        case PartKind::Literal:
            ok = reader.Literal(part.text);
            break;
        case PartKind::Day:
            if (part.width >= 3) {
                ok = reader.Name(kWeekdayNames, weekday);
            } else {
                ok = reader.Number(2, day, digits);
            }
            break;
        case PartKind::Month:
            // A month number is accepted even where the pattern asks for a name.
            ok = reader.Number(2, month, digits) || (part.width >= 3 && reader.Name(kMonthNames, month));
            break;
        case PartKind::Year:
            // Three digits are neither a short year nor a full one and are refused.
            ok = reader.Number(tokenFollows && part.width <= 2 ? 2 : 4, value, digits) && digits != 3;
            year = YearFromDigits(value, digits);
            break;
        }
        if (!ok)
            return std::nullopt;
    }
    if (!reader.AtEnd())
        return std::nullopt;
    // A day, month or year that the pattern lacks is still 0 here, and TryEncodeDate refuses it.
    const std::optional<DateTime> date = TryEncodeDate(year, month, day);
    // A weekday name in the text must agree with the date; 0 means that none was read.
    if (date && weekday != 0 && DayOfWeek(*date) != weekday)
        return std::nullopt;
    return date;
}

}  // namespace hw
