// The login page against each test database: the list, the outcomes of OK, the session id, the
// password kept out of every answer, translation.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "session/device_token.h"
#include "session/login_page.h"
#include "session_fixture.h"

namespace hw::test {
namespace {

using Items = std::vector<std::string>;

// Drives the login page the way a user would: a test adds employees through its fixture, opens a
// browser on the login page, logs in and then looks at the page reached, the messages and the
// session's state. Browsers of one fixture share the database and the application but have
// sessions of their own, so one can stay logged in while another starts at the login page. The
// translation tests at the end use a separate fixture class, which has to write the language file
// and option before a browser opens.
class LoginPageTest : public ::testing::TestWithParam<std::string> {
protected:
    LoginPageTest() : fixture_(GetParam()) {}
    SessionFixture fixture_;
};

TEST_P(LoginPageTest, ListsActiveEmployeeIdsAfterTheNoSelectionEntry)
{
    // Added out of order and with one inactive account: the expected list drops bob and sorts the
    // rest by ID after the first entry. The names given here do not appear in it.
    fixture_.AddEmployee("zoe", "pw", UserLevel::User, EmployeeState::Active, "Zoe Active");
    fixture_.AddEmployee("bob", "pw", UserLevel::User, EmployeeState::Inactive);
    fixture_.AddEmployee("carl", "pw", UserLevel::Manager, EmployeeState::Active, "Carl");
    auto browser = fixture_.Browser();

    ASSERT_EQ(browser->PageName(), "frmLogin");
    const auto& list = browser->Get<web::ComboBox>("cboLogin");
    // The Administrator account is created on the first showing of the list.
    EXPECT_EQ(list.Items(), (Items{"-- No Selection --", "Administrator", "carl", "zoe"}));
    // With index 0 the page starts on the entry that stands for no account, so pressing OK at once
    // is answered with "Invalid login".
    EXPECT_EQ(list.ItemIndex(), 0);
}

TEST_P(LoginPageTest, OkChecksTheChosenIdAndPassword)
{
    fixture_.AddEmployee("alice", "Secret", UserLevel::Manager);
    // The apostrophe would end an SQL text literal early if the ID were pasted into a statement
    // unchanged; the fourth case logs in with it.
    fixture_.AddEmployee("o'neil", "pw");
    struct Case {
        std::string id;
        std::string password;
        std::string message;  // empty: logged in
    };
    // The third case differs from the stored password in one letter's case, so the comparison must
    // respect case. The last has alice's right password but no account chosen, and gets the
    // message about the login, not the one about the password.
    const Case cases[] = {
        {"alice", "Secret", ""},
        {"alice", "  Secret ", ""},  // the entry is trimmed
        {"alice", "secret", "Invalid password"},
        {"o'neil", "pw", ""},
        {"-- No Selection --", "Secret", "Invalid login"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id + " / " + c.password);
        // A new browser for each case, so that neither a login nor a message of the case before is
        // still there.
        auto browser = fixture_.Browser();
        SessionFixture::LogIn(*browser, c.id, c.password);
        if (c.message.empty()) {
            EXPECT_EQ(browser->PageName(), "frmTimesheet");
            const SessionState& state = SessionFixture::User(*browser).state;
            EXPECT_EQ(state.LoginID, c.id);
            EXPECT_EQ(state.EmployeeID, c.id);
            EXPECT_EQ(browser->Messages(), Items{});
        } else {
            EXPECT_EQ(browser->PageName(), "frmLogin");
            EXPECT_EQ(browser->Messages(), Items{c.message});
            // A refused attempt must leave no trace of the ID it tried in the session.
            EXPECT_EQ(SessionFixture::User(*browser).state.LoginID, "");
        }
    }
}

TEST_P(LoginPageTest, AnIdRemovedSinceTheListWasShownIsAnInvalidLoginAndLeavesTheList)
{
    fixture_.AddEmployee("alice", "pw");
    fixture_.AddEmployee("gone", "pw");
    auto browser = fixture_.Browser();
    // Deleted behind the page's back, after the list was drawn: the browser still offers "gone"
    // and can select it.
    fixture_.Database().Connection().Execute("DELETE FROM Employees WHERE EmployeeID='gone'");

    SessionFixture::LogIn(*browser, "gone", "pw");

    EXPECT_EQ(browser->PageName(), "frmLogin");
    EXPECT_EQ(browser->Messages(), Items{"Invalid login"});
    // The answer redraws the list as it stands now.
    EXPECT_EQ(browser->Get<web::ComboBox>("cboLogin").Items(), (Items{"-- No Selection --", "Administrator", "alice"}));
}

TEST_P(LoginPageTest, LoggingInGivesTheSessionANewIdAndStartsAtTheCurrentPeriod)
{
    fixture_.AddEmployee("alice", "pw", UserLevel::Administrator);
    auto browser = fixture_.Browser();
    // A copy, because the login replaces the session's ID and the old one is looked up afterwards.
    const std::string oldId = browser->Session().Id();
    // Values other than zero are planted before the login, so that the zeros expected at the end
    // prove a reset and not just an untouched default.
    SessionFixture::User(*browser).state.TimeSheetDate = 45000;
    SessionFixture::User(*browser).state.BillingType = 2;

    const web::EventResult result = SessionFixture::LogIn(*browser, "alice", "pw");

    ASSERT_EQ(browser->PageName(), "frmTimesheet");
    EXPECT_FALSE(result.newSessionId.empty());
    EXPECT_NE(browser->Session().Id(), oldId);
    // The session must be reachable under its new ID alone; an ID known from before the login
    // finds nothing.
    EXPECT_EQ(fixture_.App().FindSession(oldId), nullptr);
    EXPECT_EQ(SessionFixture::User(*browser).state.SecurityLevel, UserLevel::Administrator);
    EXPECT_EQ(SessionFixture::User(*browser).state.TimeSheetDate, 0);
    EXPECT_EQ(SessionFixture::User(*browser).state.BillingType, 0);
}

TEST_P(LoginPageTest, ABrowserThatLoggedInBeforeGetsInWhileManyAddressesGuess)
{
    fixture_.AddEmployee("alice", "Secret");
    fixture_.AddEmployee("bob", "pw");
    // Each login from an address of its own: no address the account knows helps it.
    int addresses = 0;
    // The request is built by hand instead of through Click so that the client address can be set
    // before sending. The counter is raised first, so the six logins of this test end in 1 to 6
    // and no two share an address.
    auto logInFromNewAddress = [&](web::TestDriver& browser, const std::string& id, const std::string& password) {
        browser.Select("cboLogin", id);
        browser.Set("edtPassword", password);
        web::EventRequest request = browser.MakeRequest("btnOK", "click", {}, true);
        request.clientAddress = "198.51.100." + std::to_string(++addresses);
        return browser.Send(std::move(request));
    };
    auto cookieAfterLogin = [&](const std::string& id, const std::string& password) {
        auto browser = fixture_.Browser();
        const web::EventResult result = logInFromNewAddress(*browser, id, password);
        EXPECT_EQ(browser->PageName(), "frmTimesheet");
        EXPECT_EQ(result.cookies.size(), 1u);
        // EXPECT goes on after a failure, so this check keeps cookies[0] from being read on an
        // empty list. ASSERT is no choice here: it returns without a value, which a lambda
        // returning a string does not allow.
        if (!result.cookies.empty()) {
            EXPECT_GE(result.cookies[0].maxAge, std::chrono::hours(30 * 24)) << "a long-lived cookie";
        }
        return browser->Cookie(DeviceTokens::kCookieName);
    };
    const std::string alices = cookieAfterLogin("alice", "Secret");
    const std::string bobs = cookieAfterLogin("bob", "pw");
    // Stops the test when there is no cookie, since back() on an empty string is undefined.
    ASSERT_FALSE(alices.empty());
    std::string forged = alices;
    // Changes exactly one character whatever it was: a '0' becomes '1', anything else becomes '0'.
    // The result keeps the length of the real cookie but can never equal it.
    forged.back() = forged.back() == '0' ? '1' : '0';

    // Wrong passwords from many addresses, each new: they use up what new addresses may try.
    for (int i = 0; i < 100; ++i) {
        // These attempts go straight to the process-wide throttle instead of through the page, and
        // name the same account as the logins below.
        LoginThrottle::Admission admission =
            LoginThrottle::Shared().Admit({Secret::Password, "alice", "10.0.0." + std::to_string(i), {}});
        // No guess is handed out once the throttle refuses. An admitted one must be reported as
        // failed: a guess dropped without an outcome gives its turn back, and the budget would not
        // be used up.
        if (admission.guess)
            admission.guess->Failed();
    }
    struct Case {
        const char* name;
        std::string cookie;
        bool getsIn;
    };
    // The right password is sent in all four cases, so the cookie alone decides. Bob's cookie is
    // genuine but was issued to a different account, and the forged one is a single character away
    // from the one that works.
    const Case cases[] = {
        {"no cookie", "", false},
        {"another account's cookie", bobs, false},
        {"a forged cookie", forged, false},
        {"the browser alice logged in from", alices, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto browser = fixture_.Browser();
        if (!c.cookie.empty())
            browser->SetCookie(DeviceTokens::kCookieName, c.cookie);
        logInFromNewAddress(*browser, "alice", "Secret");
        EXPECT_EQ(browser->PageName(), c.getsIn ? "frmTimesheet" : "frmLogin");
        if (!c.getsIn) {
            ASSERT_EQ(browser->Messages().size(), 1u);
            EXPECT_TRUE(browser->Messages()[0].starts_with("Too many failed attempts.")) << browser->Messages()[0];
        }
    }
}

TEST_P(LoginPageTest, TheTypedPasswordNeverReachesTheBrowser)
{
    // An unusual text, so that finding it in a page cannot be a coincidence with some other word.
    const std::string password = "Zq7-unique-pw";
    fixture_.AddEmployee("alice", password);
    auto browser = fixture_.Browser();

    // The wrong entry contains the right password, so searching for the right one finds either of
    // them if the entry is sent back.
    SessionFixture::LogIn(*browser, "alice", password + "x");
    ASSERT_EQ(browser->Messages(), Items{"Invalid password"});
    EXPECT_EQ(browser->LastAnswer().find(password), std::string::npos);
    EXPECT_EQ(browser->RenderPage().find(password), std::string::npos);
    // The box on the server is emptied as well, so drawing the page again has no typed password to
    // put in it.
    EXPECT_EQ(browser->Get<web::Edit>("edtPassword").Text(), "");

    SessionFixture::LogIn(*browser, "alice", password);
    ASSERT_EQ(browser->PageName(), "frmTimesheet");
    EXPECT_EQ(browser->RenderPage().find(password), std::string::npos);
}

TEST_P(LoginPageTest, AnIdHoldingMarkupIsShownAsTextAndLogsIn)
{
    const std::string id = "<b>&x</b>";
    fixture_.AddEmployee(id, "pw");
    auto browser = fixture_.Browser();

    const std::string html = browser->RenderPage();
    // The ID must appear escaped and, by the next check, nowhere in its raw form, where a browser
    // would read it as markup. The login below still uses the raw ID, and the session stores it
    // unescaped.
    EXPECT_NE(html.find("&lt;b&gt;&amp;x&lt;/b&gt;"), std::string::npos);
    EXPECT_EQ(html.find(id), std::string::npos);

    SessionFixture::LogIn(*browser, id, "pw");
    EXPECT_EQ(browser->PageName(), "frmTimesheet");
    EXPECT_EQ(SessionFixture::User(*browser).state.EmployeeID, id);
}

TEST_P(LoginPageTest, CancelLeadsToAPageThatOffersTheLoginAgain)
{
    auto browser = fixture_.Browser();
    browser->Click("btnCancel");
    ASSERT_EQ(browser->PageName(), "frmLoginCancelled");
    EXPECT_EQ(browser->Get<web::Label>("lblCancelled").Caption(), "Login cancelled.");

    browser->Click("btnLoginAgain");
    EXPECT_EQ(browser->PageName(), "frmLogin");
}

// With the machine option TypedLoginID the page lists no account: the ID is typed, and a wrong
// ID, a wrong password and an inactive account get the same answer.
TEST_P(LoginPageTest, ATypedLoginIdTellsNothingAboutWhichIdsExist)
{
    fixture_.AddEmployee("alice", "Secret");
    fixture_.AddEmployee("bob", "pw", UserLevel::User, EmployeeState::Inactive);
    // The option lives in the machine's INI file, whose path comes from the configuration, and not
    // in the shared options. It is saved before the first browser opens, as the very first case
    // already expects the typed form of the page.
    TConfig cfg = fixture_.ReadConfig();
    IniFile ini = IniFile::Open(cfg.MachineIniFile, cfg.Formats());
    ini.WriteString("Options", "TypedLoginID", "1");
    ini.Save(FileMode::Private);

    struct Case {
        std::string id;
        std::string password;
        bool loggedIn;
    };
    // The blanks around the first ID are trimmed. Bob's password is right and he is refused for
    // being inactive, yet his answer must read the same as the one for an unknown ID.
    const Case cases[] = {
        {" alice ", "Secret", true}, {"alice", "secret", false}, {"nobody", "Secret", false}, {"bob", "pw", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id + " / " + c.password);
        auto browser = fixture_.Browser();
        // Hiding the list is not enough, since IDs left in the HTML could still be read there. The
        // page is therefore searched for both an added account and the Administrator.
        EXPECT_FALSE(browser->Get<web::ComboBox>("cboLogin").Visible());
        const std::string page = browser->RenderPage();
        EXPECT_EQ(page.find("alice"), std::string::npos);
        EXPECT_EQ(page.find("Administrator"), std::string::npos);
        EXPECT_NE(page.find("autocomplete=\"username\""), std::string::npos);
        browser->Set("edtLogin", c.id);
        browser->Set("edtPassword", c.password);
        browser->Click("btnOK");
        EXPECT_EQ(browser->PageName(), c.loggedIn ? "frmTimesheet" : "frmLogin");
        EXPECT_EQ(browser->Messages(), c.loggedIn ? Items{} : Items{"Invalid login"});
    }
}

// Password managers fill the password box of the login page (and only that one is "current").
TEST_P(LoginPageTest, ThePasswordBoxIsTheCurrentPasswordForPasswordManagers)
{
    auto browser = fixture_.Browser();
    const std::string page = browser->RenderPage();
    EXPECT_NE(page.find("id=\"edtPassword\""), std::string::npos);
    const std::size_t box = page.find("id=\"edtPassword\"");
    // Cuts the search down to the rest of this one tag, so an autocomplete attribute of another
    // box cannot satisfy the check. The attribute has to come after the id in the tag to be found.
    const std::size_t end = page.find('>', box);
    EXPECT_NE(page.substr(box, end - box).find("autocomplete=\"current-password\""), std::string::npos)
        << page.substr(box, end - box);
}

// The Administrator made with the initial password, and an account whose password an
// administrator set with "must change", choose a new password before any other page opens.
TEST_P(LoginPageTest, TheInitialPasswordMustBeChangedBeforeAnyOtherPageOpens)
{
    auto browser = fixture_.Browser();  // the list makes the Administrator account
    SessionFixture::LogIn(*browser, "Administrator", "plumb");
    ASSERT_EQ(browser->PageName(), "frmChangePassword");
    // Nothing else opens: a forged event of another page is refused and the page is drawn again.
    EXPECT_NE(browser->Send(browser->MakeRequest("ManageEmployees1", "click", "", true)).status,
              web::EventStatus::Done);
    browser->RenderPage();
    EXPECT_EQ(browser->PageName(), "frmChangePassword");

    struct Case {
        std::string current, next, repeated, message;
    };
    // Each row breaks one rule and keeps those checked by the rows before it. In the second the
    // two new entries agree but are empty; in the fourth they agree and the current password is
    // right, but nothing would change.
    const Case refused[] = {
        {"wrong", "New-pw-1", "New-pw-1", "The current password is not correct."},
        {"plumb", "", "", "You must enter a new password."},
        {"plumb", "New-pw-1", "New-pw-2", "The two new passwords differ."},
        {"plumb", "plumb", "plumb", "The new password must differ from the current one."},
    };
    for (const Case& c : refused) {
        // Messages are compared as a whole list, so those of the row before have to go first.
        browser->ClearMessages();
        browser->Set("edtCurrentPassword", c.current);
        browser->Set("edtNewPassword", c.next);
        browser->Set("edtRepeatPassword", c.repeated);
        browser->Click("btnOK");
        EXPECT_EQ(browser->Messages(), Items{c.message});
        EXPECT_EQ(browser->PageName(), "frmChangePassword");
    }
    // The current password is still accepted after the four refusals, which shows that none of
    // them stored a new one.
    browser->Set("edtCurrentPassword", "plumb");
    browser->Set("edtNewPassword", "New-pw-1");
    browser->Set("edtRepeatPassword", "New-pw-1");
    browser->Click("btnOK");
    ASSERT_EQ(browser->PageName(), "frmTimesheet");

    // The next login goes straight on, with the new password only.
    auto again = fixture_.Browser();
    SessionFixture::LogIn(*again, "Administrator", "plumb");
    EXPECT_EQ(again->Messages(), Items{"Invalid password"});
    SessionFixture::LogIn(*again, "Administrator", "New-pw-1");
    EXPECT_EQ(again->PageName(), "frmTimesheet");

    // A logged-in user whose password an administrator marks "must change" meets the page at
    // the next request.
    fixture_.AddEmployee("alice", "pw");
    auto alice = fixture_.Browser();
    SessionFixture::LogIn(*alice, "alice", "pw");
    ASSERT_EQ(alice->PageName(), "frmTimesheet");
    // Set before the administrator's browser opens, so that its page is built with the option on;
    // the employee is then picked by the bare ID.
    fixture_.SaveSharedOptions([](TConfig& cfg) { cfg.IDsInFirstColumn = true; });
    auto admin = fixture_.LoggedIn("Administrator", UserLevel::Administrator, PageKind::ManageEmployees);
    admin->Select("cboEmployee", "alice");
    admin->Change("cboEmployee");
    admin->Click("btnEdit");
    admin->Check("chkMustChangePassword", true);
    admin->Click("btnSave");
    alice->Click("Reports1");
    EXPECT_EQ(alice->PageName(), "frmChangePassword");
}

// Supplies the database names that GetParam() returns to the fixture. The translation tests below
// use TEST_F and are not repeated by it.
HW_INSTANTIATE_DATABASE_TESTS(LoginPageTest);

// Translation needs no particular database.
class LoginTranslationTest : public ::testing::Test {
protected:
    LoginTranslationTest() : fixture_("sqlite") {}

    // Selects the language in the shared options and writes its file under the data folder. An
    // entry under [Translations] is keyed by page, control and property, as in
    // frmLogin.btnOK.Caption; one under [Messages] is keyed by the English text itself. Call it
    // before opening a browser.
    void UseLanguage(const std::string& language, const std::string& file)
    {
        fixture_.SaveSharedOptions([&](TConfig& cfg) { cfg.Language = language; });
        WriteBytes(fixture_.DataFolder() + "Languages/" + language + ".lng", file);
    }

    SessionFixture fixture_;
};

TEST_F(LoginTranslationTest, ThePageIsTranslatedButTheLoginMessagesStayEnglish)
{
    // The file names OK but neither Cancel nor the label, which must keep their built-in texts. It
    // also translates "Invalid login", so the English message expected below shows that the entry
    // is not used for it.
    UseLanguage("Test",
                "[Translations]\nfrmLogin.btnOK.Caption=Anmelden\n"
                "[Messages]\nInvalid login=Ungültige Anmeldung\nSaved=Gespeichert\n");
    auto browser = fixture_.Browser();

    EXPECT_EQ(browser->Get<web::Button>("btnOK").Caption(), "Anmelden");
    EXPECT_EQ(browser->Get<web::Button>("btnCancel").Caption(), "Cancel");
    EXPECT_EQ(browser->Get<web::Label>("lblLogin").Caption(), "Login ID:");

    // Nothing was selected, so OK is refused without the test having to add an employee.
    browser->Click("btnOK");
    EXPECT_EQ(browser->Messages(), Items{"Invalid login"});
    // Texts that go through the session's translation do change.
    EXPECT_EQ(SessionFixture::User(*browser).TranslateMessage("Saved"), "Gespeichert");
}

TEST_F(LoginTranslationTest, EnglishAndUnsafeLanguageNamesTranslateNothing)
{
    // The second name would lead out of the Languages folder to the Test.lng that is written
    // directly in the data folder below.
    for (const std::string& language : {std::string("English"), std::string("../Test")}) {
        SCOPED_TRACE(language);
        UseLanguage("Test", "[Translations]\nfrmLogin.btnOK.Caption=Anmelden\n[Messages]\nSaved=Gespeichert\n");
        // A file for English does exist and would turn OK into "Sign in"; the built-in text has to
        // win all the same.
        WriteBytes(fixture_.DataFolder() + "Languages/English.lng",
                   "[Translations]\nfrmLogin.btnOK.Caption=Sign in\n[Messages]\nSaved=Stored\n");
        WriteBytes(fixture_.DataFolder() + "Test.lng", "[Translations]\nfrmLogin.btnOK.Caption=Outside\n");
        // Replaces the "Test" that UseLanguage selected above, so it must come after that call and
        // before the browser opens.
        fixture_.SaveSharedOptions([&](TConfig& cfg) { cfg.Language = language; });
        auto browser = fixture_.Browser();

        // The three files carry three different captions, so a wrong one in the failure output
        // tells which file was read.
        EXPECT_EQ(browser->Get<web::Button>("btnOK").Caption(), "OK");
        EXPECT_EQ(SessionFixture::User(*browser).TranslateMessage("Saved"), "Saved");
    }
}

}  // namespace
}  // namespace hw::test
