#include "server/server_window_fltk.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

namespace hw {
namespace {

constexpr int kWidth = 540;
constexpr int kHeight = 390;
const Fl_Color kLogoBlue = fl_rgb_color(0x2E, 0x75, 0xB6);

// Image1: a clock face drawn at any size, with a hand cursor while the mouse is over it.
class LogoPicture : public Fl_Widget {
public:
    LogoPicture(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}

    void draw() override
    {
        fl_color(FL_BLACK);
        fl_rectf(x(), y(), w(), h());
        const int size = std::min(w(), h()) - 4;
        const int left = x() + (w() - size) / 2, top = y() + (h() - size) / 2;
        fl_color(FL_WHITE);
        fl_pie(left, top, size, size, 0, 360);
        fl_color(kLogoBlue);
        fl_pie(left + 4, top + 4, size - 8, size - 8, 0, 360);

        const double cx = left + size / 2.0, cy = top + size / 2.0, radius = size / 2.0 - 4;
        fl_color(FL_WHITE);
        fl_line_style(FL_SOLID | FL_CAP_ROUND, 2);
        for (int hour = 0; hour < 12; ++hour) {
            const double angle = hour * std::numbers::pi / 6;
            DrawRay(cx, cy, angle, radius * 0.78, radius * 0.9);
        }
        fl_line_style(FL_SOLID | FL_CAP_ROUND, 5);
        DrawRay(cx, cy, -std::numbers::pi / 3, 0, radius * 0.5);  // hour hand at ten
        fl_line_style(FL_SOLID | FL_CAP_ROUND, 3);
        DrawRay(cx, cy, std::numbers::pi / 3, 0, radius * 0.72);  // minute hand at ten past
        fl_line_style(0);
        fl_pie(static_cast<int>(cx) - 4, static_cast<int>(cy) - 4, 9, 9, 0, 360);
    }

    int handle(int event) override
    {
        switch (event) {
        case FL_ENTER:
            window()->cursor(FL_CURSOR_HAND);
            return 1;
        case FL_LEAVE:
            window()->cursor(FL_CURSOR_DEFAULT);
            return 1;
        case FL_PUSH:
            return 1;
        case FL_RELEASE:
            if (Fl::event_inside(this))
                do_callback();
            return 1;
        default:
            return Fl_Widget::handle(event);
        }
    }

private:
    // A line along the ray at `angle` (0 = twelve o'clock, clockwise) from `from` to `to`.
    static void DrawRay(double cx, double cy, double angle, double from, double to)
    {
        const double dx = std::sin(angle), dy = -std::cos(angle);
        fl_line(static_cast<int>(std::lround(cx + dx * from)), static_cast<int>(std::lround(cy + dy * from)),
                static_cast<int>(std::lround(cx + dx * to)), static_cast<int>(std::lround(cy + dy * to)));
    }
};

// The window that wake-ups drain. A wake-up still queued when its window is gone finds nullptr
// here instead of a dangling pointer. Set and read on the window's thread only.
FltkServerWindow* liveWindow = nullptr;

void OnDrainQueued(void*)
{
    if (liveWindow != nullptr)
        liveWindow->DrainQueued();
}

void OnStopSignal(int, void* data)
{
    static_cast<Fl_Window*>(data)->hide();
}

}  // namespace

std::unique_ptr<FltkServerWindow> FltkServerWindow::Open()
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        return nullptr;
    if (fl_display == nullptr) {
        // FLTK ends the process when it cannot open the display; asking X first keeps the
        // console as the fallback.
        Display* connection = XOpenDisplay(nullptr);
        if (connection == nullptr)
            return nullptr;
        fl_open_display(connection);
        Fl::lock();  // lets other threads wake the loop with Fl::awake
    }
    return std::unique_ptr<FltkServerWindow>(new FltkServerWindow());
}

