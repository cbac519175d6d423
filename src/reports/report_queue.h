#pragma once
// Reports run off the request threads: a job waits in one line of the process and a bounded
// number of workers run the jobs in the order they came. A request only submits a job and
// later asks how it stands (place in line, rows read, pages drawn) or asks it to stop.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hw {

// Thrown inside a job's work once the job has been asked to stop.
class ReportCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "The report was cancelled."; }
};

class ReportJob {
public:
    using Clock = std::chrono::steady_clock;
    enum class State { Queued, Running, Finished, Failed, Cancelled };
    // The work runs on a worker; an exception ends it as Failed with its text, ReportCancelled
    // as Cancelled.
    using Work = std::function<void(ReportJob&)>;

    explicit ReportJob(Work work) : work_(std::move(work)) {}
    ReportJob(const ReportJob&) = delete;
    ReportJob& operator=(const ReportJob&) = delete;

    State GetState() const;
    bool Ended() const;
    // Rows read and pages done in the pass that runs: a template that prints the number of
    // pages first lays the report out to count them, then reads the rows again to draw it.
    long long RowsRead() const { return rows_.load(); }
    int PagesDrawn() const { return pages_.load(); }
    bool Drawing() const { return drawing_.load(); }
    std::string ErrorText() const;  // why it failed
    Clock::time_point FinishedAt() const;
    bool CancelRequested() const { return cancel_.load(); }

    // For the work: progress, each a point where a cancelled job stops.
    void CountRow();
    void PageStarted(int page, bool drawing);
    void ThrowIfCancelled() const;

private:
    friend class ReportQueue;
    void End(State state, std::string error = {});

    Work work_;
    mutable std::mutex mutex_;
    State state_ = State::Queued;
    std::string error_;
    Clock::time_point finishedAt_{};
    std::atomic<long long> rows_{0};
    std::atomic<int> pages_{0};
    std::atomic<bool> drawing_{false};
    std::atomic<bool> cancel_{false};
};

class ReportQueue {
public:
    // `concurrency` workers (at least one) run jobs at once.
    explicit ReportQueue(int concurrency);
    // Cancels the running jobs, drops the waiting ones (as Cancelled) and waits for the workers.
    ~ReportQueue();
    ReportQueue(const ReportQueue&) = delete;
    ReportQueue& operator=(const ReportQueue&) = delete;

    // The processor cores less one (one core stays with the pages), at least one.
    static int DefaultConcurrency();
    // The queue of the server process, with the concurrency set by ConfigureShared before its
    // first use (else the default).
    static ReportQueue& Shared();
    static void ConfigureShared(int concurrency);

    int Concurrency() const { return static_cast<int>(workers_.size()); }
    void Submit(std::shared_ptr<ReportJob> job);
    // The job's place in line: 1 for the next to start; 0 once it no longer waits.
    int Position(const ReportJob& job) const;
    // A waiting job leaves the line at once; a running one stops at its next row or page.
    void Cancel(const std::shared_ptr<ReportJob>& job);
    int WaitingCount() const;
    int RunningCount() const;
    // Waits until the job has ended; false when the time ran out first.
    bool WaitFor(const ReportJob& job, std::chrono::milliseconds timeout) const;

private:
    void WorkLoop(std::stop_token stop);
    void RunJob(ReportJob& job);

    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    mutable std::condition_variable ended_;
    std::deque<std::shared_ptr<ReportJob>> waiting_;
    std::vector<std::shared_ptr<ReportJob>> running_;
    std::vector<std::jthread> workers_;
};

}  // namespace hw
