// The binding kept with a web session: a template loaded on one request is there on the next,
// the PDF lands in the session's cache under the "HWR" prefix, served to that session only, and
// options changed during the session reach its next report.
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "report_fixture.h"
#include "support/page_fixture.h"

namespace hw::test {
namespace {

TEST(ReportSession, PdfGoesToTheSessionCache)
{
    PageFixture fixture("sqlite");
    LoadReportFixture(fixture.Database().Connection());
    fixture.SaveSharedOptions([](TConfig& cfg) { cfg.ReportsPath = ShippedReportsFolder(); });
    auto browser = fixture.Browser();
    TIWUserSession& user = PageFixture::User(*browser);
    user.cfg.ReportsPath = ShippedReportsFolder();
    ASSERT_TRUE(user.IsConnected());

    TReportBinding& reports = ReportsOf(browser->Session(), user);
    reports.LoadTemplate(ShippedReportsFolder() + "Invoice Report.fr3");
    EXPECT_EQ(&ReportsOf(browser->Session(), user), &reports);
    EXPECT_EQ(ReportsOf(browser->Session(), user).Variable("Invoice"), "true");

    std::string url = reports.PrintReport(ShippedReportsFolder() + "Time by Employee.fr3", "", "", "", "", "");
    ASSERT_THAT(url, ::testing::StartsWith("/$/cache/HWR"));
    std::optional<std::filesystem::path> file = browser->Session().CachedFile(url.substr(url.rfind('/') + 1));
    ASSERT_TRUE(file);
    EXPECT_THAT(PdfText(*file), ::testing::HasSubstr("Time by Employee"));
}

// The rounding rule is the one of the moment a report is prepared: switched on, changed or
// switched off in the middle of a session, the next report (printed on the request's thread or
// prepared for the report queue) uses it.
TEST(ReportSession, RoundingOptionsChangedDuringTheSessionReachTheNextReport)
{
    PageFixture fixture("sqlite");
    auto browser = fixture.Browser();
    TIWUserSession& user = PageFixture::User(*browser);
    ASSERT_TRUE(user.IsConnected());
    char pattern[] = "/tmp/hw-report-rounding-XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    const std::string tpl = (folder / "Rounded.fr3").string();
    std::ofstream(tpl) << "<Report><Page><ReportTitle height=\"10\"><Text width=\"180\">Rounded "
                          "[FormatDec(FracRound(1.1))]</Text></ReportTitle></Page></Report>";
    user.cfg.ReportsPath = folder.string() + "/";
    user.cfg.Round = 0.25;
    user.cfg.Rounding = false;
    TReportBinding& reports = ReportsOf(browser->Session(), user);

    const auto printed = [&] {
        std::string url = reports.PrintReport(tpl, "", "", "", "", "");
        std::optional<std::filesystem::path> file = browser->Session().CachedFile(url.substr(url.rfind('/') + 1));
        return file ? PdfText(*file) : std::string("no file for " + url);
    };
    const auto queued = [&] {
        const std::filesystem::path pdf = folder / "queued.pdf";
        PreparedReport prepared = reports.Prepare(tpl, "", "", "", "", "");
        RenderReport(prepared, ReportConnections{[&]() -> db::Connection& { return user.Connection(); }, {}, 0},
                     pdf.string());
        return PdfText(pdf);
    };
    EXPECT_THAT(printed(), ::testing::HasSubstr("Rounded 1.10"));
    user.cfg.Rounding = true;
    user.cfg.RoundUp = true;
    EXPECT_THAT(printed(), ::testing::HasSubstr("Rounded 1.25"));
    EXPECT_THAT(queued(), ::testing::HasSubstr("Rounded 1.25"));
    user.cfg.RoundUp = false;
    EXPECT_THAT(queued(), ::testing::HasSubstr("Rounded 1.00"));
    user.cfg.Rounding = false;
    EXPECT_THAT(printed(), ::testing::HasSubstr("Rounded 1.10"));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace hw::test