FltkServerWindow::FltkServerWindow()
    : memoBuffer_(std::make_unique<Fl_Text_Buffer>()), windowThread_(std::this_thread::get_id())
{
    fl_message_title_default(std::string(TFormCustom::ApplicationTitle).c_str());
    window_ = std::make_unique<Fl_Double_Window>(kWidth, kHeight);
    window_->copy_label(std::string(TFormCustom::Caption).c_str());
    window_->iconlabel(TFormCustom::ApplicationTitle.data());
    window_->color(FL_BLACK);
    window_->size_range(kWidth, kHeight, kWidth, kHeight);  // fixed size: minimise and close only

    auto* label1 = new Fl_Box(20, 12, kWidth - 40, 40);
    label1->copy_label(std::string(TFormCustom::Caption).c_str());
    label1->labelcolor(FL_WHITE);
    label1->labelfont(FL_HELVETICA_BOLD);
    label1->labelsize(24);

    image1_ = new LogoPicture(20, 64, 104, 104);
    image1_->copy_tooltip(std::string(TFormCustom::Image1Hint).c_str());

    memoLog_ = new Fl_Text_Display(140, 64, kWidth - 160, kHeight - 124);
    memoLog_->buffer(memoBuffer_.get());
    memoLog_->textfont(FL_COURIER);
    memoLog_->textsize(12);
    memoLog_->scrollbar_align(FL_ALIGN_RIGHT);

    auto* label2 = new Fl_Box(140, kHeight - 44, 40, 26);
    label2->copy_label(std::string(TFormCustom::Label2Caption).c_str());
    label2->labelcolor(FL_WHITE);
    label2->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);

    edit1_ = new Fl_Input(184, kHeight - 44, 100, 26);
    button1_ = new Fl_Button(296, kHeight - 44, 90, 26);
    button1_->copy_label(std::string(TFormCustom::Button1Caption).c_str());
    button1_->copy_tooltip(std::string(TFormCustom::Button1Hint).c_str());
    window_->end();

    // Escape would close an FLTK window; only the close button ends the server.
    window_->callback([](Fl_Widget* widget, void*) {
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape)
            return;
        widget->hide();
    });
    window_->show();
    liveWindow = this;
}

FltkServerWindow::~FltkServerWindow()
{
    if (liveWindow == this)
        liveWindow = nullptr;
    window_->hide();
}

void FltkServerWindow::Bind(TFormCustom& form)
{
    form_ = &form;
    image1_->callback([](Fl_Widget*, void* data) { static_cast<TFormCustom*>(data)->Image1Click(); }, form_);
    button1_->callback([](Fl_Widget*, void* data) { static_cast<TFormCustom*>(data)->Button1Click(); }, form_);
}

void FltkServerWindow::AddMemoLine(const std::string& line)
{
    if (std::this_thread::get_id() == windowThread_) {
        DrainQueued();  // lines queued earlier come first
        AppendLine(line);
        return;
    }
    std::lock_guard lock(queueMutex_);
    queuedLines_.push_back(line);
    Wake();
}

void FltkServerWindow::ShowMessage(const std::string& text)
{
    std::lock_guard lock(queueMutex_);
    queuedMessages_.push_back(text);
    Wake();
}

// Called with queueMutex_ held. One wake-up at a time: the drain takes everything queued.
void FltkServerWindow::Wake()
{
    if (wakePending_)
        return;
    // A full wake-up ring refuses the call; the next line tries again.
    wakePending_ = Fl::awake(OnDrainQueued, nullptr) == 0;
}

void FltkServerWindow::DrainQueued()
{
    std::vector<std::string> lines, messages;
    {
        std::lock_guard lock(queueMutex_);
        lines.swap(queuedLines_);
        messages.swap(queuedMessages_);
        wakePending_ = false;
    }
    for (const auto& line : lines)
        AppendLine(line);
    for (const auto& text : messages) {
        if (messageBox)
            messageBox(text);
        else
            fl_alert("%s", text.c_str());
    }
}

void FltkServerWindow::AppendLine(const std::string& line)
{
    // A server runs for months and logs every failed connection: the memo keeps the latest
    // lines only, so that it cannot eat the memory.
    if (memoLines_ == kMemoLineLimit) {
        memoBuffer_->remove(0, memoBuffer_->line_end(0) + 1);
        --memoLines_;
    }
    memoBuffer_->append((line + "\n").c_str());
    ++memoLines_;
    memoLog_->insert_position(memoBuffer_->length());
    memoLog_->show_insert_position();
}

std::string FltkServerWindow::MemoText() const
{
    char* text = memoBuffer_->text();
    std::string copy(text);
    std::free(text);
    return copy;
}

std::string FltkServerWindow::Edit1Text() const
{
    return edit1_->value();
}

void FltkServerWindow::Minimize()
{
    window_->iconize();
}

void FltkServerWindow::Run(int stopFd, std::chrono::milliseconds timerDelay, std::function<void()> onTimer)
{
    Fl::add_fd(stopFd, FL_READ, OnStopSignal, window_.get());
    auto timer = [](void* data) { (*static_cast<std::function<void()>*>(data))(); };
    Fl::add_timeout(timerDelay.count() / 1000.0, timer, &onTimer);
    DrainQueued();
    while (window_->shown())
        Fl::wait();
    Fl::remove_timeout(timer, &onTimer);
    Fl::remove_fd(stopFd);
}

}  // namespace hw
