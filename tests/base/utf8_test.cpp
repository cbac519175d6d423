/*
 * Checks that the lead byte alone gives a character's length, and that stepping by it visits whole
 * characters.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string_view>

namespace hw {
namespace {

TEST(Utf8, SequenceLengthFollowsTheLeadByte)
{
    struct Case {
        std::string_view character;
        std::size_t length;
    };
    // "A", "é", "€", "😀", and a stray continuation byte that a walk steps over alone.
    for (const Case& c : {Case{"A", 1}, Case{"\xC3\xA9", 2}, Case{"\xE2\x82\xAC", 3}, Case{"\xF0\x9F\x98\x80", 4},
                          Case{"\x80", 1}, Case{"\xBF", 1}})
        EXPECT_EQ(Utf8SequenceLength(static_cast<unsigned char>(c.character[0])), c.length);
}

TEST(Utf8, WalkCountsCharactersOfMixedText)
{
    const std::string_view text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
    std::size_t characters = 0;
    // The steps are 1, 2, 3, 4 and 1 bytes, 11 in total. The cast matters where char is signed, as
    // 0xC3 would be negative there.
    for (std::size_t i = 0; i < text.size(); i += Utf8SequenceLength(static_cast<unsigned char>(text[i])))
        ++characters;
    EXPECT_EQ(characters, 5u);
}

}  // namespace
}  // namespace hw
