/*
 * Turns a report template and a page's filter into a PDF. LoadReport fixes the SQL, variables and
 * formats of a run in the binding's members, Prepare copies them into a PreparedReport, and
 * RenderReport works from that copy and the connections it is given. During the run the engine
 * pulls rows through the two datasets of RunHost, and a SETPARAM call from the template reopens
 * the second one with a new parameter. Database, engine and output failures leave as ReportError,
 * whose text is fit for the user.
 */
#include "reports/report_binding.h"

#include <filesystem>

#include <fmt/format.h>

#include "config/config.h"
#include "config/folders.h"
#include "data/datefns.h"
#include "data/dialect.h"
#include "reportengine/engine.h"
#include "reports/report_job.h"
#include "reports/report_queue.h"
#include "report_sql/sql_text.h"
#include "session/user_session.h"
#include "web/page.h"
#include "web/web_session.h"

namespace hw {
namespace {

namespace fs = std::filesystem;

// Shared by PrintReport, when no output file can be made, and RenderReport, when it cannot be
// written.
const char* const kCacheFailure =
    "An error occurred while attempting to write to the Cache Directory, please check the directory's permissions.";

// Doubles each inner quote so that it does not end the literal early: O'Neil becomes 'O''Neil'.
std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += '\'';
        quoted += c;
    }
    return quoted + "'";
}

// Keeps a db::Row of its own instead of the cursor's pointer, because the engine shares ownership
// of the record and may hold it past the next read.
class RowRecord final : public report::Record {
public:
    explicit RowRecord(db::Row row) : row_(std::move(row)) {}
    bool Field(const std::string& name, report::Value& out) const override
    {
        // False means that the row has no such column; a column that is there but null gives true
        // with a null value.
        if (!row_.Has(name))
            return false;
        out = row_.IsNull(name) ? report::Value::Null() : report::Value::Of(row_.Text(name));
        return true;
    }

private:
    db::Row row_;
};

// A query read through a cursor: one row at a time, as the engine asks for it.
class QueryDataset final : public report::DataSource {
public:
    QueryDataset(std::function<db::Connection&()> connection, std::string sql, std::string what, std::size_t batchRows,
                 ReportJob* job)
        : connection_(std::move(connection)),
          sql_(std::move(sql)),
          what_(std::move(what)),
          batchRows_(batchRows),
          job_(job)
    {}

    // Only stores the value; it reaches the query at the next Open.
    void SetParameter(std::string p1) { p1_ = std::move(p1); }

    // Can be called again at any time to restart from the first row, which is how the sub-report
    // query is run anew for another parameter.
    void Open() override
    {
        // The old cursor goes first, so that an empty query or a failed open leaves no rows of the
        // previous run behind.
        cursor_.reset();
        atStart_ = false;
        if (sql_.empty())
            return;
        try {
            // The parameter goes into a copy; sql_ keeps its original text, so the next Open can
            // insert a different value.
            const std::string sql = WithReportParameter(sql_, p1_);
            cursor_ =
                batchRows_ > 0 ? connection_().OpenStreamingCursor(sql, batchRows_) : connection_().OpenCursor(sql);
        } catch (const db::Error& e) {
            throw ReportError(fmt::format("The {} of the report failed: {}", what_, e.what()));
        }
        atStart_ = true;
    }

    // True from a successful Open until the first Next, even when the query yields no rows.
    bool AtStart() const override { return atStart_; }

    std::shared_ptr<const report::Record> Next() override
    {
        atStart_ = false;
        if (!cursor_)
            return nullptr;
        try {
            const db::Row* row = cursor_->Next();
            if (!row) {
                // Releases the cursor at the end of the rows; further calls return null until Open
                // is called again.
                cursor_.reset();
                return nullptr;
            }
            // Both datasets share the job, so sub-report rows count too, again on each reopening.
            if (job_)
                job_->CountRow();
            return std::make_shared<RowRecord>(*row);
        } catch (const db::Error& e) {
            throw ReportError(fmt::format("The {} of the report failed: {}", what_, e.what()));
        }
    }

private:
    std::function<db::Connection&()> connection_;
    std::string sql_;
    std::string what_;
    std::size_t batchRows_;
    ReportJob* job_;
    std::string p1_;
    std::unique_ptr<db::Cursor> cursor_;
    bool atStart_ = false;
};

