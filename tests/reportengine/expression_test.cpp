// The template expression language: values, operators, precedence, names and its errors.
#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "reportengine/expression.h"

namespace hw::report {
namespace {

// Answers from a fixed set of names, so expected values can be worked out by hand; a name outside
// the set throws an Error.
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
        // The number comes back as text, so ds.Hours + 1 = 3.25 also tests the conversion.
        if (dataset == "ds" && field == "Hours")
            return Value::Of(std::string("2.25"));
        if (dataset == "ds" && field == "Client Name")
            return Value::Of(std::string("Acme"));
        // A known field without a value, as opposed to an unknown one, which throws: ds.Missing +
        // 1 gives 1.
        if (dataset == "ds" && field == "Missing")
            return Value::Null();
        throw Error("unknown field \"" + field + "\"");
    }
    Value Call(const std::string& function, std::vector<Value>& args) override
    {
        // Function names arrive in upper case, whatever the expression wrote, so Twice(ds.Hours)
        // is matched here as TWICE.
        if (function == "TWICE")
            return Value::Of(ToNumber(args.at(0)) * 2);
        throw Error("unknown function \"" + function + "\"");
    }
    Value Aggregate(int) override { return Value::Of(0.0); }
};

// Takes a text through parsing, evaluation and conversion to text; an Error from any of these
// steps passes on to the caller. The parsed tree is a temporary that lasts until the statement
// ends.
std::string Eval(const std::string& text)
{
    FixedScope scope;
    return ToText(Evaluate(*ParseExpression(text), scope));
}

TEST(Expression, ValuesOperatorsAndPrecedence)
{
    // Division by zero gives 0 instead of an error, and true prints as 1. 7 div 2 is 3 and 7 mod 2
    // is 1, which makes 4. 0.1 + 0.2 must print as 0.3 although the binary sum is slightly larger.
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
    // Places count from 1: in "1 +" the value is missing at character 4, one past the end.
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
    // These two are sound to the parser and fail when the name is looked up, so they go through
    // Eval.
    EXPECT_THROW(Eval("ds.Nope"), Error);
    EXPECT_THROW(Eval("Nope(1)"), Error);
}

TEST(Expression, TextTemplates)
{
    // The brackets inside the quotes of '[x]' belong to the expression, so the IIF stays whole as
    // the fourth of five parts.
    std::vector<TextPart> parts = ParseTextTemplate("Page [Page#] of [IIF(1 = 1, '[x]', 'y')]!");
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_EQ(parts[0].literal, "Page ");
    EXPECT_EQ(parts[1].expression->name, "Page#");
    EXPECT_EQ(parts[4].literal, "!");
    EXPECT_THROW(ParseTextTemplate("Total [SUM(x)"), Error);
}

// "[[" writes a literal "[" anywhere in a text, also right before an expression; a "]"
// outside brackets needs no escape.
TEST(Expression, TextTemplatesWithLiteralBrackets)
{
    // [[[varHours]] is read from the left: the first two brackets write one, the third opens the
    // expression, the first ] closes it and the last is plain text. Inside an expression's quotes
    // [[ stays as it is, so the IIF case shows two brackets and then one.
    const std::pair<const char*, const char*> cases[] = {
        {"[[", "["},
        {"Unit [[h]", "Unit [h]"},
        {"[[[varHours]]", "[7.5]"},
        {"[[[[", "[["},
        {"a ] b", "a ] b"},
        {"[IIF(true, '[[', 'x')] [[", "[[ ["},
        {"[ds.\"Client Name\"][[x", "Acme[x"},
    };
    FixedScope scope;
    for (const auto& [text, shown] : cases) {
        std::string result;
        for (const TextPart& part : ParseTextTemplate(text))
            result += part.expression ? ToText(Evaluate(*part.expression, scope)) : part.literal;
        EXPECT_EQ(result, shown) << text;
    }
    // An escaped bracket does not open an expression, so its "]" cannot close one.
    EXPECT_THROW(ParseTextTemplate("[[x] [y"), Error);
}

