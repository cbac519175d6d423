/*
 * Parses the expressions of report templates into trees of Node and evaluates them against a
 * Scope. ParseTextTemplate splits an object's text into literals and bracketed expressions;
 * ParseExpression hands each expression to a Parser, whose methods call one another from the
 * loosest binding operator to the tightest. Evaluate then walks the tree, asking the Scope for
 * names, fields, aggregates and functions. Parsing limits nesting and tree height, while
 * evaluation limits depth and work across the variables an expression pulls in, using counters
 * kept in the Scope.
 */
#include "reportengine/expression.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/ascii.h"

namespace hw::report {
namespace {

// At most `bytes` of text for a message, not splitting a UTF-8 character, "..." when cut.
std::string Excerpt(const std::string& text, size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    // A byte of the form 10xxxxxx continues a character, so the cut moves back to where that
    // character begins. A two-byte character cut at 1 is dropped whole and leaves just the dots.
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
        --bytes;
    return text.substr(0, bytes) + "...";
}

bool IsNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// The # is allowed after the first character for names such as Page# and Line#.
bool IsNameChar(char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '#';
}

// Recursive descent over the text; one Parser per expression.
class Parser {
public:
    // Keeps a reference, so the text must outlive the parser.
    explicit Parser(const std::string& text) : text_(text) {}

    std::unique_ptr<Node> ParseAll()
    {
        auto node = ParseOr();
        SkipBlanks();
        // Anything left over is an error. In "a < b < c" the comparison takes one operator, and
        // the second "<" is reported here.
        if (pos_ < text_.size())
            Fail(fmt::format("unexpected \"{}\"", Excerpt(text_.substr(pos_), 10)));
        return node;
    }

private:
    // Counts one level of the parser's own recursion while it lives.
    class Nested {
    public:
        explicit Nested(Parser& parser) : parser_(parser)
        {
            // Checked before counting: if this throws, the destructor does not run and the level
            // must not have been added.
            if (parser_.nesting_ >= kMaxNesting)
                parser_.Fail(fmt::format("nested more than {} levels deep", kMaxNesting));
            ++parser_.nesting_;
        }
        ~Nested() { --parser_.nesting_; }
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;

    private:
        Parser& parser_;
    };

    // The position counts bytes from 1 and is where reading stopped, which may lie just after the
    // faulty part.
    [[noreturn]] void Fail(const std::string& what) const
    {
        throw Error(fmt::format("{} at character {} of expression \"{}\"", what, pos_ + 1, Excerpt(text_, 200)));
    }

    // Hangs `child` below `node`, refusing trees too tall to evaluate safely.
    void Adopt(Node& node, std::unique_ptr<Node> child)
    {
        // Chains such as 1+2+3 are built in a loop, so the nesting count does not see them, yet
        // each operator makes the tree one level taller. Evaluating and destroying the tree
        // recurse over that height, hence a limit of its own.
        node.height = std::max(node.height, child->height + 1);
        if (node.height > kMaxTreeHeight)
            Fail(fmt::format("more than {} operators in a row", kMaxTreeHeight));
        node.args.push_back(std::move(child));
    }

    void SkipBlanks()
    {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }

    // Skips blanks even when the symbol does not follow. That does no harm, since the other
    // readers skip them too.
    bool Accept(std::string_view symbol)
    {
        SkipBlanks();
        if (text_.compare(pos_, symbol.size(), symbol) != 0)
            return false;
        pos_ += symbol.size();
        return true;
    }

    // A keyword such as "and": whole word, any letter case.
    bool AcceptWord(std::string_view word)
    {
        SkipBlanks();
        if (pos_ + word.size() > text_.size())
            return false;
        for (size_t k = 0; k < word.size(); ++k) {
            char c = text_[pos_ + k];
            // Setting bit 0x20 turns an ASCII capital into its small letter, so `word` must be
            // given in lower case.
            if ((c | 0x20) != word[k])
                return false;
        }
        // Keeps "or" from matching the start of a name such as "order".
        if (pos_ + word.size() < text_.size() && IsNameChar(text_[pos_ + word.size()]))
            return false;
        pos_ += word.size();
        return true;
    }

