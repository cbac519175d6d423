#include "server/command_line.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace hw {
namespace {

std::string Lower(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::string_view TrimBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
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
    return Lower(std::string_view(arg).substr(1));
}

}  // namespace

std::optional<uint16_t> ParsePort(const std::string& text)
{
    std::string_view digits = TrimBlanks(text);
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    // Six digits already exceed the range; the limit keeps the sum from overflowing.
    if (digits.empty() || digits.size() > 6)
        return std::nullopt;
    long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(value);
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
                result.error = "--port needs a whole number from 0 to 65535, not \"" + args[i] + "\"";
            }
            continue;
        }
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
