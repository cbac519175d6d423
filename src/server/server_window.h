#pragma once
// The two faces of the server window: a desktop window (FLTK) when a display is available,
// the console otherwise.
#include <chrono>
#include <functional>

#include "server/server_form.h"

namespace hw {

class ServerWindow : public ServerWindowView {
public:
    // Connects Image1 and Button1 (or their console commands) to the form.
    virtual void Bind(TFormCustom& form) = 0;
    // Runs the window's loop on this thread until the window is closed or `stopFd` becomes
    // readable (the signal descriptor of SIGINT and SIGTERM). `onTimer` runs once, on this
    // thread, `timerDelay` after the loop starts.
    virtual void Run(int stopFd, std::chrono::milliseconds timerDelay, std::function<void()> onTimer) = 0;
};

}  // namespace hw
