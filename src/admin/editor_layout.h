#pragma once
// The descriptors of the record editors. Every reference table (tasks, actions, phases, clients,
// projects, divisions, employees) is kept by the same editor page; a descriptor says what differs:
// the table and its key, the fields with their columns and lengths, the pick-lists, the checks
// on saving, the rename cascade, the key pick-list and the help page.
//
// Control names are those of the pages' language-file keys ("frmManageTasks.edtRate.Caption").
#include <string>
#include <vector>

#include "config/config.h"
#include "data/lookups/datafns.h"
#include "data/lookups/rename_cascade.h"
#include "session/navigation.h"

namespace hw {

enum class FieldKind {
    Text,         // an edit; the column's text
    Number,       // an edit; a decimal number (data/typed_number.h), written as a number
    Hours,        // an edit; hours as a decimal number or h:mm
    WholeNumber,  // an edit; a whole number
    Date,         // an edit in the regional short date form; NULL when empty
    Password,     // a masked edit, never filled; its hash record is written when typed
    Flag,         // a check box; 1 or 0
    Related,      // a pick-list of another table; its ID is written
    FixedText,    // a pick-list of fixed entries; the chosen entry is written ("" when none)
    FixedIndex,   // a pick-list of fixed entries; the chosen position is written (-1 when none)
};

// Where a related pick-list takes its entries and how its texts turn into IDs and back.
enum class ListSource { Clients, Projects, Tasks, Divisions, Administrators, Managers };

struct FieldLayout {
    FieldKind kind = FieldKind::Text;
    std::string control = {};                 // edtRate, chkActive, cboProject
    std::string column = {};                  // Rate
    int maxLength = 0;                        // 0: no limit
    std::string label = {};                   // its label control (lblRate); empty for check boxes
    std::string caption = {};                 // the label's caption, or the check box's
    ListSource source = ListSource::Clients;  // Related only
    std::vector<std::string> items = {};      // FixedText and FixedIndex only
    std::string newRecordItem = {};           // the entry a new record starts with; empty: the first
};

// A label whose caption is a term of the options followed by a suffix ("Task" + " ID:").
struct TermLabel {
    std::string label;
    std::string TConfig::*term;
    std::string suffix;
};

// Fills the key pick-list; `relatedID` is the ID of the record's related pick-list after a save
// (empty when the page opens), for the lists that narrow to it.
using KeyListLoader = void (*)(DataFns& fns, const TConfig& cfg, PickList& list, const std::string& relatedID);
// Turns a key pick-list text back into an ID.
using KeyLookup = std::string (DataFns::*)(const std::string& text);

// What a delete the database refuses (other records still name the record) shows.
enum class DeleteRefusal {
    Explained,     // the editors' explanation, and the page goes back to browse mode
    DatabaseText,  // the database's own text
};

struct EditorLayout {
    PageKind kind;
    std::string pageName;    // frmManageTasks
    std::string title;       // Manage Tasks
    std::string table;       // Tasks
    std::string keyColumn;   // TaskID
    RecordKind record;       // the rename cascade
    std::string keyList;     // cboTask
    std::string keyEdit;     // edtTaskID, at most 15 characters
    std::string keyLabel;    // lblTaskID
    std::string keyCaption;  // the key label's caption before the terms are set
    std::vector<FieldLayout> fields = {};
    std::vector<TermLabel> termLabels = {};
    KeyListLoader loadKeyList = nullptr;
    KeyLookup keyID = nullptr;
    std::string narrowingList = {};     // the related pick-list whose ID narrows the key list after a save
    std::string nameControl = {};       // the field the key list shows in name display
    std::string descriptionCheck = {};  // a field that must not be empty; empty: no such check
    std::string emailCheck = {};        // a field holding an e-mail address; empty: no such check
    DeleteRefusal deleteRefusal = DeleteRefusal::Explained;
    std::string helpFile = {};
};

// The editors, one per page kind of the record tables.
const std::vector<EditorLayout>& EditorLayouts();
// Throws std::invalid_argument for a kind that is not a record editor.
const EditorLayout& EditorLayoutOf(PageKind kind);

inline constexpr int kIdMaxLength = 15;
// As long as the login page takes.
inline constexpr int kPasswordMaxLength = 255;

}  // namespace hw
