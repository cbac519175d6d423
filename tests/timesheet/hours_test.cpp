// Reading typed hours: both decimal separators, h:mm, rounding to what is stored, and texts
// that are not hours.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "timesheet/hours.h"

namespace hw {
namespace {

FormatSettings Separator(char decimal)
{
    FormatSettings fs = FormatSettings::Invariant();
    fs.decimalSeparator = decimal;
    fs.thousandSeparator = decimal == ',' ? '.' : ',';
    return fs;
}

TEST(ReadHoursTest, ReadsNumbersAndTimesUnderEitherSeparator)
{
    struct Case {
        std::string text;
        std::optional<double> hours;
    };
    const Case cases[] = {
        {"8", 8},
        {" 7.5 ", 7.5},
        {"7,5", 7.5},
        {",5", 0.5},
        {"5.", 5},
        {"+8", 8},
        {"-2", -2},
        {"-0", 0},
        {"007.50", 7.5},
        {"1:30", 1.5},
        {"0:45", 0.75},
        {"1:20", 1.33},  // rounded to hundredths, as stored
        {"0:05", 0.08},
        {"-1:30", -1.5},
        {"7.125", 7.13},  // half away from zero on the digits as typed
        {"1.005", 1.01},
        {"1.004", 1},
        {"30", 30},  // beyond a day: read as typed, capped by the save
        {"123456789", 123456789},
        {"12345678901234567890", kTooManyHours},  // every such number alike, however long
        {std::string(5000, '9'), kTooManyHours},
        {"-" + std::string(5000, '9'), -kTooManyHours},
        {"0000000000000000000001", 1},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"8h", std::nullopt},
        {"1h30", std::nullopt},
        {"1.2.3", std::nullopt},
        {"7,5.0", std::nullopt},
        {"1e3", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"1:5", std::nullopt},
        {"1:60", std::nullopt},
        {":30", std::nullopt},
        {"1:30.5", std::nullopt},
        {"8 h", std::nullopt},
        {"- 8", std::nullopt},
    };
    for (const char separator : {'.', ','}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string("separator ") + separator + ", text \"" + c.text.substr(0, 30) + "\"");
            const std::optional<double> read = ReadHours(c.text, Separator(separator));
            ASSERT_EQ(read.has_value(), c.hours.has_value());
            if (read) {
                EXPECT_DOUBLE_EQ(*read, *c.hours);
            }
        }
    }
}

TEST(ReadHoursTest, TotalsCountWhatReadsElseTheFirstNumber)
{
    const FormatSettings comma = Separator(',');
    EXPECT_DOUBLE_EQ(HoursForTotals("7,5", comma), 7.5);
    EXPECT_DOUBLE_EQ(HoursForTotals("7.5", comma), 7.5);
    EXPECT_DOUBLE_EQ(HoursForTotals("1:30", comma), 1.5);
    EXPECT_DOUBLE_EQ(HoursForTotals("8h", comma), 8);
    EXPECT_DOUBLE_EQ(HoursForTotals("abc", comma), 0);
    EXPECT_EQ(HoursText(7.5, comma), "7,5");
    EXPECT_EQ(HoursText(-0.0, comma), "0");
}

}  // namespace
}  // namespace hw
