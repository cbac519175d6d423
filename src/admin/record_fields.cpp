/*
 * Ties the controls of a record page to the columns of its table, one field object per column.
 * AddRecordField builds the controls, locked, and picks the class by the layout's kind; from then
 * on the editor works through the common field interface. Show puts a stored row into the control,
 * Check refuses text that cannot be read, Normalise rewrites it, and Value gives what is to be
 * written. Values are read from the control on each call, so Check has to pass before Value is
 * used: an unreadable number would become 0 and an unreadable date NULL.
 */
#include "admin/record_fields.h"

#include "config/config.h"
#include "data/datefns.h"
#include "data/datetime.h"
#include "data/lookups/account_changes.h"
#include "data/textfns.h"
#include "data/typed_number.h"
#include "session/app_page.h"

namespace hw {
namespace {

constexpr const char* kInvalidDate = "This is not a valid date.";
// The end of a sentence: NumberField puts the caption and the typed text in front of it.
constexpr const char* kNotANumber = "is not a number.";

// Where a related pick-list takes its entries, and how its texts turn into IDs and back.
struct ListFunctions {
    // A plain function pointer, so the lambdas below cannot capture anything; what they need comes
    // in as arguments.
    void (*fill)(DataFns& data, const TConfig& options, PickList& items);
    std::string (DataFns::*idOfText)(const std::string& text);
    std::string (DataFns::*textOfID)(const std::string& id);
};

// The tables are function statics, built once, so the returned reference stays valid.
const ListFunctions& FunctionsOf(ListSource source)
{
    static const ListFunctions clients{
        [](DataFns& data, const TConfig&, PickList& items) { data.LoadClientList(items, true); }, &DataFns::GetClientID,
        &DataFns::GetClientName};
    static const ListFunctions projects{[](DataFns& data, const TConfig& options, PickList& items) {
                                            data.LoadProjectList(items, "", options.LoginID, false, true);
                                        },
                                        &DataFns::GetProjectID, &DataFns::GetProjectDescription};
    static const ListFunctions tasks{[](DataFns& data, const TConfig& options, PickList& items) {
                                         data.LoadTaskList(items, "", options.LoginID, false);
                                     },
                                     &DataFns::GetTaskID, &DataFns::GetTaskDescription};
    static const ListFunctions divisions{
        [](DataFns& data, const TConfig&, PickList& items) { data.LoadDivisionList(items); }, &DataFns::GetDivisionID,
        &DataFns::GetDivisionDescription};
    static const ListFunctions administrators{
        [](DataFns& data, const TConfig&, PickList& items) { data.LoadAdministratorList(items); },
        &DataFns::GetEmployeeID, &DataFns::GetEmployeeName};
    static const ListFunctions managers{
        [](DataFns& data, const TConfig&, PickList& items) { data.LoadManagerList(items); }, &DataFns::GetEmployeeID,
        &DataFns::GetEmployeeName};
    switch (source) {
    case ListSource::Clients:
        return clients;
    case ListSource::Projects:
        return projects;
    case ListSource::Tasks:
        return tasks;
    case ListSource::Divisions:
        return divisions;
    case ListSource::Administrators:
        return administrators;
    // Managers leaves the switch for the return below, which gives the function a result on every
    // path.
    case ListSource::Managers:
        break;
    }
    return managers;
}

class TextField : public EditField {
public:
    using EditField::EditField;
    void Show(const db::Row& row) override { edit_.SetText(row.Text(Column())); }
    db::Value Value() const override { return edit_.Text(); }
};

// Numbers are read as the timesheet reads hours; an empty box is 0.
class NumberField : public EditField {
public:
    NumberField(const AppPage& page, const FieldLayout& layout, web::Label* label, web::Edit& edit)
        : EditField(page, layout, label, edit)
    {
        // Asks devices with an on-screen keyboard for one with digits and a decimal sign.
        edit.SetInputMode("decimal");
    }

