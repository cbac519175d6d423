/*
 * Exercises IniFile as an object that is read from bytes or from a path, changed through its Write
 * methods and turned back into bytes. Parse builds one in memory, so only the tests that need Open
 * or Save work in a TempDir. Where the exact layout matters, the whole output is compared, so a
 * lost line, a changed line break or a moved key fails the test. The decimal separator comes from
 * the FormatSettings given at construction, which is why the typed read and write tests run with
 * both a point and a comma.
 */
#include "config/ini_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config_error.h"
#include "config/text_file.h"
#include "test_files.h"

namespace hw {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

FormatSettings PointFormats()
{
    return FormatSettings::Invariant();
}

FormatSettings CommaFormats()
{
    // Both separators are swapped, so the point is the thousand separator here and cannot also
    // pass as a decimal one.
    FormatSettings fs = FormatSettings::Invariant();
    fs.decimalSeparator = ',';
    fs.thousandSeparator = '.';
    return fs;
}

IniFile Parse(const std::string& text, const FormatSettings& fs = PointFormats())
{
    return IniFile::FromBytes(text, fs);
}

// A file written elsewhere, with a comment, an unknown line, a key of another section and
// lines before the first section.
const std::string kForeignFile =
    "; written by hand\r\n"
    "stray=before any section\r\n"
    "[Options]\r\n"
    "EmployeeTerm = Worker\r\n"
    "Unknown=keep me\r\n"
    "this line has no equals sign\r\n"
    "\r\n"
    "[Other]\r\n"
    "Name=Zo\u00EB\r\n";

TEST(IniFile, EachEncodingIsKeptAndUnknownContentSurvives)
{
    struct Case {
        TextEncoding encoding;
        std::string prefix;  // how the saved file must begin
    };
    // The UTF-16 prefix needs its explicit length of 8, because the literal contains zero bytes
    // and would otherwise end after the semicolon. UTF-8 without a mark and Windows-1252 begin
    // with the same bytes, so for these two only the encoding check after decoding tells them
    // apart.
    const Case cases[] = {
        {TextEncoding::Utf8, "; written"},
        {TextEncoding::Utf8Bom, "\xEF\xBB\xBF; written"},
        {TextEncoding::Utf16LeBom, std::string("\xFF\xFE;\0 \0w\0", 8)},
        {TextEncoding::Windows1252, "; written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.encoding));
        TempDir dir;
        const std::string path = dir.Path() + "TBHourwise.ini";
        WriteBytes(path, EncodeText(kForeignFile, c.encoding));

        IniFile ini = IniFile::Open(path, PointFormats());
        ASSERT_EQ(ini.Encoding(), c.encoding);
        EXPECT_EQ(ini.ReadString("Options", "EmployeeTerm", ""), "Worker");
        // The euro sign exists in Windows-1252 too, so the new value can be stored in each of the
        // four encodings.
        ini.WriteString("Options", "EmployeeTerm", "Mitarbeiter \u20AC");
        ini.WriteString("Options", "NewKey", "x");
        ini.WriteString("Added", "Key", "y");
        ini.Save(FileMode::Normal);

        const std::string bytes = ReadBytes(path);
        EXPECT_EQ(bytes.substr(0, c.prefix.size()), c.prefix);
        const DecodedText saved = DecodeText(bytes);
        EXPECT_EQ(saved.encoding, c.encoding);
        // The changed key stays in its place but loses the blanks around the equals sign. NewKey
        // goes after the last line of its section and before the blank line that closes it, while
        // the new section is added at the end behind a blank line of its own. The added lines take
        // over the CRLF breaks of the file.
        EXPECT_EQ(saved.text,
                  "; written by hand\r\n"
                  "stray=before any section\r\n"
                  "[Options]\r\n"
                  "EmployeeTerm=Mitarbeiter \u20AC\r\n"
                  "Unknown=keep me\r\n"
                  "this line has no equals sign\r\n"
                  "NewKey=x\r\n"
                  "\r\n"
                  "[Other]\r\n"
                  "Name=Zo\u00EB\r\n"
                  "\r\n"
                  "[Added]\r\n"
                  "Key=y\r\n");
    }
}

TEST(IniFile, NewFileIsUtf8WithoutMarkInWriteOrder)
{
    TempDir dir;
    const std::string path = dir.Path() + "new.ini";
    // The path does not exist yet, which Open accepts as an empty file. Nothing is on disk until
    // Save.
    IniFile ini = IniFile::Open(path, PointFormats());
    ini.WriteString("B", "k1", "\u00E9");
    ini.WriteString("A", "k2", "2");
    // Returning to section B after A was started must extend the first block, not open a second
    // [B].
    ini.WriteString("B", "k3", "3");
    ini.Save(FileMode::Normal);
    EXPECT_EQ(ReadBytes(path), "[B]\nk1=\xC3\xA9\nk3=3\n\n[A]\nk2=2\n");
}

TEST(IniFile, NamesMatchWithoutLetterCaseAndKeepTheirFirstSpelling)
{
    IniFile ini = Parse("[MailOptions]\nHostAddress=smtp.example.org\n");
    EXPECT_EQ(ini.ReadString("mailoptions", "HOSTADDRESS", "mail"), "smtp.example.org");
    // The write has to find the existing line in spite of the other letter case. Comparing the
    // whole output shows that no second section or key was added.
    ini.WriteString("MAILOPTIONS", "hostaddress", "other");
    EXPECT_EQ(ini.ToBytes(), "[MailOptions]\nHostAddress=other\n");
    // A key of another section with the same name is a different key.
    EXPECT_EQ(ini.ReadString("Options", "HostAddress", "none"), "none");
}

TEST(IniFile, TypedReadsFallBackToTheDefault)
{
    const IniFile ini = Parse(
        "[S]\n"
        "one=1\ntwo=2\nminus=-1\nzero=0\nword=yes\nempty=\nspaced= 42 \nbig=99999999999\n"
        "point=7.5\ncomma=7,5\nexp=1.5E2\nhalf=.5\nthousands=1,000.5\ndot=.\n");
    struct BoolCase {
        const char* key;
        bool defaultValue;
        bool expected;
    };
    // A number other than zero counts as true, also 2 and -1. The unreadable word is tried with
    // both defaults, since one alone could not tell the default from a fixed result.
    for (const BoolCase& c :
         {BoolCase{"one", false, true}, BoolCase{"two", false, true}, BoolCase{"minus", false, true},
          BoolCase{"zero", true, false}, BoolCase{"word", true, true}, BoolCase{"word", false, false},
          BoolCase{"empty", true, true}, BoolCase{"missing", true, true}})
        EXPECT_EQ(ini.ReadBool("S", c.key, c.defaultValue), c.expected) << c.key;

    struct IntCase {
        const char* key;
        int expected;
    };
    // The default of -7 occurs nowhere in the data, so it can only mean that the text was refused.
    // 7.5 is refused, not cut to 7, and 99999999999 is refused because it does not fit a 32-bit
    // int.
    for (const IntCase& c : {IntCase{"two", 2}, IntCase{"minus", -1}, IntCase{"spaced", 42}, IntCase{"word", -7},
                             IntCase{"point", -7}, IntCase{"big", -7}, IntCase{"missing", -7}})
        EXPECT_EQ(ini.ReadInteger("S", c.key, -7), c.expected) << c.key;

    struct FloatCase {
        const char* key;
        double pointServer;
        double commaServer;
    };
    // Each text is read under both separators, and -1 marks a refusal. Thousand separators are not
    // accepted on either side: 1,000.5 fails with the point formats, and 7.5 fails with the comma
    // formats although the point is their thousand separator. For the same reason 1.5E2 gives 150
    // only with the point.
    for (const FloatCase& c : {FloatCase{"point", 7.5, -1}, FloatCase{"comma", -1, 7.5}, FloatCase{"exp", 150, -1},
                               FloatCase{"half", 0.5, -1}, FloatCase{"two", 2, 2}, FloatCase{"thousands", -1, -1},
                               FloatCase{"dot", -1, -1}, FloatCase{"word", -1, -1}, FloatCase{"empty", -1, -1}}) {
        EXPECT_DOUBLE_EQ(ini.ReadFloat("S", c.key, -1), c.pointServer) << c.key;
        // The formats are fixed when an IniFile is built, so the same content is parsed again to
        // read it with a comma.
        EXPECT_DOUBLE_EQ(Parse(ini.ToBytes(), CommaFormats()).ReadFloat("S", c.key, -1), c.commaServer) << c.key;
    }
}

TEST(IniFile, TypedWritesUseTheFileConventions)
{
    IniFile point = Parse("");
    IniFile comma = Parse("", CommaFormats());
    for (IniFile* ini : {&point, &comma}) {
        ini->WriteBool("S", "yes", true);
        ini->WriteBool("S", "no", false);
        ini->WriteInteger("S", "int", -12);
        ini->WriteFloat("S", "build", 5.01);
        // Small numbers must be written as plain decimals, without an exponent.
        ini->WriteFloat("S", "round", 0.001);
        ini->WriteFloat("S", "whole", 40);
        ini->WriteDateTime("S", "when", 43466.75);  // 2019-01-01 18:00
        // This sum is not exactly 0.3 and needs 17 significant digits to be read back as the same
        // double, whereas 5.01 must still come out short.
        ini->WriteFloat("S", "sum", 0.1 + 0.2);
    }
    EXPECT_EQ(point.ToBytes(),
              "[S]\nyes=1\nno=0\nint=-12\nbuild=5.01\nround=0.001\nwhole=40\nwhen=43466.75\n"
              "sum=0.30000000000000004\n");
    EXPECT_EQ(comma.ToBytes(),
              "[S]\nyes=1\nno=0\nint=-12\nbuild=5,01\nround=0,001\nwhole=40\nwhen=43466,75\n"
              "sum=0,30000000000000004\n");
    // Every float comes back exactly on a server with the same separator.
    EXPECT_EQ(Parse(comma.ToBytes(), CommaFormats()).ReadFloat("S", "sum", 0), 0.1 + 0.2);
}

TEST(IniFile, AnyTextComesBackAndCannotBreakTheFileApart)
{
    // These values would be damaged or misread if written as they are: blanks and quotes at the
    // ends are stripped on reading, and line breaks would start new lines. The third from the top
    // of the multi-line kind of trouble is a value that imitates a section with its own
    // WebServerPort. Texts such as \x41 are literal backslash sequences and must not come back as
    // a letter.
    const std::string values[] = {
        "",
        "  leading and trailing\t",
        "\"quoted\"",
        "'single'",
        "\"",
        "line\r\nbreak",
        "x\n[Options]\nWebServerPort=1",
        "C:\\x41\\reports\\",
        "\"C:\\x41\\\"",
        std::string("nul\0byte", 8),
        "= ; [not a section]",
        "\u00E9\u20AC\x01\x1F",
    };
    IniFile ini = Parse("[Options]\nWebServerPort=8888\n");
    for (const std::string& value : values) {
        // The same key is overwritten in each round, so a value must also replace the one before
        // it completely.
        ini.WriteString("Options", "Value", value);
        const IniFile reread = Parse(ini.ToBytes());
        EXPECT_EQ(reread.ReadString("Options", "Value", "?"), value);
        // A value that broke out of its line could change or hide this neighbouring key, so it
        // must still read 8888.
        EXPECT_EQ(reread.ReadInteger("Options", "WebServerPort", 0), 8888);
        EXPECT_FALSE(reread.ValueExists("Options", "[Options]"));
    }
    // Plain values are written as they are, so the file stays readable.
    ini.WriteString("Options", "Value", "C:\\Reports\\");
    EXPECT_EQ(ini.ToBytes(), "[Options]\nWebServerPort=8888\nValue=C:\\Reports\\\n");
}

TEST(IniFile, ReadsValuesTheWayWindowsDoes)
{
    // Key appears three times: the one before any section is not part of Options, and of the two
    // inside it the first wins over "second". A repeated [Options] header continues the section,
    // so Later is found. Quotes are removed only as a matching pair, which leaves the lone one in
    // Half.
    const IniFile ini = Parse(
        "Key=outside any section\n"
        "[ Options ] ; comment\n"
        "  Key  =  spaced value  \n"
        ";Commented=1\n"
        "Quoted=\"  kept  \"\n"
        "Single='x'\n"
        "Half=\"open\n"
        "Key=second\n"
        "[Options]\n"
        "Later=found\n");
    EXPECT_EQ(ini.ReadString("Options", "Key", ""), "spaced value");
    EXPECT_EQ(ini.ReadString("Options", "Commented", "default"), "default");
    EXPECT_EQ(ini.ReadString("Options", "Quoted", ""), "  kept  ");
    EXPECT_EQ(ini.ReadString("Options", "Single", ""), "x");
    EXPECT_EQ(ini.ReadString("Options", "Half", ""), "\"open");
    EXPECT_EQ(ini.ReadString("Options", "Later", ""), "found");
}

// A missing file opens as empty, so a failed read has to throw, or unreadable settings would look
// like no settings.
TEST(IniFile, UnreadableFileIsAnError)
{
    TempDir dir;
    const std::string path = dir.Path() + "TBHourwise.ini";
    // A folder in place of the file cannot be read, even by root.
    std::filesystem::create_directory(path);
    EXPECT_THROW(IniFile::Open(path, PointFormats()), ConfigError);
}

TEST(IniFile, SaveSetsTheModeAndLeavesNoTemporaryFile)
{
    TempDir dir;
    const std::string path = dir.Path() + "a.ini";
    IniFile ini = IniFile::Open(path, PointFormats());
    ini.WriteString("S", "k", "v");

    ini.Save(FileMode::Private);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ::chmod(path.c_str(), 0640);
    // The mode set by hand differs from the 0600 of the first save, so finding 0640 again proves
    // that a normal save keeps the mode of an existing file.
    ini.Save(FileMode::Normal);
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // Saving onto a folder fails; the temporary file is removed again.
    const std::string blocked = dir.Path() + "blocked.ini";
    IniFile onFolder = IniFile::Open(blocked, PointFormats());
    onFolder.WriteString("S", "k", "v");
    // The folder is created only after Open, which would already throw if it found a folder at
    // this path.
    std::filesystem::create_directory(blocked);
    EXPECT_THROW(onFolder.Save(FileMode::Normal), ConfigError);
    // Open succeeds here because a missing folder looks like a missing file; the error comes only
    // when Save has to write.
    IniFile inMissingFolder = IniFile::Open(dir.Path() + "missing/b.ini", PointFormats());
    EXPECT_THROW(inMissingFolder.Save(FileMode::Normal), ConfigError);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    // A directory iterator returns entries in no fixed order. The exact list also shows that the
    // failed save did not create the missing folder.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.ini", "blocked.ini"}));
}

}  // namespace
}  // namespace hw
