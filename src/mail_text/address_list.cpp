/*
 * Turns the text of an address list into mailboxes, and writes mailboxes back as header text.
 * Reading takes two passes: the Lexer cuts the whole text into tokens closed by an End token, then
 * the Parser walks those tokens with one index and collects the mailboxes. Either pass gives up by
 * throwing Failure, which ParseAddressList turns into the error text of its result. Writing needs
 * no tokens: the characters of a display name decide whether it is encoded, left plain or quoted.
 * Both directions use the same atom test.
 */
#include "mail_text/address_list.h"

#include <fmt/format.h>

#include "mail_text/mail_message.h"

namespace hw {
namespace {

// The characters of an atom (RFC 5322 "atext"), with UTF-8 allowed as RFC 6532 does.
bool IsAtomChar(unsigned char c)
{
    // The parameter is unsigned so that UTF-8 bytes compare as 0x80 and above; callers cast first,
    // since a plain char may be negative. The dot is not an atom character, so callers that allow
    // dots test for them separately.
    if (c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

struct Token {
    enum class Kind { Word, Quoted, DomainLiteral, Special, End };
    Kind kind = Kind::End;
    std::string text;  // a word, a quoted string's content, a domain literal with its brackets
    char special = 0;  // < > , ; : @
    size_t at = 0;     // where it starts in the text, for messages
};

// Thrown by the Lexer and the Parser with the finished message, and caught in ParseAddressList.
class Failure {
public:
    std::string text;
};

// Splits the text into words (atoms and dots), quoted strings, domain literals and the special
// characters that matter; blanks and comments only separate.
class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    // Call this once per Lexer: pos_ is not set back, so a second call would yield just the End
    // token. The list always closes with End, which lets the Parser look at the current token
    // without a bounds check.
    std::vector<Token> Tokens()
    {
        std::vector<Token> tokens;
        while (true) {
            SkipBlanksAndComments();
            Token token;
            // Taken after the blanks and comments, so it points at the token itself. It is a
            // zero-based byte offset; messages add 1.
            token.at = pos_;
            if (pos_ >= text_.size()) {
                tokens.push_back(token);
                return tokens;
            }
            const char c = text_[pos_];
            if (c == '"') {
                token.kind = Token::Kind::Quoted;
                token.text = ReadQuoted();
            } else if (c == '[') {
                token.kind = Token::Kind::DomainLiteral;
                token.text = ReadDomainLiteral();
            } else if (std::string_view("<>,;:@").find(c) != std::string_view::npos) {
                token.kind = Token::Kind::Special;
                token.special = c;
                ++pos_;
            } else if (IsAtomChar(static_cast<unsigned char>(c)) || c == '.') {
                // Dots are taken in freely here, so "J." is a word and may stand in a display
                // name. AddrSpec applies the stricter dot rule to addresses.
                token.kind = Token::Kind::Word;
                while (pos_ < text_.size() &&
                       (IsAtomChar(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.'))
                    token.text += text_[pos_++];
            } else {
                // Reached by a stray ")", "]" or backslash, and by control characters other than
                // tab.
                Fail(fmt::format("unexpected \"{}\" at character {}", Printable(c), pos_ + 1));
            }
            tokens.push_back(std::move(token));
        }
    }

private:
    [[noreturn]] static void Fail(std::string text) { throw Failure{std::move(text)}; }

    static std::string Printable(char c)
    {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F ? fmt::format("\\x{:02X}", byte) : std::string(1, c);
    }

    // Control characters would end a header line or hide text: refused wherever they stand.
    char Next(const char* inside)
    {
        if (pos_ >= text_.size())
            Fail(fmt::format("{} is not closed", inside));
        const char c = text_[pos_++];
        const auto byte = static_cast<unsigned char>(c);
        // Tab is let through as ordinary white space. pos_ has already moved past the character,
        // so it is the one-based position without adding 1.
        if ((byte < 0x20 && c != '\t') || byte == 0x7F)
            Fail(fmt::format("unexpected \"{}\" at character {}", Printable(c), pos_));
        return c;
    }

    void SkipBlanksAndComments()
    {
        while (pos_ < text_.size()) {
            if (IsBlank(text_[pos_]))
                ++pos_;
            else if (text_[pos_] == '(')
                SkipComment();
            else
                return;
        }
    }

    // Comments nest; a backslash takes the next character as it is. Counted, not recursive.
    void SkipComment()
    {
        ++pos_;
        // For "(a(b)c)" depth goes 1, 2, 1, 0, and the loop ends just after the last parenthesis.
        // If the text ends earlier, Next throws.
        for (int depth = 1; depth > 0;) {
            const char c = Next("a comment in parentheses");
            if (c == '\\')
                Next("a comment in parentheses");
            else if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
        }
    }

    std::string ReadQuoted()
    {
        ++pos_;
        std::string content;
        // After a backslash a second Next fetches the escaped character, so the quote in \" is
        // added to the content and never reaches the loop's end test.
        for (char c = Next("a quoted text"); c != '"'; c = Next("a quoted text"))
            content += c == '\\' ? Next("a quoted text") : c;
        return content;
    }

    std::string ReadDomainLiteral()
    {
        std::string literal(1, text_[pos_++]);
        for (char c = Next("a domain in brackets"); c != ']'; c = Next("a domain in brackets")) {
            // Neither nesting nor escapes are read here, so the first "]" always ends the literal.
            if (c == '[' || c == '\\')
                Fail(fmt::format("unexpected \"{}\" in a domain in brackets", c));
            literal += c;
        }
        return literal + ']';
    }

    std::string_view text_;
    size_t pos_ = 0;
};

// A dot-atom: atoms joined by single dots, none at either end.
bool IsDotAtom(const std::string& word)
{
    return !word.empty() && word.front() != '.' && word.back() != '.' && word.find("..") == std::string::npos;
}

// The reverse of ReadQuoted: a"b becomes "a\"b", which reads back as the same content.
std::string QuotedString(const std::string& content)
{
    std::string quoted = "\"";
    for (char c : content) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    // Reads addresses until End. Separators are skipped at the top of the loop, so "a@x,,b@y;"
    // gives two mailboxes and an empty text gives none. After an address a separator or the end
    // must follow; a group has by then consumed its own ";", so another separator is needed before
    // the next address.
    std::vector<Mailbox> List()
    {
        std::vector<Mailbox> mailboxes;
        while (!AtEnd()) {
            if (IsSpecial(',') || IsSpecial(';')) {
                ++next_;
                continue;
            }
            Address(mailboxes);
            if (!AtEnd() && !IsSpecial(',') && !IsSpecial(';'))
                Fail("a \",\" between addresses");
        }
        return mailboxes;
    }

private:
    [[noreturn]] void Fail(const std::string& expected) const
    {
        const Token& token = Peek();
        if (token.kind == Token::Kind::End)
            throw Failure{fmt::format("the list ends where {} belongs", expected)};
        throw Failure{fmt::format("{} belongs at character {}", expected, token.at + 1)};
    }

    const Token& Peek() const { return tokens_[next_]; }
    bool AtEnd() const { return Peek().kind == Token::Kind::End; }
    bool IsSpecial(char c) const { return Peek().kind == Token::Kind::Special && Peek().special == c; }
    bool IsWord() const { return Peek().kind == Token::Kind::Word || Peek().kind == Token::Kind::Quoted; }

    void Expect(char c)
    {
        if (!IsSpecial(c))
            Fail(fmt::format("\"{}\"", c));
        ++next_;
    }

    // A mailbox, or a group whose members are added.
    void Address(std::vector<Mailbox>& out)
    {
        // A leading word may begin a group name, a display name or a bare address, and only the
        // token after the words tells which. The start is kept so that a bare address can be read
        // again from its first word.
        const size_t start = next_;
        // The pointers stay valid because tokens_ is not changed after construction.
        std::vector<const Token*> phrase;
        while (IsWord())
            phrase.push_back(&tokens_[next_++]);
        if (IsSpecial(':') && !phrase.empty()) {
            ++next_;
            Group(out);
            return;
        }
        if (IsSpecial('<')) {
            // The braces evaluate left to right, but the name depends only on the collected
            // phrase, not on next_.
            out.push_back({DisplayName(phrase), AngleAddress()});
            return;
        }
        next_ = start;
        out.push_back({{}, AddrSpec()});
    }

    // "Name: a@x, b@y;" - the members, which may not be groups themselves.
    void Group(std::vector<Mailbox>& out)
    {
        // "Team:;" adds nothing. A nested group such as "a: b: c@x;;" fails because "b" is then
        // read as an address and a ":" stands where "@" belongs.
        while (!IsSpecial(';')) {
            if (AtEnd())
                Fail("the \";\" that ends a group");
            if (IsSpecial(',')) {
                ++next_;
                continue;
            }
            const size_t start = next_;
            std::vector<const Token*> phrase;
            while (IsWord())
                phrase.push_back(&tokens_[next_++]);
            if (IsSpecial('<')) {
                out.push_back({DisplayName(phrase), AngleAddress()});
            } else {
                next_ = start;
                out.push_back({{}, AddrSpec()});
            }
            if (!IsSpecial(',') && !IsSpecial(';'))
                Fail("a \",\" or the \";\" that ends a group");
        }
        ++next_;
    }

    // Words are joined by one blank, whatever blanks or comments stood between them: "Carl  (home)
    // Smith" gives "Carl Smith". Without words the name is empty.
    static std::string DisplayName(const std::vector<const Token*>& phrase)
    {
        std::string name;
        for (const Token* word : phrase)
            name += (name.empty() ? "" : " ") + word->text;
        return name;
    }

    std::string AngleAddress()
    {
        Expect('<');
        std::string address = AddrSpec();
        Expect('>');
        return address;
    }

    // local-part "@" domain, the local part re-quoted when it is not a plain dot-atom.
    std::string AddrSpec()
    {
        if (!IsWord())
            Fail("an address");
        const Token& local = tokens_[next_++];
        // Quoted text is exempt, since quotes allow what a dot-atom does not. The word "a..b" is
        // refused here.
        if (local.kind == Token::Kind::Word && !IsDotAtom(local.text))
            throw Failure{
                fmt::format("\"{}\" at character {} is not the first part of an address", local.text, local.at + 1)};
        if (!IsSpecial('@')) {
            // Two messages for a missing "@": a lone "carl" is told that it lacks a domain, while
            // "carl smith@x" is told that "@" belongs at character 6, where the second word
            // starts.
            if (AtEnd() || IsSpecial(',') || IsSpecial(';') || IsSpecial('>'))
                throw Failure{fmt::format("the address \"{}\" has no \"@\" and domain", local.text)};
            Fail("\"@\"");
        }
        ++next_;
        const Token& domain = Peek();
        const bool domainOk =
            (domain.kind == Token::Kind::Word && IsDotAtom(domain.text)) || domain.kind == Token::Kind::DomainLiteral;
        if (!domainOk)
            Fail("a domain");
        ++next_;
        // Quotes that are not needed are dropped: "carl"@x becomes carl@x, while "a b"@x keeps
        // them. An empty quoted local part also keeps its quotes, because IsDotAtom refuses empty
        // text.
        const bool plainLocal = local.kind == Token::Kind::Word || IsDotAtomText(local.text);
        return (plainLocal ? local.text : QuotedString(local.text)) + "@" + domain.text;
    }

    // IsDotAtom checks just the dots, which is enough for a Word because the Lexer has limited its
    // characters. Quoted content can hold blanks or "@", so here the characters are checked as
    // well.
    static bool IsDotAtomText(const std::string& text)
    {
        if (!IsDotAtom(text))
            return false;
        for (char c : text)
            if (c != '.' && !IsAtomChar(static_cast<unsigned char>(c)))
                return false;
        return true;
    }

    std::vector<Token> tokens_;
    size_t next_ = 0;
};

bool IsAscii(std::string_view text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

// Atoms separated by single blanks can stand in a header as they are.
bool IsPlainPhrase(const std::string& name)
{
    // Leading, trailing or doubled blanks must be quoted to be kept, since a reader treats blanks
    // between atoms as mere separators.
    if (name.empty() || name.front() == ' ' || name.back() == ' ' || name.find("  ") != std::string::npos)
        return false;
    for (char c : name)
        if (c != ' ' && !IsAtomChar(static_cast<unsigned char>(c)))
            return false;
    return true;
}

}  // namespace

AddressListResult ParseAddressList(std::string_view text)
{
    AddressListResult result;
    try {
        // The Lexer finishes before the Parser starts, so an unclosed quote late in the text is
        // reported ahead of a malformed address before it.
        result.mailboxes = Parser(Lexer(text).Tokens()).List();
    } catch (const Failure& failure) {
        result.mailboxes.clear();
        result.error = failure.text;
    }
    return result;
}

std::string HeaderMailbox(const Mailbox& mailbox)
{
    if (mailbox.displayName.empty())
        return mailbox.address;
    std::string name;
    // The ASCII test must come first: IsAtomChar accepts UTF-8 bytes, so IsPlainPhrase would let
    // such a name through unencoded. "Carl Smith" stays plain, while "J. Smith" is quoted because
    // of its dot.
    if (!IsAscii(mailbox.displayName))
        name = EncodeHeaderText(mailbox.displayName);
    else if (IsPlainPhrase(mailbox.displayName))
        name = mailbox.displayName;
    else
        name = QuotedString(mailbox.displayName);
    return name + " <" + mailbox.address + ">";
}

std::string HeaderMailboxList(const std::vector<Mailbox>& mailboxes)
{
    std::string list;
    for (const Mailbox& mailbox : mailboxes)
        list += (list.empty() ? "" : ", ") + HeaderMailbox(mailbox);
    return list;
}

}  // namespace hw
