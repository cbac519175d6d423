// The desktop window on a real X server: the window's own display when $DISPLAY is set, else a
// private Xvfb (left out when Xvfb is not installed). Writes a screenshot, server_window.ppm,
// into the working folder.
#include "server/server_window_fltk.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "server/server_fixture.h"

// After gtest: FLTK brings in the X11 headers, whose macros (None, Bool, Button1) clash with
// names used there and with the window's Button1.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#undef Button1

extern char** environ;

namespace hw {
namespace {

// Xvfb on a display number it picks itself; stopped with the object.
class PrivateXServer {
public:
    PrivateXServer()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        // Xvfb writes the display number it picked to the descriptor given after -displayfd. The
        // child inherits the pipe's write end under the same number, so the number can be passed
        // as text.
        std::vector<std::string> args = {
            "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "800x600x24", "-nolisten", "tcp"};
        // The pointers refer to the strings in args, which must stay unchanged until the spawn.
        // The list ends with a null pointer, as exec requires.
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const bool spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The parent's write end is closed by now, so if Xvfb exits without reporting a number,
        // ReadDisplay sees end of file instead of waiting out its timeout. After a failed spawn
        // the value in pid_ is unspecified, so it is set back to -1 for the destructor.
        if (!spawned)
            pid_ = -1;
        if (spawned)
            display_ = ReadDisplay(fds[0]);
        ::close(fds[0]);
    }
    ~PrivateXServer()
    {
        // kill() with -1 would signal every process the user may signal, and with 0 the whole
        // process group, so only a real child's ID may get past this check.
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    // ":N", or "" when Xvfb did not start.
    const std::string& Display() const { return display_; }

private:
    static std::string ReadDisplay(int fd)
    {
        std::string number;
        pollfd waitFor{fd, POLLIN, 0};
        char c;
        // Collects digits up to the newline: "42\n" becomes ":42". The ten seconds apply to each
        // wait for a byte, not to the whole number.
        while (::poll(&waitFor, 1, 10000) > 0 && ::read(fd, &c, 1) == 1 && c != '\n')
            number += c;
        return number.empty() ? std::string() : ":" + number;
    }

    pid_t pid_ = -1;
    std::string display_;
};

// Runs the window's loop until `done` holds or two seconds pass.
template <class Predicate>
bool PumpUntil(Predicate done)
{
    // Each turn waits at most 10 ms, so 200 turns make up the two seconds; a turn that handles an
    // event returns sooner. The predicate is called again after the loop, so it must be
    // repeatable.
    for (int i = 0; i < 200 && !done(); ++i)
        Fl::wait(0.01);
    return done();
}

class FltkWindowTest : public testing::Test {
protected:
    // One X server serves the whole suite, because FLTK keeps a single display connection per
    // process. DISPLAY has to be set before the first window is opened.
    static void SetUpTestSuite()
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') {
            xserver_ = new PrivateXServer();
            if (!xserver_->Display().empty())
                ::setenv("DISPLAY", xserver_->Display().c_str(), 1);
        }
    }
    static void TearDownTestSuite()
    {
        // Still null when the suite ran on an existing display; deleting null does nothing.
        delete xserver_;
        xserver_ = nullptr;
    }
    void SetUp() override
    {
        window_ = FltkServerWindow::Open();
        // Skipping in SetUp also skips the test body, so no test meets the controller and form
        // pointers while they are null.
        if (!window_)
            GTEST_SKIP() << "no X display and no Xvfb to make one";
        // Collects message texts in messages_ so that the tests can compare them.
        window_->messageBox = [this](const std::string& text) { messages_.push_back(text); };
        controller_ = std::make_unique<TIWServerController>(folders_.Paths(), test::BlankSessionHooks(1));
        controller_->IWServerControllerBaseCreate();
        controller_->Loaded();
        form_ = std::make_unique<TFormCustom>(
            *controller_, *window_,
            [this](const std::string& url, std::function<void(const std::string&)>) { launched_.push_back(url); },
            TFormCustom::StartOptions{"127.0.0.1", test::FreePort()});
        window_->Bind(*form_);
    }

