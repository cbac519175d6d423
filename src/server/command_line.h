#pragma once
// The server's command line. Switches take "-" or "/" and any letter case:
//   LaunchBrowser     opens the browser at the start page once the server runs
//   LaunchBrowserSSL  ... at the HTTPS address
//   Minimize          minimises the server window
// and two options for running beside other servers and in tests:
//   --address A       listen on address A instead of 0.0.0.0 (every interface)
//   --port N          listen on port N instead of the machine options' WebServerPort
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hw {

struct ServerCommandLine {
    bool launchBrowser = false;
    bool launchBrowserSSL = false;
    bool minimize = false;
    bool help = false;  // --help or -h: print the usage and exit
    std::string address = "0.0.0.0";
    std::optional<uint16_t> port;
    std::string error;  // set when an argument is unknown or a value is missing or wrong
};

ServerCommandLine ParseServerCommandLine(const std::vector<std::string>& args);

// A port as typed: a whole number from 0 to 65535, blanks around it allowed.
std::optional<uint16_t> ParsePort(const std::string& text);

}  // namespace hw
