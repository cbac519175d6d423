#pragma once
// The report expression language: numbers, 'texts' (inner quotes doubled), dataset fields
// (frxDBDataset1.Hours or frxDBDataset1."Hours"), variables, Page# and TotalPages#, function
// calls, + - * / (+ joins texts), & (always joins), = <> < > <= >=, and, or, not, and IIF.
// Names and keywords ignore letter case. Parsed once per template, evaluated per row.
//
// Templates are files written by hand, and a slip in one must give a message rather than take
// the server down, so both steps are bounded: parsing refuses nesting deeper than kMaxNesting and trees taller than
// kMaxTreeHeight, and one evaluation stops past kMaxEvaluationDepth nested evaluations
// (variables that use variables included), past kMaxEvaluationWork steps, or at a text longer
// than kMaxTextBytes. Each limit ends in an Error, never in a crash.
#include <cstddef>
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

// The PDF file could not be created or written: a fault of the output folder, not of the template.
class OutputError : public Error {
public:
    using Error::Error;
};

inline constexpr int kMaxNesting = 100;                     // brackets, unary operators and calls inside each other
inline constexpr int kMaxTreeHeight = 1000;                 // operators chained, "1 + 1 + ..." included
inline constexpr int kMaxEvaluationDepth = 2000;            // one evaluation with the variables it reads
inline constexpr long long kMaxEvaluationWork = 1'000'000;  // nodes, plus one per KiB of text made
inline constexpr std::size_t kMaxTextBytes = 1 << 20;       // one text value

struct Node {
    enum class Op { Constant, Name, Field, Call, Negate, Not, Binary, And, Or };
    Op op = Op::Constant;
    Value constant;
    std::string name;   // name, function, dataset of a field, or operator text
    std::string field;  // field of a dataset
    std::vector<std::unique_ptr<Node>> args;
    int aggregate = -1;  // slot of an aggregate call in the band that owns it
    int height = 1;      // of the tree below and including this node
};

// What an expression reads from the running report.
class Scope {
public:
    virtual ~Scope() = default;
    virtual Value Name(const std::string& name) = 0;
    virtual Value Field(const std::string& dataset, const std::string& field) = 0;
    virtual Value Call(const std::string& function, std::vector<Value>& args) = 0;
    virtual Value Aggregate(int slot) = 0;

private:
    // The bounds of the evaluation running in this scope (see Evaluate).
    friend Value Evaluate(const Node& node, Scope& scope);
    int depth_ = 0;
    long long work_ = 0;
};

// Throws Error with the position (1-based character) and the text of the expression.
std::unique_ptr<Node> ParseExpression(const std::string& text);
// Throws Error for a fault of the expression or the scope, and when the evaluation passes one
// of the bounds above; an evaluation that the scope starts from inside another one (a
// variable's expression) counts towards the outer one's bounds.
Value Evaluate(const Node& node, Scope& scope);

// SUM, COUNT, MIN, MAX, AVG.
bool IsAggregateName(const std::string& upperName);
std::string UpperAscii(std::string text);

// A text object's content: literal text with [expressions] inside; "[[" is a literal "[".
struct TextPart {
    std::string literal;
    std::unique_ptr<Node> expression;  // null for a literal part
};
std::vector<TextPart> ParseTextTemplate(const std::string& text);

}  // namespace hw::report