    void Show(const db::Row& row) override
    {
        // Whole numbers are shown as plain digits; the others follow the regional formats that
        // Read also uses, so a shown value can be read back.
        edit_.SetText(Whole() ? std::to_string(row.Int(Column()))
                              : FloatToDisplayText(row.Float(Column()), page_.Options().Formats()));
    }
    Result<void> Check(CheckPass pass) const override
    {
        const std::string& text = edit_.Text();
        // Numbers are judged only in their own pass, after the form checks. A blank box passes
        // because it counts as 0. For "abc" under the label "Rate:" the message is: Rate: "abc" is
        // not a number.
        if (pass != CheckPass::Numbers || TrimText(text).empty() || Read(text))
            return {};
        return Refusal{Caption() + ": \"" + text + "\" " + page_.Tr(kNotANumber)};
    }
    void Normalise() override
    {
        // A blank box turns into 0 and is shown that way. Unreadable text would do the same, which
        // is why the editor calls Check first.
        const double value = Read(edit_.Text()).value_or(0);
        edit_.SetText(Whole() ? std::to_string(static_cast<long long>(value))
                              : FloatToDisplayText(value, page_.Options().Formats()));
    }
    db::Value Value() const override
    {
        // Reads the box again, so after Normalise the number written is the one the box shows.
        const double value = Read(edit_.Text()).value_or(0);
        return Whole() ? db::Value(static_cast<long long>(value)) : db::Value(value);
    }

private:
    bool Whole() const { return layout_.kind == FieldKind::WholeNumber; }
    std::optional<double> Read(const std::string& text) const
    {
        // The kind decides what counts as readable: hours, whole numbers, or for a plain Number
        // the decimal form.
        const NumberForm form = layout_.kind == FieldKind::Hours ? NumberForm::Hours
                                : Whole()                        ? NumberForm::Whole
                                                                 : NumberForm::Decimal;
        return ReadTypedNumber(text, page_.Options().Formats(), form);
    }
};

// A date in the regional short form; NULL when empty.
class DateField : public EditField {
public:
    using EditField::EditField;
    void Show(const db::Row& row) override
    {
        // A NULL date leaves the box empty, and an empty box is written back as NULL.
        const std::optional<DateTime> date = row.Date(Column());
        edit_.SetText(date ? FormatShortDate(*date, page_.Options().Formats()) : std::string());
    }
    Result<void> Check(CheckPass pass) const override
    {
        const std::string& text = edit_.Text();
        // Belongs to the form pass, so a bad date is reported before a bad number anywhere on the
        // page.
        if (pass != CheckPass::Form || TrimText(text).empty() || Read())
            return {};
        return Refusal{page_.Tr(kInvalidDate)};
    }
    db::Value Value() const override
    {
        const std::optional<DateTime> date = Read();
        // Written in the SQL form, independent of the regional format it was typed in.
        return date ? db::Value(DateToSqlText(*date)) : db::Value();
    }

private:
    std::optional<DateTime> Read() const { return ParseShortDate(edit_.Text(), page_.Options().Formats()); }
};

// The stored password is never shown, not even as its hash record; a typed one is written as
// its hash record. An empty box keeps the stored password; a new record without one has no
// password and cannot log in until an administrator sets one.
class PasswordField : public EditField {
public:
    PasswordField(const AppPage& page, const FieldLayout& layout, web::Label* label, web::Edit& edit)
        : EditField(page, layout, label, edit)
    {
        edit.SetPassword(true);
    }

    void Show(const db::Row&) override { edit_.SetText(""); }
    // Show leaves the box empty, so any text in it was typed; the remembered value is not needed.
    bool ChangedSince(const std::optional<std::string>&) const override { return !edit_.Text().empty(); }
    db::Value Value() const override { return PasswordRecordOf(edit_.Text()); }
    // Works together with Value, which hashes whatever the box holds: for an empty box this tells
    // the writer to leave the stored password as it is.
    bool KeepsStoredValue() const override { return edit_.Text().empty(); }
};

// Stored as 1 or 0; a new record starts with the box ticked (active).
class FlagField : public RecordField {
public:
    // A check box carries its own caption, so there is no label; Caption() then takes the text
    // from the control.
    FlagField(const AppPage& page, const FieldLayout& layout, web::CheckBox& check)
        : RecordField(page, layout, nullptr, check), check_(check)
    {}

    void Show(const db::Row& row) override { check_.SetChecked(row.Bool(Column())); }
    void Clear() override { check_.SetChecked(true); }
    void SetLock(FieldLock lock) override { check_.SetEnabled(lock == FieldLock::Open); }
    // Serves the comparison with the snapshot; what is written comes from Value.
    std::string ShownText() const override { return check_.Checked() ? "1" : "0"; }
    db::Value Value() const override { return check_.Checked(); }

private:
    web::CheckBox& check_;
};

// A pick-list of another table: shows the record's name (or its ID when IDs come first) and
// writes its ID.
class RelatedField : public ListField {
public:
    using ListField::ListField;
    void Fill() override
    {
        PickList items;
        FunctionsOf(layout_.source).fill(page_.Data(), page_.Options(), items);
        list_.SetItems(std::move(items));
        // Fill replaces the entries and moves the selection to the first, so it has to run before
        // Show selects the record's entry.
        SelectFirst(list_);
    }
    void Show(const db::Row& row) override { SelectID(row.Text(Column())); }
    void SelectID(const std::string& id) override
    {
        // The entries hold IDs or names, depending on the options. With names, the ID is first
        // turned into its name, and that text is looked for in the list.
        list_.SelectText(page_.Options().IDsInFirstColumn ? id
                                                          : (page_.Data().*FunctionsOf(layout_.source).textOfID)(id));
    }
    // The way back from SelectID: the selected text is turned into an ID by the lookup that
    // belongs to the same source.
    std::string ChosenID() const override { return (page_.Data().*FunctionsOf(layout_.source).idOfText)(list_.Text()); }
    db::Value Value() const override { return ChosenID(); }
};

// A pick-list of fixed entries, writing the chosen entry ("" when none) or its position (-1).
class FixedField : public ListField {
public:
    FixedField(const AppPage& page, const FieldLayout& layout, web::Label* label, web::ComboBox& list)
        : ListField(page, layout, label, list)
    {
        // The entries come from the layout and do not change, so they are set once here and not in
        // Fill.
        list.SetItems(layout.items);
    }

