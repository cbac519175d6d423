// The translator against small language files: which texts of a page change, which stay.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "localizer/localizer.h"
#include "config/test_files.h"
#include "config/text_file.h"
#include "web/basic_controls.h"
#include "web/menu.h"
#include "web/page.h"
#include "web/testing/test_driver.h"
#include "web/web_application.h"

namespace hw {
namespace {

// A login-like page with a skipped region and a menu.
class SamplePage : public web::Page {
public:
    // The tests expect exactly these texts where nothing is translated. A key is made of the
    // page's name, the control's name and the property, as in frmLogin.btnOK.Caption; menu items
    // go by their own names, as in frmLogin.Logout1.Caption, without that of the menu bar.
    explicit SamplePage(web::WebSession& session) : web::Page(session, "frmLogin", "Login")
    {
        Add<web::Label>("lblLogin", "Login ID:");
        Add<web::Button>("btnOK", "OK").SetHint("Log in");
        Add<web::Button>("btnCancel", "Cancel");
        Add<web::ComboBox>("cboLogin").SetItems({"alice", "bob"});
        auto& skipped = Add<web::Region>("rgnSkipped");
        // The tag takes the region out of the translation. lblDeep sits one region further in, to
        // show that the tag reaches beyond the direct children.
        skipped.SetTag(-1);
        skipped.Add<web::Label>("lblInside", "Inside");
        skipped.Add<web::Region>("rgnInner").Add<web::Label>("lblDeep", "Deep");
        Add<web::MenuBar>("IWMenu1").AddItem("File1", "&File").AddItem("Logout1", "Log&out");
    }
};

class LocalizerTest : public ::testing::Test {
protected:
    // Sets the path of the language file but does not write it, so each test decides what it holds
    // or whether it exists at all.
    LocalizerTest()
    {
        web::WebSettings settings;
        settings.sweepInterval = std::chrono::milliseconds(0);
        app_ = std::make_unique<web::WebApplication>(settings);
        app_->CreateStartPage = [](web::WebSession& session) { return std::make_unique<SamplePage>(session); };
        browser_ = std::make_unique<web::TestDriver>(*app_);
        translator_.LanguageFile = folder_.Path() + "Test.lng";
    }

    // The text is encoded first and written as bytes, so that the byte-order mark and the line
    // ends reach the file as the test gives them.
    void WriteLanguageFile(const std::string& text, TextEncoding encoding = TextEncoding::Utf8)
    {
        test::WriteBytes(translator_.LanguageFile, EncodeText(text, encoding));
    }
    web::Page& Page() { return browser_->CurrentPage(); }
    std::string CaptionOf(const char* name) { return Page().Find(name)->Caption(); }

