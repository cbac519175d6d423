// The template expression language: values, operators, precedence, names and its errors.
#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "reportengine/expression.h"

namespace hw::report {
namespace {

class FixedScope : public Scope {
public:
    Value Name(const std::string& name) override
    {
        if (name == "varHours")
            return Value::Of(7.5);
        if (name == "varText")
            return Value::Of(std::string("O'Brien"));
        throw Error("unknown name \"" + name + "\"");
    }
    Value Field(const std::string& dataset, const std::string& field) override
    {
        if (dataset == "ds" && field == "Hours")
            return Value::Of(std::string("2.25"));
        if (dataset == "ds" && field == "Client Name")
            return Value::Of(std::string("Acme"));
        if (dataset == "ds" && field == "Missing")
            return Value::Null();
        throw Error("unknown field \"" + field + "\"");
    }
    Value Call(const std::string& function, std::vector<Value>& args) override
    {
        if (function == "TWICE")
            return Value::Of(ToNumber(args.at(0)) * 2);
        throw Error("unknown function \"" + function + "\"");
    }
    Value Aggregate(int) override { return Value::Of(0.0); }
};

std::string Eval(const std::string& text)
{
    FixedScope scope;
    return ToText(Evaluate(*ParseExpression(text), scope));
}

TEST(Expression, ValuesOperatorsAndPrecedence)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"-2 + 10 / 4", "0.5"},
        {"7 div 2 + 7 mod 2", "4"},
        {"0.1 + 0.2", "0.3"},
        {"10 / 0", "0"},
        {"'It''s ' + 'fine'", "It's fine"},
        {"'Total: ' + varHours", "Total: 7.5"},
        {"ds.Hours + 1", "3.25"},  // numeric text adds as a number
        {"ds.Hours & 'h'", "2.25h"},
        {"ds.\"Client Name\" + ' Ltd'", "Acme Ltd"},
        {"ds.Missing + 1", "1"},
        {"varText", "O'Brien"},
        {"'10' = 10.0", "1"},
        {"'abc' < 'abd'", "1"},
        {"2 <> 2 or not (1 > 2) and true", "1"},
        {"IIF(varHours >= 8, 'full', 'short')", "short"},
        {"iif(false, 1/0, 'lazy')", "lazy"},
        {"Twice(ds.Hours)", "4.5"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Eval(text), expected) << text;
}

TEST(Expression, ErrorsNameThePlace)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1 +", "missing value at character 4"},        {"(1 + 2", "missing \")\""},   {"'open", "unclosed quote"},
        {"1 $ 2", "unexpected \"$ 2\" at character 3"}, {"ds.", "missing field name"},
    };
    for (const auto& [text, message] : cases) {
        try {
            ParseExpression(text);
            ADD_FAILURE() << text << " parsed";
        } catch (const Error& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(message)) << text;
        }
    }
    EXPECT_THROW(Eval("ds.Nope"), Error);
    EXPECT_THROW(Eval("Nope(1)"), Error);
}

TEST(Expression, TextTemplates)
{
    std::vector<TextPart> parts = ParseTextTemplate("Page [Page#] of [IIF(1 = 1, '[x]', 'y')]!");
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_EQ(parts[0].literal, "Page ");
    EXPECT_EQ(parts[1].expression->name, "Page#");
    EXPECT_EQ(parts[4].literal, "!");
    EXPECT_THROW(ParseTextTemplate("Total [SUM(x)"), Error);
}

}  // namespace
}  // namespace hw::report