// The host of one report run: the two datasets, the variables and the user functions.
class RunHost final : public report::Host {
public:
    // Without a sub connection the sub-report query shares the main one, which suits only
    // batchRows 0. Its own batch size is fixed at 0, so it reads through an ordinary cursor even
    // when the main query streams.
    RunHost(const PreparedReport& report, const ReportConnections& connections, ReportJob* job)
        : report_(report),
          job_(job),
          main_(connections.main, report.mainSql, "main query", connections.batchRows, job),
          sub_(connections.sub ? connections.sub : connections.main, report.subSql, "sub-report query", 0, job)
    {}

    // The datasets belong to this host, so the returned pointers are valid only as long as it
    // lives.
    report::DataSource* Dataset(const std::string& name) override
    {
        std::string upper = report::UpperAscii(name);
        if (upper == "FRXDBDATASET1")
            return &main_;
        if (upper == "FRXDBDATASET2")
            return &sub_;
        return nullptr;
    }

    const std::vector<std::pair<std::string, std::string>>& Variables() override { return report_.variables; }

    void PageStarted(int page, bool drawing) override
    {
        if (job_)
            job_->PageStarted(page, drawing);
    }

    // Names are compared as passed, without the case folding of Dataset, so they must arrive in
    // upper case.
    std::optional<report::Value> Call(const std::string& name, std::vector<report::Value>& args) override
    {
        const ReportFormats& f = report_.formats;
        // Pads short calls so that args[0] and args[1] exist for the branches below: no arguments
        // become two default values, while three stay three.
        args.resize(std::max<size_t>(args.size(), 2));
        using report::Value;
        auto number = [&](size_t i) { return ReportNumber(args[i], f.format); };
        auto date = [&](size_t i) { return ReportDate(args[i], f.format); };
        if (name == "FRACROUND")
            return Value::Of(FracRound(number(0), f));
        if (name == "FORMATCURR")
            return Value::Of(FormatCurr(number(0), f));
        if (name == "FORMATDEC")
            return Value::Of(FormatDec(number(0), f.format));
        if (name == "FORMATDECF")
            return Value::Of(FormatDecF(number(0), static_cast<int>(std::trunc(number(1))), f.format));
        // The second argument loses its fraction toward zero: 2.9 is passed as 2.
        if (name == "FORMATDATE") {
            // A value that yields no date prints as empty text, here and in the next two
            // functions.
            std::optional<DateTime> d = date(0);
            return Value::Of(d ? FormatShortDate(*d, f.format) : std::string());
        }
        if (name == "FORMATTIME") {
            std::optional<DateTime> d = date(0);
            return Value::Of(d ? FormatTimeOfDay(*d) : std::string());
        }
        if (name == "WEEKDAYNAME") {
            std::optional<DateTime> d = date(0);
            return Value::Of(d ? WeekDayName(*d) : std::string());
        }
        // The parameter must be set before Open, which builds the query text from it. A failing
        // query throws ReportError out of this call.
        if (name == "SETPARAM") {
            sub_.SetParameter(report::ToText(args[0]));
            sub_.Open();
            return Value::Null();
        }
        // Tells the engine that the name is not one of these functions, unlike the null value
        // SETPARAM returns.
        return std::nullopt;
    }

private:
    // A reference, so the prepared report must outlive the host.
    const PreparedReport& report_;
    ReportJob* job_;
    QueryDataset main_;
    QueryDataset sub_;
};

}  // namespace

int RenderReport(const PreparedReport& report, const ReportConnections& connections, const std::string& pdfPath,
                 ReportJob* job)
{
    // A ReportError raised by a dataset during the run keeps its text on the way out.
    RunHost host(report, connections, job);
    try {
        // OutputError is caught ahead of report::Error so that an unwritable file gives the cache
        // message, not the engine's own text.
        return report::RenderPdf(*report.tpl, host, pdfPath).pages;
    } catch (const report::OutputError&) {
        throw ReportError(kCacheFailure);
    } catch (const report::Error& e) {
        throw ReportError(e.what());
    } catch (const fs::filesystem_error&) {
        throw ReportError(kCacheFailure);
    }
}

