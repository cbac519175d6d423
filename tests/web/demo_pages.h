// Small pages that exercise the framework in the tests.
#pragma once

#include "web/basic_controls.h"
#include "web/grid.h"
#include "web/menu.h"
#include "web/page.h"
#include "web/tab_control.h"
#include "web/web_application.h"
#include "web/web_session.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace hw::web::testing {

// What the demo pages record; shared by the test and the pages of every session.
struct Journal {
    int clicks = 0;  // handlers of controls that must never fire
    // Raised by the Save button and by the Save1 menu item alike, so one use of each leaves 2.
    int saves = 0;
    // Both page classes add to this in their destructors, so the number alone does not tell which
    // page went.
    int pagesDestroyed = 0;
    int sessionObjectsDestroyed = 0;
    // Set by btnNext right after its ShowPage call: true when the session still gives the old page
    // as the current one while that page's handler runs.
    bool oldPageCurrentInHandler = false;
    bool handlerSawItsSession = false;  // WebSession::Current() inside a handler
};

// The application's per-session object.
struct SessionObject {
    // Keeps only a reference, and the destructor writes through it, so the Journal must outlive
    // every session that carries this object.
    explicit SessionObject(Journal& journal) : journal(journal) {}
    ~SessionObject() { ++journal.sessionObjectsDestroyed; }
    Journal& journal;
};

// The page that DemoPage's handlers switch to. It has one label and no handlers, so a test can
// tell it from DemoPage by its text, and its destruction shows in the journal.
class SecondPage : public Page {
public:
    SecondPage(WebSession& session, Journal& journal) : Page(session, "frmSecond", "Second"), journal_(journal)
    {
        Add<Label>("lblWelcome", "Welcome");
    }
    ~SecondPage() override { ++journal_.pagesDestroyed; }

private:
    Journal& journal_;
};

