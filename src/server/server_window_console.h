#pragma once
// The server window on the console: memo lines go to standard output, message boxes to
// standard error. When standard input is a terminal, typed commands stand in for the controls:
//   port N    the "Update" button with N in the port field
//   browser   the picture that launches the browser
//   quit      closes the window (ends the server)
#include <iosfwd>
#include <mutex>
#include <string>

#include "server/server_window.h"

namespace hw {

class ConsoleServerWindow final : public ServerWindow {
public:
    // `inputFd`: where commands are read from; -1 for none.
    ConsoleServerWindow(std::ostream& out, std::ostream& err, int inputFd);

    void AddMemoLine(const std::string& line) override;
    void ShowMessage(const std::string& text) override;
    std::string Edit1Text() const override { return edit1_; }
    void Minimize() override {}  // a console has nothing to minimise
    void Bind(TFormCustom& form) override { form_ = &form; }
    void Run(int stopFd, std::chrono::milliseconds timerDelay, std::function<void()> onTimer) override;

private:
    // False when the command closes the window.
    bool RunCommand(const std::string& line);

    std::ostream& out_;
    std::ostream& err_;
    int inputFd_;
    std::mutex outputMutex_;
    std::string edit1_;
    TFormCustom* form_ = nullptr;
};

}  // namespace hw
