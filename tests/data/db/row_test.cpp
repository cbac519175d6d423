/*
 * Tests how Row turns the text of a column into numbers, dates and flags, and how it finds columns
 * by name or position. The rows are built by hand from a shared column list, optional texts and a
 * protocol name, so no database is needed. RowOf makes the one-column rows for the conversion
 * tests, while the column tests build wider ones. Missing values read as zero, false, empty text
 * or no date; malformed text and unknown columns throw Error.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "data/db/connection.h"

namespace hw::db {
namespace {

// One row with a single column "V" holding the given text (nullopt for NULL).
Row RowOf(std::optional<std::string> value, const std::string& protocol = "postgresql")
{
    auto columns = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"V"});
    return Row(columns, {std::move(value)}, protocol);
}

TEST(Row, ReadsNumbersWithAPointWhateverTheirForm)
{
    struct Case {
        std::optional<std::string> text;
        double asFloat;
        long long asInt;
    };
    // Int rounds, with halves going up in these cases: 7.5 gives 8 and 1234.5 gives 1235, where
    // rounding to even would give 1234. The exponent form must come through exactly.
    const Case cases[] = {
        {"7.5", 7.5, 8},
        {"8", 8, 8},
        {"-0.25", -0.25, 0},
        {"1234.5", 1234.5, 1235},
        {"1e+16", 1e16, 10000000000000000LL},
        {std::nullopt, 0, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        Row row = RowOf(c.text);
        EXPECT_DOUBLE_EQ(row.Float("V"), c.asFloat) << c.text.value_or("NULL");
        EXPECT_EQ(row.Int("V"), c.asInt) << c.text.value_or("NULL");
    }
    EXPECT_THROW(RowOf("7,5").Float("V"), Error);
    EXPECT_THROW(RowOf("abc").Int("V"), Error);
}

TEST(Row, ReadsIsoDatesAndDateTimes)
{
    struct Case {
        const char* text;
        DateTime expected;
    };
    // A DateTime counts days from 1899-12-30, so that date is 0 and still a value, unlike NULL or
    // empty text, which give no date. The fraction .25 means 250 ms.
    const Case cases[] = {
        {"2018-12-29", EncodeDate(2018, 12, 29)},
        {"2018-12-29 14:05:09", EncodeDateTime(2018, 12, 29, 14, 5, 9)},
        {"2018-12-29 14:05:09.25", EncodeDateTime(2018, 12, 29, 14, 5, 9, 250)},
        {"2018-12-29T14:05", EncodeDateTime(2018, 12, 29, 14, 5, 0)},
        {"1899-12-30", 0},
    };
    for (const Case& c : cases) {
        std::optional<DateTime> date = RowOf(c.text).Date("V");
        ASSERT_TRUE(date.has_value()) << c.text;
        // The tolerance is in days: 1e-9 of a day is about 0.09 ms, finer than the milliseconds
        // being read.
        EXPECT_NEAR(*date, c.expected, 1e-9) << c.text;
    }
    EXPECT_FALSE(RowOf(std::nullopt).Date("V").has_value());
    EXPECT_FALSE(RowOf("").Date("V").has_value());
    for (const char* bad : {"2018-02-30", "29.12.2018", "2018-12-29 25:00", "2018-12-29x"})
        EXPECT_THROW(RowOf(bad).Date("V"), Error) << bad;
}

TEST(Row, ReadsFlagsByTheProtocolsRule)
{
    struct Case {
        const char* protocol;
        std::optional<std::string> text;
        bool expected;
    };
    // As numbers, -1 and 2 count as true just like 1; NULL reads as false.
    const Case cases[] = {
        {"postgresql", "1", true}, {"postgresql", "0", false}, {"sybase", "-1", true}, {"sybase", std::nullopt, false},
        {"mssql", "true", true},   {"ado", "False", false},    {"ado", "1", true},     {"mysql", "2", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RowOf(c.text, c.protocol).Bool("V"), c.expected) << c.protocol << " " << c.text.value_or("NULL");
    // Only the SQL Server family reads words; elsewhere a flag is a number.
    EXPECT_THROW(RowOf("true", "sybase").Bool("V"), Error);
}

TEST(Row, FindsColumnsWithoutRegardToCase)
{
    auto columns = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"EmployeeID", "Name"});
    Row row(columns, {std::string("e1"), std::nullopt}, "sqlite");
    EXPECT_EQ(row.Text("employeeid"), "e1");
    EXPECT_EQ(row.Text("EMPLOYEEID"), "e1");
    EXPECT_TRUE(row.Has("name"));
    EXPECT_TRUE(row.IsNull("NAME"));
    EXPECT_EQ(row.Text("Name"), "");
    // A NULL column exists and reads as empty text; a column the row lacks makes Text throw, so
    // Has is the way to ask first.
    EXPECT_FALSE(row.Has("Level"));
    EXPECT_THROW(row.Text("Level"), Error);
}

}  // namespace
}  // namespace hw::db

namespace hw::db {
namespace {

TEST(Row, ReadsByPositionAsByName)
{
    auto columns =
        std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"ClientID", "Hours", "Day"});
    const Row row(columns, {std::string("c1"), std::string("7.5"), std::nullopt}, "sqlite");
    EXPECT_EQ(row.Text(0), row.Text("clientid"));
    EXPECT_DOUBLE_EQ(row.Float(1), 7.5);
    EXPECT_TRUE(row.IsNull(2));
    EXPECT_EQ(row.Date(2), std::nullopt);
    // Three columns take positions 0 to 2, so 3 is the first one past the end.
    EXPECT_THROW(row.Text(3), Error);
    EXPECT_THROW(row.Text("Missing"), Error);
}

}  // namespace
}  // namespace hw::db