class DemoPage : public Page {
public:
    // Builds the whole control tree once. Handlers look up other controls by name when they fire,
    // not now, so a name passed to Get must match the one given to Add.
    DemoPage(WebSession& session, Journal& journal) : Page(session, "frmDemo", "Demo"), journal_(journal)
    {
        // Shared by controls a client must not be able to operate. One counter is enough, because
        // the expected value is zero whichever control is tried.
        auto never = [this](Control&) { ++journal_.clicks; };

        // edtName does not exist yet at this point; the label refers to it by name only.
        Add<Label>("lblName", "Your name:").SetFocusControl("edtName");
        Add<Edit>("edtName").OnAsyncChange = [this](Control&) {
            Get<Label>("lblEcho").SetCaption("Hello " + Get<Edit>("edtName").Text());
        };
        Add<Label>("lblEcho");
        Add<Edit>("edtReadOnly", "fixed").SetReadOnly(true);
        // Unlike the read-only edit above, this one is disabled and has a handler, so an accepted
        // change would show up in clicks.
        auto& locked = Add<Edit>("edtLocked", "locked");
        locked.SetEnabled(false);
        locked.OnAsyncChange = never;

        auto& colours = Add<ComboBox>("cboColour");
        colours.SetItems({"Red", "Green", "Blue"});
        // Set after the items, so that index 0 has an entry to select: "Red".
        colours.SetItemIndex(0);
        auto& size = Add<RadioGroup>("rgSize", "Size");
        size.SetItems({"Small", "Large"});
        size.SetItemIndex(0);
        auto& pets = Add<ListBox>("lstPets");
        pets.SetMultiSelect(true);
        pets.SetItems({"Cat", "Dog", "Fish"});
        Add<CheckBox>("chkActive", "Active");

        auto& hidden = Add<Region>("rgnHidden");
        hidden.SetVisible(false);
        // The button itself stays visible and enabled; only the region around it is hidden. This
        // covers the case where the state comes from the parent.
        hidden.Add<Button>("btnInHidden", "Hidden").OnAsyncClick = never;
        hidden.Add<Edit>("edtInHidden", "inside");
        auto& disabledRegion = Add<Region>("rgnDisabled");
        disabledRegion.SetEnabled(false);
        disabledRegion.Add<Button>("btnInDisabled", "Inside").OnAsyncClick = never;
        auto& disabled = Add<Button>("btnDisabled", "Disabled");
        disabled.SetEnabled(false);
        disabled.OnAsyncClick = never;

        auto& tabs = Add<TabControl>("tabPages");
        tabs.AddTab("tabFirst", "First").Add<Edit>("edtFirstTab", "one");
        auto& second = tabs.AddTab("tabSecond", "Second");
        second.Add<Edit>("edtSecondTab", "two");
        second.Add<Button>("btnSecondTab", "On tab").OnAsyncClick = never;

        auto& menu = Add<MenuBar>("mnuMain");
        auto& file = menu.AddItem("File1", "&File");
        file.AddItem("Save1", "&Save").OnAsyncClick = [this](Control&) { ++journal_.saves; };
        auto& off = file.AddItem("Off1", "&Off");
        off.SetEnabled(false);
        off.OnAsyncClick = never;
        auto& tools = menu.AddItem("Tools1", "&Tools");
        tools.SetEnabled(false);
        // Options1 is enabled, but its parent Tools1 is not, the reverse of Off1 under File1.
        tools.AddItem("Options1", "&Options").OnAsyncClick = never;

        auto& grid = Add<Grid>("sgHours", 3, 2);
        grid.SetCellText(0, 0, "Client");
        grid.SetCellColor(0, 0, 0xD3D3D3);
        // Row 0 holds the heading, so the edits go into rows 1 and 2 as edtHours_1 and edtHours_2.
        for (int row = 1; row < 3; ++row) {
            auto& hours = grid.SetCellControl<Edit>(row, 1, "edtHours_" + std::to_string(row), "0");
            // The tag carries the row to the handler: a change in edtHours_2 writes "row 2" into
            // cell (2, 0).
            hours.SetTag(row);
            hours.OnAsyncChange = [this](Control& sender) {
                Get<Grid>("sgHours").SetCellText(sender.Tag(), 0, "row " + std::to_string(sender.Tag()));
            };
        }

        Add<Button>("btnSave", "Save").OnAsyncClick = [this](Control&) {
            ++journal_.saves;
            // Compares addresses, so it is true only for this very session object.
            journal_.handlerSawItsSession = WebSession::Current() == &Session();
            Session().ShowMessage("Saved");
        };
        Add<Button>("btnNext", "Next").OnClick = [this](Control&) {
            Session().ShowPage(std::make_unique<SecondPage>(Session(), journal_));
            journal_.oldPageCurrentInHandler = &Session().CurrentPage() == this;
            // Touches the old page after the switch was asked for, so the page object must live at
            // least until its handler returns.
            Get<Label>("lblEcho").SetCaption("still here");
        };
        Add<Button>("btnNextAsync", "Next").OnAsyncClick = [this](Control&) {
            Session().ShowPage(std::make_unique<SecondPage>(Session(), journal_));
        };
        // Gives back the request's cookie "color" as the cookie "seen".
        Add<Button>("btnRemember", "Remember").OnAsyncClick = [this](Control&) {
            Session().SetCookie({"seen", Session().RequestCookie("color") + "-seen", std::chrono::seconds(60)});
        };
        Add<Button>("btnFail", "Fail").OnAsyncClick = [](Control&) { throw std::runtime_error("Database is gone"); };
        Add<Button>("btnSwitchThenFail", "Switch").OnAsyncClick = [this](Control&) {
            // The switch is asked for before the throw, so a test can see what becomes of a new
            // page when its handler fails.
            Session().ShowPage(std::make_unique<SecondPage>(Session(), journal_));
            throw std::runtime_error("Cannot open the next page");
        };
        Add<Button>("btnQuit", "Quit").OnClick = [this](Control&) { Session().Terminate("Goodbye!"); };
        Add<Button>("btnQuitAsync", "Quit").OnAsyncClick = [this](Control&) { Session().Terminate("Goodbye!"); };
        Add<Button>("btnRefresh", "Refresh").OnAsyncClick = [this](Control&) { Session().SubmitClick("", "", false); };
        Add<Button>("btnRefreshSync", "Refresh").OnClick = [this](Control&) { Session().SubmitClick("", "", false); };
        Add<Button>("btnLogin", "Login").OnAsyncClick = [this](Control&) { Session().RegenerateId(); };
        Add<Button>("btnHelp", "Help").OnAsyncClick = [this](Control&) { Session().OpenNewWindow("/Files/help.html"); };
    }
    ~DemoPage() override { ++journal_.pagesDestroyed; }

private:
    Journal& journal_;
};

// An application whose sessions start at DemoPage; no sweeping thread (tests sweep by hand).
inline std::unique_ptr<WebApplication> MakeDemoApplication(Journal& journal, WebSettings settings = {})
{
    // Overwrites whatever the caller passed for this setting, and must come before the settings
    // are moved into the application.
    settings.sweepInterval = std::chrono::milliseconds(0);
    auto application = std::make_unique<WebApplication>(std::move(settings));
    // Both callbacks hold the journal by reference, so it must outlive the application.
    application->OnNewSession = [&journal](WebSession& session) { session.EmplaceData<SessionObject>(journal); };
    application->CreateStartPage = [&journal](WebSession& session) {
        return std::make_unique<DemoPage>(session, journal);
    };
    return application;
}

}  // namespace hw::web::testing
