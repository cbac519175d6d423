#include "admin/record_editor.h"

#include <memory>

#include "admin/email_address.h"
#include "data/datefns.h"
#include "data/datetime.h"
#include "data/lookups/account_changes.h"
#include "data/password_hash.h"
#include "data/textfns.h"
#include "data/typed_number.h"
#include "session/login_throttle.h"
#include "session/page_frame.h"
#include "session/user_session.h"
#include "web/basic_controls.h"

namespace hw {
namespace {

constexpr const char* kNeedID = "You must enter an ID.";
constexpr const char* kNeedDescription = "You must enter a description.";
constexpr const char* kInvalidEMail = "This is not a valid email address.";
constexpr const char* kInvalidDate = "This is not a valid date.";
constexpr const char* kIdTaken = "Another record already has this ID.";
constexpr const char* kIdInUse = "The ID \"{}\" is already in use.";
constexpr const char* kNotANumber = "is not a number.";
constexpr const char* kMayNotCreate = "You may not add records here.";
constexpr const char* kMayNotEdit = "You may not change this record.";
constexpr const char* kMayNotDelete = "You may not delete this record.";
constexpr const char* kNewEmployeeRule = "You may add only employees of level U who report to you.";
constexpr const char* kWrongCurrentPassword = "The current password is not correct.";
constexpr const char* kCurrentPasswordBox = "edtCurrentPassword";
constexpr const char* kDeleteRefused =
    "This record cannot be deleted due to links to other tables. You must delete all records in the other tables "
    "that reference this ID field first.";

bool IsNumberKind(FieldKind kind)
{
    return kind == FieldKind::Number || kind == FieldKind::Hours || kind == FieldKind::WholeNumber;
}

bool IsEditKind(FieldKind kind)
{
    return kind == FieldKind::Text || IsNumberKind(kind) || kind == FieldKind::Date || kind == FieldKind::Password;
}

NumberForm FormOf(FieldKind kind)
{
    if (kind == FieldKind::Hours)
        return NumberForm::Hours;
    return kind == FieldKind::WholeNumber ? NumberForm::Whole : NumberForm::Decimal;
}

std::string WithoutColon(std::string caption)
{
    while (!caption.empty() && (caption.back() == ':' || caption.back() == ' '))
        caption.pop_back();
    return caption;
}

bool IsListKind(FieldKind kind)
{
    return kind == FieldKind::Related || kind == FieldKind::FixedText || kind == FieldKind::FixedIndex;
}

void SelectFirst(web::ComboBox& list)
{
    list.SetItemIndex(list.Items().empty() ? -1 : 0);
}

web::Button& AddButton(web::Region& parent, std::string name, std::string caption, std::string hint)
{
    auto& button = parent.Add<web::Button>(std::move(name), std::move(caption));
    button.SetHint(std::move(hint));
    return button;
}

}  // namespace

TRecordEditor::TRecordEditor(web::WebSession& session, const EditorLayout& layout)
    : AppPage(session, layout.pageName, layout.title),
      layout_(layout),
      user_(User()),
      cfg_(user_.cfg),
      fns_(user_.Data())
{
    BuildControls();
}

// The controls exist before the page is translated, so that the language file reaches them.
void TRecordEditor::BuildControls()
{
    Add<web::Label>("lblHeading", layout_.title).SetCssClass("hw-heading");
    auto& record = Add<web::Region>("rgnRecord");
    record.SetCssClass("hw-form");

    auto& key = record.Add<web::Region>("rgnKey");
    key.SetCssClass("hw-field");
    key.Add<web::Label>(layout_.keyLabel, layout_.keyCaption).SetFocusControl(layout_.keyList);
    key.Add<web::ComboBox>(layout_.keyList).OnAsyncChange = [this](web::Control&) { cboKeyAsyncChange(); };
    auto& id = key.Add<web::Edit>(layout_.keyEdit);
    id.SetMaxLength(kIdMaxLength);
    id.SetVisible(false);
    id.SetReadOnly(true);
    id.OnAsyncExit = [this](web::Control&) { edtIDAsyncExit(); };

    for (const FieldLayout& field : layout_.fields) {
        AddField(record, field);
        if (field.kind == FieldKind::Password)
            AddCurrentPasswordField(record);
    }
    AddButtons();
}

void TRecordEditor::AddField(web::Region& parent, const FieldLayout& field)
{
    auto& row = parent.Add<web::Region>("fld_" + field.control);
    row.SetCssClass("hw-field");
    if (!field.label.empty()) {
        auto& label = row.Add<web::Label>(field.label, field.caption);
        if (field.kind != FieldKind::Flag)
            label.SetFocusControl(field.control);
    }
    if (field.kind == FieldKind::Flag) {
        auto& check = row.Add<web::CheckBox>(field.control, field.caption);
        check.SetEnabled(false);
        return;
    }
    if (IsListKind(field.kind)) {
        auto& list = row.Add<web::ComboBox>(field.control);
        list.SetItems(field.items);
        list.SetEnabled(false);
        return;
    }
    auto& edit = row.Add<web::Edit>(field.control);
    edit.SetMaxLength(field.maxLength);
    edit.SetPassword(field.kind == FieldKind::Password);
    edit.SetReadOnly(true);
    if (IsNumberKind(field.kind))
        edit.SetInputMode("decimal");
}

// Changing one's own password asks for the current one; the box shows only then.
void TRecordEditor::AddCurrentPasswordField(web::Region& parent)
{
    auto& row = parent.Add<web::Region>("fld_edtCurrentPassword");
    row.SetCssClass("hw-field");
    row.SetVisible(false);
    row.Add<web::Label>("lblCurrentPassword", "Current password:").SetFocusControl(kCurrentPasswordBox);
    auto& box = row.Add<web::Edit>(kCurrentPasswordBox);
    box.SetPassword(true);
    box.SetMaxLength(kPasswordMaxLength);
    box.SetAutoComplete("current-password");
}

void TRecordEditor::AddButtons()
{
    auto& buttons = Add<web::Region>("rgnButtons");
    buttons.SetCssClass("hw-buttons");
    AddButton(buttons, "btnNew", "New", "Clear fields to enter new item").OnAsyncClick = [this](web::Control&) {
        btnNewClick();
    };
    auto& edit = AddButton(buttons, "btnEdit", "Edit", "Edit the current item");
    edit.OnAsyncClick = [this](web::Control&) { btnEditClick(); };
    edit.SetEnabled(false);
    auto& save = AddButton(buttons, "btnSave", "Save", "Save changes to the current item");
    save.OnAsyncClick = [this](web::Control&) { btnSaveClick(); };
    save.SetEnabled(false);
    auto& remove = AddButton(buttons, "btnDelete", "Delete", "Delete the current item");
    remove.OnAsyncClick = [this](web::Control&) { btnDeleteClick(); };
    remove.SetEnabled(false);
    AddButton(buttons, "btnHelp", "Help", "Get help").OnAsyncClick = [this](web::Control&) { btnHelpClick(); };
    AddButton(buttons, "btnOK", "OK", "Exit").OnAsyncClick = [this](web::Control&) { ShowTimesheetAgain(Session()); };
}

void TRecordEditor::IWAppFormCreate()
{
    Get<web::Label>("lblHeading").SetCaption(Title());
    // The related lists first: loading the first record selects entries in them.
    FillRelatedLists();
    PickList keys;
    layout_.loadKeyList(fns_, cfg_, keys, "");
    KeyList().SetItems(std::move(keys));
    SelectFirst(KeyList());
    LoadRecord(KeyID(KeyList().Text()));
    SetTermLabels();
}

void TRecordEditor::SetTermLabels()
{
    for (const TermLabel& label : layout_.termLabels)
        Get<web::Label>(label.label).SetCaption(cfg_.*label.term + label.suffix);
    // The ID box, shown in the list's place for a new record, is named as the list is.
    Get<web::Edit>(layout_.keyEdit).SetAccessibleName(Get<web::Label>(layout_.keyLabel).Caption());
}

void TRecordEditor::FillRelatedLists()
{
    for (const FieldLayout& field : layout_.fields) {
        if (field.kind != FieldKind::Related)
            continue;
        PickList items;
        FillList(field.source, items);
        auto& list = Get<web::ComboBox>(field.control);
        list.SetItems(std::move(items));
        SelectFirst(list);
    }
}

void TRecordEditor::AccessChanged()
{
    if (!MayOpenPage(ActorOf(user_), layout_.kind)) {
        Refuse(kMayNotOpenPage);
        ShowTimesheetAgain(Session());
        return;
    }
    // Whatever was being changed is dropped: the rights it was begun with are gone.
    ShowBrowseMode();
    LoadRecord(KeyID(KeyList().Text()));
}

// ---- rights

Relation TRecordEditor::RelationTo(const std::string& id)
{
    return IsEmployeePage() ? RelationOf(user_.Connection(), user_.state.LoginID, id) : Relation::Other;
}

Relation TRecordEditor::NewRecordRelation() const
{
    return IsEmployeePage() ? Relation::Managed : Relation::Other;
}

bool TRecordEditor::May(RecordAction action, Relation relation, const std::string& column) const
{
    return MayDo(ActorOf(user_), {Surface::RecordPage, layout_.table, action, relation, column});
}

void TRecordEditor::OfferActions(const std::string& id)
{
    const bool exists = !id.empty() && RecordExists(user_.Connection(), Table(), id);
    const Relation relation = exists ? RelationTo(id) : Relation::Other;
    const bool administratorAccount = IsEmployeePage() && id == kAdministratorAccount;
    Get<web::Button>("btnNew").SetEnabled(May(RecordAction::Create, NewRecordRelation()));
    Get<web::Button>("btnEdit").SetEnabled(exists && May(RecordAction::Edit, relation));
    Get<web::Button>("btnDelete").SetEnabled(exists && !administratorAccount && May(RecordAction::Delete, relation));
}

void TRecordEditor::UnlockFields(RecordAction action, Relation relation)
{
    const bool administratorAccount =
        IsEmployeePage() && action == RecordAction::Edit && sOldID == kAdministratorAccount;
    const auto editable = [&](const std::string& column) {
        return May(action, relation, column) &&
               !(administratorAccount && FixedOnAdministratorAccount(RecordAction::Edit, column));
    };
    KeyList().SetEnabled(false);
    KeyEdit().SetReadOnly(action == RecordAction::Edit &&
                          (!May(RecordAction::Rename, relation) || administratorAccount));
    bool passwordEditable = false;
    for (const FieldLayout& field : layout_.fields) {
        const bool open = editable(field.column);
        if (IsEditKind(field.kind))
            Get<web::Edit>(field.control).SetReadOnly(!open);
        else
            Find(field.control)->SetEnabled(open);
        passwordEditable = passwordEditable || (field.kind == FieldKind::Password && open);
    }
    if (web::Control* currentPassword = Find("fld_edtCurrentPassword")) {
        currentPassword->SetVisible(action == RecordAction::Edit && relation == Relation::Own && passwordEditable);
        Get<web::Edit>(kCurrentPasswordBox).SetText("");
    }
}

std::string TRecordEditor::RightsRefusal(Relation relation, const std::string& typedID)
{
    const bool isNew = sOldID.empty();
    const RecordAction action = isNew ? RecordAction::Create : RecordAction::Edit;
    if (!May(action, relation))
        return Translated(isNew ? kMayNotCreate : kMayNotEdit);
    const bool administratorAccount = IsEmployeePage() && !isNew && sOldID == kAdministratorAccount;
    const std::string mayNot = Translated(kMayNotChangeField) + " ";
    if (!isNew && typedID != sOldID && (!May(RecordAction::Rename, relation) || administratorAccount))
        return mayNot + WithoutColon(Get<web::Label>(layout_.keyLabel).Caption());
    for (const FieldLayout& field : layout_.fields) {
        if (!Changed(field))
            continue;
        if (!May(action, relation, field.column) ||
            (administratorAccount && FixedOnAdministratorAccount(RecordAction::Edit, field.column)))
            return mayNot + FieldCaption(field);
    }
    // Below A a new employee is always of level U and reports to the one who made them, whatever
    // the page showed when New was pressed.
    if (isNew && IsEmployeePage() && !IsAdministrator(user_.state.SecurityLevel) &&
        (Get<web::ComboBox>("cboLevel").Text() != "U" || RelatedID("cboManager") != user_.state.LoginID))
        return Translated(kNewEmployeeRule);
    return {};
}

// ---- records

void TRecordEditor::LoadRecord(const std::string& id)
{
    const std::optional<db::Row> row = LoadRecordRow(user_.Connection(), Table(), id);
    if (!row) {
        ClearFields();
        OfferActions({});
        return;
    }
    for (const FieldLayout& field : layout_.fields)
        ShowField(field, *row);
    OfferActions(id);
}

void TRecordEditor::ShowField(const FieldLayout& field, const db::Row& row)
{
    const FormatSettings& fs = cfg_.Formats();
    const std::string& column = field.column;
    switch (field.kind) {
    case FieldKind::Text:
        Get<web::Edit>(field.control).SetText(row.Text(column));
        break;
    case FieldKind::Number:
    case FieldKind::Hours:
        Get<web::Edit>(field.control).SetText(FloatToDisplayText(row.Float(column), fs));
        break;
    case FieldKind::WholeNumber:
        Get<web::Edit>(field.control).SetText(std::to_string(row.Int(column)));
        break;
    case FieldKind::Date: {
        const std::optional<DateTime> date = row.Date(column);
        Get<web::Edit>(field.control).SetText(date ? FormatShortDate(*date, fs) : std::string());
        break;
    }
    case FieldKind::Password:
        // The stored password is never shown, not even as its hash record.
        Get<web::Edit>(field.control).SetText("");
        break;
    case FieldKind::Flag:
        Get<web::CheckBox>(field.control).SetChecked(row.Bool(column));
        break;
    case FieldKind::Related: {
        const std::string id = row.Text(column);
        Get<web::ComboBox>(field.control).SelectText(cfg_.IDsInFirstColumn ? id : ShownTextOf(field.source, id));
        break;
    }
    case FieldKind::FixedText:
    case FieldKind::FixedIndex:
        Get<web::ComboBox>(field.control).SelectText(row.Text(column));
        break;
    }
}

void TRecordEditor::ClearFields()
{
    KeyEdit().SetText("");
    for (const FieldLayout& field : layout_.fields) {
        if (IsEditKind(field.kind)) {
            Get<web::Edit>(field.control).SetText("");
        } else if (IsListKind(field.kind)) {
            auto& list = Get<web::ComboBox>(field.control);
            if (field.newRecordItem.empty())
                SelectFirst(list);
            else
                list.SelectText(field.newRecordItem);
        } else {
            Get<web::CheckBox>(field.control).SetChecked(true);  // a new record starts active
        }
    }
    SelectFirst(KeyList());
    Get<web::Button>("btnEdit").SetEnabled(false);
    Get<web::Button>("btnDelete").SetEnabled(false);
}

void TRecordEditor::SetFieldsReadOnly(bool flag)
{
    KeyEdit().SetReadOnly(flag);
    KeyList().SetEnabled(!flag);
    for (const FieldLayout& field : layout_.fields) {
        if (IsEditKind(field.kind))
            Get<web::Edit>(field.control).SetReadOnly(flag);
        else
            Find(field.control)->SetEnabled(!flag);
    }
}

// ---- handlers

void TRecordEditor::cboKeyAsyncChange()
{
    LoadRecord(KeyID(KeyList().Text()));
}

void TRecordEditor::btnNewClick()
{
    if (!May(RecordAction::Create, NewRecordRelation())) {
        Refuse(kMayNotCreate);
        return;
    }
    KeyList().SetVisible(false);
    KeyEdit().SetVisible(true);
    Get<web::Button>("btnEdit").SetEnabled(false);
    Get<web::Button>("btnSave").SetEnabled(false);
    ClearFields();
    // A manager's new employee reports to the manager.
    if (IsEmployeePage() && !IsAdministrator(user_.state.SecurityLevel)) {
        Get<web::ComboBox>("cboManager")
            .SelectText(cfg_.IDsInFirstColumn ? user_.state.LoginID : fns_.GetEmployeeName(user_.state.LoginID));
    }
    SetFieldsReadOnly(true);
    KeyEdit().SetReadOnly(false);
    sOldID.clear();
    editedRow_.reset();
    RememberShownValues();
    // The ID box takes the list's place: the keyboard goes on there.
    Session().Focus(KeyEdit());
}

void TRecordEditor::edtIDAsyncExit()
{
    if (TrimText(KeyEdit().Text()).empty() || !sOldID.empty())
        return;
    Get<web::Button>("btnSave").SetEnabled(true);
    UnlockFields(RecordAction::Create, NewRecordRelation());
    KeyEdit().SetReadOnly(false);
}

void TRecordEditor::btnEditClick()
{
    const std::string id = KeyID(KeyList().Text());
    const Relation relation = RelationTo(id);
    if (id.empty() || !May(RecordAction::Edit, relation)) {
        Refuse(kMayNotEdit);
        return;
    }
    sOldID = id;
    editedRow_ = LoadRecordRow(user_.Connection(), Table(), sOldID);
    KeyList().SetVisible(false);
    KeyEdit().SetVisible(true);
    KeyEdit().SetText(sOldID);
    Get<web::Button>("btnEdit").SetEnabled(false);
    Get<web::Button>("btnSave").SetEnabled(true);
    RememberShownValues();
    UnlockFields(RecordAction::Edit, relation);
    // Edit, which had the focus, is disabled now; the keyboard goes on in the ID box.
    Session().Focus(KeyEdit());
}

void TRecordEditor::btnSaveClick()
{
    SaveRecord();
}

void TRecordEditor::btnDeleteClick()
{
    const std::string id = KeyID(KeyList().Text());
    if (id.empty())
        return;
    if ((IsEmployeePage() && id == kAdministratorAccount) || !May(RecordAction::Delete, RelationTo(id))) {
        Refuse(kMayNotDelete);
        return;
    }
    try {
        DeleteRecord(user_.Connection(), Table(), id);
    } catch (const db::Error& e) {
        // The schema refuses to delete a record that other records still name; nothing changed.
        if (layout_.deleteShowsDatabaseText) {
            Session().ShowMessage(e.what());
            return;
        }
        Session().ShowMessage(Translated(kDeleteRefused));
        ShowBrowseMode();
        return;
    }
    if (IsEmployeePage())
        NoteAccountsChanged();
    ShowBrowseMode();
    RemoveChosenKeyEntry();
    LoadRecord(KeyID(KeyList().Text()));
}

void TRecordEditor::btnHelpClick()
{
    OpenHelp(Session(), layout_.helpFile);
}

// ---- saving

bool TRecordEditor::SaveRecord()
{
    const std::string typedID = KeyEdit().Text();
    const bool isNew = sOldID.empty();
    const Relation relation = isNew ? NewRecordRelation() : RelationTo(sOldID);
    std::optional<std::string> refusal = CheckFields();
    if (!refusal)
        refusal = CheckNumbers();
    if (refusal) {
        Session().ShowMessage(*refusal);
        return false;
    }
    if (std::string rights = RightsRefusal(relation, typedID); !rights.empty()) {
        Session().ShowMessage(rights);
        return false;
    }
    if (std::optional<std::string> wrong = CheckCurrentPassword(relation)) {
        Session().ShowMessage(*wrong);
        return false;
    }
    NormaliseNumbers();
    const bool ownPassword =
        IsEmployeePage() && relation == Relation::Own && !isNew && !Get<web::Edit>("edtPassword").Text().empty();
    const std::vector<ColumnValue> values = ColumnValues(isNew ? RecordAction::Create : RecordAction::Edit, relation);

    db::Connection& db = user_.Connection();
    const SaveOutcome outcome = hw::SaveRecord(db, Table(), sOldID, typedID, values,
                                               [&](db::Connection& inside) { WriteAuditLines(inside, typedID); });
    if (outcome.result == SaveOutcome::Result::IdTaken) {
        Refuse(kIdTaken);
        return false;
    }
    if (outcome.result == SaveOutcome::Result::IdInUse) {
        // Nothing was written: the typed fields stay for another ID.
        std::string message = Translated(kIdInUse);
        message.replace(message.find("{}"), 2, typedID);
        Session().ShowMessage(message);
        return false;
    }
    if (outcome.result == SaveOutcome::Result::UpdateRefused)
        Session().ShowMessage(outcome.error);

    if (IsEmployeePage() && outcome.result != SaveOutcome::Result::UpdateRefused) {
        NoteAccountsChanged();
        if (!isNew && sOldID == user_.state.LoginID && typedID != sOldID) {
            // An administrator renamed their own account: the session follows it.
            user_.state.LoginID = typedID;
            user_.state.EmployeeID = typedID;
            user_.Access().ForgetAccount();
        } else if (ownPassword) {
            // The session that changed the password goes on; the account's others end.
            user_.Access().AcceptOwnPassword(db, typedID);
        }
    }
    ShowBrowseMode();
    RefillKeyList(typedID);
    return true;
}

std::optional<std::string> TRecordEditor::CheckFields()
{
    if (TrimText(KeyEdit().Text()).empty())
        return Translated(kNeedID);
    if (!layout_.descriptionCheck.empty() && Get<web::Edit>(layout_.descriptionCheck).Text().empty())
        return Translated(kNeedDescription);
    if (!layout_.emailCheck.empty()) {
        const std::string& address = Get<web::Edit>(layout_.emailCheck).Text();
        if (!address.empty() && IsInvalidEMailAddress(address))
            return Translated(kInvalidEMail);
    }
    for (const FieldLayout& field : layout_.fields) {
        if (field.kind != FieldKind::Date)
            continue;
        const std::string& text = Get<web::Edit>(field.control).Text();
        if (!TrimText(text).empty() && !ParseShortDate(text, cfg_.Formats()))
            return Translated(kInvalidDate);
    }
    return std::nullopt;
}

// Every typed number is read as the timesheet reads hours; an empty box is 0.
std::optional<std::string> TRecordEditor::CheckNumbers()
{
    for (const FieldLayout& field : layout_.fields) {
        if (!IsNumberKind(field.kind))
            continue;
        const std::string& text = Get<web::Edit>(field.control).Text();
        if (!TrimText(text).empty() && !ReadTypedNumber(text, cfg_.Formats(), FormOf(field.kind)))
            return FieldCaption(field) + ": \"" + text + "\" " + Translated(kNotANumber);
    }
    return std::nullopt;
}

// Changing one's own password needs the current one, as the login does (and as slowly guessed).
std::optional<std::string> TRecordEditor::CheckCurrentPassword(Relation relation)
{
    if (!IsEmployeePage() || relation != Relation::Own || sOldID.empty() ||
        Get<web::Edit>("edtPassword").Text().empty())
        return std::nullopt;
    auto& box = Get<web::Edit>(kCurrentPasswordBox);
    const std::string typed = box.Text();
    box.SetText("");
    LoginThrottle::Admission admission =
        LoginThrottle::Shared().Admit({Secret::Password, user_.state.LoginID, Session().ClientAddress(), {}});
    if (!admission.guess)
        return TooManyAttemptsMessage(admission.waitSeconds);
    const db::Rows rows =
        user_.Connection().Query("SELECT Password FROM Employees WHERE EmployeeID=:id", {user_.state.LoginID});
    if (rows.empty() || !PasswordMatches(rows.front().Text("Password"), typed)) {
        admission.guess->Failed();
        return Translated(kWrongCurrentPassword);
    }
    admission.guess->Succeeded();
    return std::nullopt;
}

void TRecordEditor::NormaliseNumbers()
{
    const FormatSettings& fs = cfg_.Formats();
    for (const FieldLayout& field : layout_.fields) {
        if (!IsNumberKind(field.kind))
            continue;
        auto& edit = Get<web::Edit>(field.control);
        const double value = ReadTypedNumber(edit.Text(), fs, FormOf(field.kind)).value_or(0);
        edit.SetText(field.kind == FieldKind::WholeNumber ? std::to_string(static_cast<long long>(value))
                                                          : FloatToDisplayText(value, fs));
    }
}

std::string TRecordEditor::FieldText(const FieldLayout& field) const
{
    switch (field.kind) {
    case FieldKind::Flag:
        return Get<web::CheckBox>(field.control).Checked() ? "1" : "0";
    case FieldKind::Related:
    case FieldKind::FixedText:
    case FieldKind::FixedIndex: {
        const auto& list = Get<web::ComboBox>(field.control);
        return std::to_string(list.ItemIndex()) + ":" + list.Text();
    }
    default:
        return Get<web::Edit>(field.control).Text();
    }
}

void TRecordEditor::RememberShownValues()
{
    shown_.clear();
    for (const FieldLayout& field : layout_.fields)
        shown_[field.control] = FieldText(field);
}

bool TRecordEditor::Changed(const FieldLayout& field) const
{
    // A typed password is a change; an empty box keeps the stored one.
    if (field.kind == FieldKind::Password)
        return !Get<web::Edit>(field.control).Text().empty();
    const auto shown = shown_.find(field.control);
    return shown == shown_.end() || shown->second != FieldText(field);
}

std::string TRecordEditor::FieldCaption(const FieldLayout& field) const
{
    if (!field.label.empty())
        return WithoutColon(Get<web::Label>(field.label).Caption());
    return WithoutColon(Find(field.control)->Caption());
}

// The values of the record. A field the user may not change is not written by an update (it
// keeps what is stored, whoever changed it meanwhile) and is written as the page showed it by an
// insert (the new record's starting value).
std::vector<ColumnValue> TRecordEditor::ColumnValues(RecordAction action, Relation relation)
{
    std::vector<ColumnValue> values;
    for (const FieldLayout& field : layout_.fields) {
        const bool writable = May(action, relation, field.column);
        if (field.kind == FieldKind::Password) {
            // An empty password field leaves the stored password alone; a new record without
            // one has no password, and cannot log in until an administrator sets one.
            const std::string& password = Get<web::Edit>(field.control).Text();
            values.push_back({field.column, db::Value(PasswordRecordOf(password)), password.empty() || !writable});
            continue;
        }
        values.push_back({field.column, *ValueOf(field), !writable});
    }
    return values;
}

std::optional<db::Value> TRecordEditor::ValueOf(const FieldLayout& field)
{
    const FormatSettings& fs = cfg_.Formats();
    switch (field.kind) {
    case FieldKind::Text:
        return db::Value(Get<web::Edit>(field.control).Text());
    case FieldKind::Number:
    case FieldKind::Hours:
        return db::Value(ReadTypedNumber(Get<web::Edit>(field.control).Text(), fs, FormOf(field.kind)).value_or(0));
    case FieldKind::WholeNumber:
        return db::Value(static_cast<long long>(
            ReadTypedNumber(Get<web::Edit>(field.control).Text(), fs, NumberForm::Whole).value_or(0)));
    case FieldKind::Date: {
        const std::optional<DateTime> date = ParseShortDate(Get<web::Edit>(field.control).Text(), fs);
        return date ? db::Value(DateToSqlText(*date)) : db::Value();
    }
    case FieldKind::Password:
        return std::nullopt;
    case FieldKind::Flag:
        return db::Value(Get<web::CheckBox>(field.control).Checked());
    case FieldKind::Related:
        return db::Value(RelatedID(field.control));
    case FieldKind::FixedText: {
        const auto& list = Get<web::ComboBox>(field.control);
        return db::Value(list.ItemIndex() >= 0 ? list.Text() : std::string());
    }
    case FieldKind::FixedIndex:
        return db::Value(std::to_string(Get<web::ComboBox>(field.control).ItemIndex()));
    }
    return std::nullopt;
}

// Every change of a level, a manager or a password leaves an audit line naming who made it.
void TRecordEditor::WriteAuditLines(db::Connection& db, const std::string& typedID)
{
    if (!IsEmployeePage())
        return;
    const auto before = [&](const char* column) { return editedRow_ ? editedRow_->Text(column) : std::string(); };
    const auto noteChange = [&](const char* what, const char* column, const std::string& now) {
        const std::string was = before(column);
        if (now == was)
            return;
        AddAccountAuditLine(
            db, typedID, user_.state.LoginID,
            std::string(what) + (was.empty() ? " set to " + now : " changed from " + was + " to " + now));
    };
    const auto& level = Get<web::ComboBox>("cboLevel");
    noteChange("Level", "Level", level.ItemIndex() >= 0 ? level.Text() : std::string());
    noteChange("Manager", "Manager", RelatedID("cboManager"));
    if (!Get<web::Edit>("edtPassword").Text().empty()) {
        const bool own = !sOldID.empty() && sOldID == user_.state.LoginID;
        AddAccountAuditLine(db, typedID, user_.state.LoginID,
                            own ? "Password changed" : "Password set by an administrator");
    }
}

void TRecordEditor::ShowBrowseMode()
{
    KeyList().SetVisible(true);
    KeyEdit().SetVisible(false);
    Get<web::Button>("btnSave").SetEnabled(false);
    SetFieldsReadOnly(true);
    KeyList().SetEnabled(true);
    // Typed passwords are not kept in the page once they have been used.
    for (const FieldLayout& field : layout_.fields) {
        if (field.kind == FieldKind::Password)
            Get<web::Edit>(field.control).SetText("");
    }
    if (web::Control* currentPassword = Find("fld_edtCurrentPassword")) {
        currentPassword->SetVisible(false);
        Get<web::Edit>(kCurrentPasswordBox).SetText("");
    }
    sOldID.clear();
    editedRow_.reset();
    OfferActions(KeyID(KeyList().Text()));
}
// After a save the key list may narrow to the related record (the tasks of the saved project);
// it selects the saved record by its ID or its name.
void TRecordEditor::RefillKeyList(const std::string& typedID)
{
    const std::string narrowingID = layout_.narrowingList.empty() ? std::string() : RelatedID(layout_.narrowingList);
    PickList keys;
    layout_.loadKeyList(fns_, cfg_, keys, narrowingID);
    KeyList().SetItems(std::move(keys));
    KeyList().SelectText(cfg_.IDsInFirstColumn ? typedID : Get<web::Edit>(layout_.nameControl).Text());
    OfferActions(KeyID(KeyList().Text()));
}

void TRecordEditor::RemoveChosenKeyEntry()
{
    web::ComboBox& list = KeyList();
    const int index = list.ItemIndex();
    PickList items = list.Items();
    if (index < 0 || index >= static_cast<int>(items.size()))
        return;
    items.erase(items.begin() + index);
    list.SetItems(std::move(items));
    list.SetItemIndex(index > 0 ? index - 1 : static_cast<int>(list.Items().size()) - 1);
}

// ---- pick-lists

void TRecordEditor::FillList(ListSource source, PickList& items)
{
    switch (source) {
    case ListSource::Clients:
        fns_.LoadClientList(items, true);
        break;
    case ListSource::Projects:
        fns_.LoadProjectList(items, "", user_.state.LoginID, false, true);
        break;
    case ListSource::Tasks:
        fns_.LoadTaskList(items, "", user_.state.LoginID, false);
        break;
    case ListSource::Divisions:
        fns_.LoadDivisionList(items);
        break;
    case ListSource::Administrators:
        fns_.LoadAdministratorList(items);
        break;
    case ListSource::Managers:
        fns_.LoadManagerList(items);
        break;
    }
}

std::string TRecordEditor::IdOfText(ListSource source, const std::string& text)
{
    switch (source) {
    case ListSource::Clients:
        return fns_.GetClientID(text);
    case ListSource::Projects:
        return fns_.GetProjectID(text);
    case ListSource::Tasks:
        return fns_.GetTaskID(text);
    case ListSource::Divisions:
        return fns_.GetDivisionID(text);
    case ListSource::Administrators:
    case ListSource::Managers:
        return fns_.GetEmployeeID(text);
    }
    return {};
}

std::string TRecordEditor::ShownTextOf(ListSource source, const std::string& id)
{
    switch (source) {
    case ListSource::Clients:
        return fns_.GetClientName(id);
    case ListSource::Projects:
        return fns_.GetProjectDescription(id);
    case ListSource::Tasks:
        return fns_.GetTaskDescription(id);
    case ListSource::Divisions:
        return fns_.GetDivisionDescription(id);
    case ListSource::Administrators:
    case ListSource::Managers:
        return fns_.GetEmployeeName(id);
    }
    return {};
}

std::string TRecordEditor::KeyID(const std::string& text)
{
    return (fns_.*layout_.keyID)(text);
}

std::string TRecordEditor::RelatedID(const std::string& control)
{
    for (const FieldLayout& field : layout_.fields) {
        if (field.control == control)
            return IdOfText(field.source, Get<web::ComboBox>(control).Text());
    }
    return {};
}

web::ComboBox& TRecordEditor::KeyList() const
{
    return Get<web::ComboBox>(layout_.keyList);
}

web::Edit& TRecordEditor::KeyEdit() const
{
    return Get<web::Edit>(layout_.keyEdit);
}

RecordTable TRecordEditor::Table() const
{
    return {layout_.table, layout_.keyColumn, layout_.record};
}

std::string TRecordEditor::Translated(const std::string& text) const
{
    return user_.TranslateMessage(text);
}

void TRecordEditor::Refuse(const std::string& text)
{
    Session().ShowMessage(Translated(text));
}

void RegisterRecordEditors()
{
    for (const EditorLayout& layout : EditorLayouts()) {
        RegisterPage(layout.kind,
                     [&layout](web::WebSession& session) { return std::make_unique<TRecordEditor>(session, layout); });
    }
}

}  // namespace hw