std::string Repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Expressions nested or chained past what a stack holds are refused while parsing, with the
// place named; below the bounds the same shapes still work.
TEST(Expression, NestingAndChainsAreBounded)
{
    struct Case {
        std::string text;
        const char* message;  // nullptr: parses and evaluates to `value`
        const char* value = "";
    };
    // 20000 opening parentheses stop at the 101st, the first past 100 levels. A chain such as 1 +
    // 1 + 1 shows no nesting in its text, so it has a bound of its own. In the last case 1 and 998
    // further ones add up to 999.
    const Case cases[] = {
        {Repeated("(", 20000) + "1" + Repeated(")", 20000), "nested more than 100 levels deep at character 101"},
        {Repeated("-", 20000) + "1", "nested more than 100 levels deep"},
        {Repeated("+ ", 20000) + "1", "nested more than 100 levels deep"},
        {Repeated("not ", 20000) + "true", "nested more than 100 levels deep"},
        {Repeated("Twice(", 20000) + "1", "nested more than 100 levels deep"},
        {"1" + Repeated(" + 1", 5000), "more than 1000 operators in a row"},
        {"'a'" + Repeated(" & 'a'", 5000), "more than 1000 operators in a row"},
        {Repeated("(", 99) + "1" + Repeated(")", 99), nullptr, "1"},
        {Repeated("- ", 98) + "1", nullptr, "1"},
        {"1" + Repeated(" + 1", 998), nullptr, "999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        if (c.message == nullptr) {
            EXPECT_EQ(Eval(c.text), c.value);
            continue;
        }
        try {
            ParseExpression(c.text);
            ADD_FAILURE() << "parsed";
        } catch (const Error& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(c.message));
            EXPECT_LT(std::string(e.what()).size(), 400u) << "the message quotes only the start of the text";
        }
    }
}

// Variables resolved by parsing their text, as a report does, but without any loop detection
// of its own: the evaluation's bounds alone must stop what never ends or grows too large.
class VariableScope : public FixedScope {
public:
    std::map<std::string, std::string> texts;

    Value Name(const std::string& name) override
    {
        auto text = texts.find(name);
        // Names without a text of their own fall back to the fixed ones, which keeps varHours
        // usable.
        if (text == texts.end())
            return FixedScope::Name(name);
        // std::map keeps its elements in place, so this reference stays valid while evaluating one
        // variable adds others. Each text is parsed once; a later change to texts does not reach a
        // name already parsed.
        auto& parsed = parsed_[name];
        if (!parsed)
            parsed = ParseExpression(text->second);
        // Passing this same scope on lets the bounds count across variables.
        return Evaluate(*parsed, *this);
    }

private:
    std::map<std::string, std::unique_ptr<Node>> parsed_;
};

TEST(Expression, EvaluationIsBoundedInDepthWorkAndTextSize)
{
    // Each variable uses the one before it twice: 2^40 steps, or 2^40 KiB of text.
    const auto doubling = [](const std::string& first, const char* joiner) {
        std::map<std::string, std::string> texts{{"v0", first}};
        // v1 reads v0 twice, v2 reads v1 twice and so on, so v10 stands for 1024 copies of v0.
        // With a first text of 1 KiB that is exactly 1024 KiB, and v11 is the first to exceed the
        // bound.
        for (int i = 1; i <= 40; ++i)
            texts["v" + std::to_string(i)] = "v" + std::to_string(i - 1) + joiner + "v" + std::to_string(i - 1);
        return texts;
    };
    struct Case {
        const char* what;
        std::map<std::string, std::string> texts;
        const char* message;
    };
    const Case cases[] = {
        {"a variable that uses itself", {{"v40", "v40 + 1"}}, "nested more than 2000 levels deep"},
        {"two that use each other", {{"v40", "v1 * 2"}, {"v1", "v40 - 1"}}, "nested more than 2000 levels deep"},
        {"numbers used twice over", doubling("1", " + "), "too many steps"},
        {"texts used twice over", doubling("'" + Repeated("x", 1024) + "'", " & "), "a text of more than 1024 KiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VariableScope scope;
        scope.texts = c.texts;
        try {
            Evaluate(*ParseExpression("'Total: ' & v40"), scope);
            ADD_FAILURE() << "evaluated";
        } catch (const Error& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(c.message));
        }
        // A failed evaluation leaves the scope's bounds as they were: the next one starts afresh.
        EXPECT_EQ(ToText(Evaluate(*ParseExpression("varHours * 2"), scope)), "15");
    }
    // Well inside the bounds the same shapes give their values.
    VariableScope scope;
    scope.texts = doubling("1", " + ");
    scope.texts["small"] = "v10 + v10";
    // v10 is 2^10 = 1024, and twice that is 2048. The huge v40 is in the same scope but costs
    // nothing, as a variable is evaluated when it is named.
    EXPECT_EQ(ToText(Evaluate(*ParseExpression("small"), scope)), "2048");
}

}  // namespace
}  // namespace hw::report
