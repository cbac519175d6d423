/*
 * Checks the helpers that read numbers from text, write them for SQL or for display, round them to
 * an increment, edit delimited lines, and cut or join UTF-8 text. FirstNumberIn and FirstIntegerIn
 * pick a number out of any text, while the strict functions want the whole text to be one.
 * WithDecimal supplies the separators for the functions that depend on them. The delimited field
 * functions are tested one by one and then together, setting a field and reading all of them back.
 */
#include "data/textfns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace hw {
namespace {

FormatSettings WithDecimal(char separator)
{
    FormatSettings fs;
    fs.decimalSeparator = separator;
    // The two separators must differ, so a decimal comma goes with a grouping point and the other
    // way round.
    fs.thousandSeparator = separator == ',' ? '.' : ',';
    return fs;
}

// Fourteen delimiters make fifteen empty fields, with indexes 0 to 14.
const std::string kFourteenDelimiters(14, ';');

TEST(TextFns, FirstNumberIn)
{
    struct Case {
        const char* text;
        char separator;
        double expected;
    };
    // Reading stops at the first character that cannot continue the number: "1e5" gives 1 because
    // exponents are not read, and "1,234.5" gives 1 because grouping is not. A sign needs a digit
    // or a decimal separator with a digit after it, so "--5" gives 0 but "x-,5" gives -0.5.
    const std::vector<Case> cases = {
        {"7.5", '.', 7.5},   {"abc 7.5h", '.', 7.5}, {"1.2.3", '.', 1.2},   {"8-9", '.', 8}, {"-3", '.', -3},
        {"", '.', 0},        {"-", '.', 0},          {".", '.', 0},         {"-.", '.', 0},  {"-.5", '.', -0.5},
        {".25", '.', 0.25},  {"12.", '.', 12},       {" \t8h\r\n", '.', 8}, {"--5", '.', 0}, {"abc", '.', 0},
        {"1e5", '.', 1},     {"1,234.5", '.', 1},    {"7,5", ',', 7.5},     {"7.5", ',', 7}, {"abc 2,25 h", ',', 2.25},
        {"1,2,3", ',', 1.2}, {"x-,5", ',', -0.5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstNumberIn(c.text, WithDecimal(c.separator)), c.expected) << '"' << c.text << "\" " << c.separator;
}

TEST(TextFns, FirstIntegerIn)
{
    struct Case {
        const char* text;
        long long expected;
    };
    // A minus before a space is passed over, so "- 5" gives 5 and "a - -7" gives -7. Before any
    // other character that is not a digit it ends the search with 0, as in "--5" and "-x5". A
    // number too large for long long also gives 0 and is not clamped to the limit.
    const std::vector<Case> cases = {
        {"x-12y", -12},
        {"- 5", 5},
        {"-", 0},
        {"", 0},
        {"abc", 0},
        {"12.7", 12},
        {"--5", 0},
        {"-x5", 0},
        {"a - -7", -7},
        {"  42  ", 42},
        {"007", 7},
        {"9223372036854775807", 9223372036854775807LL},
        {"99999999999999999999", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstIntegerIn(c.text), c.expected) << '"' << c.text << '"';
}

TEST(TextFns, StrictNumberParsing)
{
    struct Case {
        const char* text;
        char separator;
        bool isNumber;
        double value;
    };
    // The whole text apart from outer blanks must be one number with the given separator. Grouping
    // is refused, and so are "inf", "nan" and "0x10", which strtod would accept. "1e999" is well
    // formed but too large for a double, so it fails as well.
    const std::vector<Case> cases = {
        {"7.5", '.', true, 7.5},  {"7,5", ',', true, 7.5},     {"7.5", ',', false, 0},     {" 8 ", '.', true, 8},
        {"+3", '.', true, 3},     {"-2.25", '.', true, -2.25}, {"1e3", '.', true, 1000},   {"2,5E-1", ',', true, 0.25},
        {"5.", '.', true, 5},     {".5", '.', true, 0.5},      {"", '.', false, 0},        {"-", '.', false, 0},
        {".", '.', false, 0},     {"1e", '.', false, 0},       {"1,234.5", '.', false, 0}, {"12abc", '.', false, 0},
        {"inf", '.', false, 0},   {"nan", '.', false, 0},      {"1e999", '.', false, 0},   {"0x10", '.', false, 0},
        {"1 000", '.', false, 0}, {"--1", '.', false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" " << c.separator);
        const FormatSettings fs = WithDecimal(c.separator);
        // A value that no case expects, so a success that forgot to write its result would be
        // noticed.
        double value = -99;
        EXPECT_EQ(TryTextToFloat(c.text, fs, value), c.isNumber);
        EXPECT_EQ(IsNumberText(c.text, fs), c.isNumber);
        EXPECT_EQ(TextToFloatOrZero(c.text, fs), c.value);
        if (c.isNumber) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(TextFns, IsAllDigits)
{
    EXPECT_TRUE(IsAllDigits("0123"));
    // Digits of other scripts, as in the last text, do not count.
    for (const char* text : {"", "12a", "-1", " 1", "1.5", "\xd9\xa1\xd9\xa2"})
        EXPECT_FALSE(IsAllDigits(text)) << text;
}

TEST(TextFns, FloatToSqlTextRoundsTheDecimalValueHalfAwayFromZero)
{
    struct Case {
        double x;
        const char* expected;
    };
    // 1.005 is stored as slightly less than 1.005, so rounding the binary value would give 1.00;
    // the result must follow the decimal text and give 1.01. 7.125 is exact, and half to even
    // would give 7.12 instead of 7.13. A result of zero has no minus sign, and NaN and infinity
    // become null because they have no number literal.
    const std::vector<Case> cases = {
        {7.5, "7.50"},
        {1234.5, "1234.50"},
        {-2, "-2.00"},
        {0, "0.00"},
        {-0.0, "0.00"},
        {7.125, "7.13"},
        {-7.125, "-7.13"},
        {1.005, "1.01"},
        {2.675, "2.68"},
        {0.004, "0.00"},
        {-0.004, "0.00"},
        {-0.005, "-0.01"},
        {9.995, "10.00"},
        {99.999, "100.00"},
        {0.1 + 0.2, "0.30"},
        {1e15, "1000000000000000.00"},
        {123456789.125, "123456789.13"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToSqlText(c.x), c.expected) << c.x;
}

TEST(TextFns, FixedAndDisplayTextsUseTheRegionalSeparator)
{
    const FormatSettings comma = WithDecimal(',');
    const FormatSettings dot = WithDecimal('.');
    EXPECT_EQ(FloatToFixedText(8, 2, comma), "8,00");
    EXPECT_EQ(FloatToFixedText(7.125, 2, comma), "7,13");
    // printf would round this half to even and write 2.
    EXPECT_EQ(FloatToFixedText(2.5, 0, dot), "3");
    EXPECT_EQ(FloatToFixedText(-1.5, 0, dot), "-2");
    EXPECT_EQ(FloatToFixedText(1.0 / 3, 4, dot), "0.3333");

    struct Case {
        double x;
        const char* dotText;
    };
    // Fifteen significant digits hide the binary noise: 0.1 + 0.2 is 0.30000000000000004 and shows
    // as 0.3. Zeros at the end are left off.
    const std::vector<Case> cases = {
        {7.5, "7.5"},
        {40, "40"},
        {0.1 + 0.2, "0.3"},
        {-0.0, "0"},
        {123456.25, "123456.25"},
        {-2.5, "-2.5"},
        {1.0 / 3, "0.333333333333333"},
        {1e-3, "0.001"},
        {7.7 - 0.7, "7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FloatToDisplayText(c.x, dot), c.dotText) << c.x;
        // Swapping the one character is enough because display texts have no grouping, as
        // 123456.25 shows.
        std::string commaText = c.dotText;
        for (char& ch : commaText)
            ch = ch == '.' ? ',' : ch;
        EXPECT_EQ(FloatToDisplayText(c.x, comma), commaText) << c.x;
    }
}

TEST(TextFns, RoundToIncrement)
{
    struct Case {
        bool roundUp;
        double increment, value, expected;
    };
    // The value is counted in increments. Without roundUp it goes to the nearest one and a half
    // goes to the even one: 0.75 / 0.5 = 1.5 becomes 2, giving 1.0, and 1.25 / 0.5 = 2.5 also
    // becomes 2. With roundUp it goes towards positive infinity: -7.1 / 0.25 = -28.4 becomes -28,
    // giving -7.0. An increment of 0 gives 0.
    const std::vector<Case> cases = {
        {true, 0.25, 7.1, 7.25}, {false, 0.25, 7.1, 7.0}, {false, 0.5, 0.25, 0.0},  {false, 0.5, 0.75, 1.0},
        {false, 0.5, 1.25, 1.0}, {true, 0.25, 7.0, 7.0},  {true, 0.25, -7.1, -7.0}, {false, 0.25, -7.1, -7.0},
        {true, 0.7, 7.7, 7.7},    // 7.7 / 0.7 is 11.000000000000002 in binary
        {false, 0.1, 1.15, 1.2},  // 11.499999999999998 in binary; the decimal half goes to the even 12
        {false, 0.1, 1.25, 1.2}, {true, 1, 0.01, 1},      {false, 0, 5, 0},         {true, 0, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.roundUp << ", " << c.increment << ", " << c.value);
        // Leaves room for the last binary digits, since 12 * 0.1 is not exactly 1.2.
        EXPECT_DOUBLE_EQ(RoundToIncrement(c.roundUp, c.increment, c.value), c.expected);
    }
    // -0.1 rounds to zero, and since -0.0 equals 0.0 only the sign bit can show a negative zero.
    EXPECT_FALSE(std::signbit(RoundToIncrement(false, 0.5, -0.1)));
}

TEST(TextFns, GetDelimitedField)
{
    struct Case {
        std::string line;
        int index;
        std::string expected;
    };
    // A quote has a meaning only at the start of a field; in a"b;c"d it is plain text and the
    // delimiter still splits. A quote that is never closed takes the rest of the line into its
    // field. Outer blanks are trimmed, even inside quotes. An index out of range gives the same
    // empty text as an empty field, so callers cannot tell them apart.
    const std::vector<Case> cases = {
        {"a;\"b;c\";d", 0, "a"},
        {"a;\"b;c\";d", 1, "b;c"},
        {"a;\"b;c\";d", 2, "d"},
        {"a;\"b;c\";d", 3, ""},
        {"a;\"b;c\";d", -1, ""},
        {" x \t;y", 0, "x"},
        {"\"a\"\"b\";c", 0, "a\"b"},
        {"\"a\"\"b\";c", 1, "c"},
        {"\"\";x", 0, ""},
        {"\"", 0, "\""},
        {"\"\"\"\"", 0, "\""},
        {"a;", 1, ""},
        {"a;", 2, ""},
        {"", 0, ""},
        {kFourteenDelimiters, 14, ""},
        {kFourteenDelimiters, 15, ""},
        {"\"open;x;y", 0, "\"open;x;y"},
        {"\"open;x;y", 1, ""},
        {"a\"b;c\"d;e", 0, "a\"b;c\"d"},
        {"a\"b;c\"d;e", 1, "e"},
        {"\" padded \";z", 0, "padded"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetDelimitedField(c.line, ';', c.index), c.expected) << c.line << " #" << c.index;
}

TEST(TextFns, SetDelimitedField)
{
    struct Case {
        std::string line, value;
        int index;
        std::string expected;
    };
    // An index that the line does not have leaves it unchanged, so fields are never appended;
    // "a;b;" does have a third, empty one. A value is quoted when it holds a delimiter or a quote,
    // but not for outer blanks, so " c " is written as it is and would read back trimmed.
    const std::vector<Case> cases = {
        {kFourteenDelimiters, "8", 5, ";;;;;8;;;;;;;;;"},
        {kFourteenDelimiters, "a;b", 0, "\"a;b\"" + kFourteenDelimiters},
        {"a;b", "x", 2, "a;b"},
        {"a;b", "x", -1, "a;b"},
        {"a;\"b;c\";d", "z", 2, "a;\"b;c\";z"},
        {"a;\"b\";d", "z", 0, "z;b;d"},  // quotes that are not needed go when the line is re-joined
        {"", "v", 0, "v"},
        {"a;b;", "c", 2, "a;b;c"},
        {"x", "say \"hi\"", 0, "\"say \"\"hi\"\"\""},
        {"a;b", " c ", 1, "a; c "},
        {"\"ab\"cd;e", "z", 1, "\"\"\"ab\"\"cd\";z"},  // text after a closing quote stays as written
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetDelimitedField(c.line, c.value, ';', c.index), c.expected) << c.line << " #" << c.index;
}

TEST(TextFns, SetFieldReadsBackAndLeavesTheOtherFields)
{
    // Every line has at least three fields, because the loop sets indexes 0 to 2 and a missing
    // field would not be written.
    const std::vector<std::string> lines = {"a;b;c",        "a;\"b;c\";d",       "x;\"q\"\"q\";",
                                            "\"ab\"cd;e;f", kFourteenDelimiters, " 1 ;2.5;\"\";x"};
    // None of the values has outer blanks, which reading would trim away.
    const std::vector<std::string> values = {"8", "a;b", "say \"hi\"", "", "\"", "\"\"", "\"a", "a\""};
    for (const std::string& line : lines) {
        for (int index = 0; index < 3; ++index) {
            for (const std::string& value : values) {
                SCOPED_TRACE(testing::Message() << line << " #" << index << " := " << value);
                const std::string changed = SetDelimitedField(line, value, ';', index);
                EXPECT_EQ(GetDelimitedField(changed, ';', index), value);
                // Sixteen goes one past the fifteen fields of the longest line, so a field added
                // by mistake would be seen too.
                for (int other = 0; other < 16; ++other) {
                    if (other == index)
                        continue;
                    EXPECT_EQ(GetDelimitedField(changed, ';', other), GetDelimitedField(line, ';', other)) << other;
                }
            }
        }
    }
}

TEST(TextFns, LeftAndRightCountCharacters)
{
    struct Case {
        std::string text;
        int n;
        std::string left, right;
    };
    // Counted in code points, not bytes: three characters from the left of the first text are four
    // bytes, and the emoji is one character of four bytes. A count beyond the length gives the
    // whole text; zero or less gives none.
    const std::vector<Case> cases = {
        {"Gr\xc3\xb6\xc3\x9f"
         "e",
         3, "Gr\xc3\xb6",
         "\xc3\xb6\xc3\x9f"
         "e"},
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 1, "\xe6\x97\xa5", "\xe8\xaa\x9e"},
        {"a\xf0\x9f\x98\x80"
         "b",
         2, "a\xf0\x9f\x98\x80",
         "\xf0\x9f\x98\x80"
         "b"},
        {"ab", 5, "ab", "ab"},
        {"abc", 0, "", ""},
        {"abc", -1, "", ""},
        {"", 2, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LeftText(c.text, c.n), c.left) << c.text << " " << c.n;
        EXPECT_EQ(RightText(c.text, c.n), c.right) << c.text << " " << c.n;
    }
}

TEST(TextFns, JoinNonEmptyAndTrim)
{
    // The separator appears only between two texts that are both filled.
    EXPECT_EQ(JoinNonEmpty("", ", ", "x"), "x");
    EXPECT_EQ(JoinNonEmpty("a", ", ", ""), "a");
    EXPECT_EQ(JoinNonEmpty("a", ", ", "b"), "a, b");
    EXPECT_EQ(JoinNonEmpty("", ", ", ""), "");
    // Control characters, here 0x7F, are trimmed like blanks, while the space inside stays.
    EXPECT_EQ(TrimText(" \t a b \r\n\x7f"), "a b");
    EXPECT_EQ(TrimText("\xc2\xa0x\xc2\xa0"), "\xc2\xa0x\xc2\xa0");  // UTF-8 bytes are not blanks
}

}  // namespace
}  // namespace hw
