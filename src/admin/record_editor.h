#pragma once
// The record editor: one page that keeps one reference table, one record at a time, as its
// descriptor (editor_spec.h) tells. A pick-list of the table's records sits at the top; picking
// an entry loads that record into read-only fields. New clears the fields for a new record; Edit
// unlocks the loaded record, its ID included; Save checks and writes the record (a changed ID is
// carried into the referring tables in the same transaction); Delete removes it unless the
// database refuses because other records still name it.
//
// Modes: browse (key pick-list shown, ID field hidden, fields read-only), new (ID field shown,
// empty and editable; the other fields unlock once an ID has been typed) and edit (ID field
// holding the old ID, everything editable).
#include <optional>
#include <string>
#include <vector>

#include "admin/editor_spec.h"
#include "admin/record_data.h"
#include "session/app_page.h"
#include "web/web_session.h"

namespace hw {

class TIWUserSession;

namespace web {
class ComboBox;
class Edit;
}  // namespace web

class TRecordEditor : public AppPage {
public:
    TRecordEditor(web::WebSession& session, const EditorSpec& spec);

    const EditorSpec& Spec() const { return spec_; }
    // The ID the record under edit was loaded with; empty for a new record.
    const std::string& OldID() const { return sOldID; }

    void LoadRecord(const std::string& id);
    void ClearFields();
    void SetFieldsReadOnly(bool flag);
    // True when the page went back to browse mode.
    bool SaveRecord();

protected:
    void IWAppFormCreate() override;

private:
    void BuildControls();
    void AddField(web::Region& parent, const FieldSpec& field);
    void AddButtons();
    void SetTermLabels();
    void FillRelatedLists();

    // --- handlers ---
    void cboKeyAsyncChange();
    void btnNewClick();
    void edtIDAsyncExit();
    void btnEditClick();
    void btnSaveClick();
    void btnDeleteClick();
    void btnHelpClick();

    // --- steps ---
    void ShowField(const FieldSpec& field, const db::Row& row);
    std::optional<std::string> CheckFields();
    void NormaliseNumbers();
    std::vector<ColumnValue> ColumnValues();
    std::optional<db::Value> ValueOf(const FieldSpec& field);
    void ShowBrowseMode();
    void RefillKeyList(const std::string& typedID);
    void RemoveChosenKeyEntry();

    // --- pick-lists ---
    void FillList(ListSource source, PickList& items);
    std::string IdOfText(ListSource source, const std::string& text);
    std::string ShownTextOf(ListSource source, const std::string& id);
    std::string KeyID(const std::string& text);
    std::string RelatedID(const std::string& control);

    web::ComboBox& KeyList() const;
    web::Edit& KeyEdit() const;
    RecordTable Table() const;
    std::string Translated(const std::string& text) const;

    const EditorSpec& spec_;
    TIWUserSession& user_;
    TConfig& cfg_;
    DataFns& fns_;
    std::string sOldID;
};

// Makes TRecordEditor the page of every record editor kind (replacing the stand-ins).
void RegisterRecordEditors();

}  // namespace hw
