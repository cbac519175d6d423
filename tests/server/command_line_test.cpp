/*
 * Checks how the server's start arguments become a ServerCommandLine and how a port is read from
 * text. The parser reports trouble through the error field, so good arguments are recognised by an
 * empty error and bad ones by a non-empty one. ParsePort answers with an optional, which keeps
 * port 0 apart from text that is no port.
 */
#include "server/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace hw {
namespace {

TEST(ServerCommandLine, SwitchesTakeEitherPrefixAndAnyCase)
{
    struct Case {
        std::vector<std::string> args;
        bool launchBrowser, launchBrowserSSL, minimize;
    };
    // The SSL switch begins with the whole name of the plain one, so a row with
    // "/LaunchBrowserSSL" alone expects launchBrowser to stay false: names are matched in full,
    // not by their start.
    const std::vector<Case> cases = {
        {{}, false, false, false},
        {{"-launchbrowser"}, true, false, false},
        {{"/MINIMIZE"}, false, false, true},
        {{"/LaunchBrowserSSL", "-Minimize"}, false, true, true},
        {{"-LAUNCHBROWSER", "/launchBrowserSsl"}, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ServerCommandLine parsed = ParseServerCommandLine(c.args);
        EXPECT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.launchBrowser, c.launchBrowser);
        EXPECT_EQ(parsed.launchBrowserSSL, c.launchBrowserSSL);
        EXPECT_EQ(parsed.minimize, c.minimize);
    }
}

TEST(ServerCommandLine, AddressAndPortOverrides)
{
    const ServerCommandLine parsed = ParseServerCommandLine({"--address", "127.0.0.1", "--port", "0", "-minimize"});
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.address, "127.0.0.1");
    // Port 0 is a value that was given, so it must arrive as a filled optional; without "--port"
    // the optional stays empty, as checked below.
    EXPECT_EQ(parsed.port, std::optional<uint16_t>(0));
    EXPECT_TRUE(parsed.minimize);

    const ServerCommandLine defaults = ParseServerCommandLine({});
    EXPECT_EQ(defaults.address, "0.0.0.0");
    EXPECT_FALSE(defaults.port.has_value());
    EXPECT_FALSE(defaults.help);
    EXPECT_TRUE(ParseServerCommandLine({"--help"}).help);
}

TEST(ServerCommandLine, WrongArgumentsAreReported)
{
    // In order: a misspelt switch, a switch without its prefix, an option at the end with no
    // value, a port above 65535, a port that is no number, and an address left out.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"-launchbrowsr"},
                                                                                      {"LaunchBrowser"},
                                                                                      {"--port"},
                                                                                      {"--port", "70000"},
                                                                                      {"--port", "http"},
                                                                                      {"--address"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_NE(ParseServerCommandLine(args).error, "");
    }
}

TEST(ParsePort, AcceptsWholeNumbersInRangeOnly)
{
    // Blanks around the number and a leading plus are accepted, but the rest must be digits to the
    // end, so "12a", "8 8" and "0x50" give nothing. 65535 is the last value that fits; 65536 must
    // be refused, not wrapped to 0.
    const std::vector<std::pair<std::string, std::optional<uint16_t>>> cases = {
        {"8888", 8888},
        {"0", 0},
        {"65535", 65535},
        {" 9000 ", 9000},
        {"+80", 80},
        {"", {}},
        {"   ", {}},
        {"abc", {}},
        {"12a", {}},
        {"65536", {}},
        {"-1", {}},
        {"8 8", {}},
        {"99999999999999", {}},
        {"1.5", {}},
        {"0x50", {}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE("\"" + text + "\"");
        EXPECT_EQ(ParsePort(text), expected);
    }
}

}  // namespace
}  // namespace hw
