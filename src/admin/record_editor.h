#pragma once
// The record editor: one page that keeps one reference table, one record at a time, as its
// descriptor (editor_layout.h) tells. A pick-list of the table's records sits at the top; picking
// an entry loads that record into read-only fields. New clears the fields for a new record; Edit
// unlocks the loaded record, its ID included; Save checks and writes the record (a changed ID is
// carried into the referring tables in the same transaction); Delete removes it unless the
// database refuses because other records still name it.
//
// Modes: browse (key pick-list shown, ID field hidden, fields read-only), new (ID field shown,
// empty and editable; the other fields unlock once an ID has been typed) and edit (ID field
// holding the old ID, everything editable).
//
// What a user may do follows the rights rule (session/access_rights.h): New, Edit and Delete are
// offered where it allows them, and only the fields it allows are unlocked. Save holds every
// field against the rule again, on the server, with the rights of the moment: a field that
// differs from what the page showed and that the user may not change refuses the save with a
// message naming it.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "admin/editor_layout.h"
#include "admin/record_data.h"
#include "admin/record_fields.h"
#include "base/result.h"
#include "session/access_rights.h"
#include "session/app_page.h"
#include "web/basic_controls.h"
#include "web/web_session.h"

namespace hw {

class TRecordEditor : public AppPage {
public:
    TRecordEditor(web::WebSession& session, const EditorLayout& layout);

    const EditorLayout& Layout() const { return layout_; }
    // The ID the record under edit was loaded with; empty for a new record.
    const std::string& OldID() const { return sOldID; }

    void LoadRecord(const std::string& id);
    void ClearFields();
    // True when the page went back to browse mode.
    bool SaveRecord();

    void AccessChanged() override;

protected:
    void IWAppFormCreate() override;

private:
    // The box asking for the current password, shown when users change their own password.
    struct CurrentPassword {
        web::Region& row;
        web::Edit& edtCurrentPassword;
    };
    struct Controls {
        web::Label& lblHeading;
        web::Label& keyLabel;    // lblTaskID
        web::ComboBox& keyList;  // cboTask
        web::Edit& keyEdit;      // edtTaskID
        std::vector<std::unique_ptr<RecordField>> fields;
        // The labels whose captions the terms of the options make.
        std::vector<std::pair<web::Label&, const TermLabel&>> termLabels;
        std::optional<CurrentPassword> currentPassword;  // with a password field only
        web::Button& btnNew;
        web::Button& btnEdit;
        web::Button& btnSave;
        web::Button& btnDelete;
        // The fields the descriptor's checks name; null where it names none.
        RecordField* description;
        RecordField* email;
        RecordField* name;
        ListField* narrowing;
        // The employee page's fields its rules name; null on the other pages.
        ListField* level;
        ListField* manager;
        RecordField* password;
    };
    Controls BuildControls();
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

    // --- rights ---
    bool IsEmployeePage() const { return layout_.table == "Employees"; }
    // The record's relation to the user: for employees their own, a managed one or another's;
    // every other table's records are nobody's.
    Relation RelationTo(const std::string& id);
    // The relation a new record will have: a manager's new employee reports to the manager.
    Relation NewRecordRelation() const;
    bool May(RecordAction action, Relation relation, const std::string& column = {}) const;
    // The buttons as the rights offer them for the record shown.
    void OfferActions(const std::string& id);
    // Unlocks what the user may change of the record in `action` (Create or Edit).
    void UnlockFields(RecordAction action, Relation relation);
    // Refused when the save may not go ahead: a changed field the user may not change, a
    // forbidden rename, a new employee a manager may not make.
    Result<void> MaySave(Relation relation, const std::string& typedID);

    // --- steps ---
    void SetFieldLocks(FieldLock lock);
    void RememberShownValues();
    bool Changed(const RecordField& field) const;
    Result<void> CheckFields() const;
    Result<void> CheckCurrentPassword(Relation relation);
    std::vector<ColumnValue> ColumnValues(RecordAction action, Relation relation) const;
    void WriteAuditLines(db::Connection& db, const std::string& typedID);
    void HideCurrentPassword();
    void ShowBrowseMode();
    void RefillKeyList(const std::string& typedID);
    void RemoveChosenKeyEntry();

    std::string KeyID(const std::string& text);
    RecordTable Table() const;
    void Refuse(const std::string& text);

    const EditorLayout& layout_;
    const Controls ui_;
    std::string sOldID;
    // What the fields showed when New or Edit began, by control (Save's comparison).
    std::map<std::string, std::string> shown_;
    // The stored record as Edit loaded it (its Level, Manager: the audit lines' "from").
    std::optional<db::Row> editedRow_;
};

// Makes TRecordEditor the page of every record editor kind.
void RegisterRecordEditors();

}  // namespace hw
