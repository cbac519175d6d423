// The template examples of docs/reports.md, taken from the Markdown itself so that the page and
// the format cannot drift apart: each complete example loads and runs against the small
// business of the fixture, and prints what the page says it prints.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "report_fixture.h"

namespace hw::test {
namespace {

using ::testing::HasSubstr;

struct Example {
    std::string title;
    std::string xml;
};

// The fenced ```xml blocks that hold a whole <Report>.
std::vector<Example> TemplateExamples(const std::string& markdown)
{
    std::vector<Example> examples;
    const std::regex fence("```xml\n([\\s\\S]*?)```");
    const std::regex title("<Report title=\"([^\"]*)\"");
    for (std::sregex_iterator it(markdown.begin(), markdown.end(), fence), end; it != end; ++it) {
        const std::string xml = (*it)[1];
        std::smatch name;
        if (xml.find("<Report") != std::string::npos)
            examples.push_back({std::regex_search(xml, name, title) ? name[1].str() : std::string(), xml});
    }
    return examples;
}

std::string Squeezed(const std::string& text)
{
    return std::regex_replace(text, std::regex("[ ]+"), " ");
}

TEST(ReportDocs, TemplateExamplesLoadAndPrintWhatThePageSays)
{
    std::ifstream in(std::string(HOURWISE_SOURCE_DIR) + "/docs/reports.md");
    ASSERT_TRUE(in);
    std::ostringstream markdown;
    markdown << in.rdbuf();
    const std::vector<Example> examples = TemplateExamples(markdown.str());

    // What each example prints from the fixture's week: approved time is all Acme's; submitted
    // time has two clients with two employees each, EMP1 under both.
    const std::map<std::string, std::vector<std::string>> expected = {
        {"Hours per Client", {"Acme Ltd", "Total Acme Ltd 20.00", "All clients 20.00", "Page 1 of 1"}},
        {"Hours per Client and Employee",
         {"Submitted hours [by client, then employee]", "Zoë Ångström [rows: 2] 15.50", "Дмитрий Петров [rows: 1] 4.50",
          "Total Acme Ltd 20.00", "Zoë Ångström [rows: 1] 2.25", "Дмитрий Петров [rows: 1] 6.00",
          "Total Birch & Co 8.25"}},
    };
    for (const auto& [title, lines] : expected)
        EXPECT_TRUE(std::any_of(examples.begin(), examples.end(), [&](const Example& e) { return e.title == title; }))
            << "docs/reports.md no longer shows the example \"" << title << "\"";

    TestDatabase db("sqlite");
    LoadReportFixture(db.Connection());
    char pattern[] = "/tmp/hw-report-docs-XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    ReportRig rig(db, folder.string() + "/");
    int number = 0;
    for (const Example& example : examples) {
        SCOPED_TRACE(example.title);
        const std::filesystem::path file = folder / ("example" + std::to_string(++number) + ".fr3");
        std::ofstream(file) << example.xml;
        std::string text;
        try {
            text = Squeezed(PdfText(rig.FileOf(rig.Binding().PrintReport(file.string(), "", "", "", "", ""))));
        } catch (const ReportError& e) {
            ADD_FAILURE() << e.what() << "\n" << example.xml;
            continue;
        }
        auto lines = expected.find(example.title);
        if (lines == expected.end())
            continue;
        size_t at = 0;  // the lines come in this order
        for (const std::string& line : lines->second) {
            size_t found = text.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << " after offset " << at << " in\n" << text;
            at = found == std::string::npos ? at : found;
        }
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace hw::test