    std::unique_ptr<Node> MakeBinary(std::string op, std::unique_ptr<Node> a, std::unique_ptr<Node> b)
    {
        auto node = std::make_unique<Node>();
        // "and" and "or" get operations of their own because evaluation may skip their right side.
        // The others share Binary and are told apart by the name.
        node->op = op == "and" ? Node::Op::And : op == "or" ? Node::Op::Or : Node::Op::Binary;
        node->name = std::move(op);
        Adopt(*node, std::move(a));
        Adopt(*node, std::move(b));
        return node;
    }

    std::unique_ptr<Node> MakeUnary(Node::Op op, std::unique_ptr<Node> operand)
    {
        auto node = std::make_unique<Node>();
        node->op = op;
        Adopt(*node, std::move(operand));
        return node;
    }

    // Every way back into ParseOr (brackets, arguments) passes here.
    std::unique_ptr<Node> ParseOr()
    {
        Nested nested(*this);
        auto left = ParseAnd();
        // Looping here, with the tree so far as the left operand, makes operators of equal rank
        // group from the left: 10 - 4 - 3 is (10 - 4) - 3 = 3. The "and", additive and
        // multiplicative levels work the same way.
        while (AcceptWord("or"))
            left = MakeBinary("or", std::move(left), ParseAnd());
        return left;
    }

    std::unique_ptr<Node> ParseAnd()
    {
        auto left = ParseNot();
        while (AcceptWord("and"))
            left = MakeBinary("and", std::move(left), ParseNot());
        return left;
    }

    // Binds more loosely than a comparison, so "not a = b" means not (a = b).
    std::unique_ptr<Node> ParseNot()
    {
        if (AcceptWord("not")) {
            Nested nested(*this);
            return MakeUnary(Node::Op::Not, ParseNot());
        }
        return ParseComparison();
    }

    std::unique_ptr<Node> ParseComparison()
    {
        auto left = ParseAdditive();
        // The two-character operators come first. Were "<" tried before "<=", the "=" of "a <= b"
        // would be left over and read as the start of a value.
        for (std::string_view op : {"<>", "<=", ">=", "=", "<", ">"}) {
            if (Accept(op))
                return MakeBinary(std::string(op), std::move(left), ParseAdditive());
        }
        return left;
    }

    std::unique_ptr<Node> ParseAdditive()
    {
        auto left = ParseMultiplicative();
        while (true) {
            if (Accept("+"))
                left = MakeBinary("+", std::move(left), ParseMultiplicative());
            else if (Accept("-"))
                left = MakeBinary("-", std::move(left), ParseMultiplicative());
            else if (Accept("&"))
                left = MakeBinary("&", std::move(left), ParseMultiplicative());
            else
                return left;
        }
    }

    std::unique_ptr<Node> ParseMultiplicative()
    {
        auto left = ParseUnary();
        while (true) {
            if (Accept("*"))
                left = MakeBinary("*", std::move(left), ParseUnary());
            else if (Accept("/"))
                left = MakeBinary("/", std::move(left), ParseUnary());
            else if (AcceptWord("div"))
                left = MakeBinary("div", std::move(left), ParseUnary());
            else if (AcceptWord("mod"))
                left = MakeBinary("mod", std::move(left), ParseUnary());
            else
                return left;
        }
    }

    // Binds tighter than multiplication, so -2 * 3 is (-2) * 3. Signs may repeat; each one
    // recurses and is therefore counted by Nested, even the "+", which makes no node.
    std::unique_ptr<Node> ParseUnary()
    {
        if (Accept("-")) {
            Nested nested(*this);
            return MakeUnary(Node::Op::Negate, ParseUnary());
        }
        if (Accept("+")) {
            Nested nested(*this);
            return ParseUnary();
        }
        return ParsePrimary();
    }

