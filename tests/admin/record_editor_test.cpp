// The record editors, as one table over the seven pages: new, edit and save, rename with the
// cascade into every referring table, a rename to a taken ID, deleting, the checks on saving and
// the maximum lengths.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "admin/admin_fixture.h"
#include "admin/references.h"
#include "data/password_hash.h"
#include "web/basic_controls.h"

namespace hw::test {
namespace {

using RecordEditorTest = AdminPageTest;

// Runs the same checks over the editor pages listed in kEditors, taking control names, columns and
// lengths from each page's EditorLayout instead of spelling them out. The helpers act on the page
// through the TestDriver, and the tests compare its controls and messages with what the database
// then holds. FillFields and ExpectFilled belong together: what one types for a field kind is what
// the other expects, so a change to one needs the same change in the other. Within a test the
// pages share one database, so a later page sees what the earlier ones left. The last tests open
// single pages for rules of their own.
struct EditorCase {
    PageKind kind;
    std::string referenced;  // a record of the fixture
    std::string other;       // another one
    // What a delete the database refuses shows.
    DeleteRefusal deleteRefusal = DeleteRefusal::Explained;
};

// Both IDs of an entry must exist before the page opens: the first is edited, renamed or refused
// deletion, the second is the ID already taken in the rename test. Entries without a third value
// get Explained from the struct's default.
const EditorCase kEditors[] = {
    {PageKind::ManageTasks, "t1", "t2"},
    {PageKind::ManageActions, "a1", "a2"},
    {PageKind::ManagePhases, "h1", "h2"},
    {PageKind::ManageClients, "c1", "c2", DeleteRefusal::DatabaseText},
    {PageKind::ManageProjects, "p1", "p2"},
    {PageKind::ManageDivisions, "d1", "d2"},
    {PageKind::ManageEmployees, "e1", "e2", DeleteRefusal::DatabaseText},
};

// Finds the field by its control name and returns a reference into the layout. A name the layout
// lacks throws, which fails the test at once, since there is no field to refer to.
const FieldLayout& FieldOf(const EditorLayout& layout, const std::string& control)
{
    for (const FieldLayout& field : layout.fields) {
        if (field.control == control)
            return field;
    }
    throw std::logic_error("no field " + control);
}

// Builds a text that differs from field to field, so that two swapped columns show up. The
// three-letter prefix of the control name is replaced by "T" and the result cut to the field's
// length: "edtRemarks" with a length of 5 would give "TRema". The control name needs at least
// three characters, or substr throws.
std::string TypedText(const EditorLayout& layout, const FieldLayout& field)
{
    // The e-mail field is checked on saving, so it needs a real address; the made-up text would
    // stop the save.
    if (field.control == layout.emailCheck)
        return "ann@example.com";
    return ("T" + field.control.substr(3)).substr(0, static_cast<std::size_t>(field.maxLength));
}

// Types a value into every field of a record in new or edit mode.
void FillFields(web::TestDriver& browser, const EditorLayout& layout)
{
    for (const FieldLayout& field : layout.fields) {
        switch (field.kind) {
        case FieldKind::Text:
            browser.Set(field.control, TypedText(layout, field));
            break;
        case FieldKind::Number:
            // Typed in the form the page shows numbers in, since ExpectFilled compares the field
            // with the same ShownNumber text.
            browser.Set(field.control, ShownNumber("7.5"));
            break;
        case FieldKind::Hours:
            // Hours and minutes: 7 + 30/60 is 7.5, which is why ExpectFilled can treat this kind
            // like Number.
            browser.Set(field.control, "7:30");
            break;
        case FieldKind::WholeNumber:
            // The leading zero must be gone when the record is shown again, which proves that the
            // page shows the stored number and not the typed text.
            browser.Set(field.control, "012");
            break;
        case FieldKind::Date:
            browser.Set(field.control, ShownDate(kMonday));
            break;
        case FieldKind::Password:
            browser.Set(field.control, "pw-Secret1");
            break;
        case FieldKind::Flag:
            // Active stays on, so that the record stays in the key lists of active records.
            browser.Check(field.control, field.column == "Active");
            break;
        case FieldKind::Related:
            // ExpectFilled looks up the entry at this same position later, so the list has to keep
            // its order between the two calls.
            browser.SelectIndex(field.control, 1);
            break;
        case FieldKind::FixedText:
            browser.Select(field.control, "M");
            break;
        case FieldKind::FixedIndex:
            browser.Select(field.control, "1");
            break;
        }
    }
}

// What FillFields typed, as stored and as shown again.
void ExpectFilled(web::TestDriver& browser, const EditorLayout& layout, const db::Row& row)
{
    for (const FieldLayout& field : layout.fields) {
        // Adds the control's name to each failure below, which would otherwise not tell the fields
        // of the loop apart.
        SCOPED_TRACE(field.control);
        switch (field.kind) {
        case FieldKind::Text:
            EXPECT_EQ(row.Text(field.column), TypedText(layout, field));
            EXPECT_EQ(browser.Get<web::Edit>(field.control).Text(), TypedText(layout, field));
            break;
        case FieldKind::Number:
        // Hours typed as 7:30 come back as a decimal number, not in the form they were typed in.
        case FieldKind::Hours:
            EXPECT_DOUBLE_EQ(row.Float(field.column), 7.5);
            EXPECT_EQ(browser.Get<web::Edit>(field.control).Text(), ShownNumber("7.5"));
            break;
        case FieldKind::WholeNumber:
            EXPECT_EQ(row.Int(field.column), 12);
            EXPECT_EQ(browser.Get<web::Edit>(field.control).Text(), "12");
            break;
        case FieldKind::Date:
            EXPECT_EQ(row.Date(field.column), kMonday);
            EXPECT_EQ(browser.Get<web::Edit>(field.control).Text(), ShownDate(kMonday));
            break;
        case FieldKind::Password:
            // The column holds a hash record, so the typed password can only be verified against
            // it, not compared. The field itself must come back empty.
            EXPECT_TRUE(VerifyPasswordHash(row.Text(field.column), "pw-Secret1"));
            EXPECT_EQ(browser.Get<web::Edit>(field.control).Text(), "");
            break;
        case FieldKind::Flag:
            EXPECT_EQ(row.Int(field.column), field.column == "Active" ? 1 : 0);
            EXPECT_EQ(browser.Get<web::CheckBox>(field.control).Checked(), field.column == "Active");
            break;
        case FieldKind::Related: {
            const auto& list = browser.Get<web::ComboBox>(field.control);
            // Guards Items()[1] below. A fatal assertion in a helper leaves only the helper, so
            // the calling test goes on with its next step.
            ASSERT_GT(list.Items().size(), 1u);
            // The entry's text can be compared with the stored ID because the page was opened with
            // IDs in its lists.
            EXPECT_EQ(row.Text(field.column), list.Items()[1]);
            EXPECT_EQ(list.ItemIndex(), 1);
            break;
        }
        case FieldKind::FixedText:
            EXPECT_EQ(row.Text(field.column), "M");
            EXPECT_EQ(browser.Get<web::ComboBox>(field.control).Text(), "M");
            break;
        case FieldKind::FixedIndex:
            EXPECT_EQ(row.Text(field.column), "1");
            EXPECT_EQ(browser.Get<web::ComboBox>(field.control).Text(), "1");
            break;
        }
    }
}

// Select only sets the choice; the change event after it makes the page load the record. The entry
// is the text the list shows, so it is an ID or a name depending on the display.
void Pick(web::TestDriver& browser, const EditorLayout& layout, const std::string& entry)
{
    browser.Select(layout.keyList, entry);
    browser.Change(layout.keyList);
}

// Passes the ID as the list entry, so it works only on a page opened with IDs in its lists, and
// only while the key list is shown, not in edit mode.
void StartEditing(web::TestDriver& browser, const EditorLayout& layout, const std::string& id)
{
    Pick(browser, layout, id);
    browser.Click("btnEdit");
}

// Clears first, so the result holds only what this save said. An empty result is how the tests
// recognise a save that went through.
std::vector<std::string> SaveAndMessages(web::TestDriver& browser)
{
    browser.ClearMessages();
    browser.Click("btnSave");
    return browser.Messages();
}

TEST_P(RecordEditorTest, ANewRecordIsSavedAndShownAgain)
{
    for (const EditorCase& c : kEditors) {
        const EditorLayout& layout = EditorLayoutOf(c.kind);
        SCOPED_TRACE(layout.pageName);
        auto browser = OpenPage(c.kind);
        ASSERT_EQ(browser->PageName(), layout.pageName);
        browser->Click("btnNew");
        EXPECT_EQ(browser->FocusedControl(), layout.keyEdit);
        EXPECT_FALSE(Shown(*browser, layout.keyList));
        // Save stays off until an ID has been typed and the field left; the Exit below is what
        // turns it on.
        EXPECT_FALSE(browser->Get<web::Button>("btnSave").Enabled());
        browser->Set(layout.keyEdit, "new1");
        browser->Exit(layout.keyEdit);
        // Fatal, since nothing after this makes sense when the record cannot be saved.
        ASSERT_TRUE(browser->Get<web::Button>("btnSave").Enabled());
        FillFields(*browser, layout);
        EXPECT_EQ(SaveAndMessages(*browser), std::vector<std::string>{});

        EXPECT_TRUE(Shown(*browser, layout.keyList));
        EXPECT_EQ(browser->Get<web::ComboBox>(layout.keyList).Text(), "new1");
        // Another record, then the new one again.
        const int saved = browser->Get<web::ComboBox>(layout.keyList).ItemIndex();
        // Moving away and back makes the page load the record from the database; otherwise
        // ExpectFilled could pass on values still standing in the fields. Any other entry will do:
        // from position 3 it goes to 0, from position 0 to 1.
        browser->SelectIndex(layout.keyList, saved == 0 ? 1 : 0);
        browser->Change(layout.keyList);
        Pick(*browser, layout, "new1");
        ExpectFilled(*browser, layout, Record(layout, "new1"));
    }
}

TEST_P(RecordEditorTest, ARenameIsCarriedIntoEveryReferringTable)
{
    // Counts on across all pages, so each inserted reference gets a number of its own within the
    // test.
    int n = 0;
    for (const EditorCase& c : kEditors) {
        const EditorLayout& layout = EditorLayoutOf(c.kind);
        SCOPED_TRACE(layout.pageName);
        std::map<std::string, long long> before;
        for (const CascadeTarget& target : CascadeTargets(layout.record)) {
            InsertReference(Db(), target.table, target.column, c.referenced, n++);
            // Counted rather than taken as 1, because the fixture may already hold rows that name
            // the record. Table and column together form the key, so that two columns of one table
            // are kept apart.
            before[std::string(target.table) + "." + std::string(target.column)] =
                Count(std::string(target.table), std::string(target.column), c.referenced);
        }
        auto browser = OpenPage(c.kind);
        StartEditing(*browser, layout, c.referenced);
        // The apostrophe is there on purpose: "t1" becomes "r't1", which would break a statement
        // that pasted the ID into its SQL text unescaped.
        const std::string renamed = "r'" + c.referenced;
        browser->Set(layout.keyEdit, renamed);
        browser->Set(layout.nameControl, "Renamed");
        EXPECT_EQ(SaveAndMessages(*browser), std::vector<std::string>{});

        EXPECT_EQ(Count(layout.table, layout.keyColumn, c.referenced), 0);
        EXPECT_EQ(Record(layout, renamed).Text(FieldOf(layout, layout.nameControl).column), "Renamed");
        for (const CascadeTarget& target : CascadeTargets(layout.record)) {
            const std::string where = std::string(target.table) + "." + std::string(target.column);
            // Both counts are needed: none may be left under the old ID, and as many as before
            // must be found under the new one, so that no row is lost or missed.
            EXPECT_EQ(Count(std::string(target.table), std::string(target.column), c.referenced), 0) << where;
            EXPECT_EQ(Count(std::string(target.table), std::string(target.column), renamed), before[where]) << where;
        }
        EXPECT_EQ(browser->Get<web::ComboBox>(layout.keyList).Text(), renamed);
    }
}

TEST_P(RecordEditorTest, ARenameToAnIdInUseIsRefusedAndChangesNothing)
{
    int n = 0;
    for (const EditorCase& c : kEditors) {
        const EditorLayout& layout = EditorLayoutOf(c.kind);
        SCOPED_TRACE(layout.pageName);
        // With referring rows in place, a cascade that ran before the clash was noticed would show
        // in the counts below.
        for (const CascadeTarget& target : CascadeTargets(layout.record))
            InsertReference(Db(), target.table, target.column, c.referenced, n++);
        const std::string nameColumn = FieldOf(layout, layout.nameControl).column;
        // Both names are read before the page is touched, as the refused save must leave the
        // record and the owner of the taken ID alone.
        const std::string name = Record(layout, c.referenced).Text(nameColumn);
        const std::string otherName = Record(layout, c.other).Text(nameColumn);

        auto browser = OpenPage(c.kind);
        StartEditing(*browser, layout, c.referenced);
        EXPECT_EQ(browser->FocusedControl(), layout.keyEdit);
        browser->Set(layout.keyEdit, c.other);
        browser->Set(layout.nameControl, "Changed");
        EXPECT_EQ(SaveAndMessages(*browser), std::vector<std::string>{"Another record already has this ID."});

        EXPECT_EQ(Record(layout, c.referenced).Text(nameColumn), name);
        EXPECT_EQ(Record(layout, c.other).Text(nameColumn), otherName);
        for (const CascadeTarget& target : CascadeTargets(layout.record)) {
            // At least the reference inserted above must remain; the fixture may have added
            // others, so the exact number is left open.
            EXPECT_GE(Count(std::string(target.table), std::string(target.column), c.referenced), 1) << target.table;
        }
        // The key field is visible only while editing, so this shows that the typed values can
        // still be corrected.
        EXPECT_TRUE(Shown(*browser, layout.keyEdit)) << "the page left edit mode";
    }
}

TEST_P(RecordEditorTest, DeletingIsRefusedWhileOtherRecordsNameTheRecord)
{
    int n = 0;
    for (const EditorCase& c : kEditors) {
        const EditorLayout& layout = EditorLayoutOf(c.kind);
        SCOPED_TRACE(layout.pageName);
        for (const CascadeTarget& target : CascadeTargets(layout.record))
            InsertReference(Db(), target.table, target.column, c.referenced, n++);
        // Divisions is inserted without an Active column. The statement ends in "VALUES ('solo')"
        // there and in "VALUES ('solo',1)" for the other tables, where the 1 puts the record among
        // the active ones the key list offers.
        const std::string active = layout.table == "Divisions" ? "" : ",Active";
        Exec("INSERT INTO " + layout.table + " (" + layout.keyColumn + active + ") VALUES ('solo'" +
             (active.empty() ? "" : ",1") + ")");

        // Opened after the insert, so that "solo" is in the key list when it is picked below.
        auto browser = OpenPage(c.kind);
        Pick(*browser, layout, c.referenced);
        // A copy, not a reference, since it is compared with the same list after the refused
        // delete.
        const std::vector<std::string> items = browser->Get<web::ComboBox>(layout.keyList).Items();
        browser->Click("btnDelete");
        const std::vector<std::string> messages = browser->Messages();
        ASSERT_EQ(messages.size(), 1u);
        if (c.deleteRefusal == DeleteRefusal::DatabaseText) {
            // Only a part of the text is looked for, as the message comes from the database layer
            // and may hold more than this.
            EXPECT_NE(messages[0].find("is still used by other records"), std::string::npos) << messages[0];
        } else {
            EXPECT_EQ(messages[0],
                      "This record cannot be deleted due to links to other tables. You must delete all records in "
                      "the other tables that reference this ID field first.");
        }
        EXPECT_EQ(Count(layout.table, layout.keyColumn, c.referenced), 1);
        EXPECT_EQ(browser->Get<web::ComboBox>(layout.keyList).Items(), items);
        EXPECT_EQ(browser->Get<web::ComboBox>(layout.keyList).Text(), c.referenced);

        // A record nobody names goes, and the entry before it is shown.
        browser->ClearMessages();
        Pick(*browser, layout, "solo");
        // Taken before the delete, because the expected position afterwards depends on it.
        const int index = browser->Get<web::ComboBox>(layout.keyList).ItemIndex();
        browser->Click("btnDelete");
        EXPECT_TRUE(browser->Messages().empty());
        EXPECT_EQ(Count(layout.table, layout.keyColumn, "solo"), 0);
        const auto& list = browser->Get<web::ComboBox>(layout.keyList);
        EXPECT_EQ(list.IndexOf("solo"), -1);
        // From position 3 the choice moves to 2. If "solo" stood first there is nothing before it,
        // and the last remaining entry is expected: position 3 of four.
        EXPECT_EQ(list.ItemIndex(), index > 0 ? index - 1 : static_cast<int>(list.Items().size()) - 1);
    }
}

TEST_P(RecordEditorTest, ChecksStopTheSaveWithTheirMessage)
{
    for (const EditorCase& c : kEditors) {
        const EditorLayout& layout = EditorLayoutOf(c.kind);
        SCOPED_TRACE(layout.pageName);
        auto browser = OpenPage(c.kind);
        StartEditing(*browser, layout, c.referenced);
        const std::string nameColumn = FieldOf(layout, layout.nameControl).column;
        const std::string name = Record(layout, c.referenced).Text(nameColumn);
        // Typed before the checks are provoked, so that a save which wrote something in spite of
        // its message would show in the name column.
        browser->Set(layout.nameControl, "Changed");

        browser->Set(layout.keyEdit, "");
        EXPECT_EQ(SaveAndMessages(*browser), std::vector<std::string>{"You must enter an ID."});
        // Each wrong value is put right before the next is tried, so a message can only come from
        // the check being tested.
        browser->Set(layout.keyEdit, c.referenced);
        if (!layout.descriptionCheck.empty()) {
            browser->Set(layout.descriptionCheck, "");
            EXPECT_EQ(SaveAndMessages(*browser), std::vector<std::string>{"You must enter a description."});
            // Put back to "Changed" and not to the old text: where this control is also the name
            // field, the last check of the loop expects that value.
            browser->Set(layout.descriptionCheck, "Changed");
        }
        // The bad address lacks a dot after the @. IsInvalidEMailAddress also calls an empty
        // address invalid, so the page must let an empty field pass by itself.
        if (!layout.emailCheck.empty()) {
            browser->Set(layout.emailCheck, "ann@example");
            EXPECT_EQ(SaveAndMessages(*browser), std::vector<std::string>{"This is not a valid email address."});
            // An empty address passes.
            browser->Set(layout.emailCheck, "");
        }
        // The old name proves that none of the refused saves reached the database; the same page
        // then saves once its fields are in order.
        EXPECT_EQ(Record(layout, c.referenced).Text(nameColumn), name);
        EXPECT_TRUE(Shown(*browser, layout.keyEdit));

        EXPECT_EQ(SaveAndMessages(*browser), std::vector<std::string>{});
        EXPECT_EQ(Record(layout, c.referenced).Text(nameColumn), "Changed");
    }
}

TEST_P(RecordEditorTest, TextsAreCutToTheirMaximumLengths)
{
    for (const EditorCase& c : kEditors) {
        const EditorLayout& layout = EditorLayoutOf(c.kind);
        SCOPED_TRACE(layout.pageName);
        auto browser = OpenPage(c.kind);
        EXPECT_EQ(browser->Get<web::Edit>(layout.keyEdit).MaxLength(), 15);
        browser->Click("btnNew");
        // 20 characters typed, 15 kept: the record is looked up below under fifteen k's.
        browser->Set(layout.keyEdit, std::string(20, 'k'));
        browser->Exit(layout.keyEdit);
        for (const FieldLayout& field : layout.fields) {
            const bool typed = field.kind == FieldKind::Text || field.kind == FieldKind::WholeNumber;
            // The e-mail field is left empty, which passes the check on saving; a row of sevens
            // would not. The other kinds of field are not tested for length here.
            if (!typed || field.control == layout.emailCheck)
                continue;
            EXPECT_EQ(browser->Get<web::Edit>(field.control).MaxLength(), field.maxLength) << field.control;
            // Five characters too many in each field. Sevens fit texts and whole numbers alike, so
            // one value serves both kinds.
            browser->Set(field.control, std::string(static_cast<std::size_t>(field.maxLength) + 5, '7'));
        }
        ASSERT_EQ(SaveAndMessages(*browser), std::vector<std::string>{});

        const db::Row row = Record(layout, std::string(15, 'k'));
        for (const FieldLayout& field : layout.fields) {
            if (field.kind == FieldKind::Text && field.control != layout.emailCheck) {
                EXPECT_EQ(row.Text(field.column), std::string(static_cast<std::size_t>(field.maxLength), '7'));
            }
            if (field.kind == FieldKind::WholeNumber) {
                // Nine sevens, so a whole number is cut to nine digits, which still fits a 32-bit
                // integer.
                EXPECT_EQ(row.Int(field.column), 777777777);
            }
        }
    }
}

// Without IDs in the lists, the key list shows names or descriptions and finds the saved record
// by its name.
TEST_P(RecordEditorTest, InNameDisplayTheSavedRecordIsChosenByItsName)
{
    for (const EditorCase& c : kEditors) {
        const EditorLayout& layout = EditorLayoutOf(c.kind);
        SCOPED_TRACE(layout.pageName);
        auto browser = OpenPage(c.kind, /*idDisplay=*/false);
        browser->Click("btnNew");
        browser->Set(layout.keyEdit, "named1");
        browser->Exit(layout.keyEdit);
        browser->Set(layout.nameControl, "A fresh name");
        EXPECT_EQ(SaveAndMessages(*browser), std::vector<std::string>{});
        EXPECT_EQ(browser->Get<web::ComboBox>(layout.keyList).Text(), "A fresh name");
        EXPECT_EQ(Count(layout.table, layout.keyColumn, "named1"), 1);
        Pick(*browser, layout, "A fresh name");
        browser->Click("btnEdit");
        // The list shows only the name, so finding the ID in the key field proves that the entry
        // picked leads to the right record.
        EXPECT_EQ(browser->Get<web::Edit>(layout.keyEdit).Text(), "named1");
    }
}

TEST_P(RecordEditorTest, HelpOpensThePagesHelpAndOkGoesBackToTheWeekShown)
{
    for (const EditorCase& c : kEditors) {
        const EditorLayout& layout = EditorLayoutOf(c.kind);
        SCOPED_TRACE(layout.pageName);
        auto browser = OpenPage(c.kind);
        browser->Click("btnHelp");
        // Help goes to a new window, so the editor has to be the current page still when OK is
        // clicked.
        EXPECT_EQ(browser->NewWindows(), std::vector<std::string>{layout.helpFile});
        EXPECT_EQ(browser->PageName(), layout.pageName);
        browser->Click("btnOK");
        ASSERT_EQ(browser->PageName(), "frmTimesheet");
        EXPECT_EQ(browser->Get<web::Edit>("DateEdit1").Text(), ShownDate(kMonday));
    }
}

// Numbers are read as the timesheet reads them: either decimal separator, and nothing that is
// not a number (the first number in the text is no longer taken).
TEST_P(RecordEditorTest, TypedNumbersAreReadAsEveryPageReadsThemOrRefusedNamingTheField)
{
    struct Case {
        const char* rate;
        // A negative value can mark refusal because no accepted case is negative. Zero cannot,
        // since it is what an empty field stores.
        double stored;  // < 0: refused
    };
    // A comma alone is a decimal sign, so "95,50" gives 95.5, and blanks around a number are
    // dropped. A text with both separators is refused rather than guessed at.
    const Case cases[] = {{"95,50", 95.5}, {"95.50", 95.5}, {" 7 ", 7},    {"", 0},
                          {"1,234.5", -1}, {"abc", -1},     {"12 EUR", -1}};
    auto browser = OpenPage(PageKind::ManageActions);
    const EditorLayout& layout = EditorLayoutOf(PageKind::ManageActions);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        StartEditing(*browser, layout, "a1");
        browser->Set("edtRate", c.rate);
        const std::vector<std::string> messages = SaveAndMessages(*browser);
        if (c.stored < 0) {
            EXPECT_EQ(messages, std::vector<std::string>{"Rate: \"" + std::string(c.rate) + "\" is not a number."});
            // The refused cases rely on 95.5 standing in the record, which the reset after the
            // empty case sees to. They must therefore come after it in the table.
            EXPECT_DOUBLE_EQ(Record(layout, "a1").Float("Rate"), 95.5);
            // A refused save leaves the page in edit mode, where the next case could not pick its
            // record, so the page is left and opened anew.
            browser->Click("btnOK");
            browser = OpenPage(PageKind::ManageActions);
        } else {
            EXPECT_EQ(messages, std::vector<std::string>{});
            EXPECT_DOUBLE_EQ(Record(layout, "a1").Float("Rate"), c.stored);
            // Brings back the rate the refused cases below expect to find unchanged.
            if (c.stored == 0)
                Exec("UPDATE Actions SET Rate=95.5 WHERE ActionID='a1'");
        }
    }
}

// No NUL in an ID (the record could then be neither loaded nor deleted), no line break in an
// e-mail address (every mail to it would be refused): the page names the field and stores nothing.
TEST_P(RecordEditorTest, ControlCharactersInIdsAndAddressesAreRefusedNamingTheField)
{
    auto browser = OpenPage(PageKind::ManageEmployees);
    browser->Click("btnNew");
    // The length is given because a plain literal would end at the NUL and yield only "bad".
    browser->Set("edtEmployeeID", std::string("bad\0id", 6));
    browser->Exit("edtEmployeeID");
    EXPECT_EQ(browser->Messages(),
              std::vector<std::string>{"The field \"Employee ID\" holds a NUL character, which no field takes."});
    // The ID is refused as soon as its field is left, so Save does not become available at all.
    EXPECT_FALSE(browser->Get<web::Button>("btnSave").Enabled());

    browser->ClearMessages();
    browser->Set("edtEmployeeID", "fine");
    browser->Exit("edtEmployeeID");
    // The line break would start a second line in whatever the address is written into, so the
    // whole value is refused and not cut at the break.
    browser->Set("edtEMail", "ann@example.com\r\nBcc: everyone@example.com");
    EXPECT_EQ(SaveAndMessages(*browser),
              std::vector<std::string>{"The field \"E-Mail\" holds a line break, a tab or another control character, "
                                       "which a one-line field does not take."});
    EXPECT_EQ(Count("Employees", "EmployeeID", "fine"), 0);
    // Correcting the address is enough: the page is still in new mode with the ID typed before.
    browser->Set("edtEMail", "ann@example.com");
    EXPECT_EQ(SaveAndMessages(*browser), std::vector<std::string>{});
    EXPECT_EQ(Record(EditorLayoutOf(PageKind::ManageEmployees), "fine").Text("EMail"), "ann@example.com");
}

// A user may keep the records with UserCanChangeAccounts, but not the task assignments.
TEST_P(RecordEditorTest, AnOrdinaryUserReachesTheEditorsOnlyWithTheOption)
{
    for (bool option : {false, true}) {
        SCOPED_TRACE(option);
        // The option is captured by value because the function is kept in the fixture and called
        // on a later Open; a reference to the loop variable would not outlive its pass.
        setup = [option](TIWUserSession& user) { user.cfg.UserCanChangeAccounts = option; };
        auto browser = Open("e1", "U");
        browser->Click("ManageClients1");
        EXPECT_EQ(browser->PageName(), option ? "frmManageClients" : "frmTimesheet");
        // Opened again because, with the option on, the first click has left the timesheet, and
        // the second menu entry is to be tried from there.
        browser = Open("e1", "U");
        browser->Click("ManageUserTasks1");
        EXPECT_EQ(browser->PageName(), "frmTimesheet");
    }
}

HW_INSTANTIATE_DATABASE_TESTS(RecordEditorTest);

}  // namespace
}  // namespace hw::test
