#pragma once
// The user functions that report templates call, as pure functions of their settings.
#include <string>

#include "data/datetime.h"
#include "data/format_settings.h"
#include "reportengine/value.h"

namespace hw {

struct ReportFormats {
    FormatSettings format;
    std::string currencySymbol;
    bool rounding = true;
    bool roundUp = false;
    double increment = 0.001;  // the option Round
};

// The declarations templates see, exactly as registered (category "Userfunctions").
extern const char* const kUserFunctionDeclarations[8];

// A numeric argument: numbers as they are; texts in the fixed "." form or the regional form;
// anything else counts as 0.
double ReportNumber(const report::Value& v, const FormatSettings& fs);
// A date argument: a day number, an ISO "yyyy-MM-dd[ hh:mm[:ss]]" text or a regional short date.
std::optional<DateTime> ReportDate(const report::Value& v, const FormatSettings& fs);

double FracRound(double x, const ReportFormats& f);
std::string FormatCurr(double x, const ReportFormats& f);                  // symbol + "#,##0.00"
std::string FormatDecF(double x, int decimals, const FormatSettings& fs);  // grouped, n decimals
std::string FormatDec(double x, const FormatSettings& fs);                 // "#,##0.00"
std::string FormatTimeOfDay(DateTime t);                                   // "hh:mm"
std::string WeekDayName(DateTime d);                                       // "Monday" ...

// The currency symbol of the process locale (LC_MONETARY), read without changing the global
// locale; empty in the C locale.
std::string ServerCurrencySymbol();

}  // namespace hw
