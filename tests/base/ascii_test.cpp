/*
 * Pins byte-level helpers that lower, compare and parse text by ASCII rules alone. The tables pair
 * inputs with expected results, and many inputs sit right beside a letter or digit range, where a
 * bound that is off by one would show.
 */
#include "base/ascii.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace hw {
namespace {

TEST(AsciiCase, LowersAsciiLettersOnly)
{
    EXPECT_EQ(AsciiLowerCase("Content-TYPE: X-1_z"), "content-type: x-1_z");
    // Bytes of other characters pass unchanged (here "ÄÖ" in UTF-8), and so does '@' / '[' next to
    // the letters' range.
    EXPECT_EQ(AsciiLowerCase("\xC3\x84\xC3\x96@[`{"), "\xC3\x84\xC3\x96@[`{");
    EXPECT_EQ(AsciiLowerCase(""), "");
}

TEST(AsciiCase, ComparesIgnoringCase)
{
    struct Case {
        std::string_view a, b;
        bool equal;
    };
    // '@' (0x40) and '`' (0x60) also differ just by the case bit 0x20, so a comparison that masks
    // that bit without first checking for a letter would call them equal. "gzip" against "gzi"
    // shows that a common prefix is not enough.
    for (const Case& c : {Case{"Keep-Alive", "keep-alive", true}, Case{"GZIP", "gzip", true}, Case{"", "", true},
                          Case{"gzip", "gzi", false}, Case{"gzip", "gzip ", false}, Case{"a", "b", false},
                          // 0xC4 and 0xE4 differ by the letters' case bit but are no ASCII letters.
                          Case{"\xC4", "\xE4", false}, Case{"@", "`", false}})
        EXPECT_EQ(EqualsIgnoreCase(c.a, c.b), c.equal) << c.a << " / " << c.b;

    EXPECT_TRUE(StartsWithIgnoreCase("Bearer abc", "bearer "));
    EXPECT_TRUE(StartsWithIgnoreCase("x", ""));
    EXPECT_FALSE(StartsWithIgnoreCase("Bear", "bearer"));
    EXPECT_FALSE(StartsWithIgnoreCase("Basic abc", "bearer"));
}

TEST(AsciiDigits, ParsesBoundedRunsOfDigits)
{
    struct Case {
        std::string_view text;
        std::size_t maxDigits;
        std::optional<int> value;
    };
    // The limit counts characters, not value: "007" fits in 3 and gives 7, while "123" with a
    // limit of 2 is refused, not cut to 12. The bytes D9 A1 are an Arabic digit one in UTF-8.
    for (const Case& c : {Case{"0", 1, 0}, Case{"42", 2, 42}, Case{"007", 3, 7}, Case{"999999999", 9, 999999999},
                          Case{"123", 2, std::nullopt}, Case{"", 4, std::nullopt}, Case{"+1", 4, std::nullopt},
                          Case{"-1", 4, std::nullopt}, Case{" 1", 4, std::nullopt}, Case{"1 ", 4, std::nullopt},
                          Case{"1a", 4, std::nullopt}, Case{"\xD9\xA1", 4, std::nullopt}})
        EXPECT_EQ(ParseDigits(c.text, c.maxDigits), c.value) << '"' << c.text << "\" max " << c.maxDigits;
}

TEST(AsciiDigits, ReadsHexDigitsOfEitherCase)
{
    EXPECT_EQ(HexDigitValue('0'), 0);
    EXPECT_EQ(HexDigitValue('9'), 9);
    EXPECT_EQ(HexDigitValue('a'), 10);
    EXPECT_EQ(HexDigitValue('F'), 15);
    // '/' and ':' enclose '0' to '9', while '@' and '`' come just before 'A' and 'a'.
    for (char c : {'g', 'G', '/', ':', '@', '`', ' '})
        EXPECT_EQ(HexDigitValue(c), -1) << c;
    EXPECT_TRUE(IsDigit('0') && IsDigit('9'));
    EXPECT_FALSE(IsDigit('/') || IsDigit(':') || IsDigit('a'));
}

}  // namespace
}  // namespace hw
