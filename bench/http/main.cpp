// hw_load: drives a Hourwise server on this machine with a scripted flow and prints
// requests per second and latency figures.
#include "load_driver.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

namespace {

// The delimiter "usage" is needed because the example contains a parenthesis followed by a quote,
// which would end a plain raw string early.
constexpr const char* kUsage = R"usage(usage: hw_load --port N [options]
  --host ADDR           loopback address of the server (default 127.0.0.1)
  --connections N       virtual users, one keep-alive connection each (default 16)
  --requests N          stop after N requests in all (default 10000)
  --seconds S           stop starting requests after S seconds (default 10)
  --setup "METHOD PATH [BODY]"   a step each user runs once, first (repeatable)
  --step "METHOD PATH [BODY]"    a step each user repeats (repeatable)
  --header "Name: value"         sent with every request (repeatable)
  --extract NAME=REGEX           store the first group of REGEX, searched in the answers to
                                 the step given just before, as {{NAME}} for later paths,
                                 bodies and headers (repeatable)
  --expect STATUS       the status every step must answer (default: anything below 400)
Example: hw_load --port 8888 --setup "GET /" --extract 'token=name="csrf" value="([^"]+)"' \
         --step "POST /$/event csrf={{token}}&control=btnRefresh"
)usage";

// Splits at the first two spaces and leaves the rest alone, so a body may contain spaces. "POST
// /$/event a=1&b=2" gives the method POST, the path /$/event and the body a=1&b=2. The name stays
// empty, so the report labels the step by method and path.
hw::bench::LoadStep ParseStep(std::string_view text)
{
    hw::bench::LoadStep step;
    const auto firstSpace = text.find(' ');
    if (firstSpace == std::string_view::npos)
        throw std::invalid_argument("a step needs a method and a path: " + std::string(text));
    step.method = std::string(text.substr(0, firstSpace));
    const std::string_view rest = text.substr(firstSpace + 1);
    const auto secondSpace = rest.find(' ');
    // Without a second space secondSpace is npos, and substr() takes everything that is left.
    step.path = std::string(rest.substr(0, secondSpace));
    if (secondSpace != std::string_view::npos) {
        step.body = std::string(rest.substr(secondSpace + 1));
        // Added just for steps with a body, which is treated as form data.
        step.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    }
    return step;
}

// Cuts at the first separator, so the value may contain it again: in token=name="csrf" the name is
// token and the value name="csrf". Spaces before the value are dropped, as in "Name: value"; this
// applies to the start of an --extract pattern too. The third argument is the option's name for
// the error text.
std::pair<std::string, std::string> Split(std::string_view text, char separator, const char* what)
{
    const auto at = text.find(separator);
    if (at == std::string_view::npos)
        throw std::invalid_argument(std::string(what) + " needs '" + separator + "': " + std::string(text));
    std::string_view value = text.substr(at + 1);
    while (!value.empty() && value.front() == ' ')
        value.remove_prefix(1);
    return {std::string(text.substr(0, at)), std::string(value)};
}

}  // namespace

int main(int argc, char** argv)
{
    hw::bench::LoadOptions options;
    hw::bench::LoadScript script;
    int expectStatus = 0;
    bool portGiven = false;
    // Adding to a vector can move its elements, which would leave an older pointer dangling.
    // Taking the address anew from emplace_back() keeps it valid for the --extract options that
    // follow.
    hw::bench::LoadStep* lastStep = nullptr;  // the step added last; re-pointed on every addition
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            // Tested before the value check below, because these are the options that stand alone.
            if (arg == "--help" || arg == "-h") {
                std::cout << kUsage;
                return 0;
            }
            if (i + 1 >= argc)
                throw std::invalid_argument("missing value after " + std::string(arg));
            // Consumes the value, so the loop's own ++i lands on the next option. The conversions
            // below throw on text that is not a number, and the handler at the end reports it.
            const std::string value = argv[++i];
            if (arg == "--host")
                options.host = value;
            else if (arg == "--port") {
                options.port = static_cast<uint16_t>(std::stoul(value));
                // A flag is needed because options.port has a default, so its value cannot tell
                // whether the option was given.
                portGiven = true;
            } else if (arg == "--connections")
                options.connections = std::stoi(value);
            else if (arg == "--requests")
                options.maxRequests = std::stoul(value);
            else if (arg == "--seconds")
                options.duration = std::chrono::milliseconds(static_cast<long>(std::stod(value) * 1000));
            else if (arg == "--setup")
                lastStep = &script.setup.emplace_back(ParseStep(value));
            else if (arg == "--step")
                lastStep = &script.loop.emplace_back(ParseStep(value));
            else if (arg == "--header")
                script.headers.push_back(Split(value, ':', "--header"));
            else if (arg == "--extract") {
                auto [name, pattern] = Split(value, '=', "--extract");
                if (!lastStep)
                    throw std::invalid_argument("--extract must follow the --setup or --step it reads");
                // The pattern is compiled here, so a malformed one throws std::regex_error before
                // any request is sent.
                lastStep->extract.push_back({name, std::regex(pattern)});
            } else if (arg == "--expect")
                expectStatus = std::stoi(value);
            else
                throw std::invalid_argument("unknown option " + std::string(arg));
        }
        if (!portGiven)
            throw std::invalid_argument("--port is required");
        // Applied after parsing, so --expect covers steps given before it as well as after it, and
        // the last --expect wins.
        for (auto* steps : {&script.setup, &script.loop})
            for (auto& step : *steps)
                step.expectStatus = expectStatus;
        // Throws for a script without steps or a host that is not loopback; those cases end in the
        // handler below like a bad option.
        const auto report = hw::bench::RunLoad(options, script);
        hw::bench::PrintReport(std::cout, report);
        // A script can tell the outcomes apart: success means no request failed, the failure code
        // means the run finished with errors, and 2 means an exception stopped it.
        return report.errors == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    } catch (const std::exception& e) {
        std::cerr << "hw_load: " << e.what() << "\n\n" << kUsage;
        return 2;
    }
}