    // The driver is built on *app_ and declared after it, so it is destroyed first.
    test::TempDir folder_;
    std::unique_ptr<web::WebApplication> app_;
    std::unique_ptr<web::TestDriver> browser_;
    TLocalizer translator_;
};

// Caption and hint of a control are separate keys: the button's hint stays English though its
// caption changes.
TEST_F(LocalizerTest, AFileWithOneKeyChangesOnlyThatText)
{
    WriteLanguageFile("[Translations]\nfrmLogin.btnOK.Caption=Anmelden\n");
    translator_.TranslateForm(Page());

    EXPECT_EQ(CaptionOf("btnOK"), "Anmelden");
    EXPECT_EQ(Page().Find("btnOK")->Hint(), "Log in");
    EXPECT_EQ(CaptionOf("lblLogin"), "Login ID:");
    EXPECT_EQ(CaptionOf("btnCancel"), "Cancel");
    EXPECT_EQ(Page().Caption(), "Login");
}

// The key frmlogin.caption, with no control in between, stands for the page's own caption. The "&"
// of a menu text is kept as it is written in the file.
TEST_F(LocalizerTest, KeysMatchInAnyLetterCaseAndEmptyValuesKeepTheEnglish)
{
    WriteLanguageFile(
        "[TRANSLATIONS]\n"
        "FRMLOGIN.BTNOK.CAPTION=Anmelden\n"
        "frmlogin.caption=Anmeldung\n"
        "frmLogin.btnOK.hint=Jetzt anmelden\n"
        "frmLogin.lblLogin.Caption=\n"
        "frmLogin.cboLogin.Items=x;y\n"
        "frmLogin.Logout1.Caption=&Abmelden\n");
    translator_.TranslateForm(Page());

    EXPECT_EQ(CaptionOf("btnOK"), "Anmelden");
    EXPECT_EQ(Page().Caption(), "Anmeldung");
    EXPECT_EQ(Page().Find("btnOK")->Hint(), "Jetzt anmelden");
    EXPECT_EQ(CaptionOf("lblLogin"), "Login ID:");
    EXPECT_EQ(CaptionOf("Logout1"), "&Abmelden");
    // The lists of web pages keep their entries.
    EXPECT_EQ(Page().Get<web::ComboBox>("cboLogin").Items(), (std::vector<std::string>{"alice", "bob"}));
}

// The file has keys for the region and both labels, so only the tag can keep their texts. The
// changed btnCancel proves that the file was read.
TEST_F(LocalizerTest, ARegionTaggedMinusOneIsSkippedWithEverythingInside)
{
    WriteLanguageFile(
        "[Translations]\n"
        "frmLogin.rgnSkipped.Hint=skipped\n"
        "frmLogin.lblInside.Caption=Innen\n"
        "frmLogin.lblDeep.Caption=Tief\n"
        "frmLogin.btnCancel.Caption=Abbrechen\n");
    translator_.TranslateForm(Page());

    EXPECT_EQ(Page().Find("rgnSkipped")->Hint(), "");
    EXPECT_EQ(CaptionOf("lblInside"), "Inside");
    EXPECT_EQ(CaptionOf("lblDeep"), "Deep");
    EXPECT_EQ(CaptionOf("btnCancel"), "Abbrechen");
}

// Read as UTF-8 these bytes would give neither the key nor the "ß". The "\r" of the line end must
// not become part of the caption.
TEST_F(LocalizerTest, AFileWithAByteOrderMarkIsReadInItsEncoding)
{
    WriteLanguageFile("[Translations]\r\nfrmLogin.btnCancel.Caption=Schließen\r\n", TextEncoding::Utf16LeBom);
    translator_.TranslateForm(Page());
    EXPECT_EQ(CaptionOf("btnCancel"), "Schließen");
}

// Letter case does not count here either, and blanks around the "=" belong neither to the key nor
// to the value. The line "a=b=c" is read as the key "a" with the value "b=c", so a search for
// "a=b" finds nothing and gives the text back.
TEST_F(LocalizerTest, MessagesAreLookedUpByTheirWholeEnglishText)
{
    WriteLanguageFile(
        "[Messages]\n"
        "Saved=Gespeichert\n"
        "Invalid login = Ungültige Anmeldung\n"
        "Empty=\n"
        "a=b=c\n");
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"Saved", "Gespeichert"},
        {"saved", "Gespeichert"},
        {"Invalid login", "Ungültige Anmeldung"},
        {"Empty", "Empty"},
        {"Not in the file", "Not in the file"},
        // A text with "=" cannot be a key: the file's key ends at the first "=".
        {"a=b", "a=b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(translator_.TranslateText(c.text), c.expected) << c.text;
}

// The same translator serves both calls and is not told of the change. Both files have the same
// size, as "Gespeichert" takes 11 bytes and so does "Enregistré", with two for the "é"; a
// comparison of sizes alone would miss the edit.
TEST_F(LocalizerTest, AnEditedFileTakesEffectAtTheNextCall)
{
    WriteLanguageFile("[Messages]\nSaved=Gespeichert\n");
    EXPECT_EQ(translator_.TranslateText("Saved"), "Gespeichert");
    WriteLanguageFile("[Messages]\nSaved=Enregistré\n");
    EXPECT_EQ(translator_.TranslateText("Saved"), "Enregistré");
}

// Three ways to have no file: an empty path, a missing file, and a folder where the file should
// be. None may throw, since the program has to go on in English.
TEST_F(LocalizerTest, WithoutAReadableFileNothingIsTranslated)
{
    for (const std::string& file : {std::string(), folder_.Path() + "Missing.lng", folder_.Path()}) {
        translator_.LanguageFile = file;
        EXPECT_EQ(translator_.TranslateText("Saved"), "Saved") << file;
        translator_.TranslateForm(Page());
        EXPECT_EQ(CaptionOf("btnOK"), "OK") << file;
    }
}

}  // namespace
}  // namespace hw
