// The Hourwise server process.
//   hourwise [switches]          starts the server (see server/command_line.h: LaunchBrowser,
//                                LaunchBrowserSSL, Minimize, --address, --port)
//   hourwise --init-db [--demo]  creates the tables in the configured database and exits
//   hourwise --upgrade-db        upgrades the configured database's schema and exits
//   hourwise --prepare-default   prepares the embedded SQLite default and exits
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "server/app.h"
#include "server/setup_commands.h"

namespace {

std::string ProgramFolder()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::filesystem::current_path().string() + "/";
    return exe.parent_path().string() + "/";
}

bool HasArg(const std::vector<std::string>& args, const std::string& name)
{
    for (const auto& a : args)
        if (a == name)
            return true;
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    const std::string programFolder = ProgramFolder();
    if (HasArg(args, "--init-db"))
        return hw::RunInitDatabase(programFolder, HasArg(args, "--demo"), std::cout, std::cerr);
    if (HasArg(args, "--upgrade-db"))
        return hw::RunUpgradeDatabase(programFolder, std::cout, std::cerr);
    if (HasArg(args, "--prepare-default"))
        return hw::RunPrepareDefault(programFolder, std::cout, std::cerr);
    return hw::RunServer(programFolder, args);
}
