// The engine over an in-memory dataset: paging, groups and their totals, page numbers out of
// the total, document properties, and faulty templates reported by file and line.
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <tuple>

#include <gmock/gmock.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "reportengine/engine.h"

namespace hw::report {
namespace {

using ::testing::HasSubstr;

// One dataset row held as text throughout, so a number such as "1.25" reaches the engine as a
// string and must be read as a number before SUM or MAX can use it.
class MapRecord : public Record {
public:
    explicit MapRecord(std::map<std::string, std::string> fields) : fields_(std::move(fields)) {}
    bool Field(const std::string& name, Value& out) const override
    {
        auto it = fields_.find(name);
        // A missing key leaves out untouched and answers false, which the engine turns into its
        // unknown field error.
        if (it == fields_.end())
            return false;
        out = Value::Of(it->second);
        return true;
    }

private:
    std::map<std::string, std::string> fields_;
};

// A dataset over rows that a test fills before rendering. One object serves several passes and
// several renders, because Open puts the cursor back to the first row.
class VectorSource : public DataSource {
public:
    std::vector<std::map<std::string, std::string>> rows;
    int opens = 0;
    void Open() override
    {
        next_ = 0;
        open_ = true;
        atStart_ = true;
        ++opens;
    }
    bool AtStart() const override { return atStart_; }
    std::shared_ptr<const Record> Next() override
    {
        atStart_ = false;
        // Covers a call before the first Open as well as one past the last row; null means no row
        // in both cases.
        if (!open_ || next_ >= rows.size())
            return nullptr;
        // The record gets its own copy of the row, so it stays valid after the cursor moves on.
        return std::make_shared<MapRecord>(rows[next_++]);
    }

private:
    size_t next_ = 0;
    bool open_ = false;
    bool atStart_ = false;
};

class TestHost : public Host {
public:
    VectorSource main;
    // The value is itself expression text, hence the inner quotes: 'Hours ''25' evaluates to Hours
    // '25, the doubled quote standing for one.
    std::vector<std::pair<std::string, std::string>> variables{{"varTitle", "'Hours ''25'"}};
    // The engine gets the address of a member, so the host must outlive the render. Null stands
    // for a dataset the host does not have, which the frxDBDataset9 case depends on.
    DataSource* Dataset(const std::string& name) override { return name == "frxDBDataset1" ? &main : nullptr; }
    // No value means that the function is not one of the host's, so a name the engine does not
    // know itself ends as an unknown function.
    std::optional<Value> Call(const std::string&, std::vector<Value>&) override { return std::nullopt; }
    const std::vector<std::pair<std::string, std::string>>& Variables() override { return variables; }
};

std::string Shell(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    size_t n;
    while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    if (pipe) {
        // pclose waits for the command and gives its exit status, so a tool that is absent or
        // rejects the PDF fails the test with the command shown.
        EXPECT_EQ(pclose(pipe), 0) << command;
    }
    return out;
}

class Engine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X in place, so the pattern must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/hw-engine-test-XXXXXX";
        folder_ = mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string Pdf() const { return (folder_ / "out.pdf").string(); }

