#pragma once
// A report run as a job of the report queue, and the session's one background report.
#include <cstddef>
#include <memory>
#include <string>

#include "data/db/connection.h"
#include "data/db/pool.h"
#include "reports/report_binding.h"
#include "reports/report_queue.h"

namespace hw {

// Rows the client holds at a time while it reads a report's main query.
constexpr std::size_t kReportBatchRows = 1000;

// A job that runs `report` into `pdfPath` on connections of its own from `pool` (the main query
// read in batches on one, the sub-report query on a second taken when first needed).
std::shared_ptr<ReportJob> MakeReportJob(PreparedReport report, db::ConnectionSettings settings, std::string pdfPath,
                                         db::ConnectionPool& pool = db::ConnectionPool::Shared());

// The report a session runs in the background: one at a time. Dropping it stops the job and
// removes a file nobody took.
class BackgroundReport {
public:
    BackgroundReport(ReportQueue& queue, std::shared_ptr<ReportJob> job, std::string pdfPath);
    ~BackgroundReport();
    BackgroundReport(const BackgroundReport&) = delete;
    BackgroundReport& operator=(const BackgroundReport&) = delete;

    ReportJob& Job() const { return *job_; }
    int Position() const { return queue_.Position(*job_); }
    void Cancel() { queue_.Cancel(job_); }
    bool WaitFor(std::chrono::milliseconds timeout) const { return queue_.WaitFor(*job_, timeout); }
    // The finished PDF; the caller moves it elsewhere (it is no longer removed here).
    std::string TakeFile();

private:
    ReportQueue& queue_;
    std::shared_ptr<ReportJob> job_;
    std::string pdfPath_;
};

}  // namespace hw
