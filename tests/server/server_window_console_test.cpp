/*
 * Runs the console server window against a real controller and form, with one pipe standing in for
 * typed input and another for the stop signal. Both tests fill their pipe before calling Run, so
 * the loop finds its input waiting and no second thread is needed. Results are read back from the
 * two string streams, the list of launched URLs and a timer counter.
 */
#include "server/server_window_console.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "server/server_fixture.h"

namespace hw {
namespace {

// Both ends of a pipe, closed with the object.
struct Pipe {
    Pipe()
    {
        if (::pipe(fds) != 0)
            throw std::runtime_error("pipe failed");
    }
    ~Pipe()
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    void Write(const std::string& text) const
    {
        // A failed ASSERT returns from Write only; the calling test goes on.
        ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    int ReadEnd() const { return fds[0]; }
    int fds[2];
};

class ConsoleWindowTest : public testing::Test {
protected:
    ConsoleWindowTest()
        : controller_(folders_.Paths(), test::BlankSessionHooks(1)),
          window_(out_, err_, input_.ReadEnd()),
          form_(
              controller_, window_,
              [this](const std::string& url, std::function<void(const std::string&)>) { launched_.push_back(url); },
              TFormCustom::StartOptions{"127.0.0.1", test::FreePort()})
    {
        controller_.IWServerControllerBaseCreate();
        controller_.Loaded();
        // The form takes the window in its constructor, so the window can be given the form only
        // afterwards.
        window_.Bind(form_);
    }

    test::ServerFolders folders_;
    std::ostringstream out_, err_;
    Pipe input_, stop_;
    TIWServerController controller_;
    ConsoleServerWindow window_;
    TFormCustom form_;
    std::vector<std::string> launched_;
};

TEST_F(ConsoleWindowTest, TypedCommandsStandInForTheControls)
{
    ASSERT_TRUE(form_.FormCreate());
    // Taken before Run, because "port 9000" changes the setting while "browser" must still open
    // the port being listened on.
    const std::string listening = "http://127.0.0.1:" + std::to_string(controller_.WebPort()) + "/";
    input_.Write("port 9000\nport abc\nbrowser\nwhat\nquit\nport 9001\n");
    int timerRuns = 0;
    // With a zero interval the timer is due at once, yet it must run exactly once before "quit"
    // ends the loop.
    window_.Run(stop_.ReadEnd(), std::chrono::milliseconds(0), [&] { ++timerRuns; });

    const std::string out = out_.str();
    EXPECT_NE(out.find("Server started\nListening on port: "), std::string::npos) << out;
    EXPECT_NE(out.find("Port changed to: 9000\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Commands:"), std::string::npos) << out;
    EXPECT_EQ(out.find("9001"), std::string::npos) << "commands after quit ran: " << out;
    EXPECT_EQ(err_.str(), InvalidPortMessage("abc") + "\n");
    EXPECT_EQ(launched_, std::vector<std::string>{listening});
    EXPECT_EQ(timerRuns, 1);
}

TEST_F(ConsoleWindowTest, TerminationSignalEndsTheLoopAndTheTimerWaits)
{
    stop_.Write("x");
    int timerRuns = 0;
    window_.Run(stop_.ReadEnd(), std::chrono::hours(1), [&] { ++timerRuns; });
    EXPECT_EQ(timerRuns, 0);
}

}  // namespace
}  // namespace hw