    void Show(const db::Row& row) override { list_.SelectText(row.Text(Column())); }
    db::Value Value() const override
    {
        // The position counts from 0 and is written as text: the third entry gives "2", no
        // selection "-1".
        if (layout_.kind == FieldKind::FixedIndex)
            return std::to_string(list_.ItemIndex());
        return ChosenText();
    }
};

}  // namespace

std::string RecordField::Caption() const
{
    // Fields without a label use the control's own caption. The colon is removed because the
    // caption goes into messages.
    return WithoutColon(label_ ? label_->Caption() : control_.Caption());
}

void ListField::Clear()
{
    // A layout can name the entry a new record starts with; without one, the first entry is taken.
    if (layout_.newRecordItem.empty())
        SelectFirst(list_);
    else
        list_.SelectText(layout_.newRecordItem);
}

std::string ListField::ShownText() const
{
    // The position is part of the text, so moving between two entries with the same name counts as
    // a change. The second entry "Smith" gives "1:Smith".
    return std::to_string(list_.ItemIndex()) + ":" + list_.Text();
}

std::string ListField::ChosenText() const
{
    // Without a selection the result is empty, whatever text the control reports.
    return list_.ItemIndex() >= 0 ? list_.Text() : std::string();
}

std::string WithoutColon(std::string caption)
{
    // Removes colons and blanks from the end in any mix: "Task ID: " becomes "Task ID". A colon
    // inside the text stays.
    while (!caption.empty() && (caption.back() == ':' || caption.back() == ' '))
        caption.pop_back();
    return caption;
}

void SelectFirst(web::ComboBox& list)
{
    // An empty list gets -1, no selection, because index 0 would name an entry that does not
    // exist.
    list.SetItemIndex(list.Items().empty() ? -1 : 0);
}

// The controls start disabled or read-only, as browse mode needs them; SetLock opens them later.
// The field keeps references to the page, the layout and its control.
std::unique_ptr<RecordField> AddRecordField(const AppPage& page, web::Region& parent, const FieldLayout& layout)
{
    auto& row = parent.Add<web::Region>("fld_" + layout.control);
    row.SetCssClass("hw-field");
    if (layout.kind == FieldKind::Flag) {
        auto& check = row.Add<web::CheckBox>(layout.control, layout.caption);
        check.SetEnabled(false);
        return std::make_unique<FlagField>(page, layout, check);
    }
    // Stays null when the layout names no label; Caption() allows for that.
    web::Label* label = nullptr;
    if (!layout.label.empty()) {
        label = &row.Add<web::Label>(layout.label, layout.caption);
        label->SetFocusControl(layout.control);
    }
    // The list kinds are handled first, since they need a combo box. The kinds that fall through
    // share the edit box made below.
    switch (layout.kind) {
    case FieldKind::Related:
    case FieldKind::FixedText:
    case FieldKind::FixedIndex: {
        auto& list = row.Add<web::ComboBox>(layout.control);
        list.SetEnabled(false);
        if (layout.kind == FieldKind::Related)
            return std::make_unique<RelatedField>(page, layout, label, list);
        return std::make_unique<FixedField>(page, layout, label, list);
    }
    default:
        break;
    }
    auto& edit = row.Add<web::Edit>(layout.control);
    edit.SetMaxLength(layout.maxLength);
    edit.SetReadOnly(true);
    switch (layout.kind) {
    case FieldKind::Number:
    case FieldKind::Hours:
    case FieldKind::WholeNumber:
        return std::make_unique<NumberField>(page, layout, label, edit);
    case FieldKind::Date:
        return std::make_unique<DateField>(page, layout, label, edit);
    case FieldKind::Password:
        return std::make_unique<PasswordField>(page, layout, label, edit);
    // A kind not named above becomes a plain text field, stored as typed.
    default:
        return std::make_unique<TextField>(page, layout, label, edit);
    }
}

}  // namespace hw
