#pragma once
// The server window as a desktop window (FLTK): fixed size, black, with the logo that launches
// the browser, the log memo and the port field.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/server_window.h"

class Fl_Button;
class Fl_Input;
class Fl_Text_Buffer;
class Fl_Text_Display;
class Fl_Widget;
class Fl_Window;

namespace hw {

class FltkServerWindow final : public ServerWindow {
public:
    // Opens the display named by $DISPLAY and shows the window; nullptr when $DISPLAY is unset
    // or its X server cannot be reached. The calling thread becomes the window's thread.
    static std::unique_ptr<FltkServerWindow> Open();
    ~FltkServerWindow() override;

    void AddMemoLine(const std::string& line) override;
    // Queued: the box opens from the window's loop, never inside the caller.
    void ShowMessage(const std::string& text) override;
    std::string Edit1Text() const override;
    void Minimize() override;
    void Bind(TFormCustom& form) override;
    void Run(int stopFd, std::chrono::milliseconds timerDelay, std::function<void()> onTimer) override;

    // Runs queued lines and messages now (the window's thread only).
    void DrainQueued();

    // The controls, under their names in the window.
    Fl_Window& Window() { return *window_; }
    Fl_Widget& Image1() { return *image1_; }
    Fl_Text_Display& memoLog() { return *memoLog_; }
    Fl_Input& Edit1() { return *edit1_; }
    Fl_Button& Button1() { return *button1_; }
    std::string MemoText() const;

    // memoLog keeps this many of the latest lines.
    static constexpr std::size_t kMemoLineLimit = 10000;

    // How queued messages are shown; a modal message box unless replaced (tests).
    std::function<void(const std::string&)> messageBox;

private:
    FltkServerWindow();
    void AppendLine(const std::string& line);
    void Wake();

    std::unique_ptr<Fl_Text_Buffer> memoBuffer_;  // declared first: outlives memoLog_
    std::unique_ptr<Fl_Window> window_;           // owns the controls below
    Fl_Widget* image1_ = nullptr;
    Fl_Text_Display* memoLog_ = nullptr;
    Fl_Input* edit1_ = nullptr;
    Fl_Button* button1_ = nullptr;
    std::size_t memoLines_ = 0;
    TFormCustom* form_ = nullptr;
    std::thread::id windowThread_;

    std::mutex queueMutex_;
    std::vector<std::string> queuedLines_;
    std::vector<std::string> queuedMessages_;
    bool wakePending_ = false;
};

}  // namespace hw
