// Events and values through the headless driver: the security rules of the event protocol, page
// switches, queued commands and error display.
#include "demo_pages.h"
#include "web/testing/test_driver.h"
#include "web/text_util.h"

#include <gtest/gtest.h>

#include <functional>

namespace hw::web::testing {
namespace {

// The order of members matters: the application reports to the journal, even while its pages are
// destroyed, and the driver refers to the application. Destruction runs the other way round:
// driver, application, journal.
class PageEvents : public ::testing::Test {
protected:
    Journal journal;
    std::unique_ptr<WebApplication> app = MakeDemoApplication(journal);
    TestDriver browser{*app};
};

// Every case posts two good values along with an event that must be refused. The cases share one
// browser and one journal, so a value or click that slipped through would show up in its own case.
TEST_F(PageEvents, RefusedEventsRunNoHandlerAndApplyNoValue)
{
    struct Case {
        const char* why;
        std::function<EventRequest(TestDriver&)> request;
    };
    const Case cases[] = {
        {"control in a hidden region", [](TestDriver& b) { return b.MakeRequest("btnInHidden", "click", "", true); }},
        {"disabled control", [](TestDriver& b) { return b.MakeRequest("btnDisabled", "click", "", true); }},
        {"control in a disabled region",
         [](TestDriver& b) { return b.MakeRequest("btnInDisabled", "click", "", true); }},
        {"control on an inactive tab", [](TestDriver& b) { return b.MakeRequest("btnSecondTab", "click", "", true); }},
        {"disabled menu entry", [](TestDriver& b) { return b.MakeRequest("Off1", "click", "", true); }},
        {"entry of a disabled menu", [](TestDriver& b) { return b.MakeRequest("Options1", "click", "", true); }},
        {"disabled edit's change", [](TestDriver& b) { return b.MakeRequest("edtLocked", "change", "", true); }},
        {"unknown control", [](TestDriver& b) { return b.MakeRequest("btnNowhere", "click", "", true); }},
        {"event the control does not offer",
         [](TestDriver& b) { return b.MakeRequest("btnSave", "change", "", true); }},
        {"asynchronous event without a control", [](TestDriver& b) { return b.MakeRequest("", "click", "", true); }},
        {"stale page instance",
         [](TestDriver& b) {
             // The stale and CSRF cases start from a request for a button that works and spoil a
             // single field, so nothing else can be the reason for the refusal.
             EventRequest r = b.MakeRequest("btnSave", "click", "", true);
             r.pageId = "0123456789abcdef0123456789abcdef";
             return r;
         }},
        {"no CSRF token",
         [](TestDriver& b) {
             EventRequest r = b.MakeRequest("btnSave", "click", "", true);
             r.csrfToken.clear();
             return r;
         }},
        {"wrong CSRF token",
         [](TestDriver& b) {
             EventRequest r = b.MakeRequest("btnSave", "click", "", false);
             // The last character becomes 'a', or 'b' if it was 'a' already, so the token is sure
             // to differ while its length stays right. The token must not be empty, as back()
             // needs a character.
             r.csrfToken.back() = r.csrfToken.back() == 'a' ? 'b' : 'a';
             return r;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        browser.Set("edtName", "Mallory");
        browser.Select("cboColour", "Blue");
        EventResult result = browser.Send(c.request(browser));
        // Only the refusal is checked here, not its kind; the routes tests check the HTTP
        // statuses.
        EXPECT_NE(result.status, EventStatus::Done);
        EXPECT_EQ(journal.clicks, 0);
        EXPECT_EQ(journal.saves, 0);
        // The empty name and "Red" are what the page starts with, so they show that the posted
        // "Mallory" and "Blue" were dropped together with the event.
        EXPECT_EQ(browser.Get<Edit>("edtName").Text(), "");
        EXPECT_EQ(browser.Get<ComboBox>("cboColour").Text(), "Red");
    }
    // The same values arrive with an accepted event.
    browser.Set("edtName", "Alice");
    EXPECT_EQ(browser.Click("btnSave").status, EventStatus::Done);
    EXPECT_EQ(browser.Get<Edit>("edtName").Text(), "Alice");
}

// All values travel with the one click on btnSave. The box on the active tab and the check box do
// change, which proves that the values were sent; the other four keep their first texts.
TEST_F(PageEvents, ValuesReachOnlyShownEnabledEditableControls)
{
    browser.Set("edtLocked", "changed");     // disabled
    browser.Set("edtReadOnly", "changed");   // read-only
    browser.Set("edtInHidden", "changed");   // in a hidden region
    browser.Set("edtSecondTab", "changed");  // on an inactive tab
    browser.Set("edtFirstTab", "changed");   // on the active tab
    browser.Check("chkActive", true);
    browser.Click("btnSave");
    EXPECT_EQ(browser.Get<Edit>("edtLocked").Text(), "locked");
    EXPECT_EQ(browser.Get<Edit>("edtReadOnly").Text(), "fixed");
    EXPECT_EQ(browser.Get<Edit>("edtInHidden").Text(), "inside");
    EXPECT_EQ(browser.Get<Edit>("edtSecondTab").Text(), "two");
    EXPECT_EQ(browser.Get<Edit>("edtFirstTab").Text(), "changed");
    EXPECT_TRUE(browser.Get<CheckBox>("chkActive").Checked());
}

// One rule where posted values are read: NUL nowhere, no control character in a one-line field.
// A value that breaks it refuses the whole event (no handler, no value taken) and the page says
// which field and why.
TEST_F(PageEvents, AValueWithAForbiddenCharacterRefusesTheEventNamingTheField)
{
    struct Case {
        const char* control;
        std::string value;
        const char* message;  // empty: taken
    };
    // Strings with a NUL are built with an explicit length, because a plain literal would end at
    // the NUL: "Ann\0Lee" counts 3 + 1 + 3 = 7. The messages name the field by its label, "Your
    // name", or by its id where the text shows edtHours_1. Quotes, markup and letters beyond ASCII
    // are accepted as they are.
    const Case cases[] = {
        {"edtName", std::string("Ann\0Lee", 7), "The field \"Your name\" holds a NUL character, which no field takes."},
        {"edtName", "ann@example.com\r\nBcc: all@example.com",
         "The field \"Your name\" holds a line break, a tab or another control character, which a one-line field "
         "does not take."},
        {"edtName", "tab\there",
         "The field \"Your name\" holds a line break, a tab or another control character, which a one-line field "
         "does not take."},
        {"edtHours_1", "8\x1b",
         "The field \"edtHours_1\" holds a line break, a tab or another control character, which a one-line field "
         "does not take."},
        {"edtName", "Zoë \"Ω\" <b>", ""},
        // A read-only box keeps what it shows, whatever comes back for it.
        {"edtReadOnly", std::string("x\0", 2), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        browser.ClearMessages();
        // The journal keeps counting through all cases, so each one compares with the count it
        // started from.
        const int saves = journal.saves;
        browser.Set(c.control, c.value);
        // This value is valid in itself. It must stay out when edtName or edtHours_1 is refused,
        // which shows that a refusal covers the whole event and not just the field at fault.
        browser.Set("edtFirstTab", "typed too");
        browser.Click("btnSave");
        const bool taken = *c.message == '\0';
        EXPECT_EQ(journal.saves, saves + (taken ? 1 : 0));
        EXPECT_EQ(browser.Messages(), taken ? std::vector<std::string>{"Saved"} : std::vector<std::string>{c.message});
        EXPECT_EQ(browser.Get<Edit>("edtFirstTab").Text(), taken ? "typed too" : "one");
        // The next case expects "one" if it is refused, so the box is put back. Submit sends the
        // value without running a handler and leaves the count of saves alone.
        browser.Set("edtFirstTab", "one");
        browser.Submit();
    }
}

// Each text is tried under both rules. RefusedCharacters gives a result that tests as false when
// the text is fine, hence the negation. No text here passes as one line but fails as many.
TEST(TextRule, NulNeverControlCharactersOnlyAsLineBreaksAndTabsOfMultiLineTexts)
{
    struct Case {
        std::string text;
        bool oneLine;
        bool manyLines;
    };
    // Two literals are split before "b" because b is a hex digit: written together, \x85b would be
    // read as one escape. The check has to look at characters and not at bytes: the euro sign is
    // E2 82 AC in UTF-8 and passes, although 82 taken as a code point would be a C1 control, while
    // C2 85 is U+0085 and is refused.
    const Case cases[] = {
        {"plain text, ümlauts and €", true, true},
        {std::string("a\0b", 3), false, false},
        {"a\tb", false, true},
        {"a\r\nb", false, true},
        {"a\x7f", false, false},
        {"a\x1b[31m", false, false},
        {"a\xc2\x85"
         "b",
         false, false},  // U+0085, a C1 control (next line)
        {"a\xc2\xa0"
         "b",
         true, true},  // U+00A0, a no-break space
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(!RefusedCharacters(c.text, TextLines::One), c.oneLine);
        EXPECT_EQ(!RefusedCharacters(c.text, TextLines::Many), c.manyLines);
    }
}

// The posted text must be a whole number that names an existing item. "1x" would select item 1 if
// only its leading digits were read, and "99999999999" does not fit into 32 bits. An ignored value
// leaves the selection where it was, without clearing it.
TEST_F(PageEvents, ListValuesOutsideTheItemsAreIgnored)
{
    struct Case {
        const char* posted;
        int comboIndex;  // expected afterwards; starts at 0
    };
    const Case cases[] = {{"3", 0}, {"-1", 0}, {"abc", 0}, {"1x", 0}, {"", 0}, {"99999999999", 0}, {"2", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.posted);
        // Both lists are set back on the server before each case, so the 0 expected afterwards
        // does not depend on the case before.
        browser.Get<ComboBox>("cboColour").SetItemIndex(0);
        browser.Get<RadioGroup>("rgSize").SetItemIndex(0);
        browser.Post("cboColour", c.posted);
        browser.Post("rgSize", c.posted);
        browser.Click("btnSave");
        // Only "2" gets through, and only for the combo box: its last item has index 2, while the
        // radio group has no such item.
        EXPECT_EQ(browser.Get<ComboBox>("cboColour").ItemIndex(), c.comboIndex);
        EXPECT_EQ(browser.Get<RadioGroup>("rgSize").ItemIndex(), 0);  // two items: only 0 and 1 exist
    }
    // Several posts under one name add up to a multiple selection. Of "", 2, 7 and 0 the empty
    // text and the 7 are dropped, and the rest comes back in ascending order as {0, 2}.
    browser.Post("lstPets", "");
    browser.Post("lstPets", "2");
    browser.Post("lstPets", "7");
    browser.Post("lstPets", "0");
    browser.Click("btnSave");
    EXPECT_EQ(browser.Get<ListBox>("lstPets").SelectedIndices(), (std::vector<int>{0, 2}));
}

TEST_F(PageEvents, AsyncAnswerCarriesOnlyWhatChanged)
{
    browser.Set("edtName", "Bob");
    browser.Change("edtName");
    EXPECT_EQ(browser.Get<Label>("lblEcho").Caption(), "Hello Bob");
    const std::string& answer = browser.LastAnswer();
    // The hx-swap-oob attribute makes htmx replace the element with the same id, wherever it
    // stands in the page. The whole element is compared, so a change in its markup shows up here
    // as well.
    EXPECT_NE(answer.find(R"(<span id="lblEcho" class="hw-label" hx-swap-oob="true">Hello Bob</span>)"),
              std::string::npos);
    EXPECT_EQ(answer.find("id=\"edtName\""), std::string::npos);  // the browser already shows it

    // A cell changed by a cell control's handler: that cell, not the grid.
    browser.Set("edtHours_2", "8");
    browser.Change("edtHours_2");
    // The cell comes inside a template element, because an HTML parser drops a td that stands
    // outside a table.
    EXPECT_NE(browser.LastAnswer().find(R"(<template><td id="sgHours-2-0" hx-swap-oob="true">row 2)"),
              std::string::npos);
    // The closing quote is part of the search: id="sgHours" would be the whole grid, and the
    // cell's id sgHours-2-0 does not match it.
    EXPECT_EQ(browser.LastAnswer().find("id=\"sgHours\""), std::string::npos);

    // A grid whose shape changed is sent whole.
    browser.Get<Grid>("sgHours").SetRowCount(4);
    browser.Click("btnSave");
    EXPECT_NE(browser.LastAnswer().find(R"(<table id="sgHours" class="hw-grid" hx-swap-oob="true">)"),
              std::string::npos);
}

TEST_F(PageEvents, MessageBoxOfAsyncHandlerIsInTheAnswer)
{
    browser.Click("btnSave");
    EXPECT_EQ(browser.Messages(), std::vector<std::string>{"Saved"});
    // The commands are JSON inside an HTML attribute, so each quote of the JSON has to appear as
    // &quot; or it would end the attribute early.
    EXPECT_NE(browser.LastAnswer().find(
                  R"(data-commands="[{&quot;type&quot;:&quot;message&quot;,&quot;text&quot;:&quot;Saved&quot;}]")"),
              std::string::npos);
    browser.ClearMessages();
    EXPECT_TRUE(browser.Messages().empty());
}

TEST_F(PageEvents, PageSwitchHappensAfterTheHandler)
{
    browser.Click("btnNext");  // a synchronous click
    EXPECT_TRUE(journal.oldPageCurrentInHandler);
    EXPECT_EQ(browser.PageName(), "frmSecond");
    EXPECT_EQ(journal.pagesDestroyed, 1);  // the old page is released

    // The first browser has already moved to frmSecond, so the asynchronous switch is tried with a
    // new visitor that still stands on the demo page.
    TestDriver other(*app);
    EventResult result = other.Click("btnNextAsync");
    EXPECT_TRUE(result.pageSwitched);  // the browser is told to load the page
    EXPECT_EQ(other.PageName(), "frmSecond");
}

TEST_F(PageEvents, UncaughtErrorBecomesMessageAndSessionStays)
{
    // The handler throws, yet the status is Done: the event itself was accepted, and the error
    // reaches the user as a message.
    EventResult result = browser.Click("btnFail");
    EXPECT_EQ(result.status, EventStatus::Done);
    EXPECT_EQ(browser.Messages(), std::vector<std::string>{"Database is gone"});
    EXPECT_FALSE(browser.Ended());
    EXPECT_EQ(browser.PageName(), "frmDemo");

    // A handler that fails after asking for another page stays on its page.
    browser.ClearMessages();
    browser.Click("btnSwitchThenFail");
    EXPECT_EQ(browser.PageName(), "frmDemo");
    EXPECT_EQ(browser.Messages(), std::vector<std::string>{"Cannot open the next page"});
    // A working click afterwards shows that neither failure has left the page or the session
    // unusable.
    browser.Click("btnSave");
    EXPECT_EQ(journal.saves, 1);
}

TEST_F(PageEvents, TerminateEndsSessionAndShowsText)
{
    for (const char* button : {"btnQuit", "btnQuitAsync"}) {
        SCOPED_TRACE(button);
        // Each button ends the session it is clicked in, so each gets a visitor of its own, and
        // the destroyed objects are counted from the value before the click.
        TestDriver visitor(*app);
        int destroyedBefore = journal.sessionObjectsDestroyed;
        visitor.Click(button);
        EXPECT_TRUE(visitor.Ended());
        EXPECT_EQ(visitor.EndText(), "Goodbye!");
        // The driver can still name its session, but the application no longer finds it by that
        // id, and the object kept in the session is already gone.
        EXPECT_EQ(app->FindSession(visitor.Session().Id()), nullptr);
        EXPECT_EQ(journal.sessionObjectsDestroyed, destroyedBefore + 1);
    }
}

TEST_F(PageEvents, RefreshQueuesSubmitClickScript)
{
    browser.Click("btnRefresh");
    EXPECT_EQ(browser.Scripts(), std::vector<std::string>{R"(SubmitClick("", "", false);)"});

    // Outside an asynchronous request the script goes into the page's start-up commands.
    browser.ClearCommands();
    browser.Click("btnRefreshSync");
    EXPECT_EQ(browser.Scripts(), std::vector<std::string>{R"(SubmitClick("", "", false);)"});
}

TEST_F(PageEvents, PlainSubmissionAppliesValuesAndRunsNoHandler)
{
    browser.Set("edtName", "Carol");
    EXPECT_EQ(browser.Submit().status, EventStatus::Done);
    EXPECT_EQ(browser.Get<Edit>("edtName").Text(), "Carol");
    EXPECT_EQ(journal.saves, 0);
}

TEST_F(PageEvents, MenuEntryAndNewWindow)
{
    browser.Click("Save1");
    EXPECT_EQ(journal.saves, 1);
    browser.Click("btnHelp");
    EXPECT_EQ(browser.NewWindows(), std::vector<std::string>{"/Files/help.html"});
    // The address must not carry a script: OpenNewWindow throws on this one before anything
    // reaches the browser.
    EXPECT_THROW(browser.Session().OpenNewWindow("javascript:alert(1)"), std::invalid_argument);
}

}  // namespace
}  // namespace hw::web::testing