TReportBinding::TReportBinding(std::function<db::Connection&()> connection, SettingsSource settings,
                               OutputMaker makeOutput)
    : connection_(std::move(connection)), settings_(std::move(settings)), makeOutput_(std::move(makeOutput))
{}

// Defined here because destroying background_ needs the full BackgroundReport type, which the
// header only declares.
TReportBinding::~TReportBinding() = default;

void TReportBinding::SetBackground(std::unique_ptr<BackgroundReport> report)
{
    // The assignment destroys the report held before; passing null does just that.
    background_ = std::move(report);
}

TReportBinding::TemplateFile TReportBinding::InsideReportsFolder(const std::string& path) const
{
    // Template paths are built from captions of the page's tree: they must not lead out. The
    // user sees a template named by its path below the reports folder, never the server's
    // folders.
    const std::string reportsPath = settings_().reportsPath;
    std::error_code error;
    // Resolving both paths removes ".." steps and symbolic links before they are compared. With
    // the folder /srv/reports, the path /srv/reports/../x resolves to /srv/x, whose relative form
    // ../x is refused below.
    fs::path folder = fs::weakly_canonical(fs::path(reportsPath), error);
    fs::path file = fs::weakly_canonical(fs::path(path), error);
    auto rel = file.lexically_relative(folder);
    // An unset folder admits no template. Testing the first path component, not the first
    // characters, still admits a file whose name merely begins with two dots. The folder itself
    // passes as "." and is stopped by LoadTemplate's regular-file test.
    if (reportsPath.empty() || rel.empty() || *rel.begin() == ".." || rel.is_absolute())
        throw ReportError(fmt::format("The report template \"{}\" is not in the reports folder.",
                                      fs::path(path).filename().string()));
    return {file.string(), rel.string()};
}

void TReportBinding::LoadTemplate(const std::string& path)
{
    const TemplateFile file = InsideReportsFolder(path);
    std::error_code error;
    if (!fs::is_regular_file(file.path, error))
        throw ReportError("Missing report file: " + file.shownName + ".");
    try {
        template_ = report::LoadTemplate(file.path, file.shownName);
    } catch (const report::Error& e) {
        // A faulty template also drops the one loaded before, so HasTemplate turns false; the two
        // refusals above leave the earlier template loaded.
        template_.reset();
        throw ReportError(e.what());
    }
}

std::string TReportBinding::Variable(const std::string& name) const
{
    const std::string* value = template_ ? template_->Variable(name) : nullptr;
    return value ? *value : std::string();
}

std::string TReportBinding::GetReportSQL() const
{
    return RewriteReportSql(connection_().Protocol(), Variable("SQL"));
}

void TReportBinding::LoadReport(const std::string& sReportFileName, const std::string& sFilter,
                                const std::string& sReportFilter, const std::string& sInvoiceFilter,
                                const std::string& sDateFrom, const std::string& sDateTo)
{
    // Has to come first: GetReportSQL and Variable below read the template loaded here.
    LoadTemplate(sReportFileName);
    // Read once, so that formats and hours of one run come from the same moment.
    const ReportSettings settings = settings_();
    formats_ = settings.formats;
    const ReportFormats& f = formats_;
    // Taken once, so that varSystemDate and varDateTime cannot disagree around midnight.
    DateTime now = Now();
    // Text goes in as quoted literals, the two hour figures as bare numbers.
    variables_ = {
        {"varCurrencyStr", Quoted(f.currencySymbol)},
        {"varSystemDate", Quoted(FormatShortDate(now, f.format))},
        {"varDateFrom", Quoted(sDateFrom)},
        {"varDateTo", Quoted(sDateTo)},
        {"varDateTime", Quoted(FormatShortDate(now, f.format) + " " + FormatTimeOfDay(now) +
                               fmt::format(":{:02}", DecodeTime(now).second))},
        {"varFilters", Quoted(sReportFilter)},
        {"varHoursPerWeek", fmt::format("{}", settings.hoursPerWeek)},
        {"varHoursPerDay", fmt::format("{}", settings.hoursPerDay)},
    };
    // A template without SQL prints without main data: a filter alone is no query.
    const std::string sql = GetReportSQL();
    mainSql_ = sql.empty() ? std::string() : InsertFilter(sql, sFilter);
    // The parameter is not filled in here; QueryDataset inserts it at each Open.
    std::string sub = Variable("SubSQL");
    subSql_ = sub.empty() ? std::string() : InsertFilter(sub, sInvoiceFilter);
}

