// The report queue: how many jobs run at once, the order they start in, their place in line,
// cancelling waiting and running jobs, and how a job ends.
#include "reports/report_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <stdexcept>
#include <vector>

namespace hw {
namespace {

using namespace std::chrono_literals;
using State = ReportJob::State;

// Jobs that hold their worker until the test lets them go, noting the order they started in
// and the most that ran at once.
class Gate {
public:
    std::shared_ptr<ReportJob> Job(int id)
    {
        return std::make_shared<ReportJob>([this, id](ReportJob& job) {
            std::unique_lock lock(mutex_);
            started_.push_back(id);
            peak_ = std::max(peak_, ++running_);
            changed_.notify_all();
            changed_.wait(lock, [&] { return open_ || job.CancelRequested(); });
            --running_;
            job.ThrowIfCancelled();
        });
    }
    void Open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Wakes the waiting jobs so that a cancelled one notices.
    void Nudge() { changed_.notify_all(); }
    bool WaitStarted(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return started_.size() >= count; });
    }
    std::vector<int> Started()
    {
        std::lock_guard lock(mutex_);
        return started_;
    }
    int Peak()
    {
        std::lock_guard lock(mutex_);
        return peak_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> started_;
    int running_ = 0;
    int peak_ = 0;
    bool open_ = false;
};

TEST(ReportQueue, RunsAtMostItsConcurrencyInTheOrderSubmitted)
{
    Gate gate;
    ReportQueue queue(2);
    std::vector<std::shared_ptr<ReportJob>> jobs;
    for (int id = 0; id < 6; ++id) {
        jobs.push_back(gate.Job(id));
        queue.Submit(jobs.back());
    }
    ASSERT_TRUE(gate.WaitStarted(2));
    // Two run; the others wait in line, numbered from the next to start.
    EXPECT_EQ(queue.RunningCount(), 2);
    EXPECT_EQ(queue.WaitingCount(), 4);
    std::vector<int> positions;
    for (const auto& job : jobs)
        positions.push_back(queue.Position(*job));
    EXPECT_EQ(positions, (std::vector<int>{0, 0, 1, 2, 3, 4}));
    EXPECT_EQ(jobs[2]->GetState(), State::Queued);

    gate.Open();
    for (const auto& job : jobs) {
        ASSERT_TRUE(queue.WaitFor(*job, 10s));
        EXPECT_EQ(job->GetState(), State::Finished);
    }
    EXPECT_EQ(gate.Started(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(gate.Peak(), 2);
}

TEST(ReportQueue, CancelledWaitingJobLeavesTheLineAndNeverRuns)
{
    Gate gate;
    ReportQueue queue(1);
    auto running = gate.Job(0);
    auto second = gate.Job(1);
    auto third = gate.Job(2);
    for (const auto& job : {running, second, third})
        queue.Submit(job);
    ASSERT_TRUE(gate.WaitStarted(1));
    queue.Cancel(second);
    EXPECT_EQ(second->GetState(), State::Cancelled);
    EXPECT_EQ(queue.Position(*third), 1);  // moved up
    gate.Open();
    ASSERT_TRUE(queue.WaitFor(*third, 10s));
    EXPECT_EQ(gate.Started(), (std::vector<int>{0, 2}));
    EXPECT_EQ(third->GetState(), State::Finished);
}

// A running job stops at its next row once asked; its worker takes the next job.
TEST(ReportQueue, CancelledRunningJobStopsAtItsNextRow)
{
    ReportQueue queue(1);
    std::atomic<bool> reading{false};
    auto endless = std::make_shared<ReportJob>([&](ReportJob& job) {
        for (;;) {
            job.CountRow();
            reading = true;
            std::this_thread::sleep_for(1ms);
        }
    });
    auto next = std::make_shared<ReportJob>([](ReportJob& job) { job.PageStarted(3, true); });
    queue.Submit(endless);
    queue.Submit(next);
    while (!reading)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(endless->GetState(), State::Running);
    queue.Cancel(endless);
    ASSERT_TRUE(queue.WaitFor(*endless, 10s));
    EXPECT_EQ(endless->GetState(), State::Cancelled);
    EXPECT_GT(endless->RowsRead(), 0);
    ASSERT_TRUE(queue.WaitFor(*next, 10s));
    EXPECT_EQ(next->GetState(), State::Finished);
    EXPECT_EQ(next->PagesDrawn(), 3);
}

TEST(ReportQueue, FailureKeepsItsTextAndTheTimeItEnded)
{
    ReportQueue queue(1);
    const auto before = ReportJob::Clock::now();
    auto job = std::make_shared<ReportJob>([](ReportJob&) { throw std::runtime_error("The main query failed"); });
    queue.Submit(job);
    ASSERT_TRUE(queue.WaitFor(*job, 10s));
    EXPECT_EQ(job->GetState(), State::Failed);
    EXPECT_EQ(job->ErrorText(), "The main query failed");
    EXPECT_GE(job->FinishedAt(), before);
}

// Ending the queue (the server stopping) stops the running job and drops the waiting ones.
TEST(ReportQueue, EndingTheQueueCancelsEveryJob)
{
    Gate gate;
    auto running = gate.Job(0);
    auto waiting = gate.Job(1);
    auto queue = std::make_unique<ReportQueue>(1);
    queue->Submit(running);
    queue->Submit(waiting);
    ASSERT_TRUE(gate.WaitStarted(1));
    // The gate's job notices the request to stop when woken.
    std::jthread nudger([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            gate.Nudge();
            std::this_thread::sleep_for(1ms);
        }
    });
    queue.reset();
    EXPECT_EQ(running->GetState(), State::Cancelled);
    EXPECT_EQ(waiting->GetState(), State::Cancelled);
    EXPECT_EQ(gate.Started(), std::vector<int>{0});
}

}  // namespace
}  // namespace hw
