#pragma once
// The fields of a record editor: one control per descriptor field (editor_layout.h), bound to its
// column. What a field's kind decides (how the stored value shows, how typed text is checked and
// read back, what a new record starts with, what is written) is said once, by the field's class;
// the editor only walks its fields.
#include <memory>
#include <optional>
#include <string>

#include "admin/editor_layout.h"
#include "base/result.h"
#include "data/db/connection.h"
#include "web/basic_controls.h"

namespace hw {

class AppPage;

// Which checks of Save a field takes part in: the form's checks (dates) come before the numbers.
enum class CheckPass { Form, Numbers };

// Whether a field takes typed values.
enum class FieldLock { Locked, Open };

class RecordField {
public:
    virtual ~RecordField() = default;

    const FieldLayout& Layout() const { return layout_; }
    const std::string& Column() const { return layout_.column; }
    const std::string& Name() const { return layout_.control; }
    // Its label; null for a check box, which is its own label.
    web::Label* Label() const { return label_; }

    // Shows the stored value of the record's row.
    virtual void Show(const db::Row& row) = 0;
    // Shows what a new record starts with.
    virtual void Clear() = 0;
    virtual void SetLock(FieldLock lock) = 0;
    // The value as the page holds it now, as text (what Save compares with the shown one).
    virtual std::string ShownText() const = 0;
    // Whether the user changed the field since it showed `shown` (an earlier ShownText; none:
    // the field was not looked at, and counts as changed).
    virtual bool ChangedSince(const std::optional<std::string>& shown) const { return !shown || *shown != ShownText(); }
    // Fills what the field offers from the database (a related pick-list).
    virtual void Fill() {}
    // Refuses typed text that cannot be stored, with the message to show.
    virtual Result<void> Check(CheckPass /*pass*/) const { return {}; }
    // Shows the typed value as it will be stored (a number in its regional form).
    virtual void Normalise() {}
    // The value to write.
    virtual db::Value Value() const = 0;
    // Whether an update leaves the stored value alone whatever the rights (an empty password box).
    virtual bool KeepsStoredValue() const { return false; }
    // The name of the field for messages: its label's caption, or the check box's, without colon.
    std::string Caption() const;

protected:
    RecordField(const AppPage& page, const FieldLayout& layout, web::Label* label, web::Control& control)
        : page_(page), layout_(layout), label_(label), control_(control)
    {}

    const AppPage& page_;
    const FieldLayout& layout_;

private:
    web::Label* label_;
    web::Control& control_;
};

// An edit: text, numbers, hours, dates and passwords.
class EditField : public RecordField {
public:
    web::Edit& Edit() const { return edit_; }
    void Clear() override { edit_.SetText(""); }
    void SetLock(FieldLock lock) override { edit_.SetReadOnly(lock == FieldLock::Locked); }
    std::string ShownText() const override { return edit_.Text(); }

public:
    // Binds the field to its control (added by AddRecordField).
    EditField(const AppPage& page, const FieldLayout& layout, web::Label* label, web::Edit& edit)
        : RecordField(page, layout, label, edit), edit_(edit)
    {}

protected:
    web::Edit& edit_;
};

// A pick-list: of another table's records, or of fixed entries.
class ListField : public RecordField {
public:
    web::ComboBox& List() const { return list_; }
    void Clear() override;
    void SetLock(FieldLock lock) override { list_.SetEnabled(lock == FieldLock::Open); }
    std::string ShownText() const override;
    // The chosen entry's text; "" when none is chosen.
    std::string ChosenText() const;
    // The ID of the chosen record of a related pick-list; the chosen entry of a fixed one.
    virtual std::string ChosenID() const { return ChosenText(); }
    // Shows the record `id` of a related pick-list, or the entry `id` of a fixed one.
    virtual void SelectID(const std::string& id) { list_.SelectText(id); }

public:
    // Binds the field to its control (added by AddRecordField).
    ListField(const AppPage& page, const FieldLayout& layout, web::Label* label, web::ComboBox& list)
        : RecordField(page, layout, label, list), list_(list)
    {}

protected:
    web::ComboBox& list_;
};

// Adds the field's row (its label and control) to `parent` and binds it.
std::unique_ptr<RecordField> AddRecordField(const AppPage& page, web::Region& parent, const FieldLayout& layout);

// The caption without its trailing colon and blanks ("Rate:" -> "Rate"), for messages.
std::string WithoutColon(std::string caption);

// Selects the first entry; none when the list is empty.
void SelectFirst(web::ComboBox& list);

}  // namespace hw
