#pragma once
// Lines for the server window (the desktop window's memo, or the console) from code that runs
// inside browser requests: failures of the system mail road, the progress of reminder runs.
// The server installs the sink at start-up; without one the lines are dropped.
#include <functional>
#include <string>

namespace hw {

using ServerNoticeSink = std::function<void(const std::string& line)>;

// Installs the sink (empty: none). Callable from any thread.
void SetServerNoticeSink(ServerNoticeSink sink);
void ServerNotice(const std::string& line);

}  // namespace hw
