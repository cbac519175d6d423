// The user functions of templates: rounding, currency and number texts, dates.
#include <gtest/gtest.h>

#include "data/datetime.h"
#include "reports/report_functions.h"

namespace hw {
namespace {

TEST(ReportFunctions, FracRound)
{
    struct Case {
        bool rounding, roundUp;
        double increment, x, expected;
    };
    // With rounding on, x snaps to a multiple of the increment: 7.3 / 0.25 = 29.2, so 29 steps
    // give 7.25 and rounding up gives 30 steps, 7.5. Ties go to the even step: 7.25 / 0.5 = 14.5
    // becomes 14 (7.0), while 15.5 becomes 16 (8.0). A zero increment yields 0, and with rounding
    // off x passes unchanged.
    const Case cases[] = {
        {true, false, 0.25, 7.3, 7.25}, {true, true, 0.25, 7.3, 7.5},  {true, false, 0, 7.3, 0},
        {false, false, 0.25, 7.3, 7.3}, {true, false, 0.5, 7.25, 7.0}, {true, false, 0.5, 7.75, 8.0},
    };
    for (const Case& c : cases) {
        ReportFormats f;
        f.rounding = c.rounding;
        f.roundUp = c.roundUp;
        f.increment = c.increment;
        EXPECT_DOUBLE_EQ(FracRound(c.x, f), c.expected) << c.x << " by " << c.increment;
    }
}

TEST(ReportFunctions, NumberAndCurrencyTexts)
{
    ReportFormats f;
    f.currencySymbol = "$";
    EXPECT_EQ(FormatCurr(1234.5, f), "$1,234.50");
    EXPECT_EQ(FormatCurr(-1234.5, f), "-$1,234.50");
    EXPECT_EQ(FormatCurr(0, f), "$0.00");
    EXPECT_EQ(FormatDec(1234567.891, f.format), "1,234,567.89");
    // A negative value that rounds to zero must lose its minus sign.
    EXPECT_EQ(FormatDec(-0.001, f.format), "0.00");
    EXPECT_EQ(FormatDecF(1234.5678, 3, f.format), "1,234.568");
    // Rounding carries 999.5 into a fourth digit, so grouping has to follow rounding.
    EXPECT_EQ(FormatDecF(999.5, 0, f.format), "1,000");

    FormatSettings german;
    german.decimalSeparator = ',';
    german.thousandSeparator = '.';
    EXPECT_EQ(FormatDec(1234.5, german), "1.234,50");
    // Database numbers come with "."; typed regional text is read by the regional rules.
    EXPECT_DOUBLE_EQ(ReportNumber(report::Value::Of(std::string("7.5")), german), 7.5);
    EXPECT_DOUBLE_EQ(ReportNumber(report::Value::Of(std::string("7,5")), german), 7.5);
    // Unreadable text counts as 0 instead of raising an error.
    EXPECT_DOUBLE_EQ(ReportNumber(report::Value::Of(std::string("seven")), german), 0);
}

TEST(ReportFunctions, DatesFromDatabaseTexts)
{
    FormatSettings fs;
    fs.shortDateFormat = "dd/MM/yyyy";
    std::optional<DateTime> d = ReportDate(report::Value::Of(std::string("2024-03-10")), fs);
    // Stops the test here, since dereferencing an empty optional below would be undefined.
    ASSERT_TRUE(d);
    EXPECT_EQ(FormatShortDate(*d, fs), "10/03/2024");
    EXPECT_EQ(WeekDayName(*d), "Sunday");
    std::optional<DateTime> t = ReportDate(report::Value::Of(std::string("2024-03-10 14:05:09")), fs);
    ASSERT_TRUE(t);
    EXPECT_EQ(FormatTimeOfDay(*t), "14:05");
    // February 2024 has 29 days; the 30th is refused, not rolled over to 1 March.
    EXPECT_FALSE(ReportDate(report::Value::Of(std::string("2024-02-30")), fs));
    EXPECT_FALSE(ReportDate(report::Value::Null(), fs));
}

}  // namespace
}  // namespace hw