    static PrivateXServer* xserver_;
    test::ServerFolders folders_;
    // Members are destroyed in reverse order, so the form goes before the controller and the
    // window it was built on.
    std::unique_ptr<FltkServerWindow> window_;
    std::unique_ptr<TIWServerController> controller_;
    std::unique_ptr<TFormCustom> form_;
    std::vector<std::string> messages_;
    std::vector<std::string> launched_;
};

PrivateXServer* FltkWindowTest::xserver_ = nullptr;

// The window's pixels as a PPM file; returns the RGB bytes.
std::vector<unsigned char> Screenshot(Fl_Window& window, const std::string& file)
{
    // The window is mapped and exposed through the loop; then its drawing is forced out.
    PumpUntil([&] { return window.visible_r() != 0; });
    // Up to 0.2 seconds more of event handling, since a window marked visible may not have had its
    // expose event yet.
    for (int i = 0; i < 10; ++i)
        Fl::wait(0.02);
    // redraw() only marks the window as damaged and flush() does the drawing. XSync then waits
    // until the X server has processed the requests, so the read below does not overtake them.
    // make_current() selects the window that fl_read_image reads from.
    window.redraw();
    Fl::flush();
    XSync(fl_display, 0);
    window.make_current();
    // Given a null buffer, fl_read_image allocates one with new[] that the caller must delete.
    // Alpha 0 means three bytes per pixel, which is the size copied on the next line.
    unsigned char* rgb = fl_read_image(nullptr, 0, 0, window.w(), window.h());
    std::vector<unsigned char> pixels(rgb, rgb + 3 * window.w() * window.h());
    delete[] rgb;
    std::ofstream out(file, std::ios::binary);
    // The binary PPM header: width, height and the largest channel value, followed directly by the
    // raw RGB bytes.
    out << "P6\n" << window.w() << " " << window.h() << "\n255\n";
    out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    return pixels;
}

TEST_F(FltkWindowTest, ShowsTheServerAndDrivesTheForm)
{
    EXPECT_STREQ(window_->Window().label(), "Tallybrook Application Server");
    EXPECT_EQ(window_->Window().color(), FL_BLACK);
    EXPECT_STREQ(window_->Image1().tooltip(), "Click here to launch the browser");
    EXPECT_STREQ(window_->Button1().label(), "Update");
    EXPECT_STREQ(window_->Button1().tooltip(), "Change the web server port");

    ASSERT_TRUE(form_->FormCreate());
    const std::string port = std::to_string(controller_->WebPort());
    EXPECT_NE(window_->MemoText().find("---------------------\n\nServer started\nListening on port: " + port + "\n\n"),
              std::string::npos)
        << window_->MemoText();

    // A worker thread's line is queued and shows up through the loop.
    std::thread([this] { window_->AddMemoLine("line from a worker"); }).join();
    // The worker has already been joined, but the loop has not run since, so the line must still
    // be missing. This shows that the worker's call did not change the memo itself.
    EXPECT_EQ(window_->MemoText().find("line from a worker"), std::string::npos);
    EXPECT_TRUE(PumpUntil([this] { return window_->MemoText().find("line from a worker\n") != std::string::npos; }));

    window_->Edit1().value("abc");
    window_->Button1().do_callback();
    EXPECT_TRUE(PumpUntil([this] { return !messages_.empty(); }));
    EXPECT_EQ(messages_, std::vector<std::string>{InvalidPortMessage("abc")});

    window_->Edit1().value("9000");
    window_->Button1().do_callback();
    EXPECT_TRUE(PumpUntil([this] { return window_->MemoText().find("Port changed to: 9000\n") != std::string::npos; }));

    window_->Image1().do_callback();
    // The port was read before the change to 9000, so the link must still lead to the port the
    // server is listening on.
    EXPECT_EQ(launched_, std::vector<std::string>{"http://127.0.0.1:" + port + "/"});

    const std::vector<unsigned char> pixels = Screenshot(window_->Window(), "server_window.ppm");
    const int width = window_->Window().w();
    // Rows are stored one after another at three bytes per pixel: in a window 400 wide, pixel (3,
    // 3) starts at byte 3 * (3 * 400 + 3) = 3609.
    auto pixel = [&](int x, int y) { return &pixels[3 * (y * width + x)]; };
    const unsigned char* corner = pixel(3, 3);
    EXPECT_EQ(corner[0] + corner[1] + corner[2], 0) << "the background is black";
    // Samples a point 20 pixels left of the image's centre, at half its height. Bytes are in RGB
    // order, so index 2 is blue.
    const int logoX = window_->Image1().x() + window_->Image1().w() / 2 - 20;
    const int logoY = window_->Image1().y() + window_->Image1().h() / 2;
    const unsigned char* logo = pixel(logoX, logoY);
    EXPECT_GT(logo[2], 100) << "the logo's blue face is drawn";
}

TEST_F(FltkWindowTest, MemoKeepsTheLatestLines)
{
    const std::size_t limit = FltkServerWindow::kMemoLineLimit;
    for (std::size_t i = 0; i < limit + 5; ++i)
        window_->AddMemoLine("line " + std::to_string(i));
    // The loop need not run first, because these lines come from the test's own thread, unlike the
    // worker's line in the test above.
    const std::string memo = window_->MemoText();
    EXPECT_EQ(memo.rfind("line 5\nline 6\n", 0), 0u) << memo.substr(0, 40);
    EXPECT_EQ(static_cast<std::size_t>(std::count(memo.begin(), memo.end(), '\n')), limit);
    EXPECT_NE(memo.find("line " + std::to_string(limit + 4) + "\n"), std::string::npos);
}

TEST_F(FltkWindowTest, LoopEndsOnTheStopSignalAfterTheTimer)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    int timerRuns = 0;
    // The timer callback itself writes the stop byte, which fixes the order: the timer fires
    // first, then the loop ends. A count of one shows that the stop is acted on before a second
    // run, and Run must leave the window hidden.
    window_->Run(fds[0], std::chrono::milliseconds(10), [&] {
        ++timerRuns;
        ASSERT_EQ(::write(fds[1], "x", 1), 1);
    });
    EXPECT_EQ(timerRuns, 1);
    EXPECT_FALSE(window_->Window().shown());
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace hw
