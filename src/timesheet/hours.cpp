/*
 * Reads and shows hours under the format settings; for totals, text that does not read as hours
 * still counts by the first number found in it.
 */
#include "timesheet/hours.h"

#include "data/textfns.h"

namespace hw {

std::optional<double> ReadHours(const std::string& text, const FormatSettings& fs)
{
    return ReadTypedNumber(text, fs, NumberForm::Hours);
}

std::string HoursText(double hours, const FormatSettings& fs)
{
    return FloatToDisplayText(hours, fs);
}

double HoursForTotals(const std::string& text, const FormatSettings& fs)
{
    if (const std::optional<double> hours = ReadHours(text, fs))
        return *hours;
    return FirstNumberIn(text, fs);
}

}  // namespace hw
