// Rendering of controls: escaping, accelerators, hidden controls, change tracking.
#include "demo_pages.h"
#include "web/grid.h"
#include "web/html_writer.h"
#include "web/menu.h"
#include "web/record_navigator.h"
#include "web/testing/test_driver.h"
#include "web/tree_view.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

namespace hw::web::testing {
namespace {

// Drives a demo page through a headless driver and checks the HTML of whole documents and of the
// answers to events. The tests play two parts: through page they call setters on the server's
// controls, through browser they act as the user, with clicks, choices and typed text. RenderPage
// gives a fresh document and clears the change marks, while LastAnswer gives the text that the
// last event brought back. A test about an answer therefore draws the page or calls ClearChanges
// first, then makes its change, and then sends an event.
class Controls : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse: the application takes the journal,
    // the driver takes the application, and page refers to what the driver shows. Reordering them
    // would hand out objects not yet built.
    Journal journal;
    std::unique_ptr<WebApplication> app = MakeDemoApplication(journal);
    TestDriver browser{*app};
    // Bound once, when the fixture is built; it does not follow the browser to another page.
    Page& page = browser.CurrentPage();
};

// Every place where text reaches the page: the raw payload must never appear.
TEST_F(Controls, TextIsEscapedEverywhere)
{
    // Holds a tag pair for text, a quote and bracket that would end a double-quoted attribute,
    // both kinds of quote and a bare ampersand, so one string serves text and attributes alike.
    const std::string payload = R"(<script>alert('x')</script>"><b>x</b>&)";
    const std::string escaped = "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&quot;&gt;&lt;b&gt;x&lt;/b&gt;&amp;";
    struct Case {
        const char* where;
        std::function<void(Page&)> put;
    };
    // The lambdas capture the payload by reference and run in the loop below, against the one page
    // of this test.
    const Case cases[] = {
        {"page title", [&](Page& p) { p.SetTitle(payload); }},
        {"label caption", [&](Page& p) { p.Get<Label>("lblEcho").SetCaption(payload); }},
        {"edit text", [&](Page& p) { p.Get<Edit>("edtName").SetText(payload); }},
        {"hint", [&](Page& p) { p.Get<Button>("btnSave").SetHint(payload); }},
        {"combo item", [&](Page& p) { p.Get<ComboBox>("cboColour").SetItems({payload}); }},
        {"radio item", [&](Page& p) { p.Get<RadioGroup>("rgSize").SetItems({payload}); }},
        {"list box item", [&](Page& p) { p.Get<ListBox>("lstPets").SetItems({payload}); }},
        {"check box caption", [&](Page& p) { p.Get<CheckBox>("chkActive").SetCaption(payload); }},
        {"grid cell", [&](Page& p) { p.Get<Grid>("sgHours").SetCellText(1, 0, payload); }},
        {"grid caption", [&](Page& p) { p.Get<Grid>("sgHours").SetCaption(payload); }},
        {"tab caption", [&](Page& p) { p.Get<Region>("tabFirst").SetCaption(payload); }},
        {"menu caption", [&](Page& p) { p.Get<MenuItem>("Save1").SetCaption(payload); }},
        {"confirmation", [&](Page& p) { p.Get<Button>("btnSave").SetConfirmation(payload); }},
        {"message box", [&](Page& p) { p.Session().ShowMessage(payload); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        c.put(page);
        std::string html = browser.RenderPage();
        EXPECT_EQ(html.find(payload), std::string::npos);
        // This and the next search catch partial escaping: if quotes alone were escaped, the whole
        // payload would no longer be found, but its script and bold tags would.
        EXPECT_EQ(html.find("<script>alert"), std::string::npos);
        EXPECT_EQ(html.find("<b>x</b>"), std::string::npos);
        // The message text is written with JSON escapes instead of plain entities, so it has its
        // own check after the loop.
        if (std::string(c.where) != "message box") {
            EXPECT_NE(html.find(escaped), std::string::npos);
        }
    }
    // A message box travels as JSON inside an attribute: neither may end early.
    page.Session().ShowMessage(payload);
    std::string html = browser.RenderPage();
    EXPECT_NE(html.find(R"(\u003cscript\u003ealert(\u0027x\u0027)\u003c/script\u003e\&quot;\u003e)"),
              std::string::npos);
}

// Keys stay on the server: the browser gets the texts, a posted index gives the item's key.
TEST_F(Controls, ListItemsCarryKeysThatStayOnTheServer)
{
    auto& list = page.Get<ComboBox>("cboColour");
    // Two items share the text Red on purpose: text cannot tell them apart, so the index has to.
    list.SetItems({"", "Red", "Red"}, {"", "k-red-1", "k-red-2"});
    const std::string html = browser.RenderPage();
    // Both keys begin with this prefix, so one search covers the two.
    EXPECT_EQ(html.find("k-red"), std::string::npos);

    browser.SelectIndex("cboColour", 2);
    browser.Click("btnSave");
    EXPECT_EQ(list.Text(), "Red");
    // Text would be the same for item 1; the key proves that item 2 was taken.
    EXPECT_EQ(list.Key(), "k-red-2");
    EXPECT_EQ(list.SelectKey("k-red-1"), 1);
    EXPECT_EQ(list.SelectKey("Red"), -1);  // a text is no key
    // A failed SelectKey also gives up the earlier choice: the key is empty now, no longer
    // k-red-1.
    EXPECT_EQ(list.Key(), "");

    // Without keys each item is its own; a keyed item added later keeps the others' texts as keys.
    list.SetItems({"", "Blue"});
    EXPECT_EQ(list.SelectKey("Blue"), 1);
    list.AddItem("Old green", "k-green");
    EXPECT_EQ(list.Keys(), (std::vector<std::string>{"", "Blue", "k-green"}));
    EXPECT_EQ(list.SelectKey("k-green"), 2);
    EXPECT_EQ(list.Text(), "Old green");
    // Keys may be left out altogether, but when given there must be one for each text; two texts
    // with one key are refused.
    EXPECT_THROW(list.SetItems({"a", "b"}, {"only one"}), std::invalid_argument);
}

// Lists with equal items share one template per document; each list carries only its choice.
TEST_F(Controls, EqualPickListsAreSentOncePerDocument)
{
    const std::vector<std::string> clients = {"", "Acme Corporation", "Globex Ltd", "Initech"};
    for (int row = 1; row <= 3; ++row)
        page.Add<ComboBox>("cboClient" + std::to_string(row)).SetItems(clients);
    page.Get<ComboBox>("cboClient2").SetItemIndex(2);
    page.Add<ComboBox>("cboOther").SetItems({"", "Globex Ltd"});

    const std::string html = browser.RenderPage();
    auto count = [&html](std::string_view needle) {
        std::size_t n = 0;
        for (std::size_t at = html.find(needle); at != std::string::npos; at = html.find(needle, at + 1))
            ++n;
        return n;
    };
    // Three lists offer this client and none has it chosen, so its one place is the shared
    // template.
    EXPECT_EQ(count(">Acme Corporation<"), 1u);
    EXPECT_EQ(count(">Globex Ltd<"), 3u);  // the shared list, the other list, cboClient2's choice
    std::smatch shared;
    // The template's id is read from the first list, because the test does not know how ids are
    // formed.
    ASSERT_TRUE(std::regex_search(html, shared, std::regex(R"re(id="cboClient1"[^>]*data-hw-list="([^"]+)")re")));
    // The first and the last hit differ when the id occurs at least twice, so another list points
    // at the same template.
    EXPECT_NE(html.find("data-hw-list=\"" + shared[1].str() + "\""),
              html.rfind("data-hw-list=\"" + shared[1].str() + "\""));
    // Values and end tags are left out of a template (the browser numbers the items).
    EXPECT_NE(html.find("<template id=\"" + shared[1].str() +
                        "\"><option><option>Acme Corporation<option>Globex Ltd<option>Initech</template>"),
              std::string::npos);
    // The select closes right after this option: the list carries its chosen item, with its index
    // 2 as the value, and leaves the others to the template.
    EXPECT_NE(html.find(R"(<option value="2" selected>Globex Ltd</option></select>)"), std::string::npos);

    // An answer that changes a list brings the templates it needs before the list itself.
    page.ClearChanges();
    // This pair of items equals none of the lists set up above, so the answer needs a template for
    // it.
    page.Get<ComboBox>("cboClient3").SetItems({"", "Initech"});
    browser.Click("btnSave");
    const std::string answer = browser.LastAnswer();
    const std::size_t lists = answer.find(R"(<div id="hw-lists-update" hidden hx-swap-oob="true">)");
    ASSERT_NE(lists, std::string::npos);
    EXPECT_LT(lists, answer.find(R"(id="cboClient3")"));
    // The clients' list was not changed, so its template has no reason to travel again.
    EXPECT_EQ(answer.find("Acme Corporation"), std::string::npos);
}

// The page keeps every list it was sent: an answer brings only the lists the page does not hold
// yet, and a list it holds is not sent again when a control that offers it changes. A page drawn
// anew starts from nothing.
TEST_F(Controls, AnswersLeaveOutTheListsThePageHolds)
{
    const std::vector<std::string> clients = {"", "Acme Corporation", "Globex Ltd"};
    page.Add<ComboBox>("cboClient1").SetItems(clients);
    // Starts without items, so that it can take over lists in the steps below.
    page.Add<ComboBox>("cboClient2");
    browser.RenderPage();

    // Clears the marks before the change, so that earlier changes do not travel with this answer.
    // The click is there to fetch an answer, and the lambda returns its own copy of the text,
    // which outlives the next click.
    const auto answerAfter = [&](const std::function<void()>& change) {
        page.ClearChanges();
        change();
        browser.Click("btnSave");
        return browser.LastAnswer();
    };
    std::string answer = answerAfter([&] { page.Get<ComboBox>("cboClient2").SetItems(clients); });
    // The list itself is redrawn; what is left out is the template behind it.
    EXPECT_NE(answer.find(R"(id="cboClient2")"), std::string::npos);
    EXPECT_EQ(answer.find("Acme Corporation"), std::string::npos) << "the page holds the clients";

    answer = answerAfter([&] { page.Get<ComboBox>("cboClient2").SetItems({"", "Initech"}); });
    EXPECT_NE(answer.find("<option>Initech</template>"), std::string::npos);
    // The other control now takes the list that cboClient2 brought one step earlier. Lists are
    // known by their items, not by the control that first offered them.
    answer = answerAfter([&] { page.Get<ComboBox>("cboClient1").SetItems({"", "Initech"}); });
    EXPECT_EQ(answer.find("<template"), std::string::npos) << "brought by the answer before";

    // By now both controls offer Initech, so the new document is drawn without the clients' list.
    // The next change has to bring it, although the first document had it.
    browser.RenderPage();
    answer = answerAfter([&] { page.Get<ComboBox>("cboClient2").SetItems(clients); });
    EXPECT_NE(answer.find("Acme Corporation"), std::string::npos) << "the page drawn anew holds no clients";
}

// Walks through the script tags one by one. Each must name a source and close straight after its
// opening tag, which leaves no room for script text in the page.
TEST_F(Controls, PageHasNoInlineScript)
{
    std::string html = browser.RenderPage();
    for (std::size_t at = html.find("<script"); at != std::string::npos; at = html.find("<script", at + 1)) {
        std::size_t end = html.find('>', at);
        EXPECT_NE(html.substr(at, end - at).find(" src="), std::string::npos) << html.substr(at, 80);
        EXPECT_EQ(html.compare(end + 1, 9, "</script>"), 0);
    }
    EXPECT_FALSE(std::regex_search(html, std::regex(R"(\son[a-z]+=)")));  // no onclick= and the like
    // The pattern above wants white space before "on", so htmx's own attributes for inline
    // handlers, where a hyphen stands there, need this separate search.
    EXPECT_EQ(html.find("hx-on"), std::string::npos);
}

// A control's name becomes the id of its element, so the constructor refuses an empty name, a
// leading digit, hyphens, spaces, quotes and markup. Letters, digits after the first place and
// underscores pass.
TEST(ControlNames, MustBeIdentifiers)
{
    for (const char* bad : {"", "1abc", "<b>x</b>", "a-b", "a b", "a\"b"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW((void)Label{bad}, std::invalid_argument);
    }
    EXPECT_NO_THROW((void)Label{"cboClient_1"});
}

TEST_F(Controls, NamesAreUniqueAndFollowRemovedControls)
{
    EXPECT_THROW(page.Add<Label>("lblEcho"), std::invalid_argument);
    auto& grid = page.Get<Grid>("sgHours");
    grid.SetRowCount(2);  // drops row 2 and its edit
    // Find answers null for a name that is gone, whereas Get, below, throws for a control of
    // another kind.
    EXPECT_EQ(page.Find("edtHours_2"), nullptr);
    // Removing the cell's control freed its name, so a control in another row may take it.
    EXPECT_NO_THROW(grid.SetCellControl<Edit>(1, 0, "edtHours_2"));
    EXPECT_THROW(page.Get<ComboBox>("edtHours_2"), std::logic_error);  // wrong kind
}

// An ampersand marks the character after it: StripAccelerator drops the mark, WriteAccelerated
// underlines the character. A doubled ampersand stands for one literal ampersand, and a trailing
// one, with nothing to mark, is dropped by both.
TEST(Accelerators, UnderlinedOrStripped)
{
    struct Case {
        const char* caption;
        const char* stripped;
        const char* html;
    };
    // In the fifth case the marked character itself needs escaping: the underline must wrap the
    // whole entity, not split it.
    const Case cases[] = {
        {"Log&out", "Logout", "Log<u>o</u>ut"},
        {"&File", "File", "<u>F</u>ile"},
        {"Tom && Jerry", "Tom & Jerry", "Tom &amp; Jerry"},
        {"Manage Employee Projects", "Manage Employee Projects", "Manage Employee Projects"},
        {"&<b>", "<b>", "<u>&lt;</u>b&gt;"},
        {"End&", "End", "End"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(StripAccelerator(c.caption), c.stripped);
        // A new writer for each case, so that Html holds this caption alone.
        HtmlWriter writer;
        WriteAccelerated(writer, c.caption);
        EXPECT_EQ(writer.Html(), c.html);
    }
}

TEST_F(Controls, HiddenControlLeavesPlaceholderWithoutContent)
{
    std::string html = browser.RenderPage();
    // An out-of-band swap finds its target by id, so the empty element keeps a place where the
    // control can appear later.
    EXPECT_NE(html.find(R"(<div id="rgnHidden" hidden></div>)"), std::string::npos);
    EXPECT_EQ(html.find("btnInHidden"), std::string::npos);
    // Only the active tab's controls are in the page.
    EXPECT_NE(html.find("edtFirstTab"), std::string::npos);
    EXPECT_EQ(html.find("edtSecondTab"), std::string::npos);
}

TEST_F(Controls, PasswordNeverReachesTheBrowser)
{
    auto& password = page.Get<Edit>("edtName");
    password.SetPassword(true);
    password.SetText("s3cret-value");
    // Searches the whole document, so the text may not stand in a value attribute either.
    EXPECT_EQ(browser.RenderPage().find("s3cret-value"), std::string::npos);
}

TEST_F(Controls, SettersMarkChangesOnlyForRealChanges)
{
    browser.RenderPage();  // clears the marks
    auto& label = page.Get<Label>("lblEcho");
    // The label already has an empty caption and is visible, so neither call changes anything.
    label.SetCaption("");
    label.SetVisible(true);
    EXPECT_FALSE(label.IsChanged());
    label.SetCaption("x");
    EXPECT_TRUE(label.IsChanged());

    auto& combo = page.Get<ComboBox>("cboColour");
    combo.SetItemIndex(0);
    EXPECT_FALSE(combo.IsChanged());
    // SelectText returns the index it found. Going from item 0 to item 1 is a real change and sets
    // the mark.
    EXPECT_EQ(combo.SelectText("Green"), 1);
    EXPECT_TRUE(combo.IsChanged());
    EXPECT_EQ(combo.SelectText("green"), -1);  // exact match only
    // A miss returns -1 and drops the earlier choice: Text is empty now, no longer Green.
    EXPECT_EQ(combo.Text(), "");
}

TEST_F(Controls, DataGridRowClickMovesCurrentRowAndRedrawsTwoRows)
{
    auto& data = page.Add<DataGrid>("dbgTable");
    data.SetColumns({"ID", "Name"});
    data.SetRows({{"1", "Ann"}, {"2", "<Ben>"}, {"3", "Cid"}});
    data.SetCurrentRow(0);
    // Starts at -1, so that a call for row 0 could not pass for no call at all.
    int clicked = -1;
    data.OnAsyncRowClick = [&](DataGrid&, int row) { clicked = row; };
    // Clears the marks of the setup, so the click's answer shows what the click itself changed.
    browser.RenderPage();

    browser.RowClick("dbgTable", 1);
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(data.CurrentRow(), 1);
    const std::string& answer = browser.LastAnswer();
    // Row 0 loses the current mark and row 1 gains it, so these two rows are swapped by their ids.
    // A trace of row 2 would mean that the whole grid was sent.
    EXPECT_NE(answer.find(R"(<tr id="dbgTable-r0" hx-swap-oob="true")"), std::string::npos);
    EXPECT_NE(answer.find(R"(<tr id="dbgTable-r1" hx-swap-oob="true" class="hw-current")"), std::string::npos);
    EXPECT_NE(answer.find("&lt;Ben&gt;"), std::string::npos);
    EXPECT_EQ(answer.find("dbgTable-r2"), std::string::npos);

    EXPECT_NE(browser.RowClick("dbgTable", 3).status, EventStatus::Done);  // no such row
}

TEST_F(Controls, TreeNavigatorAndTabsReportTheirParts)
{
    auto& tree = page.Add<TreeView>("TreeView1");
    TreeNode& root = tree.AddRoot("Time Reports");
    TreeNode& leaf = root.AddChild("Hours by client", "reports/hours.fr3");
    std::string clickedData;
    // The event brings a node's id; the handler gets the node found for it and reads the data on
    // the server.
    tree.OnAsyncClick = [&](TreeView&, TreeNode& node) { clickedData = node.Data(); };

    auto& nav = page.Add<RecordNavigator>("DBNavigator1");
    nav.SetButtonVisible(NavigatorButton::Refresh, false);
    nav.SetConfirmation(NavigatorButton::Delete, "Are you sure you want to delete this record?");
    std::vector<NavigatorButton> pressed;
    nav.OnAsyncClick = [&](RecordNavigator&, NavigatorButton button) { pressed.push_back(button); };

    int tabChanges = 0;
    page.Get<TabControl>("tabPages").OnAsyncChange = [&](Control&) { ++tabChanges; };
    std::string html = browser.RenderPage();
    EXPECT_NE(
        html.find(
            R"(data-hw-arg="delete" data-hw-click="a" data-hw-confirm="Are you sure you want to delete this record?")"),
        std::string::npos);
    EXPECT_EQ(html.find(R"(data-hw-arg="refresh")"), std::string::npos);
    EXPECT_EQ(html.find("reports/hours.fr3"), std::string::npos);  // node data stays on the server

    browser.NodeClick("TreeView1", leaf.Id());
    EXPECT_EQ(clickedData, "reports/hours.fr3");
    EXPECT_EQ(tree.Selected(), &leaf);
    // An id that no node has is refused instead of reaching the handler.
    EXPECT_NE(browser.NodeClick("TreeView1", 999).status, EventStatus::Done);

    browser.NavigatorClick("DBNavigator1", NavigatorButton::Delete);
    // Hiding a button counts on the server as well: an event for it is refused and the handler
    // does not run, so pressed holds Delete alone.
    EXPECT_NE(browser.NavigatorClick("DBNavigator1", NavigatorButton::Refresh).status, EventStatus::Done);
    EXPECT_EQ(pressed, std::vector<NavigatorButton>{NavigatorButton::Delete});

    // Choosing a tab makes its controls take events and values.
    browser.TabClick("tabPages", 1);
    EXPECT_EQ(tabChanges, 1);
    browser.Set("edtSecondTab", "typed");
    browser.Click("btnSecondTab");
    EXPECT_EQ(journal.clicks, 1);
    // The typed text travelled with the click, which shows that controls of the newly chosen tab
    // accept values.
    EXPECT_EQ(page.Get<Edit>("edtSecondTab").Text(), "typed");
    page.Get<Region>("tabFirst").SetVisible(false);
    EXPECT_NE(browser.TabClick("tabPages", 0).status, EventStatus::Done);  // a hidden tab cannot be chosen
}

}  // namespace
}  // namespace hw::web::testing
