/*
 * Runs report jobs on a fixed set of worker threads in the order they were submitted, and lets
 * other threads follow or cancel them. Submit appends to waiting_ and wakes a worker; WorkLoop
 * moves the job to running_, runs its work without holding a lock, then signals ended_. The
 * queue's mutex_ guards both lists and the job's own mutex its state, error and finish time, while
 * progress and the cancel flag are atomics. Where both locks are needed, the queue's is taken
 * first.
 */
#include "reports/report_queue.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace hw {

// ---- ReportJob --------------------------------------------------------------------------------

ReportJob::State ReportJob::GetState() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

bool ReportJob::Ended() const
{
    const State state = GetState();
    return state != State::Queued && state != State::Running;
}

std::string ReportJob::ErrorText() const
{
    std::lock_guard lock(mutex_);
    return error_;
}

ReportJob::Clock::time_point ReportJob::FinishedAt() const
{
    std::lock_guard lock(mutex_);
    return finishedAt_;
}

void ReportJob::CountRow()
{
    ++rows_;
    ThrowIfCancelled();
}

void ReportJob::PageStarted(int page, bool drawing)
{
    // exchange returns the old value, so the row count is reset once, at the first page of the
    // drawing pass.
    if (drawing && !drawing_.exchange(true))
        rows_ = 0;  // the drawing pass reads the rows again
    pages_ = page;
    ThrowIfCancelled();
}

void ReportJob::ThrowIfCancelled() const
{
    if (cancel_.load())
        throw ReportCancelled();
}

void ReportJob::End(State state, std::string error)
{
    // All three fields change under one lock, so a thread that sees an ended state also finds the
    // matching error and time.
    std::lock_guard lock(mutex_);
    state_ = state;
    error_ = std::move(error);
    finishedAt_ = Clock::now();
}

// ---- ReportQueue ------------------------------------------------------------------------------

namespace {

// Zero or less makes Shared use the default concurrency.
std::atomic<int> sharedConcurrency{0};

// Report workers yield the processor to the request threads: pages stay quick while reports
// run, and reports use what the pages leave.
void LowerThisThreadsPriority()
{
    // On Linux a thread id here changes the nice value of that thread alone.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
}

}  // namespace

ReportQueue::ReportQueue(int concurrency)
{
    const int count = std::max(1, concurrency);
    for (int i = 0; i < count; ++i)
        workers_.emplace_back([this](std::stop_token stop) { WorkLoop(stop); });
}

ReportQueue::~ReportQueue()
{
    std::deque<std::shared_ptr<ReportJob>> dropped;
    {
        std::lock_guard lock(mutex_);
        // After a stop request the wait in WorkLoop still returns true while jobs are waiting, so
        // the line must be emptied for the workers to leave.
        dropped.swap(waiting_);
        for (const auto& job : running_)
            job->cancel_ = true;
    }
    for (const auto& job : dropped)
        job->End(ReportJob::State::Cancelled);
    for (std::jthread& worker : workers_)
        worker.request_stop();
    wake_.notify_all();
    workers_.clear();  // joins
}

int ReportQueue::DefaultConcurrency()
{
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::max(1, cores - 1);
}

void ReportQueue::ConfigureShared(int concurrency)
{
    sharedConcurrency = concurrency;
}

ReportQueue& ReportQueue::Shared()
{
    static ReportQueue queue(sharedConcurrency > 0 ? sharedConcurrency.load() : DefaultConcurrency());
    return queue;
}

void ReportQueue::Submit(std::shared_ptr<ReportJob> job)
{
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(job));
    }
    wake_.notify_one();
}

int ReportQueue::Position(const ReportJob& job) const
{
    std::lock_guard lock(mutex_);
    auto it = std::find_if(waiting_.begin(), waiting_.end(), [&](const auto& j) { return j.get() == &job; });
    return it == waiting_.end() ? 0 : static_cast<int>(it - waiting_.begin()) + 1;
}

void ReportQueue::Cancel(const std::shared_ptr<ReportJob>& job)
{
    {
        std::lock_guard lock(mutex_);
        job->cancel_ = true;
        auto it = std::find(waiting_.begin(), waiting_.end(), job);
        // The job is running or has ended. A running one needs no more than the flag, and RunJob
        // records its end.
        if (it == waiting_.end())
            return;
        waiting_.erase(it);
        job->End(ReportJob::State::Cancelled);
    }
    ended_.notify_all();
}

int ReportQueue::WaitingCount() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(waiting_.size());
}

int ReportQueue::RunningCount() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(running_.size());
}

bool ReportQueue::WaitFor(const ReportJob& job, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, timeout, [&] { return job.Ended(); });
}

void ReportQueue::WorkLoop(std::stop_token stop)
{
    LowerThisThreadsPriority();
    while (true) {
        std::shared_ptr<ReportJob> job;
        {
            std::unique_lock lock(mutex_);
            if (!wake_.wait(lock, stop, [&] { return !waiting_.empty(); }))
                return;
            // Leaving the line, joining running_ and becoming Running happen under the queue's
            // lock, so Cancel finds the job either still in line or already taken.
            job = std::move(waiting_.front());
            waiting_.pop_front();
            running_.push_back(job);
            std::lock_guard jobLock(job->mutex_);
            job->state_ = ReportJob::State::Running;
        }
        RunJob(*job);
        {
            // RunJob sets the end state without the queue's lock. Taking it before notify_all
            // means that a thread in WaitFor has either seen the end or is already waiting, so the
            // wake-up is not lost.
            std::lock_guard lock(mutex_);
            running_.erase(std::find(running_.begin(), running_.end(), job));
        }
        ended_.notify_all();
    }
}

void ReportQueue::RunJob(ReportJob& job)
{
    try {
        job.ThrowIfCancelled();
        job.work_(job);
        job.End(ReportJob::State::Finished);
    } catch (const ReportCancelled&) {
        job.End(ReportJob::State::Cancelled);
    } catch (const std::exception& e) {
        // An error that surfaces after a cancel request counts as Cancelled, with its text kept.
        job.End(job.CancelRequested() ? ReportJob::State::Cancelled : ReportJob::State::Failed, e.what());
    }
    // The work and what it holds (connections, the template) go as soon as it has run.
    job.work_ = nullptr;
}

}  // namespace hw
