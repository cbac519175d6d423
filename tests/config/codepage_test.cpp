/*
 * Checks the conversions between Windows-1252, UTF-8 and UTF-16LE, and the choice of encoding when
 * a file's bytes are decoded. Valid text has to survive the trip in both directions, while broken
 * input is replaced by a marker character instead of failing.
 */
#include "config/codepage.h"
#include "config/text_file.h"

#include <gtest/gtest.h>

#include <string>

namespace hw {
namespace {

TEST(Codepage, Windows1252BytesMapToTheirCharacters)
{
    struct Case {
        unsigned char byte;
        const char* utf8;
    };
    const Case cases[] = {
        {0x41, "A"},
        {0x80, "\u20AC"},
        {0x8A, "\u0160"},
        {0x99, "\u2122"},
        {0x9F, "\u0178"},
        {0xA0, "\u00A0"},
        {0xE9, "\u00E9"},
        {0xFF, "\u00FF"},
        // The undefined bytes keep their C1 control, as Windows converts them.
        {0x81, "\xC2\x81"},
        {0x8D, "\xC2\x8D"},
        {0x8F, "\xC2\x8F"},
        {0x90, "\xC2\x90"},
        {0x9D, "\xC2\x9D"},
    };
    for (const Case& c : cases) {
        const std::string byte(1, static_cast<char>(c.byte));
        EXPECT_EQ(Cp1252ToUtf8(byte), c.utf8) << int(c.byte);
        EXPECT_EQ(Utf8ToCp1252(c.utf8), byte) << int(c.byte);
    }
}

TEST(Codepage, EveryByteRoundTripsThroughText)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    // Relies on the five undefined bytes mapping to characters of their own; if two bytes shared
    // one character, the way back could not restore both.
    const std::string text = Cp1252ToUtf8(all);
    EXPECT_TRUE(IsValidUtf8(text));
    EXPECT_EQ(Utf8ToCp1252(text), all);
}

TEST(Codepage, CharactersOutsideWindows1252BecomeQuestionMarks)
{
    // One character gives one question mark whatever its UTF-8 length: the 2-byte, 3-byte and
    // 4-byte characters here become one each. Broken input is counted by byte instead, so the
    // truncated E2 82 below gives two.
    EXPECT_EQ(Utf8ToCp1252("a\u03A9b\u4E2D\U0001F600c"), "a?b??c");
    // Broken UTF-8: a lone continuation byte and a truncated sequence.
    EXPECT_EQ(Utf8ToCp1252("x\x80y\xE2\x82"), "x?y??");
}

TEST(Codepage, Utf16RoundTripsAndRepairsBrokenInput)
{
    const std::string text = "Zo\u00EB \u20AC \U0001F600";
    EXPECT_EQ(Utf16LeToUtf8(Utf8ToUtf16Le(text)), text);
    EXPECT_EQ(Utf8ToUtf16Le("A"), std::string("A\0", 2));
    // An unpaired high surrogate, then a trailing odd byte.
    EXPECT_EQ(Utf16LeToUtf8(std::string("\x3D\xD8"
                                        "A\0"
                                        "B",
                                        5)),
              "\uFFFDA\uFFFD");
}

TEST(TextFile, DetectsEncodingFromByteOrderMarkOrContent)
{
    struct Case {
        std::string bytes;
        TextEncoding encoding;
        std::string text;
    };
    // Without a mark, valid UTF-8 wins, also for empty input; a lone E9 is not valid UTF-8 and so
    // makes the file Windows-1252.
    const Case cases[] = {
        {"", TextEncoding::Utf8, ""},
        {"caf\xC3\xA9", TextEncoding::Utf8, "caf\u00E9"},
        {"caf\xE9", TextEncoding::Windows1252, "caf\u00E9"},
        {"\xEF\xBB\xBF"
         "caf\xC3\xA9",
         TextEncoding::Utf8Bom, "caf\u00E9"},
        {std::string("\xFF\xFE"
                     "c\0\xE9\0",
                     6),
         TextEncoding::Utf16LeBom, "c\u00E9"},
        // A UTF-8 file with a mark but broken content still decodes to valid text.
        {"\xEF\xBB\xBF"
         "a\xFF",
         TextEncoding::Utf8Bom, "a\uFFFD"},
    };
    for (const Case& c : cases) {
        const DecodedText decoded = DecodeText(c.bytes);
        EXPECT_EQ(decoded.encoding, c.encoding) << c.text;
        EXPECT_EQ(decoded.text, c.text);
        // Compares text and not bytes, as the broken file cannot come back unchanged: its FF has
        // become U+FFFD.
        EXPECT_EQ(DecodeText(EncodeText(decoded.text, decoded.encoding)).text, c.text);
    }
}

}  // namespace
}  // namespace hw
