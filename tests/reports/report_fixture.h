#pragma once
// A small business on a test database, the binding over it, and PDF text read back.
#include <filesystem>
#include <memory>
#include <string>

#include "reports/report_binding.h"
#include "support/test_database.h"

namespace hw::test {

// Two clients, three employees (two with non-Latin names), one week of time with known sums:
// EMP1 17.75 h, EMP2 10.50 h, EMP3 4.00 h unsubmitted; 32.25 h in all.
void LoadReportFixture(db::Connection& c);

// The shipped templates' folder in the source tree.
std::string ShippedReportsFolder();

// A binding over `db` writing its files into a fresh temporary folder.
class ReportRig {
public:
    explicit ReportRig(TestDatabase& db, std::string reportsFolder = ShippedReportsFolder());
    ~ReportRig();
    TReportBinding& Binding() { return *binding_; }
    // The settings the binding reads at each run; a change reaches the next one.
    ReportSettings& Settings() { return settings_; }
    std::filesystem::path Folder() const { return folder_; }
    // The file behind a URL the binding returned.
    std::filesystem::path FileOf(const std::string& url) const;

private:
    std::filesystem::path folder_;
    int files_ = 0;
    ReportSettings settings_;
    std::unique_ptr<TReportBinding> binding_;
};

// pdftotext -layout of the file; fails the test when the tool fails.
std::string PdfText(const std::filesystem::path& pdf);
// The PDF's Info dictionary as pdfinfo prints it.
std::string PdfInfo(const std::filesystem::path& pdf);

}  // namespace hw::test
