// Address lists as mails write them: what they hold, what cannot be read, and headers that read
// back as the same mailboxes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mail_text/address_list.h"

namespace hw::test {
namespace {

using List = std::vector<Mailbox>;

// Checks address lists in both directions: text read into mailboxes, and mailboxes written as
// header text. A table of readable lists must give the expected names and addresses with an empty
// error, and a table of faulty ones must give an exact message and no mailboxes. The last test
// closes the loop: it hands what HeaderMailboxList writes to ParseAddressList and expects the list
// it started from.
TEST(AddressList, ReadsMailboxesGroupsQuotesAndComments)
{
    // Group names and comments are dropped, empty places between commas are skipped, and ";"
    // separates as "," does. Quotes are taken off a display name but stay around the first part of
    // an address that needs them: "john doe" keeps them for its blank, "plain" loses them. An
    // empty text is an empty list, not an error.
    const std::pair<std::string, List> cases[] = {
        {"carl@example.com", {{"", "carl@example.com"}}},
        {" carl@example.com , dora@example.com,,", {{"", "carl@example.com"}, {"", "dora@example.com"}}},
        {"Carl Smith <carl@example.com>", {{"Carl Smith", "carl@example.com"}}},
        {"\"Smith, Carl\" <carl@example.com>, dora@example.com",
         {{"Smith, Carl", "carl@example.com"}, {"", "dora@example.com"}}},
        {"\"Carl \\\"CJ\\\" Smith\" <carl@example.com>", {{"Carl \"CJ\" Smith", "carl@example.com"}}},
        {"a@example.com; b@example.com", {{"", "a@example.com"}, {"", "b@example.com"}}},
        {"Team: a@example.com, B <b@example.com>;, c@example.com",
         {{"", "a@example.com"}, {"B", "b@example.com"}, {"", "c@example.com"}}},
        {"undisclosed-recipients:;", {}},
        {"carl@example.com (Carl (the (first)) Smith)", {{"", "carl@example.com"}}},
        {"Zo\xC3\xAB <zo\xC3\xAB@example.com>", {{"Zo\xC3\xAB", "zo\xC3\xAB@example.com"}}},
        {"\"john doe\"@example.com, \"plain\"@[192.0.2.1]",
         {{"", "\"john doe\"@example.com"}, {"", "plain@[192.0.2.1]"}}},
        {"carl.smith+hours@mail.example.com", {{"", "carl.smith+hours@mail.example.com"}}},
        {"", {}},
    };
    for (const auto& [text, expected] : cases) {
        const AddressListResult read = ParseAddressList(text);
        EXPECT_EQ(read.error, "") << text;
        EXPECT_EQ(read.mailboxes, expected) << text;
    }
}

TEST(AddressList, SaysWhyATextCannotBeRead)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Smith, Carl <carl@example.com>", "the address \"Smith\" has no \"@\" and domain"},
        {"carl", "the address \"carl\" has no \"@\" and domain"},
        {"Carl <carl@example.com", "the list ends where \">\" belongs"},
        {"Carl Smith carl@example.com", "\"@\" belongs at character 6"},
        {"<carl@example.com> dora@example.com", "a \",\" between addresses belongs at character 20"},
        {"\"Carl <carl@example.com>", "a quoted text is not closed"},
        {"carl@example.com (note", "a comment in parentheses is not closed"},
        {"Team: a@example.com", "the list ends where a \",\" or the \";\" that ends a group belongs"},
        {"Outer: Inner: a@example.com;;", "\"@\" belongs at character 13"},
        {"carl..smith@example.com", "\"carl..smith\" at character 1 is not the first part of an address"},
        {"carl@example..com", "a domain belongs at character 6"},
        {"carl@", "the list ends where a domain belongs"},
        {"<>", "an address belongs at character 2"},
        {"carl@exa\\mple.com", "unexpected \"\\\" at character 9"},
        {"\"a\x01\"@example.com", "unexpected \"\\x01\" at character 3"},
    };
    for (const auto& [text, reason] : cases) {
        const AddressListResult read = ParseAddressList(text);
        EXPECT_EQ(read.error, reason) << text;
        EXPECT_TRUE(read.mailboxes.empty()) << text;
    }
}

// What a header shows reads back as the same mailboxes; names that need it are quoted or
// encoded.
TEST(AddressList, HeadersReadBackAsTheSameMailboxes)
{
    const List mailboxes = {
        {"", "carl@example.com"},
        {"Carl Smith", "carl@example.com"},
        {"Smith, Carl", "carl@example.com"},
        {"Carl \"CJ\" \\ Smith", "carl@example.com"},
        {"O'Brien <the boss>", "\"x y\"@example.com"},
    };
    const std::string header = HeaderMailboxList(mailboxes);
    // Carl Smith stays bare, while a comma, a quote, a backslash or angle brackets put the name in
    // quotes. Inside them a quote and a backslash each get a backslash in front.
    EXPECT_EQ(header,
              "carl@example.com, Carl Smith <carl@example.com>, \"Smith, Carl\" <carl@example.com>, "
              "\"Carl \\\"CJ\\\" \\\\ Smith\" <carl@example.com>, \"O'Brien <the boss>\" <\"x y\"@example.com>");
    const AddressListResult read = ParseAddressList(header);
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.mailboxes, mailboxes);

    // A name beyond ASCII becomes a Base64 encoded word: the four bytes Z, o, C3 and AB give
    // Wm/Dqw==. The address beside it stays as it is.
    EXPECT_EQ(HeaderMailbox({"Zo\xC3\xAB", "zoe@example.com"}), "=?UTF-8?B?Wm/Dqw==?= <zoe@example.com>");
}

}  // namespace
}  // namespace hw::test
