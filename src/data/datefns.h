#pragma once
// Calendar arithmetic for weeks and months, and the fixed text forms of dates used in SQL.
// Weekday numbers run 1 = Sunday ... 7 = Saturday.
#include <string>

#include "data/datetime.h"

namespace hw {

DateTime WeekStartOn(int weekday, DateTime d);  // keeps the time fraction of d
DateTime FirstDayOfMonth(DateTime d);           // at midnight
DateTime LastDayOfMonth(int year, int month);   // at midnight
int DaysOfMonth(DateTime d);
int MonthNumber(DateTime d);
int YearNumber(DateTime d);
bool IsWorkday(DateTime d);                          // Monday to Friday
std::string WeekdayPrefix(int weekday, int length);  // English, untranslated

std::string DateToSqlText(DateTime d);      // "yyyy-MM-dd"
std::string DateTimeToSqlText(DateTime t);  // "yyyy-MM-dd hh:nn:ss.zzz"

}  // namespace hw