PreparedReport TReportBinding::Prepare(const std::string& sReportFileName, const std::string& sFilter,
                                       const std::string& sReportFilter, const std::string& sInvoiceFilter,
                                       const std::string& sDateFrom, const std::string& sDateTo)
{
    LoadReport(sReportFileName, sFilter, sReportFilter, sInvoiceFilter, sDateFrom, sDateTo);
    // The template is shared and the rest copied. Loading another template later points template_
    // elsewhere, while this run keeps its own.
    return PreparedReport{template_, mainSql_, subSql_, variables_, formats_};
}

std::string TReportBinding::PrintReport(const std::string& sReportFileName, const std::string& sFilter,
                                        const std::string& sReportFilter, const std::string& sInvoiceFilter,
                                        const std::string& sDateFrom, const std::string& sDateTo)
{
    // Comes before makeOutput_, so a missing or faulty template fails before an output file is
    // asked for.
    const PreparedReport report = Prepare(sReportFileName, sFilter, sReportFilter, sInvoiceFilter, sDateFrom, sDateTo);
    ReportOutput output;
    try {
        output = makeOutput_();
    } catch (const std::exception&) {
        throw ReportError(kCacheFailure);
    }
    // With batchRows 0 both queries may share the session's connection. When the run throws,
    // lastPages_ keeps the count of the last successful one.
    lastPages_ = RenderReport(report, ReportConnections{connection_, connection_, 0}, output.path);
    return output.url;
}

void TReportBinding::frxReport1AfterPrintReport()
{
    // Uses the template loaded last; without a template the variable is empty.
    std::string sql = RewriteReportSql(connection_().Protocol(), Variable("varExecSQL"));
    if (!sql.empty())
        connection_().Execute(sql);
}

// Number and date formats and the currency symbol come from the server, while rounding, hours and
// folder come from the session's options.
ReportSettings ReportSettingsOf(TIWUserSession& session)
{
    ReportSettings settings;
    settings.reportsPath = session.cfg.ReportsPath;
    settings.formats.format = ServerFormatSettings();
    settings.formats.currencySymbol = ServerCurrencySymbol();
    settings.formats.rounding = session.cfg.Rounding;
    settings.formats.roundUp = session.cfg.RoundUp;
    settings.formats.increment = session.cfg.Round;
    settings.hoursPerWeek = session.cfg.HoursPerWeek;
    settings.hoursPerDay = session.cfg.HoursPerDay;
    return settings;
}

std::string ShownReportsFolder(TIWUserSession& session)
{
    const std::string& folder = session.cfg.ReportsPath;
    if (session.state.SecurityLevel == UserLevel::Administrator)
        return folder;
    // The trailing delimiter has to go first, since filename() of /srv/reports/ is empty, while
    // /srv/reports gives reports.
    return fs::path(ExcludeTrailingPathDelimiter(folder)).filename().string();
}

TReportBinding& ReportsOf(web::WebSession& webSession, TIWUserSession& session)
{
    if (!session.state.reportBinding) {
        // The functions hold references to both sessions, so these must outlive the binding. Later
        // calls return the same binding and ignore the webSession they pass.
        auto binding =
            std::make_shared<TReportBinding>([&session]() -> db::Connection& { return session.Connection(); },
                                             [&session] { return ReportSettingsOf(session); },
                                             [&webSession] {
                                                 web::CacheFile file = webSession.NewCacheFile("pdf", "hwr");
                                                 return ReportOutput{file.path.string(), file.url};
                                             });
        session.state.reportBinding = binding;
    }
    // The cast is unchecked, so nothing but a TReportBinding may be stored in state.reportBinding.
    return *static_cast<TReportBinding*>(session.state.reportBinding.get());
}

}  // namespace hw
