// The template expression language. The input's first line is an expression; each further line
// "name=text" is a variable the expression may use, parsed when first used and evaluated
// without any loop detection of the scope's own, so the evaluation's bounds alone must stop
// loops, deep chains and texts that grow by doubling. Every text made stays within the bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "reportengine/expression.h"

namespace {

using namespace hw::report;

class FuzzScope final : public Scope {
public:
    std::map<std::string, std::string> variables;

    Value Name(const std::string& name) override
    {
        if (name == "Page#")
            return Value::Of(1.0);
        auto text = variables.find(UpperAscii(name));
        if (text == variables.end())
            throw Error("unknown name");
        auto& parsed = parsed_[text->first];
        if (!parsed)
            parsed = ParseExpression(text->second);
        return Evaluate(*parsed, *this);
    }
    Value Field(const std::string& dataset, const std::string& field) override
    {
        if (UpperAscii(dataset) != "DS")
            throw Error("unknown dataset");
        if (field == "Null")
            return Value::Null();
        return Value::Of(field == "Hours" ? std::string("7.25") : field);
    }
    Value Call(const std::string& function, std::vector<Value>& args) override
    {
        if (function == "TWICE" && args.size() == 1)
            return Value::Of(ToNumber(args[0]) * 2);
        if (function == "UPPER" && args.size() == 1)
            return Value::Of(UpperAscii(ToText(args[0])));
        throw Error("unknown function");
    }
    Value Aggregate(int) override { return Value::Of(0.0); }

private:
    std::map<std::string, std::unique_ptr<Node>> parsed_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    try {
        (void)ParseTextTemplate(input);
    } catch (const Error&) {}

    FuzzScope scope;
    const size_t firstEnd = input.find('\n');
    const std::string expression = input.substr(0, firstEnd);
    for (size_t start = firstEnd; start != std::string::npos && start < input.size();) {
        const size_t end = input.find('\n', start + 1);
        const std::string line =
            input.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            scope.variables[UpperAscii(line.substr(0, equals))] = line.substr(equals + 1);
        start = end;
    }
    try {
        const std::unique_ptr<Node> node = ParseExpression(expression);
        if (node->height > kMaxTreeHeight)
            std::abort();
        const Value value = Evaluate(*node, scope);
        if (ToText(value).size() > kMaxTextBytes)
            std::abort();
        (void)ToBool(value);
    } catch (const Error&) {}
    return 0;
}
