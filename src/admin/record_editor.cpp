/*
 * Runs a page that edits one table's records, with the controls, captions, checks and table names
 * taken from an EditorLayout. Construction builds the controls; IWAppFormCreate then fills the
 * lists and loads the first record. The button handlers move the page between browse, new and
 * edit, and sOldID carries the mode into a save: empty means insert, otherwise it is the ID to
 * update. Starting New or Edit also takes a snapshot of the fields in shown_, against which the
 * save decides what the user changed. SaveRecord runs the checks in order, writes the record with
 * its audit lines, and ends in ShowBrowseMode, which wipes that state.
 */
#include "admin/record_editor.h"

#include <memory>

#include "admin/email_address.h"
#include "config/config.h"
#include "data/lookups/account_changes.h"
#include "data/password_hash.h"
#include "data/textfns.h"
#include "session/login_throttle.h"
#include "session/page_frame.h"
#include "session/user_session.h"
#include "web/labelled_field.h"

namespace hw {
namespace {

// These texts are kept untranslated and go through Tr where they are shown.
constexpr const char* kNeedID = "You must enter an ID.";
constexpr const char* kNeedDescription = "You must enter a description.";
constexpr const char* kInvalidEMail = "This is not a valid email address.";
constexpr const char* kMayNotCreate = "You may not add records here.";
constexpr const char* kMayNotEdit = "You may not change this record.";
constexpr const char* kMayNotDelete = "You may not delete this record.";
constexpr const char* kNewEmployeeRule = "You may add only employees of level U who report to you.";
constexpr const char* kWrongCurrentPassword = "The current password is not correct.";
constexpr const char* kCurrentPasswordBox = "edtCurrentPassword";
constexpr const char* kDeleteRefused =
    "This record cannot be deleted due to links to other tables. You must delete all records in the other tables "
    "that reference this ID field first.";

web::Button& AddButton(web::Region& parent, std::string name, std::string caption, std::string hint)
{
    auto& button = parent.Add<web::Button>(std::move(name), std::move(caption));
    button.SetHint(std::move(hint));
    return button;
}

// The field bound to `control`; null when the descriptor names none.
RecordField* FieldNamed(const std::vector<std::unique_ptr<RecordField>>& fields, const std::string& control)
{
    for (const auto& field : fields) {
        // An empty name matches nothing, so a layout that leaves out a check gets null even if
        // some field has no name.
        if (!control.empty() && field->Name() == control)
            return field.get();
    }
    return nullptr;
}

ListField* ListNamed(const std::vector<std::unique_ptr<RecordField>>& fields, const std::string& control)
{
    // Gives null both when no field has the name and when the field found is not a list;
    // dynamic_cast passes a null pointer through.
    return dynamic_cast<ListField*>(FieldNamed(fields, control));
}

}  // namespace

// BuildControls runs while the members are being initialised and reads layout_, so layout_ has to
// stay declared before ui_. sOldID, shown_ and editedRow_ are declared after ui_ and do not exist
// yet at that point, so BuildControls must not touch them. The layout is held by reference and has
// to outlive the page.
TRecordEditor::TRecordEditor(web::WebSession& session, const EditorLayout& layout)
    : AppPage(session, layout.pageName, layout.title), layout_(layout), ui_(BuildControls())
{}

// The controls exist before the page is translated, so that the language file reaches them.
TRecordEditor::Controls TRecordEditor::BuildControls()
{
    auto& heading = Add<web::Label>("lblHeading", layout_.title);
    heading.SetCssClass("hw-heading");
    auto& record = Add<web::Region>("rgnRecord");
    record.SetCssClass("hw-form");

    auto& key = record.Add<web::Region>("rgnKey");
    key.SetCssClass("hw-field");
    auto [keyLabel, keyList] =
        web::AddLabelled<web::ComboBox>(key, layout_.keyLabel, layout_.keyCaption, layout_.keyList);
    keyList.OnAsyncChange = [this](web::Control&) { cboKeyAsyncChange(); };
    auto& keyEdit = key.Add<web::Edit>(layout_.keyEdit);
    keyEdit.SetMaxLength(kIdMaxLength);
    // The ID box shares the key region with the list; exactly one of the two is visible, and
    // browse mode, where the page starts, shows the list.
    keyEdit.SetVisible(false);
    keyEdit.SetReadOnly(true);
    // Leaving the box is what unlocks the other fields of a new record.
    keyEdit.OnAsyncExit = [this](web::Control&) { edtIDAsyncExit(); };

    // Gathered in a local first, because Controls holds references and pointers that can be set
    // only once all fields exist.
    std::vector<std::unique_ptr<RecordField>> fields;
    std::optional<CurrentPassword> currentPassword;
    for (const FieldLayout& field : layout_.fields) {
        fields.push_back(AddRecordField(*this, record, field));
        if (field.kind != FieldKind::Password)
            continue;
        // Changing one's own password asks for the current one; the box shows only then.
        auto& row = record.Add<web::Region>("fld_edtCurrentPassword");
        row.SetCssClass("hw-field");
        row.SetVisible(false);
        auto& box =
            web::AddLabelled<web::Edit>(row, "lblCurrentPassword", "Current password:", kCurrentPasswordBox).field;
        box.SetPassword(true);
        box.SetMaxLength(kPasswordMaxLength);
        box.SetAutoComplete("current-password");
        currentPassword.emplace(CurrentPassword{row, box});
    }

    auto& buttons = Add<web::Region>("rgnButtons");
    buttons.SetCssClass("hw-buttons");
    auto& btnNew = AddButton(buttons, "btnNew", "New", "Clear fields to enter new item");
    btnNew.OnAsyncClick = [this](web::Control&) { btnNewClick(); };
    auto& btnEdit = AddButton(buttons, "btnEdit", "Edit", "Edit the current item");
    btnEdit.OnAsyncClick = [this](web::Control&) { btnEditClick(); };
    // Edit, Save and Delete start disabled. OfferActions enables Edit and Delete once a record is
    // loaded; Save waits until New or Edit has begun.
    btnEdit.SetEnabled(false);
    auto& btnSave = AddButton(buttons, "btnSave", "Save", "Save changes to the current item");
    btnSave.OnAsyncClick = [this](web::Control&) { btnSaveClick(); };
    btnSave.SetEnabled(false);
    auto& btnDelete = AddButton(buttons, "btnDelete", "Delete", "Delete the current item");
    btnDelete.OnAsyncClick = [this](web::Control&) { btnDeleteClick(); };
    btnDelete.SetEnabled(false);
    AddButton(buttons, "btnHelp", "Help", "Get help").OnAsyncClick = [this](web::Control&) { btnHelpClick(); };
    AddButton(buttons, "btnOK", "OK", "Exit").OnAsyncClick = [this](web::Control&) { ShowTimesheetAgain(Session()); };

    // The term labels name the key or a field.
    std::vector<std::pair<web::Label&, const TermLabel&>> termLabels;
    for (const TermLabel& term : layout_.termLabels) {
        // The key's own label is tried first, then the fields; the test on label in the loop makes
        // the first match win.
        web::Label* label = term.label == layout_.keyLabel ? &keyLabel : nullptr;
        for (const auto& field : fields) {
            if (!label && field->Layout().label == term.label)
                label = field->Label();
        }
        // A term has to name the key label or the label of a field, since label is dereferenced
        // here.
        termLabels.emplace_back(*label, term);
    }

    // Level, manager and password are looked up on the employee page only. Code that uses these
    // pointers therefore tests IsEmployeePage() first.
    const bool employees = IsEmployeePage();
    Controls controls{
        .lblHeading = heading,
        .keyLabel = keyLabel,
        .keyList = keyList,
        .keyEdit = keyEdit,
        .fields = {},
        .termLabels = std::move(termLabels),
        .currentPassword = currentPassword,
        .btnNew = btnNew,
        .btnEdit = btnEdit,
        .btnSave = btnSave,
        .btnDelete = btnDelete,
        .description = FieldNamed(fields, layout_.descriptionCheck),
        .email = FieldNamed(fields, layout_.emailCheck),
        .name = FieldNamed(fields, layout_.nameControl),
        .narrowing = ListNamed(fields, layout_.narrowingList),
        .level = employees ? ListNamed(fields, "cboLevel") : nullptr,
        .manager = employees ? ListNamed(fields, "cboManager") : nullptr,
        .password = employees ? FieldNamed(fields, "edtPassword") : nullptr,
    };
    // Moved only now, as the initialiser above still searches the local vector. The pointers it
    // took refer to the field objects and not to the vector's slots, so they stay valid after the
    // move.
    controls.fields = std::move(fields);
    return controls;
}

void TRecordEditor::IWAppFormCreate()
{
    ui_.lblHeading.SetCaption(Title());
    // The related lists first: loading the first record selects entries in them.
    FillRelatedLists();
    PickList keys;
    layout_.loadKeyList(Data(), Options(), keys, "");
    ui_.keyList.SetItems(std::move(keys));
    SelectFirst(ui_.keyList);
    // An ID that finds no row, as with an empty table, is no special case: LoadRecord then clears
    // the fields.
    LoadRecord(KeyID(ui_.keyList.Text()));
    SetTermLabels();
}

void TRecordEditor::SetTermLabels()
{
    // term.term is a pointer to a member of the options, so the wording follows the configuration:
    // an option holding "Job" with the suffix " ID:" gives the caption "Job ID:".
    for (const auto& [label, term] : ui_.termLabels)
        label.SetCaption(Options().*term.term + term.suffix);
    // The ID box, shown in the list's place for a new record, is named as the list is.
    ui_.keyEdit.SetAccessibleName(ui_.keyLabel.Caption());
}

void TRecordEditor::FillRelatedLists()
{
    for (const auto& field : ui_.fields)
        field->Fill();
}

// Tests the right to the page as a whole before the record. Without it the user gets a message and
// goes back to the timesheet; with it the page stays, but falls back to browse mode.
void TRecordEditor::AccessChanged()
{
    if (!MayOpenPage(ActorOf(User()), layout_.kind)) {
        Refuse(kMayNotOpenPage);
        ShowTimesheetAgain(Session());
        return;
    }
    // Whatever was being changed is dropped: the rights it was begun with are gone.
    ShowBrowseMode();
    // ShowBrowseMode locks the fields but leaves typed values in them, so the stored record is
    // loaded again over them.
    LoadRecord(KeyID(ui_.keyList.Text()));
}

// ---- rights

Relation TRecordEditor::RelationTo(const std::string& id)
{
    return IsEmployeePage() ? RelationOf(User().Connection(), State().LoginID, id) : Relation::Other;
}

Relation TRecordEditor::NewRecordRelation() const
{
    return IsEmployeePage() ? Relation::Managed : Relation::Other;
}

// Asks the rights rule with the user's rights at the time of the call. An empty column asks about
// the action on the record as a whole, a named one about that field.
bool TRecordEditor::May(RecordAction action, Relation relation, const std::string& column) const
{
    return MayDo(ActorOf(User()), {Surface::RecordPage, layout_.table, action, relation, column});
}

void TRecordEditor::OfferActions(const std::string& id)
{
    // Looks in the table and does not rely on the pick-list, which may still hold an entry that
    // another session has deleted. Without a record the relation is only a filler, because exists
    // already keeps Edit and Delete disabled.
    const bool exists = !id.empty() && RecordExists(User().Connection(), Table(), id);
    const Relation relation = exists ? RelationTo(id) : Relation::Other;
    // The administrator account can be edited but not deleted; btnDeleteClick applies the same
    // rule when clicked.
    const bool administratorAccount = IsEmployeePage() && id == kAdministratorAccount;
    ui_.btnNew.SetEnabled(May(RecordAction::Create, NewRecordRelation()));
    ui_.btnEdit.SetEnabled(exists && May(RecordAction::Edit, relation));
    ui_.btnDelete.SetEnabled(exists && !administratorAccount && May(RecordAction::Delete, relation));
}

// Reads sOldID to recognise the administrator account, so btnEditClick sets sOldID before it calls
// this.
void TRecordEditor::UnlockFields(RecordAction action, Relation relation)
{
    const bool administratorAccount =
        IsEmployeePage() && action == RecordAction::Edit && sOldID == kAdministratorAccount;
    // Two conditions open a field: the rights rule allows the column, and the column is not one
    // that is fixed on the administrator account.
    const auto editable = [&](const std::string& column) {
        return May(action, relation, column) &&
               !(administratorAccount && FixedOnAdministratorAccount(RecordAction::Edit, column));
    };
    ui_.keyList.SetEnabled(false);
    // For a new record the ID box is always open. For an edit it opens only with the Rename right,
    // and never on the administrator account.
    ui_.keyEdit.SetReadOnly(action == RecordAction::Edit &&
                            (!May(RecordAction::Rename, relation) || administratorAccount));
    bool passwordEditable = false;
    for (const auto& field : ui_.fields) {
        const bool open = editable(field->Column());
        field->SetLock(open ? FieldLock::Open : FieldLock::Locked);
        passwordEditable = passwordEditable || (field->Layout().kind == FieldKind::Password && open);
    }
    if (ui_.currentPassword) {
        // The row needs all three: an edit, the user's own record, and a password field that is
        // open. An administrator setting someone else's password is not asked for a current one.
        ui_.currentPassword->row.SetVisible(action == RecordAction::Edit && relation == Relation::Own &&
                                            passwordEditable);
        ui_.currentPassword->edtCurrentPassword.SetText("");
    }
}

// Decides from the rights and the values, not from the locks the page was given, so a value that
// arrives from a locked control is refused too. It returns the first refusal: the action as a
// whole, then the ID, then the fields in layout order.
Result<void> TRecordEditor::MaySave(Relation relation, const std::string& typedID)
{
    const bool isNew = sOldID.empty();
    const RecordAction action = isNew ? RecordAction::Create : RecordAction::Edit;
    if (!May(action, relation))
        return Refusal{Tr(isNew ? kMayNotCreate : kMayNotEdit)};
    const bool administratorAccount = IsEmployeePage() && !isNew && sOldID == kAdministratorAccount;
    const std::string mayNot = Tr(kMayNotChangeField) + " ";
    // The IDs are compared exactly, so changing "ab" to "AB" counts as a rename and needs that
    // right.
    if (!isNew && typedID != sOldID && (!May(RecordAction::Rename, relation) || administratorAccount))
        return Refusal{mayNot + WithoutColon(ui_.keyLabel.Caption())};
    for (const auto& field : ui_.fields) {
        // Only changed fields are judged. A locked field that still shows its old value does not
        // block the save.
        if (!Changed(*field))
            continue;
        if (!May(action, relation, field->Column()) ||
            (administratorAccount && FixedOnAdministratorAccount(RecordAction::Edit, field->Column())))
            return Refusal{mayNot + field->Caption()};
    }
    // Below A a new employee is always of level U and reports to the one who made them, whatever
    // the page showed when New was pressed.
    if (isNew && IsEmployeePage() && !IsAdministrator(State().SecurityLevel) &&
        (ui_.level->List().Text() != "U" || ui_.manager->ChosenID() != State().LoginID))
        return Refusal{Tr(kNewEmployeeRule)};
    return {};
}

// ---- records

void TRecordEditor::LoadRecord(const std::string& id)
{
    // Reads the row from the database on each call. When there is none, the empty ID passed to
    // OfferActions below disables Edit and Delete and leaves New to the rights.
    const std::optional<db::Row> row = LoadRecordRow(User().Connection(), Table(), id);
    if (!row) {
        ClearFields();
        OfferActions({});
        return;
    }
    for (const auto& field : ui_.fields)
        field->Show(*row);
    OfferActions(id);
}

// Puts the page into the state of a new record: an empty ID and each field's starting value. Edit
// and Delete go off because the fields no longer show the entry the key list stands on.
void TRecordEditor::ClearFields()
{
    ui_.keyEdit.SetText("");
    for (const auto& field : ui_.fields)
        field->Clear();
    SelectFirst(ui_.keyList);
    ui_.btnEdit.SetEnabled(false);
    ui_.btnDelete.SetEnabled(false);
}

// Locked: browse mode, the key list open; Open: every field and the ID box take typed values.
void TRecordEditor::SetFieldLocks(FieldLock lock)
{
    ui_.keyEdit.SetReadOnly(lock == FieldLock::Locked);
    ui_.keyList.SetEnabled(lock == FieldLock::Locked);
    for (const auto& field : ui_.fields)
        field->SetLock(lock);
}

// ---- handlers

void TRecordEditor::cboKeyAsyncChange()
{
    LoadRecord(KeyID(ui_.keyList.Text()));
}

void TRecordEditor::btnNewClick()
{
    // Asked again on the click, since the rights may have changed after the button was enabled.
    if (!May(RecordAction::Create, NewRecordRelation())) {
        Refuse(kMayNotCreate);
        return;
    }
    ui_.keyList.SetVisible(false);
    ui_.keyEdit.SetVisible(true);
    ui_.btnEdit.SetEnabled(false);
    ui_.btnSave.SetEnabled(false);
    ClearFields();
    // A manager's new employee reports to the manager.
    if (IsEmployeePage() && !IsAdministrator(State().SecurityLevel))
        ui_.manager->SelectID(State().LoginID);
    // This locks the ID box along with the fields, so the next line has to open it again. The
    // fields stay locked until edtIDAsyncExit sees an ID.
    SetFieldLocks(FieldLock::Locked);
    ui_.keyEdit.SetReadOnly(false);
    // The empty old ID is what marks the record as new for MaySave, SaveRecord and the audit
    // lines.
    sOldID.clear();
    editedRow_.reset();
    // Has to follow ClearFields and the manager's preset. Taken earlier, the snapshot would make
    // the preset look like a change by the user, and MaySave could refuse it.
    RememberShownValues();
    // The ID box takes the list's place: the keyboard goes on there.
    Session().Focus(ui_.keyEdit);
}

void TRecordEditor::edtIDAsyncExit()
{
    // A blank ID unlocks nothing. The box is also left during an edit, where sOldID is set and
    // btnEditClick has already unlocked the fields.
    if (TrimText(ui_.keyEdit.Text()).empty() || !sOldID.empty())
        return;
    ui_.btnSave.SetEnabled(true);
    UnlockFields(RecordAction::Create, NewRecordRelation());
    ui_.keyEdit.SetReadOnly(false);
}

void TRecordEditor::btnEditClick()
{
    const std::string id = KeyID(ui_.keyList.Text());
    const Relation relation = RelationTo(id);
    if (id.empty() || !May(RecordAction::Edit, relation)) {
        Refuse(kMayNotEdit);
        return;
    }
    sOldID = id;
    // Read again when the edit begins, so that the audit lines can name the level and manager
    // stored at that moment.
    editedRow_ = LoadRecordRow(User().Connection(), Table(), sOldID);
    ui_.keyList.SetVisible(false);
    ui_.keyEdit.SetVisible(true);
    ui_.keyEdit.SetText(sOldID);
    ui_.btnEdit.SetEnabled(false);
    ui_.btnSave.SetEnabled(true);
    // The fields still show what was loaded, which becomes the baseline Changed compares with.
    RememberShownValues();
    UnlockFields(RecordAction::Edit, relation);
    // Edit, which had the focus, is disabled now; the keyboard goes on in the ID box.
    Session().Focus(ui_.keyEdit);
}

void TRecordEditor::btnSaveClick()
{
    SaveRecord();
}

void TRecordEditor::btnDeleteClick()
{
    const std::string id = KeyID(ui_.keyList.Text());
    if (id.empty())
        return;
    // Repeats the rules of OfferActions at the moment of the click, with the relation looked up
    // afresh.
    if ((IsEmployeePage() && id == kAdministratorAccount) || !May(RecordAction::Delete, RelationTo(id))) {
        Refuse(kMayNotDelete);
        return;
    }
    try {
        DeleteRecord(User().Connection(), Table(), id);
    } catch (const db::Error& e) {
        // The schema refuses to delete a record that other records still name; nothing changed.
        if (layout_.deleteRefusal == DeleteRefusal::DatabaseText) {
            // With DatabaseText the page shows the database's own words, untranslated, and stays
            // as it is. The other setting shows a fixed message and returns to browse mode.
            Session().ShowMessage(e.what());
            return;
        }
        Refuse(kDeleteRefused);
        ShowBrowseMode();
        return;
    }
    if (IsEmployeePage())
        NoteAccountsChanged();
    // Delete stays enabled during an edit, so this also drops an edit in progress. It offers the
    // buttons for the ID just deleted, which no longer exists; LoadRecord below offers them again
    // for the entry selected next.
    ShowBrowseMode();
    RemoveChosenKeyEntry();
    LoadRecord(KeyID(ui_.keyList.Text()));
}

void TRecordEditor::btnHelpClick()
{
    OpenHelp(Session(), layout_.helpFile);
}

// ---- saving

bool TRecordEditor::SaveRecord()
{
    const std::string typedID = ui_.keyEdit.Text();
    const bool isNew = sOldID.empty();
    // The relation belongs to the record as stored, so it is looked up by the old ID; the typed
    // one may not exist yet.
    const Relation relation = isNew ? NewRecordRelation() : RelationTo(sOldID);
    // The order matters. The current password comes last because testing it uses up an attempt
    // with the login throttle, which a form mistake or a missing right should not cost.
    Result<void> allowed = CheckFields();
    if (allowed)
        allowed = MaySave(relation, typedID);
    if (allowed)
        allowed = CheckCurrentPassword(relation);
    if (!allowed) {
        Session().ShowMessage(allowed.Message());
        return false;
    }
    // Normalise turns a number it cannot read into 0, so it may run only after CheckFields has
    // refused such input.
    for (const auto& field : ui_.fields)
        field->Normalise();
    // IsEmployeePage() has to stand first, because ui_.password is null on the other pages.
    const bool ownPassword =
        IsEmployeePage() && relation == Relation::Own && !isNew && !ui_.password->ShownText().empty();
    const std::vector<ColumnValue> values = ColumnValues(isNew ? RecordAction::Create : RecordAction::Edit, relation);

    db::Connection& db = User().Connection();
    // The hw:: is needed: inside the class the plain name finds this member function. The last
    // argument writes the audit lines through the connection it is handed.
    const Result<Saved> saved = hw::SaveRecord(
        db, Table(), sOldID, typedID, values, [this](const std::string& text) { return Tr(text); },
        [&](db::Connection& inside) { WriteAuditLines(inside, typedID); });
    if (!saved) {
        // Nothing was written: the typed fields stay for another ID.
        Session().ShowMessage(saved.Message());
        return false;
    }
    // A refused update still counts as a result here: the database's text is shown and the page
    // returns to browse mode, but the account steps below are skipped.
    const bool updateRefused = saved->write == Saved::Write::UpdateRefused;
    if (updateRefused)
        Session().ShowMessage(saved->databaseText);

    if (IsEmployeePage() && !updateRefused) {
        NoteAccountsChanged();
        // Example: the user "bob" renames "bob" to "rob". Without the new LoginID the session
        // would go on under an ID the table no longer holds.
        if (!isNew && sOldID == State().LoginID && typedID != sOldID) {
            // An administrator renamed their own account: the session follows it.
            State().LoginID = typedID;
            State().EmployeeID = typedID;
            User().Access().ForgetAccount();
        } else if (ownPassword) {
            // The session that changed the password goes on; the account's others end.
            User().Access().AcceptOwnPassword(db, typedID);
        }
    }
    // Clears sOldID and the password fields, so whatever reads them has to stand above this line.
    ShowBrowseMode();
    RefillKeyList(typedID);
    return true;
}

// The form's checks, then every typed number (read as the timesheet reads hours).
Result<void> TRecordEditor::CheckFields() const
{
    if (TrimText(ui_.keyEdit.Text()).empty())
        return Refusal{Tr(kNeedID)};
    if (ui_.description && ui_.description->ShownText().empty())
        return Refusal{Tr(kNeedDescription)};
    if (ui_.email) {
        // The address is optional: an empty one passes, and only a typed one is tested.
        const std::string address = ui_.email->ShownText();
        if (!address.empty() && IsInvalidEMailAddress(address))
            return Refusal{Tr(kInvalidEMail)};
    }
    // Two rounds over the fields, so form errors are reported before number errors. With a bad
    // number in the first field and a bad date in the last, the user hears about the date.
    for (const CheckPass pass : {CheckPass::Form, CheckPass::Numbers}) {
        for (const auto& field : ui_.fields) {
            if (Result<void> checked = field->Check(pass); !checked)
                return checked;
        }
    }
    return {};
}

// Changing one's own password needs the current one, as the login does (and as slowly guessed).
Result<void> TRecordEditor::CheckCurrentPassword(Relation relation)
{
    // An empty new password means the stored one stays, so there is nothing to confirm. On the
    // other pages the first test keeps ui_.password from being read.
    if (!IsEmployeePage() || relation != Relation::Own || sOldID.empty() || ui_.password->ShownText().empty())
        return {};
    web::Edit& box = ui_.currentPassword->edtCurrentPassword;
    const std::string typed = box.Text();
    // The typed text is copied and the box emptied at once, so it does not stay in the page
    // whatever the outcome. If the save fails later, it has to be typed again.
    box.SetText("");
    const std::string& loginID = State().LoginID;
    LoginThrottle::Admission admission =
        LoginThrottle::Shared().Admit({Secret::Password, loginID, Session().ClientAddress(), {}});
    // Without an admitted guess the stored password is not even read; the message tells how long
    // to wait.
    if (!admission.guess)
        return Refusal{TooManyAttemptsMessage(admission.waitSeconds)};
    const db::Rows rows = User().Connection().Query("SELECT Password FROM Employees WHERE EmployeeID=:id", {loginID});
    // An account whose row is gone is treated like a wrong password: the guess counts as failed
    // and the message is the same.
    if (rows.empty() || !PasswordMatches(rows.front().Text("Password"), typed)) {
        admission.guess->Failed();
        return Refusal{Tr(kWrongCurrentPassword)};
    }
    admission.guess->Succeeded();
    return {};
}

void TRecordEditor::RememberShownValues()
{
    shown_.clear();
    // Stored by control name. The old entries are dropped first, so the snapshot describes the
    // current New or Edit alone.
    for (const auto& field : ui_.fields)
        shown_[field->Name()] = field->ShownText();
}

bool TRecordEditor::Changed(const RecordField& field) const
{
    const auto shown = shown_.find(field.Name());
    // A field without a snapshot passes nullopt, which leaves the answer to the field's own
    // ChangedSince.
    return field.ChangedSince(shown == shown_.end() ? std::nullopt : std::optional<std::string>(shown->second));
}

// The values of the record. A field the user may not change is not written by an update (it
// keeps what is stored, whoever changed it meanwhile) and is written as the page showed it by an
// insert (the new record's starting value).
std::vector<ColumnValue> TRecordEditor::ColumnValues(RecordAction action, Relation relation) const
{
    std::vector<ColumnValue> values;
    for (const auto& field : ui_.fields) {
        const bool writable = May(action, relation, field->Column());
        // The third member marks a value to keep. An empty password box sets it too, so changing
        // only someone's level leaves their stored password alone.
        values.push_back({field->Column(), field->Value(), !writable || field->KeepsStoredValue()});
    }
    return values;
}

// Every change of a level, a manager or a password leaves an audit line naming who made it.
void TRecordEditor::WriteAuditLines(db::Connection& db, const std::string& typedID)
{
    if (!IsEmployeePage())
        return;
    const std::string& loginID = State().LoginID;
    // Compares with the row read when Edit began. From "U" to "A" the line reads "Level changed
    // from U to A"; a new record has no earlier row, so it reads "Level set to U". Equal values,
    // such as no manager before and after, leave no line.
    const auto noteChange = [&](const char* what, const char* column, const std::string& now) {
        const std::string was = editedRow_ ? editedRow_->Text(column) : std::string();
        if (now == was)
            return;
        AddAccountAuditLine(
            db, typedID, loginID,
            std::string(what) + (was.empty() ? " set to " + now : " changed from " + was + " to " + now));
    };
    noteChange("Level", "Level", ui_.level->ChosenText());
    noteChange("Manager", "Manager", ui_.manager->ChosenID());
    if (!ui_.password->ShownText().empty()) {
        // loginID is still the old ID here even when users rename themselves, since SaveRecord
        // updates the session only after the write. The line tells that a password changed, never
        // its text.
        const bool own = !sOldID.empty() && sOldID == loginID;
        AddAccountAuditLine(db, typedID, loginID, own ? "Password changed" : "Password set by an administrator");
    }
}

void TRecordEditor::HideCurrentPassword()
{
    if (!ui_.currentPassword)
        return;
    ui_.currentPassword->row.SetVisible(false);
    ui_.currentPassword->edtCurrentPassword.SetText("");
}

// Ends New or Edit and drops what they remembered, but does not reload the record. Callers that
// need the stored values back call LoadRecord afterwards.
void TRecordEditor::ShowBrowseMode()
{
    ui_.keyList.SetVisible(true);
    ui_.keyEdit.SetVisible(false);
    ui_.btnSave.SetEnabled(false);
    SetFieldLocks(FieldLock::Locked);
    ui_.keyList.SetEnabled(true);
    // Typed passwords are not kept in the page once they have been used.
    for (const auto& field : ui_.fields) {
        if (field->Layout().kind == FieldKind::Password)
            field->Clear();
    }
    HideCurrentPassword();
    sOldID.clear();
    editedRow_.reset();
    // Save's state has been reset above, and the buttons now follow the entry the key list stands
    // on.
    OfferActions(KeyID(ui_.keyList.Text()));
}

// After a save the key list may narrow to the related record (the tasks of the saved project);
// it selects the saved record by its ID or its name.
void TRecordEditor::RefillKeyList(const std::string& typedID)
{
    const std::string narrowingID = ui_.narrowing ? ui_.narrowing->ChosenID() : std::string();
    PickList keys;
    layout_.loadKeyList(Data(), Options(), keys, narrowingID);
    ui_.keyList.SetItems(std::move(keys));
    // The list shows either IDs or names, depending on the options, so the saved record is sought
    // by whichever the entries hold. With names, the layout has to name a name field.
    ui_.keyList.SelectText(Options().IDsInFirstColumn ? typedID : ui_.name->ShownText());
    // The new list may stand on another entry than the one ShowBrowseMode offered the buttons for.
    OfferActions(KeyID(ui_.keyList.Text()));
}

void TRecordEditor::RemoveChosenKeyEntry()
{
    web::ComboBox& list = ui_.keyList;
    const int index = list.ItemIndex();
    PickList items = list.Items();
    if (index < 0 || index >= static_cast<int>(items.size()))
        return;
    items.erase(items.begin() + index);
    list.SetItems(std::move(items));
    // Selects the entry before the deleted one, or the last when the first was deleted. Deleting
    // index 2 selects 1; deleting index 0 of three leaves two and selects 1; deleting the only
    // entry gives -1, no selection.
    list.SetItemIndex(index > 0 ? index - 1 : static_cast<int>(list.Items().size()) - 1);
}

std::string TRecordEditor::KeyID(const std::string& text)
{
    // keyID is a pointer to a lookup method of the data functions, so each layout brings its own
    // way from an entry's text to an ID.
    return (Data().*layout_.keyID)(text);
}

RecordTable TRecordEditor::Table() const
{
    return {layout_.table, layout_.keyColumn, layout_.record};
}

void TRecordEditor::Refuse(const std::string& text)
{
    // Translates its text, so it suits the constants above; messages that come from the database
    // go to ShowMessage directly.
    Session().ShowMessage(Tr(text));
}

void RegisterRecordEditors()
{
    for (const EditorLayout& layout : EditorLayouts()) {
        // The factory captures the layout by reference and the page keeps that reference, so the
        // collection EditorLayouts() returns has to outlive both.
        RegisterPage(layout.kind,
                     [&layout](web::WebSession& session) { return std::make_unique<TRecordEditor>(session, layout); });
    }
}

}  // namespace hw
