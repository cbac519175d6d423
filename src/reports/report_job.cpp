#include "reports/report_job.h"

#include <filesystem>
#include <utility>

namespace hw {
namespace {

// A connection of the pool held for one run: given back at the end, closed instead when the
// run failed (a half-read result may be left on it).
class LeasedConnection {
public:
    LeasedConnection(db::ConnectionPool& pool, const db::ConnectionSettings& settings)
        : pool_(pool), settings_(settings)
    {}
    ~LeasedConnection()
    {
        if (connection_)
            pool_.Give(settings_, std::move(connection_), healthy_);
    }
    LeasedConnection(const LeasedConnection&) = delete;
    LeasedConnection& operator=(const LeasedConnection&) = delete;

    db::Connection& Get()
    {
        if (!connection_)
            connection_ = pool_.Take(settings_);
        return *connection_;
    }
    void Succeeded() { healthy_ = true; }

private:
    db::ConnectionPool& pool_;
    const db::ConnectionSettings& settings_;
    std::unique_ptr<db::Connection> connection_;
    bool healthy_ = false;
};

}  // namespace

std::shared_ptr<ReportJob> MakeReportJob(PreparedReport report, db::ConnectionSettings settings, std::string pdfPath,
                                         db::ConnectionPool& pool)
{
    return std::make_shared<ReportJob>([report = std::move(report), settings = std::move(settings),
                                        pdfPath = std::move(pdfPath), &pool](ReportJob& job) {
        LeasedConnection main(pool, settings);
        LeasedConnection sub(pool, settings);
        try {
            RenderReport(report,
                         {[&]() -> db::Connection& { return main.Get(); },
                          [&]() -> db::Connection& { return sub.Get(); }, kReportBatchRows},
                         pdfPath, &job);
        } catch (const db::Error& e) {
            // Taking a connection failed: no database, or none came free in time.
            throw ReportError(e.what());
        }
        main.Succeeded();
        sub.Succeeded();
        if (job.CancelRequested()) {
            // Asked to stop as it finished: nobody will take the file.
            std::error_code ignored;
            std::filesystem::remove(pdfPath, ignored);
            throw ReportCancelled();
        }
    });
}

BackgroundReport::BackgroundReport(ReportQueue& queue, std::shared_ptr<ReportJob> job, std::string pdfPath)
    : queue_(queue), job_(std::move(job)), pdfPath_(std::move(pdfPath))
{
    queue_.Submit(job_);
}

BackgroundReport::~BackgroundReport()
{
    queue_.Cancel(job_);
    if (!pdfPath_.empty() && job_->GetState() == ReportJob::State::Finished) {
        std::error_code ignored;
        std::filesystem::remove(pdfPath_, ignored);
    }
}

std::string BackgroundReport::TakeFile()
{
    return std::exchange(pdfPath_, {});
}

}  // namespace hw
