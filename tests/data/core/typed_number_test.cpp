// The one reader of typed numbers: hours (also h:mm), decimals (rates, amounts) and whole numbers,
// with either decimal separator, and nothing that is not a number or that is ambiguous.
#include "data/typed_number.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace hw {
namespace {

TEST(TypedNumber, EachFormReadsWhatItTakesAndNothingElse)
{
    struct Case {
        std::string text;
        NumberForm form;
        std::optional<double> read;
    };
    const Case cases[] = {
        {"95,50", NumberForm::Decimal, 95.5},
        {"95.50", NumberForm::Decimal, 95.5},
        {" -7 ", NumberForm::Decimal, -7},
        {",5", NumberForm::Decimal, 0.5},
        {"1.005", NumberForm::Decimal, 1.01},  // hundredths, half away from zero as typed
        {"1,234.5", NumberForm::Decimal, std::nullopt},
        {"1.234,5", NumberForm::Decimal, std::nullopt},
        {"12 EUR", NumberForm::Decimal, std::nullopt},
        {"abc", NumberForm::Decimal, std::nullopt},
        {"", NumberForm::Decimal, std::nullopt},
        {"1:30", NumberForm::Decimal, std::nullopt},  // h:mm only where hours are meant
        {"1:30", NumberForm::Hours, 1.5},
        {"7,5", NumberForm::Hours, 7.5},
        {"0:60", NumberForm::Hours, std::nullopt},
        {"052", NumberForm::Whole, 52},
        {"0365", NumberForm::Whole, 365},
        {"5.5", NumberForm::Whole, std::nullopt},
        {"1e3", NumberForm::Whole, std::nullopt},
        {"12345678901", NumberForm::Whole, kTooManyDigits},
    };
    const FormatSettings fs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<double> read = ReadTypedNumber(c.text, fs, c.form);
        ASSERT_EQ(read.has_value(), c.read.has_value());
        if (read) {
            EXPECT_DOUBLE_EQ(*read, *c.read);
        }
    }
}

}  // namespace
}  // namespace hw
