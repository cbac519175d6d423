// The binding kept with a web session: a template loaded on one request is there on the next,
// and the PDF lands in the session's cache under the "HWR" prefix, served to that session only.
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

}  // namespace
}  // namespace hw::test