    std::filesystem::path folder_;
};

// With 150 rows in three groups the body adds up to 12 + 3 * (8 + 6) + 150 * 5 + 6 = 810 in
// height, plus column header and page footer, so changing a height can change the expected count
// of 4 pages. The footer of page 1 already shows [TotalPages#], whose value cannot be known until
// all pages are laid out.
constexpr const char* kGrouped = R"xml(<?xml version="1.0"?>
<Report title="Grouped hours">
  <Page size="A4" orientation="portrait">
    <ReportTitle height="12"><Text width="180">[varTitle]</Text></ReportTitle>
    <ColumnHeader height="6"><Text width="180">Who Hours</Text></ColumnHeader>
    <GroupHeader condition="frxDBDataset1.Who" height="8"><Text width="180">Group [frxDBDataset1.Who]</Text></GroupHeader>
    <MasterData height="5">
      <Text x="0" width="60">[Line#] [frxDBDataset1.Who]</Text>
      <Text x="60" width="40" align="right">[frxDBDataset1.Hours]</Text>
    </MasterData>
    <GroupFooter height="6"><Text width="180">Sum of [frxDBDataset1.Who] = [SUM(frxDBDataset1.Hours)] in [COUNT()] rows, max [MAX(frxDBDataset1.Hours)], avg [AVG(frxDBDataset1.Hours)]</Text></GroupFooter>
    <ReportSummary height="6"><Text width="180">Grand total [SUM(frxDBDataset1.Hours)]</Text></ReportSummary>
    <PageFooter height="6"><Text width="180" align="right">Page [Page#] of [TotalPages#], on this page [SUM(frxDBDataset1.Hours)]</Text></PageFooter>
  </Page>
</Report>)xml";

TEST_F(Engine, GroupsTotalsAndPagesOutOfTheTotal)
{
    TestHost host;
    // 150 rows in three groups: 1.25 h each, so each group adds to 62.5 and all to 187.5.
    for (int i = 0; i < 150; ++i)
        host.main.rows.push_back({{"Who", std::string(1, static_cast<char>('A' + i / 50))}, {"Hours", "1.25"}});
    auto tpl = ParseTemplate(kGrouped, "grouped.fr3");
    RenderResult result = RenderPdf(*tpl, host, Pdf());
    EXPECT_EQ(result.pages, 4);
    // pdftotext -layout pads columns with runs of blanks; squeezing each run to one lets the
    // expected texts be written with single blanks.
    std::string text = std::regex_replace(Shell("pdftotext -layout " + Pdf() + " -"), std::regex("[ ]+"), " ");
    EXPECT_THAT(text, HasSubstr("Hours '25"));
    for (char who : {'A', 'B', 'C'})
        EXPECT_THAT(text, HasSubstr(std::string("Sum of ") + who + " = 62.5 in 50 rows, max 1.25, avg 1.25"));
    EXPECT_THAT(text, HasSubstr("Grand total 187.5"));
    EXPECT_THAT(text, HasSubstr("Page 1 of 4"));
    EXPECT_THAT(text, HasSubstr("Page 4 of 4"));
    // [Line#] counts on across groups: the last row of group C is number 150, not 50.
    EXPECT_THAT(text, HasSubstr("150 C"));
    // The counting pass and the drawing pass each read the data once.
    EXPECT_EQ(host.main.opens, 2);

    std::string info = Shell("pdfinfo " + Pdf());
    EXPECT_THAT(info, ::testing::ContainsRegex("Title: +Grouped hours"));
    EXPECT_THAT(info, ::testing::ContainsRegex("Creator: +Hourwise"));
    // Fonts travel with the file, as subsets.
    std::string fonts = Shell("pdffonts " + Pdf());
    // The six capitals and the plus sign are the tag PDF puts before the name of a subset font;
    // pdffonts shows embedded and subset in neighbouring columns.
    EXPECT_THAT(fonts, ::testing::ContainsRegex("[A-Z]{6}\\+DejaVuSans.* yes +yes"));
}

TEST_F(Engine, EmptyDatasetStillPrintsTitleAndSummary)
{
    TestHost host;
    auto tpl = ParseTemplate(kGrouped, "grouped.fr3");
    EXPECT_EQ(RenderPdf(*tpl, host, Pdf()).pages, 1);
    std::string text = Shell("pdftotext -layout " + Pdf() + " -");
    EXPECT_THAT(text, HasSubstr("Grand total 0"));
    // "Group" would come from the group header's text. The report's title, Grouped hours, does not
    // disturb the check, as it goes into the document properties and not onto the page.
    EXPECT_THAT(text, ::testing::Not(HasSubstr("Group")));
}

// Two nested groups closed by footers without group= (innermost first, as written), by names,
// and by a mix: all print the same totals in the same order, and an inner group starts afresh
// when only the outer key changes.
TEST_F(Engine, NestedGroupsPairTheirFooters)
{
    struct Case {
        bool named;  // the headers carry name="Outer" and name="Inner"
        const char* innerFooter;
        const char* outerFooter;
    };
    // A footer with group= takes the header of that name, and one without takes the innermost
    // header still open. In the last case Inner is taken by name, which leaves Outer for the other
    // footer.
    const Case cases[] = {
        {false, "", ""},
        {true, "", ""},
        {true, " group=\"Inner\"", " group=\"Outer\""},
        {true, "", " group=\"Outer\""},
        {true, " group=\"Inner\"", ""},
    };
    TestHost host;
    // X/a adds to 1 + 2 = 3 and X/b to 4, so X is 7; Y has the single row of 8. The first element
    // spells out std::tuple, and the braces after it take its type.
    for (auto [outer, inner, hours] : {std::tuple{"X", "a", "1"}, {"X", "a", "2"}, {"X", "b", "4"}, {"Y", "a", "8"}})
        host.main.rows.push_back({{"Outer", outer}, {"Inner", inner}, {"Hours", hours}});
    for (const Case& c : cases) {
        std::string xml = fmt::format(R"xml(<Report><Page>
    <GroupHeader{} condition="frxDBDataset1.Outer" height="5"/>
    <GroupHeader{} condition="frxDBDataset1.Inner" height="5"/>
    <MasterData height="5"/>
    <GroupFooter{} height="5"><Text width="180">Inner [frxDBDataset1.Outer]/[frxDBDataset1.Inner] = [SUM(frxDBDataset1.Hours)]</Text></GroupFooter>
    <GroupFooter{} height="5"><Text width="180">Outer [frxDBDataset1.Outer] = [SUM(frxDBDataset1.Hours)]</Text></GroupFooter>
  </Page></Report>)xml",
                                      c.named ? " name=\"Outer\"" : "", c.named ? " name=\"Inner\"" : "", c.innerFooter,
                                      c.outerFooter);
        RenderPdf(*ParseTemplate(xml, "nested.fr3"), host, Pdf());
        std::string text = std::regex_replace(Shell("pdftotext -layout " + Pdf() + " -"), std::regex("[ ]+"), " ");
        size_t at = 0;
        for (const char* line : {"Inner X/a = 3", "Inner X/b = 4", "Outer X = 7", "Inner Y/a = 8", "Outer Y = 8"}) {
            // Each search starts where the line before was found, so the totals must come in this
            // order and not merely be present. A missing line leaves the offset alone, so the
            // later ones are still looked for.
            size_t found = text.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << " after offset " << at << " in\n" << text << xml;
            at = found == std::string::npos ? at : found;
        }
    }
}

TEST_F(Engine, FaultyTemplatesNameTheFileAndLine)
{
    struct Case {
        const char* xml;
        const char* message;
    };
    const Case cases[] = {
        {"<Report>\n<Page>\n<MasterData height=\"5\">\n</Page></Report>",
         "\"bad.fr3\", line 4: the file is not well-formed XML"},
        {"<Report>\n<Page>\n<Masterdata height=\"5\"/></Page></Report>",
         "\"bad.fr3\", line 3: unknown band <Masterdata>"},
        {"<Report>\n<Page>\n<MasterData height=\"5\">\n<Text>[1 +]</Text></MasterData></Page></Report>",
         "\"bad.fr3\", line 4: missing value"},
        {"<Report>\n<Page>\n<MasterData "
         "height=\"5\">\n<Text>[SUM(frxDBDataset1.Hours)]</Text></MasterData></Page></Report>",
         "line 4: SUM adds up rows already printed"},
        {"<Report>\n<Page>\n<MasterData height=\"abc\"/></Page></Report>",
         "line 3: attribute height=\"abc\" must be a number"},
        {"<Report>\n<Page>\n<MasterData height=\"5\"/>\n<GroupFooter height=\"5\"/></Page></Report>",
         "line 4: a <GroupFooter> without its <GroupHeader>"},
        {"<Report>\n<Page>\n<GroupHeader condition=\"1\" height=\"5\"/>\n<GroupFooter height=\"5\"/>\n"
         "<GroupFooter height=\"5\"/></Page></Report>",
         "line 5: a <GroupFooter> without its <GroupHeader>: every group is closed already"},
        {"<Report>\n<Page>\n<GroupHeader name=\"A\" condition=\"1\" height=\"5\"/>\n<GroupFooter height=\"5\"/>\n"
         "<GroupFooter group=\"A\" height=\"5\"/></Page></Report>",
         "line 5: the <GroupHeader> of line 3 already has its <GroupFooter>"},
        {"<Report>\n<Page>\n<GroupHeader condition=\"1\" height=\"5\"/>\n<GroupHeader condition=\"2\" "
         "height=\"5\"/>\n<GroupFooter group=\"GroupHeader\" height=\"5\"/></Page></Report>",
         "line 5: group=\"GroupHeader\" fits more than one <GroupHeader>"},
        {"<Report>\n<Page>\n<GroupHeader name=\"A\" condition=\"1\" height=\"5\"/>\n<GroupFooter group=\"B\" "
         "height=\"5\"/></Page></Report>",
         "line 4: no <GroupHeader name=\"B\">"},
        {"<Report>\n<Page>\n<MasterData height=\"5\"><Image src=\"../logo.png\" width=\"10\" "
         "height=\"10\"/></MasterData></Page></Report>",
         "line 3: an image must lie in the template's folder"},
    };
    for (const Case& c : cases) {
        try {
            ParseTemplate(c.xml, "bad.fr3");
            ADD_FAILURE() << c.xml;
        } catch (const Error& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.xml;
            // Several of the expected messages start at the line number, so the file name is
            // checked apart for all of them.
            EXPECT_THAT(e.what(), HasSubstr("Report template \"bad.fr3\"")) << c.xml;
        }
    }
}

TEST_F(Engine, FaultsWhileRunningLeaveNoFile)
{
    // Each text parses, since its names are looked up while the report runs; the error therefore
    // has to come out of RenderPdf.
    const std::pair<const char*, const char*> cases[] = {
        {"<Text>[frxDBDataset1.Hourz]</Text>",
         "line 4 (band MasterData): unknown field \"Hourz\" of dataset \"frxDBDataset1\""},
        {"<Text>[NoSuchFunction(1)]</Text>", "line 4 (band MasterData): unknown function \"NOSUCHFUNCTION\""},
        {"<Text>[frxDBDataset9.Hours]</Text>", "unknown dataset \"frxDBDataset9\""},
        {"<Text>[varNope]</Text>", "unknown name \"varNope\""},
    };
    for (const auto& [object, message] : cases) {
        TestHost host;
        host.main.rows.push_back({{"Who", "A"}, {"Hours", "1"}});
        std::string xml =
            std::string("<Report>\n<Page>\n<MasterData height=\"5\">\n") + object + "</MasterData></Page></Report>";
        auto tpl = ParseTemplate(xml, "run.fr3");
        try {
            RenderPdf(*tpl, host, Pdf());
            ADD_FAILURE() << object;
        } catch (const Error& e) {
            EXPECT_THAT(e.what(), HasSubstr("Report template \"run.fr3\", ")) << object;
            EXPECT_THAT(e.what(), HasSubstr(message)) << object;
        }
        // The whole folder is checked, not just out.pdf, so a partly written file under another
        // name would also be found.
        EXPECT_TRUE(std::filesystem::is_empty(folder_)) << object;
    }
}

// Variables that use themselves, directly or through others, stop the report with the loop
// named by variable and line; the same run with a sound variable prints.
TEST_F(Engine, VariablesThatUseThemselvesNameTheLoop)
{
    struct Case {
        const char* variables;
        const char* message;
    };
    const Case cases[] = {
        {R"(<Variable name="A">A + 1</Variable>)",
         "Report template \"Sub/Loop.fr3\", line 7 (band MasterData): variable \"A\" (line 4) uses itself."},
        {R"(<Variable name="A">B * 2</Variable>
    <Variable name="B">a - 1</Variable>)",
         "line 8 (band MasterData): variables use each other in a loop: A (line 4) -> B (line 5) -> a."},
        {R"(<Variable name="A">'x' &amp; B</Variable>
    <Variable name="B">IIF(1 = 1, C, 0)</Variable>
    <Variable name="C">Page# + B</Variable>)",
         "line 9 (band MasterData): variables use each other in a loop: B (line 5) -> C (line 6) -> B."},
        {R"(<Variable name="A">((((1</Variable>)", "variable \"A\" (line 4): missing \")\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variables);
        const std::string xml = std::string("<Report>\n  <Variables>\n    <!-- sums -->\n    ") + c.variables +
                                "\n  </Variables>\n  <Page>\n<MasterData height=\"5\"><Text>[A]</Text></MasterData>"
                                "</Page></Report>";
        // The unclosed parentheses of the last case pass here, because a variable's text is parsed
        // when the report runs.
        auto tpl = ParseTemplate(xml, "Sub/Loop.fr3");
        TestHost host;
        host.main.rows.push_back({{"Who", "A"}, {"Hours", "1"}});
        try {
            RenderPdf(*tpl, host, Pdf());
            ADD_FAILURE() << "rendered";
        } catch (const Error& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
        EXPECT_TRUE(std::filesystem::is_empty(folder_));
    }

    // A variable read twice in one expression is no loop.
    auto tpl = ParseTemplate(R"(<Report><Variables><Variable name="A">B + B</Variable>
        <Variable name="B">varTitle &amp; '!'</Variable></Variables>
        <Page><MasterData height="5"><Text>[A] [B]</Text></MasterData></Page></Report>)",
                             "ok.fr3");
    TestHost host;
    host.main.rows.push_back({{"Who", "A"}, {"Hours", "1"}});
    RenderPdf(*tpl, host, Pdf());
    // B is the host's varTitle followed by !, and + joins texts that are not numbers, so A shows
    // Hours '25! twice without a gap and B follows after the blank.
    EXPECT_THAT(Shell("pdftotext -layout " + Pdf() + " -"), HasSubstr("Hours '25!Hours '25! Hours '25!"));
}

// Bytes that are not UTF-8 (a template saved in another encoding, a NUL in a database field)
// show as U+FFFD; the PDF is still written.
TEST_F(Engine, TextThatIsNotUtf8ShowsAsReplacementCharacters)
{
    // E9 is an accented e in Latin-1 but no UTF-8 sequence on its own, and FF occurs in none. The
    // font name carries such a byte too, so picking a font must cope with it.
    auto tpl = ParseTemplate(
        "<Report title=\"Caf\xE9\"><Page><MasterData height=\"5\">"
        "<Text width=\"100\" font-family=\"Deja\xFFVu\">Caf\xE9 [frxDBDataset1.Who]</Text>"
        "</MasterData></Page></Report>",
        "latin1.fr3");
    TestHost host;
    // The length 3 is passed because a std::string made from the bare literal would end at the
    // NUL.
    host.main.rows.push_back({{"Who", std::string("A\0B", 3)}, {"Hours", "1"}});
    EXPECT_EQ(RenderPdf(*tpl, host, Pdf()).pages, 1);
    // B stands in its own literal because a hex escape takes every hex digit after it, so \xBDB
    // would be read as one escape.
    EXPECT_THAT(Shell("pdftotext -layout " + Pdf() + " -"), HasSubstr("Caf\xEF\xBF\xBD A\xEF\xBF\xBD"
                                                                      "B"));
    EXPECT_THAT(Shell("pdfinfo " + Pdf()), HasSubstr("Caf\xEF\xBF\xBD"));
}

// A template nested past the expression bounds is refused as it is read (when a user merely
// selects it), naming the file and the line.
TEST_F(Engine, DeeplyNestedTemplatesAreRefusedWhenRead)
{
    const std::string deep = std::string(20000, '(') + "1" + std::string(20000, ')');
    const std::pair<std::string, const char*> cases[] = {
        {"<MasterData height=\"5\">\n<Text>[" + deep + "]</Text></MasterData>", "line 4: nested more than 100"},
        {"<GroupHeader height=\"5\"\n condition=\"" + deep + "\"/>", "line 3: condition: nested more than 100"},
        {"<MasterData height=\"5\" before=\"" + std::string(20000, '-') + "1\"/>", "line 3: before: nested"},
    };
    for (const auto& [band, message] : cases) {
        try {
            ParseTemplate("<Report>\n<Page>\n" + band + "</Page></Report>", "Deep.fr3");
            ADD_FAILURE() << band.substr(0, 40);
        } catch (const Error& e) {
            EXPECT_THAT(e.what(), HasSubstr("Report template \"Deep.fr3\", " + std::string(message)));
        }
    }
}

}  // namespace
}  // namespace hw::report
