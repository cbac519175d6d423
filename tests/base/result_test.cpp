/*
 * Checks, through two small sample functions, that a Result converts from either a plain value or
 * a Refusal, and that its message is empty on success.
 */
#include "base/result.h"

#include <gtest/gtest.h>

#include <string>

namespace hw {
namespace {

Result<int> ParseDigit(char c)
{
    if (c < '0' || c > '9')
        return Refusal{std::string("\"") + c + "\" is not a digit."};
    return c - '0';
}

Result<void> Store(bool full)
{
    if (full)
        return Refusal{"The store is full."};
    // There is no value to return here, so success has to be built by name.
    return Result<void>::Done();
}

TEST(Result, CarriesTheValueOrTheRefusalsMessage)
{
    const auto seven = ParseDigit('7');
    ASSERT_TRUE(seven.Ok());
    EXPECT_EQ(seven.Value(), 7);
    EXPECT_EQ(seven.Message(), "");

    const auto letter = ParseDigit('x');
    // Tests the Result's own conversion to bool instead of Ok().
    EXPECT_FALSE(letter);
    EXPECT_EQ(letter.Message(), "\"x\" is not a digit.");
}

TEST(Result, WithoutAValueSaysDoneOrRefused)
{
    EXPECT_TRUE(Store(false).Ok());
    const auto refused = Store(true);
    EXPECT_FALSE(refused.Ok());
    EXPECT_EQ(refused.Message(), "The store is full.");
}

}  // namespace
}  // namespace hw