    // Expects pos_ on the opening quote and leaves it after the closing one. A doubled quote
    // stands for one: 'it''s' gives it's.
    std::string ReadQuoted(char quote)
    {
        std::string text;
        ++pos_;
        while (true) {
            if (pos_ >= text_.size())
                Fail("unclosed quote");
            if (text_[pos_] == quote) {
                if (pos_ + 1 < text_.size() && text_[pos_ + 1] == quote) {
                    text += quote;
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                return text;
            }
            text += text_[pos_++];
        }
    }

    std::string ReadName()
    {
        size_t start = pos_;
        while (pos_ < text_.size() && IsNameChar(text_[pos_]))
            ++pos_;
        return text_.substr(start, pos_ - start);
    }

    std::unique_ptr<Node> ParsePrimary()
    {
        SkipBlanks();
        if (pos_ >= text_.size())
            Fail("missing value");
        char c = text_[pos_];
        auto node = std::make_unique<Node>();
        if (c == '(') {
            ++pos_;
            // Brackets make no node; they show just in the shape of the tree.
            node = ParseOr();
            if (!Accept(")"))
                Fail("missing \")\"");
            return node;
        }
        if (c == '\'') {
            node->constant = Value::Of(ReadQuoted('\''));
            return node;
        }
        if (IsDigit(c) || (c == '.' && pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1]))) {
            size_t start = pos_;
            // Takes the whole run of digits and dots, so "1.2.3" goes to ParseNumber as one piece
            // and is not split into two values.
            while (pos_ < text_.size() && (IsDigit(text_[pos_]) || text_[pos_] == '.'))
                ++pos_;
            double n = 0;
            if (!ParseNumber(text_.substr(start, pos_ - start), n))
                Fail("bad number");
            node->constant = Value::Of(n);
            return node;
        }
        if (!IsNameStart(c))
            Fail(fmt::format("unexpected \"{}\"", c));
        std::string name = ReadName();
        // The dot must follow the name directly, with no blank. A field name that is not a plain
        // name is written in double quotes after it.
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            node->op = Node::Op::Field;
            node->name = name;
            if (pos_ < text_.size() && text_[pos_] == '"')
                node->field = ReadQuoted('"');
            else if (pos_ < text_.size() && IsNameStart(text_[pos_]))
                node->field = ReadName();
            else
                Fail("missing field name after \"" + name + ".\"");
            return node;
        }
        std::string upper = UpperAscii(name);
        if (upper == "TRUE" || upper == "FALSE") {
            node->constant = Value::Of(upper == "TRUE");
            return node;
        }
        if (Accept("(")) {
            node->op = Node::Op::Call;
            // Functions are stored in upper case, the form Scope::Call and the test for IIF
            // expect. Plain names and datasets keep their spelling.
            node->name = upper;
            if (!Accept(")")) {
                do
                    Adopt(*node, ParseOr());
                while (Accept(","));
                if (!Accept(")"))
                    Fail("missing \")\" after the arguments of " + name);
            }
            return node;
        }
        node->op = Node::Op::Name;
        node->name = name;
        return node;
    }

    const std::string& text_;
    size_t pos_ = 0;
    int nesting_ = 0;
};

