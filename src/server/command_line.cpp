/*
 * Turns the argument list into a ServerCommandLine and checks a typed port number. The parser
 * walks the arguments once, left to right, and ends at the first one it cannot accept, leaving the
 * text in `error` and the fields filled so far as they are. `error` therefore has to be looked at
 * before the other fields are used.
 */
#include "server/command_line.h"

#include <algorithm>
#include <string_view>

#include "base/ascii.h"

namespace hw {
namespace {

std::string_view TrimBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    // Blank text has to leave here, as substr with npos as its start would throw.
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// "-Name" or "/Name" → "name"; anything else → "".
std::string SwitchName(const std::string& arg)
{
    if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/'))
        return {};
    return AsciiLowerCase(std::string_view(arg).substr(1));
}

}  // namespace

std::optional<uint16_t> ParsePort(const std::string& text)
{
    std::string_view digits = TrimBlanks(text);
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    // Six digits already exceed the range.
    const auto value = ParseDigits(digits, 6);
    // Checked before the cast, which would turn 65536 into port 0.
    if (!value || *value > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(*value);
}

ServerCommandLine ParseServerCommandLine(const std::vector<std::string>& args)
{
    ServerCommandLine result;
    for (std::size_t i = 0; i < args.size() && result.error.empty(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--address" || arg == "--port") {
            if (i + 1 == args.size()) {
                result.error = arg + " needs a value";
            } else if (arg == "--address") {
                result.address = args[++i];
            } else if (auto port = ParsePort(args[++i])) {
                result.port = port;
            } else {
                // The `++i` in the condition above has already moved on, so args[i] is the
                // rejected value.
                result.error = "--port needs a whole number from 0 to 65535, not \"" + args[i] + "\"";
            }
            continue;
        }
        // Only one leading character is dropped: "/Minimize" gives "minimize", while "--Minimize"
        // gives "-minimize" and is refused as unknown.
        const std::string name = SwitchName(arg);
        if (arg == "--help" || arg == "-h")
            result.help = true;
        else if (name == "launchbrowser")
            result.launchBrowser = true;
        else if (name == "launchbrowserssl")
            result.launchBrowserSSL = true;
        else if (name == "minimize")
            result.minimize = true;
        else
            result.error = "Unknown argument \"" + arg + "\"";
    }
    return result;
}

}  // namespace hw
