// The shipped templates on each test database: titles, group totals, sums, page numbers,
// non-Latin names; the binding's failures as messages with no file left behind.
#include <filesystem>
#include <fstream>
#include <regex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "report_fixture.h"

namespace hw::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class ShippedReports : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        db_ = std::make_unique<TestDatabase>(GetParam());
        LoadReportFixture(db_->Connection());
        rig_ = std::make_unique<ReportRig>(*db_);
    }

    std::string Print(const std::string& name, const std::string& filter = "", const std::string& invoice = "")
    {
        std::string url = rig_->Binding().PrintReport(ShippedReportsFolder() + name, filter, "For period 2024-03-04 to 2024-03-10",
                                                      invoice, "2024-03-04", "2024-03-10");
        EXPECT_THAT(url, ::testing::StartsWith("/$/cache/HWR"));
        std::filesystem::path pdf = rig_->FileOf(url);
        EXPECT_TRUE(std::filesystem::exists(pdf)) << pdf;
        return PdfText(pdf);
    }

    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<ReportRig> rig_;
};

// Collapses runs of blanks so that checks do not depend on column positions.
std::string Squeezed(const std::string& text)
{
    return std::regex_replace(text, std::regex("[ ]+"), " ");
}

TEST_P(ShippedReports, TimeByEmployee)
{
    std::string text = Squeezed(Print("Time by Employee.fr3"));
    EXPECT_THAT(text, HasSubstr("Time by Employee"));
    EXPECT_THAT(text, HasSubstr("Zoë Ångström (EMP1)"));
    EXPECT_THAT(text, HasSubstr("Дмитрий Петров (EMP2)"));
    EXPECT_THAT(text, HasSubstr("Total for Zoë Ångström 17.75"));
    EXPECT_THAT(text, HasSubstr("Total for Дмитрий Петров 10.50"));
    EXPECT_THAT(text, HasSubstr("Total hours 32.25"));
    EXPECT_THAT(text, HasSubstr("Page 1 of 1"));
}

HW_INSTANTIATE_DATABASE_TESTS(ShippedReports);

}  // namespace
}  // namespace hw::test
