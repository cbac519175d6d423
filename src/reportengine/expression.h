#pragma once
// The report expression language: numbers, 'texts' (inner quotes doubled), dataset fields
// (frxDBDataset1.Hours or frxDBDataset1."Hours"), variables, Page# and TotalPages#, function
// calls, + - * / (+ joins texts), & (always joins), = <> < > <= >=, and, or, not, and IIF.
// Names and keywords ignore letter case. Parsed once per template, evaluated per row.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "reportengine/value.h"

namespace hw::report {

// A fault in an expression or template; the message names the place.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Node {
    enum class Op { Constant, Name, Field, Call, Negate, Not, Binary, And, Or };
    Op op = Op::Constant;
    Value constant;
    std::string name;   // name, function, dataset of a field, or operator text
    std::string field;  // field of a dataset
    std::vector<std::unique_ptr<Node>> args;
    int aggregate = -1;  // slot of an aggregate call in the band that owns it
};

// What an expression reads from the running report.
class Scope {
public:
    virtual ~Scope() = default;
    virtual Value Name(const std::string& name) = 0;
    virtual Value Field(const std::string& dataset, const std::string& field) = 0;
    virtual Value Call(const std::string& function, std::vector<Value>& args) = 0;
    virtual Value Aggregate(int slot) = 0;
};

// Throws Error with the position (1-based character) and the text of the expression.
std::unique_ptr<Node> ParseExpression(const std::string& text);
Value Evaluate(const Node& node, Scope& scope);

// SUM, COUNT, MIN, MAX, AVG.
bool IsAggregateName(const std::string& upperName);
std::string UpperAscii(std::string text);

// A text object's content: literal text with [expressions] inside.
struct TextPart {
    std::string literal;
    std::unique_ptr<Node> expression;  // null for a literal part
};
std::vector<TextPart> ParseTextTemplate(const std::string& text);

}  // namespace hw::report