// Returns -1, 0 or 1. Unless both sides are numeric they are compared as texts, byte by byte: "10"
// comes before "9", and "B" before "a".
int Compare(const Value& a, const Value& b)
{
    if (IsNumeric(a) && IsNumeric(b)) {
        double x = ToNumber(a), y = ToNumber(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    int c = ToText(a).compare(ToText(b));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The size is checked before the texts are joined, so variables that keep doubling a text are
// stopped before the large result is built.
Value Join(const Value& a, const Value& b)
{
    std::string text = ToText(a);
    const std::string right = ToText(b);
    if (text.size() + right.size() > kMaxTextBytes)
        throw Error(fmt::format("a text of more than {} KiB", kMaxTextBytes / 1024));
    return Value::Of(text += right);
}

Value Arithmetic(const std::string& op, const Value& a, const Value& b)
{
    // "&" joins in all cases; "+" adds two numbers and joins as soon as one side is not numeric.
    if (op == "&" || (op == "+" && !(IsNumeric(a) && IsNumeric(b))))
        return Join(a, b);
    double x = ToNumber(a), y = ToNumber(b);
    if (op == "+")
        return Value::Of(x + y);
    if (op == "-")
        return Value::Of(x - y);
    if (op == "*")
        return Value::Of(x * y);
    // A division by zero shows as 0 rather than stopping the report on one odd row.
    if (y == 0)
        return Value::Of(0.0);
    if (op == "/")
        return Value::Of(x / y);
    // Both cut toward zero: -7 div 2 is -3, and -7 mod 2 is -1, taking the sign of the left side.
    if (op == "div")
        return Value::Of(std::trunc(x / y));
    return Value::Of(std::fmod(x, y));
}

Value BinaryOp(const std::string& op, const Value& a, const Value& b)
{
    if (op == "=")
        return Value::Of(Compare(a, b) == 0);
    if (op == "<>")
        return Value::Of(Compare(a, b) != 0);
    if (op == "<")
        return Value::Of(Compare(a, b) < 0);
    if (op == ">")
        return Value::Of(Compare(a, b) > 0);
    if (op == "<=")
        return Value::Of(Compare(a, b) <= 0);
    if (op == ">=")
        return Value::Of(Compare(a, b) >= 0);
    return Arithmetic(op, a, b);
}

// One level of an evaluation, charged to the scope's bounds.
class EvaluationStep {
public:
    // A variable is evaluated with the same scope while its user is still in progress, so depth_
    // goes on counting through it. Zero therefore means a new outermost expression, and the work
    // count restarts there.
    EvaluationStep(int& depth, long long& work) : depth_(depth), work_(work)
    {
        if (depth_ == 0)
            work_ = 0;  // an evaluation starts afresh
        if (depth_ >= kMaxEvaluationDepth)
            throw Error(fmt::format("expressions nested more than {} levels deep, counting the variables they use",
                                    kMaxEvaluationDepth));
        Charge(1);
        ++depth_;
    }
    ~EvaluationStep() { --depth_; }
    EvaluationStep(const EvaluationStep&) = delete;
    EvaluationStep& operator=(const EvaluationStep&) = delete;

    // The value made, charged by its size: copying texts is the costly part of evaluating.
    Value Made(Value value)
    {
        // Whole KiB are charged on top of the step itself: a text of 5000 bytes costs 4 more
        // units, one below 1024 bytes none.
        Charge(static_cast<long long>(value.text.size() / 1024));
        return value;
    }

private:
    // Depth alone does not bound the cost. If each of 20 variables uses the next one twice, the
    // last is evaluated about a million times at a modest depth.
    void Charge(long long units)
    {
        work_ += units;
        if (work_ > kMaxEvaluationWork)
            throw Error("the expression takes too many steps to evaluate; variables may use each other too often");
    }

    int& depth_;
    long long& work_;
};

Value EvaluateNode(const Node& node, Scope& scope)
{
    switch (node.op) {
    case Node::Op::Constant:
        return node.constant;
    case Node::Op::Name:
        return scope.Name(node.name);
    case Node::Op::Field:
        return scope.Field(node.name, node.field);
    case Node::Op::Negate:
        return Value::Of(-ToNumber(Evaluate(*node.args[0], scope)));
    case Node::Op::Not:
        return Value::Of(!ToBool(Evaluate(*node.args[0], scope)));
    case Node::Op::And:
        // The right side is evaluated just when the left does not settle the result, so a fault in
        // it may go unnoticed. "or" works likewise.
        return Value::Of(ToBool(Evaluate(*node.args[0], scope)) && ToBool(Evaluate(*node.args[1], scope)));
    case Node::Op::Or:
        return Value::Of(ToBool(Evaluate(*node.args[0], scope)) || ToBool(Evaluate(*node.args[1], scope)));
    case Node::Op::Binary:
        return BinaryOp(node.name, Evaluate(*node.args[0], scope), Evaluate(*node.args[1], scope));
    case Node::Op::Call:
        break;
    }
    // An aggregate is answered from the totals gathered so far; its argument is not evaluated
    // here.
    if (node.aggregate >= 0)
        return scope.Aggregate(node.aggregate);
    if (node.name == "IIF") {
        if (node.args.size() != 3)
            throw Error("IIF takes three arguments: condition, value if true, value if false");
        // Just the chosen branch is evaluated, so functions in the other one are not called. That
        // is why IIF is handled here and not as a host function.
        return Evaluate(*node.args[ToBool(Evaluate(*node.args[0], scope)) ? 1 : 2], scope);
    }
    std::vector<Value> args;
    args.reserve(node.args.size());
    for (const auto& arg : node.args)
        args.push_back(Evaluate(*arg, scope));
    return scope.Call(node.name, args);
}

}  // namespace

// Bytes outside a to z stay as they are, so UTF-8 text remains valid and the length does not
// change.
std::string UpperAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Expects the name in upper case, as Parser stores it for calls: "Sum" would not match.
bool IsAggregateName(const std::string& upperName)
{
    return upperName == "SUM" || upperName == "COUNT" || upperName == "MIN" || upperName == "MAX" || upperName == "AVG";
}

std::unique_ptr<Node> ParseExpression(const std::string& text)
{
    return Parser(text).ParseAll();
}

// The single way into evaluation, also for operands and arguments, so each node is counted. The
// step restores the depth on leaving, even by an exception.
Value Evaluate(const Node& node, Scope& scope)
{
    EvaluationStep step(scope.depth_, scope.work_);
    return step.Made(EvaluateNode(node, scope));
}

// "No. [a] of [b]" becomes the literal "No. ", the expression a, the literal " of " and the
// expression b. A "]" outside an expression is plain text.
std::vector<TextPart> ParseTextTemplate(const std::string& text)
{
    std::vector<TextPart> parts;
    std::string literal;
    size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] != '[') {
            literal += text[pos++];
            continue;
        }
        // "[[" is a literal "[" (no expression starts with "[", so nothing written before
        // meant anything else by it).
        if (pos + 1 < text.size() && text[pos + 1] == '[') {
            literal += '[';
            pos += 2;
            continue;
        }
        // The expression ends at the "]" that closes it; brackets inside quotes do not count.
        size_t end = pos + 1;
        int depth = 1;
        char quote = 0;
        for (; end < text.size(); ++end) {
            char c = text[end];
            // Inside quotes just the same quote character ends them. A doubled quote closes and
            // reopens at once, which leaves the result right without a special case.
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == '[') {
                ++depth;
            } else if (c == ']' && --depth == 0) {
                break;
            }
        }
        // Also reached when a quote is left open, since the "]" then counts as part of the quoted
        // text.
        if (end >= text.size())
            throw Error(fmt::format("missing \"]\" after \"{}\"", Excerpt(text.substr(pos), 30)));
        if (!literal.empty())
            parts.push_back({std::move(literal), nullptr});
        // A moved-from string may hold anything, so it is cleared before the next literal is
        // gathered.
        literal.clear();
        parts.push_back({{}, ParseExpression(text.substr(pos + 1, end - pos - 1))});
        pos = end + 1;
    }
    if (!literal.empty())
        parts.push_back({std::move(literal), nullptr});
    return parts;
}

}  // namespace hw::report
