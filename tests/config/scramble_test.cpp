#include "config/scramble.h"

#include <gtest/gtest.h>

#include <string>

#include "config/codepage.h"
#include "config/ini_file.h"

namespace hw {
namespace {

// Every Windows-1252 character, the five undefined bytes included.
std::string AllCharacters()
{
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    return Cp1252ToUtf8(bytes);
}

struct Transform {
    const char* name;
    std::string (*forward)(std::string_view);
    std::string (*back)(std::string_view);
};

const Transform kTransforms[] = {
    {"scramble", &ScrambleText, &UnscrambleText},
    {"cipher", &EncipherText, &DecipherText},
};

TEST(PasswordTransforms, EveryCharacterRoundTrips)
{
    const std::string all = AllCharacters();
    for (const Transform& t : kTransforms) {
        const std::string hidden = t.forward(all);
        EXPECT_NE(hidden, all) << t.name;
        EXPECT_EQ(t.back(hidden), all) << t.name;
        for (int b = 0; b < 256; ++b) {
            const std::string one = Cp1252ToUtf8(std::string(1, static_cast<char>(b)));
            EXPECT_EQ(t.back(t.forward(one)), one) << t.name << " byte " << b;
        }
    }
}

TEST(PasswordTransforms, CharactersOutsideWindows1252AreLost)
{
    for (const Transform& t : kTransforms) {
        EXPECT_EQ(t.back(t.forward("pa\u03A9ss\u20AC")), "pa?ss\u20AC") << t.name;
        EXPECT_EQ(t.forward(""), "") << t.name;
    }
}

TEST(PasswordTransforms, CipherDependsOnThePrecedingCharacters)
{
    // Equal characters must not give equal stored characters, or the pattern of the password
    // would show through.
    const std::string hidden = Utf8ToCp1252(EncipherText("aaaa"));
    ASSERT_EQ(hidden.size(), 4u);
    EXPECT_FALSE(hidden[0] == hidden[1] && hidden[1] == hidden[2] && hidden[2] == hidden[3]);
    EXPECT_NE(EncipherText("ab").substr(0, 1), EncipherText("ba").substr(0, 1));
}

TEST(PasswordTransforms, ScrambledPrintableTextHasNoControlCharacters)
{
    // Printable ASCII and Latin-1 letters stay printable, so a typical password never turns
    // into line breaks or blanks at the ends of an option value.
    for (int b = 0x20; b <= 0xFF; ++b) {
        if (b >= 0x7F && b < 0xA0)
            continue;
        const std::string scrambled = Utf8ToCp1252(ScrambleText(Cp1252ToUtf8(std::string(1, static_cast<char>(b)))));
        EXPECT_GT(static_cast<unsigned char>(scrambled[0]), 0x20u) << b;
    }
}

TEST(PasswordTransforms, StoredFormsSurviveAnOptionFile)
{
    const std::string all = AllCharacters();
    for (const Transform& t : kTransforms) {
        for (TextEncoding encoding :
             {TextEncoding::Utf8, TextEncoding::Utf8Bom, TextEncoding::Utf16LeBom, TextEncoding::Windows1252}) {
            // The "\u00EB" makes the Windows-1252 form invalid as UTF-8, so it is detected.
            IniFile ini =
                IniFile::FromBytes(EncodeText("; Zo\u00EB\n[Options]\n", encoding), FormatSettings::Invariant());
            ASSERT_EQ(ini.Encoding(), encoding);
            ini.WriteString("Options", "Password", t.forward(all));
            const IniFile reread = IniFile::FromBytes(ini.ToBytes(), FormatSettings::Invariant());
            EXPECT_EQ(t.back(reread.ReadString("Options", "Password", "")), all)
                << t.name << " " << static_cast<int>(encoding);
        }
    }
}

}  // namespace
}  // namespace hw
