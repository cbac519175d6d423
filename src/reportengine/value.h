#pragma once
// The values of the report expression language: nothing (a null field), a number or a text.
#include <string>

namespace hw::report {

struct Value {
    enum class Kind { Null, Number, Text };
    Kind kind = Kind::Null;
    double number = 0;
    std::string text;

    static Value Null() { return {}; }
    static Value Of(double n) { return {Kind::Number, n, {}}; }
    static Value Of(std::string t) { return {Kind::Text, 0, std::move(t)}; }
    static Value Of(bool b) { return Of(b ? 1.0 : 0.0); }
};

// Reads a number in the fixed "." form (surrounding blanks allowed); false for anything else.
bool ParseNumber(const std::string& text, double& out);
// A value as a number: texts that are not numbers and nulls count as 0.
double ToNumber(const Value& v);
// Whether the value is a number or a text holding one; nulls count as numbers.
bool IsNumeric(const Value& v);
// Numbers in their shortest general form with "." ("7.5", "40"), texts as they are, null "".
std::string ToText(const Value& v);
// Non-zero numbers and texts other than "", "0" and "false" (any case) are true.
bool ToBool(const Value& v);

}  // namespace hw::report
