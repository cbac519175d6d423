/*
 * Turns loosely typed report arguments into numbers and dates, and writes numbers, dates and
 * amounts as report text. The amount formatters build on one another: FormatCurr calls FormatDec,
 * which calls FormatDecF, where grouping and sign are settled. The functions keep no state between
 * calls; separators, rounding and the currency symbol arrive as arguments, and
 * ServerCurrencySymbol supplies a symbol taken from the process locale.
 */
#include "reports/report_functions.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "data/datefns.h"
#include "data/textfns.h"

namespace hw {

const char* const kUserFunctionDeclarations[8] = {
    "function WeekDayName(adate: TDateTime): string", "function FormatTime(atime: TDateTime): string",
    "function FormatDate(adate: TDateTime): string",  "function FormatCurr(dbl: double): string",
    "function FormatDec(dbl: double): string",        "function FormatDecF(dbl: double; decimals: integer): string",
    "function FracRound(dbl: double): double",        "function SetParam(Param:String)",
};

double ReportNumber(const report::Value& v, const FormatSettings& fs)
{
    if (v.kind != report::Value::Kind::Text)
        return report::ToNumber(v);
    double n = 0;
    // Database values arrive with "."; a regional text ("7,5") is read by the regional rules.
    if (report::ParseNumber(v.text, n))
        return n;
    return TextToFloatOrZero(v.text, fs);
}

std::optional<DateTime> ReportDate(const report::Value& v, const FormatSettings& fs)
{
    if (v.kind == report::Value::Kind::Number)
        return v.number;
    // The length test also makes the read of t[4] below valid. A text such as "1/2/24" gives no
    // date.
    if (v.kind != report::Value::Kind::Text || v.text.size() < 8)
        return std::nullopt;
    const std::string& t = v.text;
    int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
    // The skipped separator is not counted, so n is 3 for a date, 5 with hours and minutes, 6 with
    // seconds. "2024-03-05 14:30" gives 5, leaves ss at 0 and adds 52200 / 86400 of a day.
    int n = std::sscanf(t.c_str(), "%4d-%2d-%2d%*[ T]%2d:%2d:%2d", &y, &m, &d, &hh, &mm, &ss);
    // "12-11-2024" also scans as three numbers; its fifth character is not a dash, so it goes on
    // to the regional form.
    if (n >= 3 && t[4] == '-') {
        std::optional<DateTime> date = TryEncodeDate(y, m, d);
        if (!date)
            return std::nullopt;
        if (n >= 5 && hh < 24 && mm < 60 && ss < 60)
            return *date + (hh * 3600 + mm * 60 + ss) / 86400.0;
        return date;
    }
    return ParseShortDate(t, fs);
}

double FracRound(double x, const ReportFormats& f)
{
    return f.rounding ? RoundToIncrement(f.roundUp, f.increment, x) : x;
}

std::string FormatDecF(double x, int decimals, const FormatSettings& fs)
{
    decimals = std::clamp(decimals, 0, 18);
    std::string fixed = FloatToFixedText(x, decimals, fs);
    // The sign comes off first so that the grouping counts digits alone.
    bool negative = !fixed.empty() && fixed[0] == '-';
    if (negative)
        fixed.erase(0, 1);
    size_t point = fixed.find(fs.decimalSeparator);
    size_t whole = point == std::string::npos ? fixed.size() : point;
    std::string grouped;
    for (size_t i = 0; i < whole; ++i) {
        // For "1234567.50" whole is 7, so separators go in before i = 1 and i = 4, giving
        // "1,234,567.50".
        if (i > 0 && (whole - i) % 3 == 0 && fs.thousandSeparator != '\0')
            grouped += fs.thousandSeparator;
        grouped += fixed[i];
    }
    grouped += fixed.substr(whole);
    // No minus sign on an amount that rounds to zero.
    bool zero = std::all_of(grouped.begin(), grouped.end(), [](char c) { return c < '1' || c > '9'; });
    return (negative && !zero ? "-" : "") + grouped;
}

std::string FormatDec(double x, const FormatSettings& fs)
{
    return FormatDecF(x, 2, fs);
}

std::string FormatCurr(double x, const ReportFormats& f)
{
    std::string amount = FormatDec(x, f.format);
    // The sign goes ahead of the symbol: "-$1,234.50", not "$-1,234.50".
    if (!amount.empty() && amount[0] == '-')
        return "-" + f.currencySymbol + amount.substr(1);
    return f.currencySymbol + amount;
}

std::string FormatTimeOfDay(DateTime t)
{
    CivilTime time = DecodeTime(t);
    return fmt::format("{:02}:{:02}", time.hour, time.minute);
}

std::string WeekDayName(DateTime d)
{
    return WeekdayPrefix(DayOfWeek(d), 9);
}

std::string ServerCurrencySymbol()
{
    locale_t locale = newlocale(LC_MONETARY_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0))
        return {};
    // CRNCYSTR is the symbol behind a sign: "-" before, "+" after, "." in place of the point.
    std::string symbol = nl_langinfo_l(CRNCYSTR, locale);
    // Freed after the text was copied into symbol, since the pointer from nl_langinfo_l need not
    // outlive the locale.
    freelocale(locale);
    return symbol.size() > 1 ? symbol.substr(1) : std::string();
}

}  // namespace hw
