#include "admin/record_editor.h"

#include <memory>

#include "admin/email_address.h"
#include "data/datefns.h"
#include "data/datetime.h"
#include "data/password_hash.h"
#include "data/textfns.h"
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
constexpr const char* kDeleteRefused =
    "This record cannot be deleted due to links to other tables. You must delete all records in the other tables "
    "that reference this ID field first.";

bool IsEditKind(FieldKind kind)
{
    return kind == FieldKind::Text || kind == FieldKind::Number || kind == FieldKind::WholeNumber ||
           kind == FieldKind::Date || kind == FieldKind::Password;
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

TRecordEditor::TRecordEditor(web::WebSession& session, const EditorSpec& spec)
    : AppPage(session, spec.pageName, spec.title), spec_(spec), user_(User()), cfg_(user_.cfg), fns_(user_.Data())
{
    BuildControls();
}

// The controls exist before the page is translated, so that the language file reaches them.
void TRecordEditor::BuildControls()
{
    Add<web::Label>("lblHeading", spec_.title).SetCssClass("hw-heading");
    auto& record = Add<web::Region>("rgnRecord");
    record.SetCssClass("hw-form");

    auto& key = record.Add<web::Region>("rgnKey");
    key.SetCssClass("hw-field");
    key.Add<web::Label>(spec_.keyLabel, spec_.keyCaption).SetFocusControl(spec_.keyList);
    key.Add<web::ComboBox>(spec_.keyList).OnAsyncChange = [this](web::Control&) { cboKeyAsyncChange(); };
    auto& id = key.Add<web::Edit>(spec_.keyEdit);
    id.SetMaxLength(kIdMaxLength);
    id.SetVisible(false);
    id.SetReadOnly(true);
    id.OnAsyncExit = [this](web::Control&) { edtIDAsyncExit(); };

    for (const FieldSpec& field : spec_.fields)
        AddField(record, field);
    AddButtons();
}

void TRecordEditor::AddField(web::Region& parent, const FieldSpec& field)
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
    spec_.loadKeyList(fns_, cfg_, keys, "");
    KeyList().SetItems(std::move(keys));
    SelectFirst(KeyList());
    LoadRecord(KeyID(KeyList().Text()));
    SetTermLabels();
}

void TRecordEditor::SetTermLabels()
{
    for (const TermLabel& label : spec_.termLabels)
        Get<web::Label>(label.label).SetCaption(cfg_.*label.term + label.suffix);
    // The ID box, shown in the list's place for a new record, is named as the list is.
    Get<web::Edit>(spec_.keyEdit).SetAccessibleName(Get<web::Label>(spec_.keyLabel).Caption());
}

void TRecordEditor::FillRelatedLists()
{
    for (const FieldSpec& field : spec_.fields) {
        if (field.kind != FieldKind::Related)
            continue;
        PickList items;
        FillList(field.source, items);
        auto& list = Get<web::ComboBox>(field.control);
        list.SetItems(std::move(items));
        SelectFirst(list);
    }
}

// ---- records

void TRecordEditor::LoadRecord(const std::string& id)
{
    const std::optional<db::Row> row = LoadRecordRow(user_.Connection(), Table(), id);
    if (!row) {
        ClearFields();
        return;
    }
    for (const FieldSpec& field : spec_.fields)
        ShowField(field, *row);
    Get<web::Button>("btnEdit").SetEnabled(true);
    Get<web::Button>("btnDelete").SetEnabled(true);
}

