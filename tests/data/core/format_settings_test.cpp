/*
 * Tests how number separators and the short date pattern are taken from the C library's locale.
 * The conversion from strftime formats is checked first against fixed patterns and then against
 * strftime's own output. FromProcessLocale runs under locales chosen by environment variables,
 * which ScopedEnvironment sets and puts back, and CompiledLocales builds real locales for LOCPATH
 * to point at. The environment belongs to the whole process, so no other thread may read it while
 * these tests change it.
 */
#include "data/format_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/datetime.h"

// glibc's newlocale leaks its copy of LOCPATH, which only these tests set; sanitizer builds
// must not report that as a leak of ours. (The pattern matches argz_add_sep with or without the
// leading underscores, as glibc builds name it.)
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer looks this hook up by its plain name, hence the C linkage.
    return "leak:argz_add_sep\n";
}

namespace hw {
namespace {

namespace fs = std::filesystem;

TEST(FormatSettings, DatePatternFromStrftime)
{
    struct Case {
        const char* dFmt;
        const char* pattern;
    };
    // Weekdays are dropped together with the space that set them off, letters that are literal
    // text get quoted, and %% becomes a plain percent sign. A century followed by a two-digit year
    // merges into yyyy. A format without any date field, such as "%H:%M", falls back to the ISO
    // pattern, and a lone percent sign at the end is dropped.
    const std::vector<Case> cases = {
        {"%d.%m.%Y", "dd.MM.yyyy"},
        {"%m/%d/%Y", "MM/dd/yyyy"},
        {"%Y-%m-%d", "yyyy-MM-dd"},
        {"%-d/%-m/%y", "d/M/yy"},
        {"%e %B %Y", "d MMMM yyyy"},
        {"%d %b, %Y", "dd MMM, yyyy"},
        {"%d.%m.%Y.", "dd.MM.yyyy."},
        {"%A %d %b %Y", "dd MMM yyyy"},
        {"%Y\xe5\xb9\xb4%m\xe6\x9c\x88%d\xe6\x97\xa5 %A",
         "yyyy\xe5\xb9\xb4MM\xe6\x9c\x88"
         "dd\xe6\x97\xa5"},
        {"%Oy/%Om/%Od", "yy/MM/dd"},
        {"%OC%Oy %b %Od %A", "yyyy MMM dd"},
        {"%F", "yyyy-MM-dd"},
        {"%D", "MM/dd/yy"},
        {"%d de %B de %Y", "dd \"de\" MMMM \"de\" yyyy"},
        {"%d%%%m%%%Y", "dd%MM%yyyy"},
        {"", "yyyy-MM-dd"},
        {"%H:%M", "yyyy-MM-dd"},
        {"%d.%m.%Y %", "dd.MM.yyyy"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DatePatternFromStrftime(c.dFmt), c.pattern) << c.dFmt;
}

TEST(FormatSettings, ConvertedPatternsFormatLikeStrftime)
{
    // A converted pattern must write the date as the locale's own format would.
    const DateTime d = EncodeDate(2019, 3, 5);
    // tm counts years from 1900 and months from 0, so 119 and 2 mean March 2019. Nothing here
    // works out the weekday, so it is filled in by hand: 2 is Tuesday.
    std::tm tm{};
    tm.tm_year = 119;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_wday = 2;
    for (const char* dFmt : {"%d.%m.%Y", "%m/%d/%y", "%-d/%-m/%Y", "%d %b %Y", "%B %-d, %Y", "%d de %B de %Y", "%F"}) {
        // If the text did not fit, strftime would return 0 and leave the buffer unspecified. The
        // longest one here, "05 de March de 2019", needs 20 bytes with its end.
        char expected[64];
        std::strftime(expected, sizeof expected, dFmt, &tm);  // the C locale: English month names
        FormatSettings settings;
        settings.shortDateFormat = DatePatternFromStrftime(dFmt);
        EXPECT_EQ(FormatShortDate(d, settings), expected) << dFmt;
    }
}

TEST(FormatSettings, ShortenMonthNamesKeepsMonthsNumeric)
{
    struct Case {
        const char* pattern;
        const char* shortened;
    };
    // A run of three or more M shrinks to MM; one or two stay, so "M/d/yyyy" keeps its unpadded
    // month.
    const std::vector<Case> cases = {
        {"dd-MMM-yyyy", "dd-MM-yyyy"}, {"MMMM d, yyyy", "MM d, yyyy"}, {"dd.MM.yyyy", "dd.MM.yyyy"},
        {"M/d/yyyy", "M/d/yyyy"},      {"MMMMM yyyy", "MM yyyy"},      {"MMM MMM", "MM MMM"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShortenMonthNames(c.pattern), c.shortened) << c.pattern;
        // A second pass must change nothing more.
        EXPECT_EQ(ShortenMonthNames(c.shortened), ShortenMonthNames(ShortenMonthNames(c.shortened))) << c.pattern;
    }
}

TEST(FormatSettings, DateSeparatorOf)
{
    EXPECT_EQ(DateSeparatorOf("dd.MM.yyyy"), '.');
    EXPECT_EQ(DateSeparatorOf("M/d/yyyy"), '/');
    EXPECT_EQ(DateSeparatorOf("yyyy-MM-dd"), '-');
    EXPECT_EQ(DateSeparatorOf("dd \"de\" MMMM"), ' ');
    // The dot inside the quotes is passed over; the separator is the first literal character
    // outside them.
    EXPECT_EQ(DateSeparatorOf("\"x.\"dd/MM"), '/');
    // Without any separator the answer is the ISO hyphen.
    EXPECT_EQ(DateSeparatorOf("yyyyMMdd"), '-');
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::map<std::string, std::optional<std::string>>& values)
    {
        // All five are saved and cleared before any is set, so a setting of the developer's
        // machine cannot leak into a case that does not mention it. Only these five are put back,
        // so a new variable used in a test has to be added here.
        for (const char* name : {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LANG", "LOCPATH"}) {
            const char* old = std::getenv(name);
            // nullopt records that the variable was not set, which differs from being set to an
            // empty text.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            unsetenv(name);
        }
        for (const auto& [name, value] : values)
            Set(name, value);
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : saved_)
            Set(name, value);
    }
    // A copy would put the old values back a second time, perhaps in the middle of another test.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    static void Set(const std::string& name, const std::optional<std::string>& value)
    {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

void ExpectInvariant(const FormatSettings& fs)
{
    EXPECT_EQ(fs.decimalSeparator, '.');
    EXPECT_EQ(fs.shortDateFormat, "yyyy-MM-dd");
    EXPECT_EQ(fs.dateSeparator, '-');
}

TEST(FormatSettings, NeutralOrBrokenLocalesGiveIsoDates)
{
    // Three neutral locales and one that does not exist; both kinds must end in the same defaults.
    for (const char* name : {"C", "POSIX", "C.UTF-8", "xx_NOWHERE.UTF-8"}) {
        SCOPED_TRACE(name);
        // Needs a name: an unnamed temporary would restore the environment before the next line
        // runs.
        const ScopedEnvironment env(std::map<std::string, std::optional<std::string>>{{"LC_ALL", name}});
        ExpectInvariant(FormatSettings::FromProcessLocale());
    }
}

// Compiles real locales into a private folder (LOCPATH), so that the test needs no locale
// installed on the machine. Empty when localedef or the locale sources are missing.
std::string CompiledLocales()
{
    if (!fs::exists("/usr/share/i18n/locales/de_DE") || std::system("command -v localedef >/dev/null 2>&1") != 0)
        return {};
    // The user id keeps the folders of different users apart, and the fixed name lets later runs
    // reuse the compiled locales.
    const fs::path folder = fs::temp_directory_path() / ("hourwise-test-locales-" + std::to_string(getuid()));
    const std::vector<std::string> names = {"de_DE", "en_US", "fr_FR"};
    bool complete = true;
    for (const std::string& name : names)
        complete = complete && fs::exists(folder / (name + ".UTF-8"));
    if (complete)
        return folder.string();

    // Built aside and renamed, so that test processes running side by side never see half a folder.
    const fs::path building = folder.string() + ".build-" + std::to_string(getpid());
    fs::create_directories(building);
    for (const std::string& name : names) {
        const std::string command =
            "localedef -i " + name + " -f UTF-8 '" + (building / (name + ".UTF-8")).string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            // A partial build is removed, and the empty result makes the caller skip its test.
            fs::remove_all(building);
            return {};
        }
    }
    std::error_code ignored;
    // Renaming onto a filled folder fails, which is fine when another process got there first. The
    // error is ignored, the leftover build is removed, and the return value depends only on
    // whether the folder is now there.
    fs::rename(building, folder, ignored);
    fs::remove_all(building, ignored);
    return fs::exists(folder / "fr_FR.UTF-8") ? folder.string() : std::string();
}

TEST(FormatSettings, FromProcessLocaleReadsNumbersAndDates)
{
    const std::string locales = CompiledLocales();
    if (locales.empty())
        GTEST_SKIP() << "localedef or the locale sources are not available";

    struct Case {
        std::map<std::string, std::optional<std::string>> env;
        char decimal, thousand, dateSeparator;
        const char* pattern;
    };
    // LC_ALL outranks the single categories, and these outrank LANG. The last two rows mix locales
    // to show that numbers and dates are read separately: German dates with C numbers, then the
    // reverse. U+202F takes three bytes in UTF-8 and cannot fit a char, so a plain space stands
    // for it.
    const std::vector<Case> cases = {
        {{{"LC_ALL", "de_DE.UTF-8"}}, ',', '.', '.', "dd.MM.yyyy"},
        {{{"LC_ALL", "en_US.UTF-8"}}, '.', ',', '/', "MM/dd/yyyy"},
        {{{"LC_ALL", "fr_FR.UTF-8"}}, ',', ' ', '/', "dd/MM/yyyy"},  // the locale groups with U+202F
        {{{"LANG", "de_DE.UTF-8"}, {"LC_NUMERIC", "C"}}, '.', ',', '.', "dd.MM.yyyy"},
        {{{"LANG", "C"}, {"LC_NUMERIC", "de_DE.UTF-8"}}, ',', '.', '-', "yyyy-MM-dd"},
    };
    for (const Case& c : cases) {
        auto env = c.env;
        // Has to go through the map, because ScopedEnvironment clears LOCPATH before it sets the
        // given values.
        env["LOCPATH"] = locales;
        ScopedEnvironment scoped(env);
        const FormatSettings fs = FormatSettings::FromProcessLocale();
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(fs.decimalSeparator, c.decimal);
        EXPECT_EQ(fs.thousandSeparator, c.thousand);
        EXPECT_EQ(fs.dateSeparator, c.dateSeparator);
        EXPECT_EQ(fs.shortDateFormat, c.pattern);
    }
}

}  // namespace
}  // namespace hw
