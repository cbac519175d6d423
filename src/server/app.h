#pragma once
// The server process: the pages, the server controller, the server window and its loop.
#include <string>
#include <vector>

#include "server/pages.h"

namespace hw {

// Runs the server until its window is closed or SIGINT/SIGTERM arrives. `args` are the
// command-line arguments after the program name (see server/command_line.h). Returns the exit
// status: 0 after a normal end, 1 when the listeners could not start on the console (a desktop
// window stays open and shows the error), 2 for a wrong command line.
int RunServer(const std::string& programFolder, const std::vector<std::string>& args);

}  // namespace hw
