#pragma once
// The report binding of a user session: loads a template from the reports folder, rewrites its
// SQL for the session's database, inserts the page's filter, hands the engine the system's
// variables, user functions and the datasets "frxDBDataset1" (main SQL) and "frxDBDataset2"
// (sub-report SQL with the parameter "p1"), and writes the prepared report as a PDF file into
// the session's download cache.
//
// Entry point for the report and billing pages:
//     TReportBinding& reports = ReportsOf(session);   // one per web session
//     std::string url = reports.PrintReport(path, filter, description, invoiceFilter, from, to);
//     webSession.OpenNewWindow(url);
// A failure (template fault, query failure, unwritable cache) throws ReportError whose text is
// meant for a message box; no file is left behind then.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "data/db/connection.h"
#include "reports/report_functions.h"

namespace hw {

namespace report {
struct Template;
}
namespace web {
class WebSession;
}
class TIWUserSession;

class ReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ReportSettings {
    std::string reportsPath;  // templates must lie inside this folder
    ReportFormats formats;
    double hoursPerWeek = 40;
    double hoursPerDay = 8;
};

// A run as it was asked for, fixed when it is submitted: it needs nothing of the session any
// more, so that it can run on a report worker while the session goes on.
struct PreparedReport {
    std::shared_ptr<const report::Template> tpl;
    std::string mainSql;
    std::string subSql;
    std::vector<std::pair<std::string, std::string>> variables;
    ReportFormats formats;
};

// Where a run reads its datasets. With batchRows set, the main query is read through a
// streaming cursor (at most that many rows held at a time) and the sub-report query must have
// a connection of its own; with 0, both read through ordinary cursors and may share one.
struct ReportConnections {
    std::function<db::Connection&()> main;
    std::function<db::Connection&()> sub;
    std::size_t batchRows = 0;
};

class ReportJob;
class BackgroundReport;

// Runs a prepared report into `pdfPath` and returns its pages. Rows read and pages drawn go to
// `job` (when given), which also stops the run with ReportCancelled when asked. Throws
// ReportError otherwise; no file is left behind on any failure.
int RenderReport(const PreparedReport& report, const ReportConnections& connections, const std::string& pdfPath,
                 ReportJob* job = nullptr);

// A new output file: the path to write and the URL that serves it.
struct ReportOutput {
    std::string path;
    std::string url;
};
using OutputMaker = std::function<ReportOutput()>;

// The settings as they are now: asked for at each use, so that options changed during a
// session reach its next report.
using SettingsSource = std::function<ReportSettings()>;

class TReportBinding {
public:
    // `connection` is asked for the session's connection at each use (a reconnect replaces it).
    TReportBinding(std::function<db::Connection&()> connection, SettingsSource settings, OutputMaker makeOutput);
    ~TReportBinding();
    TReportBinding(const TReportBinding&) = delete;
    TReportBinding& operator=(const TReportBinding&) = delete;

    // Loads a template (it stays loaded for GetReportSQL and Variable). Throws ReportError for a
    // path outside the reports folder, a missing file or a faulty template; the messages name
    // the template by its path below the reports folder.
    void LoadTemplate(const std::string& path);
    bool HasTemplate() const { return template_ != nullptr; }
    // The loaded template's variable as written; empty when missing.
    std::string Variable(const std::string& name) const;
    // The loaded template's "SQL", rewritten for the session's protocol.
    std::string GetReportSQL() const;

    // Loads the template and prepares the SQL, variables and functions of a run.
    void LoadReport(const std::string& sReportFileName, const std::string& sFilter, const std::string& sReportFilter,
                    const std::string& sInvoiceFilter, const std::string& sDateFrom, const std::string& sDateTo);
    // LoadReport, then what a run needs apart from the session.
    PreparedReport Prepare(const std::string& sReportFileName, const std::string& sFilter,
                           const std::string& sReportFilter, const std::string& sInvoiceFilter,
                           const std::string& sDateFrom, const std::string& sDateTo);
    // LoadReport, then runs the report on this thread into a new cache file; returns its URL.
    std::string PrintReport(const std::string& sReportFileName, const std::string& sFilter,
                            const std::string& sReportFilter, const std::string& sInvoiceFilter,
                            const std::string& sDateFrom, const std::string& sDateTo);
    // The after-print hook: runs "varExecSQL". A server never prints on a printer, so nothing
    // calls it; it is kept for templates that carry the variable.
    void frxReport1AfterPrintReport();

    // Pages after a run (for tests and benchmarks).
    int LastPageCount() const { return lastPages_; }

    // The session's report running in the background (one at a time), or null. Setting another
    // (or null) stops the old one.
    BackgroundReport* Background() const { return background_.get(); }
    void SetBackground(std::unique_ptr<BackgroundReport> report);

private:
    struct TemplateFile {
        std::string path;       // on the server
        std::string shownName;  // below the reports folder, for messages
    };
    TemplateFile InsideReportsFolder(const std::string& path) const;

    std::function<db::Connection&()> connection_;
    SettingsSource settings_;
    OutputMaker makeOutput_;
    std::shared_ptr<report::Template> template_;
    // The run LoadReport prepared, with the formats and rounding of that moment.
    std::string mainSql_;
    std::string subSql_;
    std::vector<std::pair<std::string, std::string>> variables_;
    ReportFormats formats_;
    int lastPages_ = 0;
    std::unique_ptr<BackgroundReport> background_;
};

// The settings of a session: its options and the server's regional formats.
ReportSettings ReportSettingsOf(TIWUserSession& session);

// The reports folder as the session's messages name it: administrators, who keep it, see the
// folder as set; other users only its own name, nothing of the server's folders.
std::string ShownReportsFolder(TIWUserSession& session);

// The web session's binding over its user session, created on first use and kept with the
// web session (so a template loaded on one request is there on the next). Output goes to the
// session's cache as "HWR<unique>.pdf".
TReportBinding& ReportsOf(web::WebSession& webSession, TIWUserSession& session);

}  // namespace hw
