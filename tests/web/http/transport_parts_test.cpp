// The transport's bookkeeping on its own: the caps on open connections and the queues of
// requests by key.
#include "web/http/connection_caps.h"
#include "web/http/request_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hw::web::transport {
namespace {

TEST(ConnectionCaps, RefusesPastEitherCapAndTakesAgainOnceGivenBack)
{
    ConnectionCaps caps(/*maxConnections=*/3, /*maxPerAddress=*/2);
    struct Step {
        const char* address;
        bool take;      // take a place, else give one back
        bool accepted;  // for a take: whether a place was free
    };
    const Step steps[] = {
        {"a", true, true},  {"a", true, true},  {"a", true, false},  // the address's own cap
        {"b", true, true},  {"c", true, false},                      // the cap in all
        {"a", false, true}, {"c", true, true},  {"a", true, false},  // the freed place went to c
        {"b", false, true}, {"a", true, true},  {"a", true, false},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i << " " << step.address);
        if (step.take)
            EXPECT_EQ(caps.Take(step.address), step.accepted);
        else
            caps.GiveBack(step.address);
    }
}

TEST(ConnectionCaps, SlotGivesItsPlaceBackWhenItDies)
{
    ConnectionCaps caps(/*maxConnections=*/1, /*maxPerAddress=*/1);
    ASSERT_TRUE(caps.Take("a"));
    {
        ConnectionSlot slot(caps, "a");
        EXPECT_FALSE(caps.Take("b"));
    }
    EXPECT_TRUE(caps.Take("b"));
}

TEST(RequestQueues, RunsOneRequestOfAKeyAtATimeInArrivalOrder)
{
    RequestQueues queues(/*maxWaitingPerKey=*/2);
    std::vector<std::string> started;
    auto start = [&](std::string name) { return [&started, name] { started.push_back(name); }; };
    using Admission = RequestQueues::Admission;

    EXPECT_EQ(queues.Admit("k", start("first")), Admission::RunNow);
    EXPECT_EQ(queues.Admit("other", start("other")), Admission::RunNow);  // keys do not wait for each other
    EXPECT_EQ(queues.Admit("k", start("second")), Admission::Waiting);
    EXPECT_EQ(queues.Admit("k", start("third")), Admission::Waiting);
    EXPECT_EQ(queues.Admit("k", start("fourth")), Admission::Full);
    EXPECT_TRUE(started.empty());  // a request that runs now is started by the caller

    queues.Release("k");
    EXPECT_EQ(started, (std::vector<std::string>{"second"}));
    EXPECT_EQ(queues.Admit("k", start("fifth")), Admission::Waiting);  // room again behind "third"
    queues.Release("k");
    queues.Release("k");
    EXPECT_EQ(started, (std::vector<std::string>{"second", "third", "fifth"}));
    queues.Release("k");  // the last one is done: the key is free
    EXPECT_EQ(queues.Admit("k", start("sixth")), Admission::RunNow);
    EXPECT_EQ(started.size(), 3u);
}

TEST(RequestQueues, ClearDropsTheWaitingAndFreesTheKeys)
{
    RequestQueues queues(/*maxWaitingPerKey=*/8);
    bool ran = false;
    ASSERT_EQ(queues.Admit("k", [] {}), RequestQueues::Admission::RunNow);
    ASSERT_EQ(queues.Admit("k", [&] { ran = true; }), RequestQueues::Admission::Waiting);
    queues.Clear();
    queues.Release("k");  // a request answered after the stop finds nothing to start
    EXPECT_FALSE(ran);
    EXPECT_EQ(queues.Admit("k", [] {}), RequestQueues::Admission::RunNow);
}

}  // namespace
}  // namespace hw::web::transport