void TRecordEditor::ShowField(const FieldSpec& field, const db::Row& row)
{
    const FormatSettings& fs = cfg_.Formats();
    const std::string& column = field.column;
    switch (field.kind) {
    case FieldKind::Text:
        Get<web::Edit>(field.control).SetText(row.Text(column));
        break;
    case FieldKind::Number:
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
    for (const FieldSpec& field : spec_.fields) {
        if (IsEditKind(field.kind))
            Get<web::Edit>(field.control).SetText("");
        else if (IsListKind(field.kind))
            SelectFirst(Get<web::ComboBox>(field.control));
        else
            Get<web::CheckBox>(field.control).SetChecked(true);  // a new record starts active
    }
    SelectFirst(KeyList());
    Get<web::Button>("btnEdit").SetEnabled(false);
    Get<web::Button>("btnDelete").SetEnabled(false);
}

void TRecordEditor::SetFieldsReadOnly(bool flag)
{
    KeyEdit().SetReadOnly(flag);
    KeyList().SetEnabled(!flag);
    for (const FieldSpec& field : spec_.fields) {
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
    KeyList().SetVisible(false);
    KeyEdit().SetVisible(true);
    Get<web::Button>("btnEdit").SetEnabled(false);
    Get<web::Button>("btnSave").SetEnabled(false);
    ClearFields();
    SetFieldsReadOnly(true);
    KeyEdit().SetReadOnly(false);
    sOldID.clear();
    // The ID box takes the list's place: the keyboard goes on there.
    Session().Focus(KeyEdit());
}

void TRecordEditor::edtIDAsyncExit()
{
    if (TrimText(KeyEdit().Text()).empty())
        return;
    Get<web::Button>("btnSave").SetEnabled(true);
    SetFieldsReadOnly(false);
}

void TRecordEditor::btnEditClick()
{
    sOldID = KeyID(KeyList().Text());
    KeyList().SetVisible(false);
    KeyEdit().SetVisible(true);
    KeyEdit().SetText(sOldID);
    Get<web::Button>("btnEdit").SetEnabled(false);
    Get<web::Button>("btnSave").SetEnabled(true);
    SetFieldsReadOnly(false);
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
    try {
        DeleteRecord(user_.Connection(), Table(), id);
    } catch (const db::Error& e) {
        // The schema refuses to delete a record that other records still name; nothing changed.
        if (spec_.deleteShowsDatabaseText) {
            Session().ShowMessage(e.what());
            return;
        }
        Session().ShowMessage(Translated(kDeleteRefused));
        ShowBrowseMode();
        return;
    }
    ShowBrowseMode();
    RemoveChosenKeyEntry();
    LoadRecord(KeyID(KeyList().Text()));
}

void TRecordEditor::btnHelpClick()
{
    OpenHelp(Session(), spec_.helpFile);
}

// ---- saving

bool TRecordEditor::SaveRecord()
{
    if (const std::optional<std::string> refusal = CheckFields()) {
        Session().ShowMessage(Translated(*refusal));
        return false;
    }
    NormaliseNumbers();
    const std::string typedID = KeyEdit().Text();
    const std::vector<ColumnValue> values = ColumnValues();

    const SaveOutcome outcome = hw::SaveRecord(user_.Connection(), Table(), sOldID, typedID, values);
    if (outcome.result == SaveOutcome::Result::IdTaken) {
        Session().ShowMessage(Translated(kIdTaken));
        return false;
    }
    if (outcome.result == SaveOutcome::Result::UpdateRefused)
        Session().ShowMessage(outcome.error);

    ShowBrowseMode();
    RefillKeyList(typedID);
    return true;
}

std::optional<std::string> TRecordEditor::CheckFields()
{
    if (TrimText(KeyEdit().Text()).empty())
        return kNeedID;
    if (!spec_.descriptionCheck.empty() && Get<web::Edit>(spec_.descriptionCheck).Text().empty())
        return kNeedDescription;
    if (!spec_.emailCheck.empty()) {
        const std::string& address = Get<web::Edit>(spec_.emailCheck).Text();
        if (!address.empty() && IsInvalidEMailAddress(address))
            return kInvalidEMail;
    }
    for (const FieldSpec& field : spec_.fields) {
        if (field.kind != FieldKind::Date)
            continue;
        const std::string& text = Get<web::Edit>(field.control).Text();
        if (!TrimText(text).empty() && !ParseShortDate(text, cfg_.Formats()))
            return kInvalidDate;
    }
    return std::nullopt;
}

// Numbers are shown the way they are stored: "12 EUR" becomes 12, an empty field 0.
void TRecordEditor::NormaliseNumbers()
{
    for (const FieldSpec& field : spec_.fields) {
        auto* edit = dynamic_cast<web::Edit*>(Find(field.control));
        if (field.kind == FieldKind::Number)
            edit->SetText(FloatToDisplayText(FirstNumberIn(edit->Text(), cfg_.Formats()), cfg_.Formats()));
        else if (field.kind == FieldKind::WholeNumber)
            edit->SetText(std::to_string(FirstIntegerIn(edit->Text())));
    }
}

std::vector<ColumnValue> TRecordEditor::ColumnValues()
{
    std::vector<ColumnValue> values;
    for (const FieldSpec& field : spec_.fields) {
        if (field.kind == FieldKind::Password) {
            // An empty password field leaves the stored password alone; a new record gets the
            // hash record of whatever was typed.
            const std::string& password = Get<web::Edit>(field.control).Text();
            values.push_back({field.column, db::Value(HashPassword(password)), password.empty()});
            continue;
        }
        values.push_back({field.column, *ValueOf(field)});
    }
    return values;
}

std::optional<db::Value> TRecordEditor::ValueOf(const FieldSpec& field)
{
    const FormatSettings& fs = cfg_.Formats();
    switch (field.kind) {
    case FieldKind::Text:
        return db::Value(Get<web::Edit>(field.control).Text());
    case FieldKind::Number:
        return db::Value(FirstNumberIn(Get<web::Edit>(field.control).Text(), fs));
    case FieldKind::WholeNumber:
        return db::Value(FirstIntegerIn(Get<web::Edit>(field.control).Text()));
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

void TRecordEditor::ShowBrowseMode()
{
    KeyList().SetVisible(true);
    KeyEdit().SetVisible(false);
    Get<web::Button>("btnEdit").SetEnabled(true);
    Get<web::Button>("btnSave").SetEnabled(false);
    SetFieldsReadOnly(true);
    KeyList().SetEnabled(true);
    // The typed password is not kept in the page once it has been used.
    for (const FieldSpec& field : spec_.fields) {
        if (field.kind == FieldKind::Password)
            Get<web::Edit>(field.control).SetText("");
    }
}

// After a save the key list may narrow to the related record (the tasks of the saved project);
// it selects the saved record by its ID or its name.
void TRecordEditor::RefillKeyList(const std::string& typedID)
{
    const std::string narrowingID = spec_.narrowingList.empty() ? std::string() : RelatedID(spec_.narrowingList);
    PickList keys;
    spec_.loadKeyList(fns_, cfg_, keys, narrowingID);
    KeyList().SetItems(std::move(keys));
    KeyList().SelectText(cfg_.IDsInFirstColumn ? typedID : Get<web::Edit>(spec_.nameControl).Text());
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
        fns_.LoadProjectList(items, "", cfg_.LoginID, false, true);
        break;
    case ListSource::Tasks:
        fns_.LoadTaskList(items, "", cfg_.LoginID, false);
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
    return (fns_.*spec_.keyID)(text);
}

std::string TRecordEditor::RelatedID(const std::string& control)
{
    for (const FieldSpec& field : spec_.fields) {
        if (field.control == control)
            return IdOfText(field.source, Get<web::ComboBox>(control).Text());
    }
    return {};
}

web::ComboBox& TRecordEditor::KeyList() const
{
    return Get<web::ComboBox>(spec_.keyList);
}

web::Edit& TRecordEditor::KeyEdit() const
{
    return Get<web::Edit>(spec_.keyEdit);
}

RecordTable TRecordEditor::Table() const
{
    return {spec_.table, spec_.keyColumn, spec_.record};
}

std::string TRecordEditor::Translated(const std::string& text) const
{
    return user_.TranslateMessage(text);
}

void RegisterRecordEditors()
{
    for (const EditorSpec& spec : EditorSpecs()) {
        RegisterPage(spec.kind,
                     [&spec](web::WebSession& session) { return std::make_unique<TRecordEditor>(session, spec); });
    }
}

}  // namespace hw
