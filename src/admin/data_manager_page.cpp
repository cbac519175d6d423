/*
 * Lets a user view and change the database tables, through a Detail tab (table list, grid, one
 * field per column) or through form tabs with chosen fields. DataSetOf keeps one data set per
 * table, shared by both kinds of tab, and a single navigator is bound to the one that the active
 * tab shows. Choosing a table or a tab checks the view right before anything is bound. Writes pass
 * through Guard, which checks rights, turns typed numbers and passwords into their stored form and
 * adds audit lines. The controls are built from two lists, ManagedTables and FormTabs.
 */
#include "admin/data_manager_page.h"

#include <algorithm>

#include "base/ascii.h"
#include "data/dialect.h"
#include "data/lookups/account_changes.h"
#include "data/textfns.h"
#include "data/typed_number.h"
#include "session/access_rights.h"
#include "session/navigation.h"
#include "session/page_frame.h"
#include "session/user_session.h"
#include "web/data_controls/data_controls.h"
#include "web/tab_control.h"

namespace hw {
namespace {

// Decides the control that BuildFormTab makes: DisplayOnly and Text give an edit box, Lookup a
// pick-list and Flag a check box.
enum class FieldKind { DisplayOnly, Text, Lookup, Flag };

// One field of a form tab. The two lookup members are read for the Lookup kind only, and a null
// term leaves the label out of the renaming in ApplyTermsToCaptions.
struct FormField {
    const char* label;  // "" for check boxes (their caption is the label)
    const char* column;
    FieldKind kind;
    const char* lookupTable = nullptr;  // the table whose IDs a pick-list lists
    const char* lookupColumn = nullptr;
    const char* term = nullptr;  // the term whose word starts the label ("ID:" follows)
};

constexpr const char* kOnlyAdministrators = "Only administrators may view this table.";
constexpr const char* kMayNotChangeHere = "You may not change this record here.";
// The column name is appended to this text, which is why it ends in "Key:".
constexpr const char* kKeysChangeElsewhere =
    "Keys are not changed here: the record pages rename a record into every table that names it. Key:";
constexpr const char* kNotANumber = "is not a number.";
// These two words are placed between quotes in the SQL text of MakeDataSet, so neither may contain
// a quote.
constexpr const char* kPasswordSet = "set";
constexpr const char* kPasswordNotSet = "not set";

FormField Lookup(const char* label, const char* column, const char* table, const char* idColumn, const char* term)
{
    return {label, column, FieldKind::Lookup, table, idColumn, term};
}

FormField EmployeeLookup()
{
    return Lookup("Employee ID:", "EmployeeID", "Employees", "EmployeeID", "Employee");
}
FormField ClientLookup()
{
    return Lookup("Client ID:", "ClientID", "Clients", "ClientID", "Client");
}
FormField ProjectLookup()
{
    return Lookup("Project ID:", "ProjectID", "Projects", "ProjectID", "Project");
}
FormField TaskLookup()
{
    return Lookup("Task ID:", "TaskID", "Tasks", "TaskID", "Task");
}

// Returns a pointer into cfg, or null for an unknown word. The callers dereference it unchecked,
// so a term used in a FormField or in ApplyTerms must have its case here.
const std::string* TermWord(const TConfig& cfg, std::string_view term)
{
    if (term == "Employee")
        return &cfg.EmployeeTerm;
    if (term == "Client")
        return &cfg.ClientTerm;
    if (term == "Project")
        return &cfg.ProjectTerm;
    if (term == "Task")
        return &cfg.TaskTerm;
    if (term == "Action")
        return &cfg.ActionTerm;
    if (term == "Phase")
        return &cfg.PhaseTerm;
    return nullptr;
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with)
{
    // The search goes on behind the inserted text, so replacing "Client" with "Client Group" does
    // not match its own result and loop. For the same reason what must not be empty.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

std::string FieldName(const char* prefix, const std::string& tab, const char* column)
{
    // "edt", "Expenses" and "Amount" give "edtExpensesAmount". Label and control build their names
    // from the same parts, which lets the label find its control.
    return prefix + tab + column;
}

}  // namespace

// Describes one form tab. key becomes the tab's tag, by which IWTabControl1Change finds it again;
// name must start with a three-letter prefix, which BuildFormTab cuts off; table must be listed in
// ManagedTables, or DataSetOf throws.
struct TfrmTables::FormTab {
    int key;
    const char* name;
    const char* caption;
    const char* table;
    std::vector<FormField> fields;
};

namespace {

// Compares without regard to case, as the database may report a column in another case than the
// key list.
bool IsKeyColumn(const db::DataSet& data, const std::string& column)
{
    const auto& keys = data.KeyColumns();
    return std::any_of(keys.begin(), keys.end(), [&](const std::string& key) { return EqualsIgnoreCase(key, column); });
}

// Null when the table has no such column; the guard uses this to tell tables with an EmployeeID or
// Invoice from those without.
const db::ColumnInfo* ColumnOf(const db::DataSet& data, const std::string& column)
{
    for (const db::ColumnInfo& info : data.Columns()) {
        if (EqualsIgnoreCase(info.name, column))
            return &info;
    }
    return nullptr;
}

// The number columns that hold hours, which may also be typed as h:mm.
bool IsHoursColumn(const std::string& column)
{
    for (const char* hours : {"Hours", "EstHrs", "ActHrs", "BankedTime", "HolidayTime"}) {
        if (EqualsIgnoreCase(column, hours))
            return true;
    }
    return false;
}

}  // namespace

// Every change of the page's data sets goes through here: the rights rule with the record's
// relation to the user and whether it is billed, then, inside the write, each changed column
// (keys, rights, numbers, the password's hash record and the audit lines of account changes).
class TfrmTables::Guard : public db::DataSetGuard {
public:
    explicit Guard(TfrmTables& page) : page_(page) {}

    // An empty string means that the change is permitted. This looks at the row as it is stored;
    // BeforeWrite looks at the values to be written.
    std::string Refusal(const db::DataSet& data, db::Change change) const override
    {
        // A new row's employee is checked when it is written; the question here is whether the
        // user may add rows of employees they manage at all.
        const Relation relation = change == db::Change::Insert ? Relation::Managed : StoredRelation(data);
        if (!MayDo(CurrentActor(), Right(data, ActionOf(change), relation, Invoiced(data))))
            return page_.Tr(kMayNotChangeHere);
        // The administrator's own row cannot be deleted, whatever rights the user has.
        if (change == db::Change::Delete && IsAdministratorAccount(data))
            return page_.Tr(kMayNotChangeHere);
        return {};
    }

    void BeforeWrite(const db::DataSet& data, db::Change change, db::WrittenValues& values, db::Connection& db) override
    {
        // The stored row is checked first, so a user cannot gain rights over a row by changing its
        // employee or invoice in the same write. Clearing Invoice on a billed row is still judged
        // as billed here, although the check below sees it as unbilled.
        if (std::string refusal = Refusal(data, change); !refusal.empty())
            throw db::Error(refusal);
        // A delete writes no values, so the checks below do not concern it.
        if (change == db::Change::Delete)
            return;
        const RecordAction action = ActionOf(change);
        // The row as it will be stored: its employee and its invoice may be among the changes.
        const Relation relation = NextRelation(data, change, values, db);
        const bool invoiced = !Written(data, values, "Invoice").empty();
        if (!MayDo(CurrentActor(), Right(data, action, relation, invoiced)))
            throw db::Error(page_.Tr(kMayNotChangeHere));
        // The first column that fails throws and ends the whole write; no partial set of columns
        // is let through.
        for (auto& [column, value] : values) {
            if (change == db::Change::Edit && IsKeyColumn(data, column))
                throw db::Error(page_.Tr(kKeysChangeElsewhere) + " " + column);
            // The same right as above, narrowed to one column, since a user may be allowed to edit
            // a row but not every field of it.
            RecordRight right = Right(data, action, relation, invoiced);
            right.column = column;
            // On the administrator's row some columns are fixed, but writing back the value
            // already stored is accepted.
            const bool fixed = IsAdministratorAccount(data) &&
                               FixedOnAdministratorAccount(RecordAction::Edit, column) &&
                               value.value_or("") != data.StoredText(column);
            if (!MayDo(CurrentActor(), right) || fixed)
                throw db::Error(page_.Tr(kMayNotChangeField) + " " + column);
            // Replaces the typed text in values, so the database gets the converted number.
            ReadNumber(data, column, value);
        }
        // Last, so that a column refused in the loop above leaves no audit line behind.
        if (data.Table() == "Employees")
            WriteAccountChanges(data, change, values, db);
    }

    void AfterWrite(const db::DataSet& data, db::Change) override
    {
        // Applies to inserts, edits and deletes alike, as the kind of change is not looked at.
        if (data.Table() == "Employees")
            NoteAccountsChanged();
    }

private:
    static RecordAction ActionOf(db::Change change)
    {
        switch (change) {
        case db::Change::Insert:
            return RecordAction::Create;
        case db::Change::Edit:
            return RecordAction::Edit;
        case db::Change::Delete:
            // Delete leaves the switch for the return below, so every path returns a value.
            break;
        }
        return RecordAction::Delete;
    }

    // Worked out anew for each check instead of being kept, so the guard holds no actor of its
    // own.
    hw::Actor CurrentActor() const { return ActorOf(page_.User()); }

    RecordRight Right(const db::DataSet& data, RecordAction action, Relation relation, bool invoiced) const
    {
        // A data set is shared by the Detail tab and a form tab, so it cannot say where the change
        // was made; the active tab does. No active tab counts as Detail.
        const web::Region* tab = page_.ui_.IWTabControl1.ActiveTab();
        const bool detail = tab == nullptr || tab->Tag() == kDetail;
        return {detail ? Surface::DataManagerDetail : Surface::DataManagerForm,
                data.Table(),
                action,
                relation,
                {},
                invoiced};
    }

    // The employee a row belongs to: the record itself for Employees, else its EmployeeID.
    static const char* EmployeeColumn(const db::DataSet& data)
    {
        // Tables without the column belong to no employee, and the callers then use
        // Relation::Other.
        if (ColumnOf(data, "EmployeeID") == nullptr)
            return nullptr;
        return "EmployeeID";
    }

    Relation RelationTo(const std::string& employeeID, db::Connection& db) const
    {
        return RelationOf(db, page_.State().LoginID, employeeID);
    }

    Relation StoredRelation(const db::DataSet& data) const
    {
        const char* column = EmployeeColumn(data);
        return column == nullptr ? Relation::Other : RelationTo(data.StoredText(column), page_.User().Connection());
    }

    Relation NextRelation(const db::DataSet& data, db::Change change, const db::WrittenValues& values,
                          db::Connection& db) const
    {
        const char* column = EmployeeColumn(data);
        if (column == nullptr)
            return Relation::Other;
        // The employee is taken from the values being written, so a new row is judged by the
        // EmployeeID typed into it.
        const Relation next = RelationTo(Written(data, values, column), db);
        // Moving a row from one employee to another needs the rights over both.
        if (change == db::Change::Edit && StoredRelation(data) != next)
            return Relation::Other;
        // On an edit this is also the stored relation. Moving a row between two employees who both
        // stand in the Managed relation stays Managed, while Managed to any other relation gives
        // Other.
        return next;
    }

    // A column's value as the write leaves it: the written value, else the stored one.
    static std::string Written(const db::DataSet& data, const db::WrittenValues& values, const std::string& column)
    {
        // A written null counts as an empty value and does not fall back to the stored one, so a
        // cleared column reads as cleared.
        for (const auto& [name, value] : values) {
            if (EqualsIgnoreCase(name, column))
                return value.value_or("");
        }
        return ColumnOf(data, column) == nullptr ? std::string() : data.StoredText(column);
    }

    static bool Invoiced(const db::DataSet& data)
    {
        // A table without an Invoice column is never billed; the column is looked up first so that
        // StoredText is not asked for a missing one.
        return ColumnOf(data, "Invoice") != nullptr && !data.StoredText("Invoice").empty();
    }

    static bool IsAdministratorAccount(const db::DataSet& data)
    {
        // A row still being inserted has no stored EmployeeID to compare, so it is left out.
        return data.Table() == "Employees" && data.State() != db::DataSetState::Insert &&
               data.StoredText("EmployeeID") == kAdministratorAccount;
    }

    // A number column takes what every page takes ("2,5", "1:30" for hours), written in the
    // database's form; anything else is refused, naming the column.
    void ReadNumber(const db::DataSet& data, const std::string& column, std::optional<std::string>& value) const
    {
        const db::ColumnInfo* info = ColumnOf(data, column);
        // Text columns, nulls and blank input are left as they are; a blank is not turned into
        // zero.
        if (info == nullptr || info->number == db::ColumnInfo::Number::None || !value || TrimText(*value).empty())
            return;
        // The hours test comes first, so an hours column takes h:mm even if the database declares
        // it as a whole number.
        const NumberForm form = IsHoursColumn(column)                           ? NumberForm::Hours
                                : info->number == db::ColumnInfo::Number::Whole ? NumberForm::Whole
                                                                                : NumberForm::Decimal;
        const std::optional<double> number = ReadTypedNumber(*value, page_.Options().Formats(), form);
        if (!number)
            throw db::Error(column + ": \"" + *value + "\" " + page_.Tr(kNotANumber));
        // The cast matters: to_string on the double 7 would write "7.000000", on the integer it
        // writes "7".
        value = form == NumberForm::Whole ? std::to_string(static_cast<long long>(*number)) : FloatToSqlText(*number);
    }

    // The password typed into the employees' table is stored as a hash record; changes of a
    // level, a manager or a password leave an audit line naming who made them.
    void WriteAccountChanges(const db::DataSet& data, db::Change change, db::WrittenValues& values,
                             db::Connection& db) const
    {
        const std::string& by = page_.State().LoginID;
        // Taken from the written values first, so a new employee's audit lines carry the ID just
        // typed.
        const std::string employeeID = Written(data, values, "EmployeeID");
        for (auto& [column, value] : values) {
            if (EqualsIgnoreCase(column, "Password")) {
                // The plain text is overwritten in values before the row is stored. The audit line
                // below says that the password changed, but not to what.
                value = PasswordRecordOf(value.value_or(""));
                AddAccountAuditLine(db, employeeID, by,
                                    employeeID == by ? "Password changed" : "Password set by an administrator");
            } else if (EqualsIgnoreCase(column, "Level") || EqualsIgnoreCase(column, "Manager")) {
                // A new row has no earlier value, so its line reads "Level set to 3"; an edit
                // reads "Level changed from 3 to 5".
                const std::string was = change == db::Change::Edit ? data.StoredText(column) : std::string();
                const std::string now = value.value_or("");
                // A value written back unchanged leaves no audit line.
                if (now != was) {
                    AddAccountAuditLine(
                        db, employeeID, by,
                        column + (was.empty() ? " set to " + now : " changed from " + was + " to " + now));
                }
            }
        }
    }

    // The page creates this guard and owns it, so the reference holds for the guard's life.
    TfrmTables& page_;
};

// Each entry has a caption, a table name and its key columns. The order counts: the radio list is
// filled from it and rgTableListClick uses the chosen index to pick the table. An entry's table
// name is also the key by which DataSetOf finds it.
const std::vector<ManagedTable>& ManagedTables()
{
    static const std::vector<ManagedTable> tables = {
        {"Actions", "Actions", {"ActionID"}},
        {"Audit", "Audit", {}},
        {"Clients", "Clients", {"ClientID"}},
        {"Divisions", "Divisions", {"DivisionID"}},
        {"Employee Projects", "EmployeeProjects", {"EmployeeID", "ProjectID"}},
        {"Employees", "Employees", {"EmployeeID"}},
        {"Employee Tasks", "EmployeeTasks", {"EmployeeID", "TaskID"}},
        {"Employee Time", "EmployeeTime", {"ID"}},
        {"Employee Time Archive", "EmployeeTimeArchive", {"ID"}},
        {"Estimates", "Estimates", {"EstimateID"}},
        {"Expenses", "Expenses", {"ExpenseID"}},
        {"ExpenseTypes", "ExpenseTypes", {"ExpenseType"}},
        {"Holidays", "Holidays", {}},
        {"Invoices", "Invoices", {"Invoice"}},
        {"Leave Requests", "LeaveRequests", {"ID"}},
        {"Mail Outbox", "MailOutbox", {"ID"}},
        {"Phases", "Phases", {"PhaseID"}},
        {"Projects", "Projects", {"ProjectID"}},
        {"Tasks", "Tasks", {"TaskID"}},
        {"Users", "Users", {"LoginID"}},
    };
    return tables;
}

std::string ApplyTerms(std::string text, const TConfig& cfg)
{
    // With the terms "Worker" and "Job", "Employee Projects" becomes "Worker Jobs"; the plural "s"
    // stays because only the word before it is replaced.
    for (const char* word : {"Employee", "Client", "Project", "Task", "Action", "Phase"})
        ReplaceAll(text, word, *TermWord(cfg, word));
    return text;
}

namespace {

// Declared ahead because BuildControls needs the list, which is defined at the end.
const std::vector<TfrmTables::FormTab>& FormTabs();

}  // namespace

// BuildControls creates data sets and hands them guard_.get(), so guard_ has to be initialised
// before ui_. The order of the member declarations decides this, not the order written here.
TfrmTables::TfrmTables(web::WebSession& session)
    : AppPage(session, "frmTables", "Data Manager"), guard_(std::make_unique<Guard>(*this)), ui_(BuildControls())
{}

TfrmTables::Controls TfrmTables::BuildControls()
{
    auto& top = Add<web::Region>("rgnTop");
    AddButtonBar(*this, top, BarPage::DataManager);
    auto& navigator = top.Add<web::DBNavigator>("DBNavigator1");
    navigator.SetConfirmation(web::NavigatorButton::Delete, "Are you sure you want to delete this record?");
    navigator.SetConfirmation(web::NavigatorButton::Post, "Are you sure you want to update this record?");
    navigator.SetConfirmation(web::NavigatorButton::Cancel,
                              "Are you sure you want to cancel your changes to this record?");

    auto& tabs = Add<web::TabControl>("IWTabControl1");
    auto& detail = tabs.AddTab("tabDetail", "Detail");
    // The tag is what the guard and IWTabControl1Change go by to recognise this tab.
    detail.SetTag(kDetail);
    auto& list = detail.Add<web::RadioGroup>("rgTableList");
    for (const ManagedTable& table : ManagedTables())
        list.AddItem(table.entry);
    list.SetItemIndex(0);
    list.OnAsyncClick = [this](web::Control&) { rgTableListClick(); };
    auto& grid = detail.Add<web::DBGrid>("DBGrid1");
    grid.SetSortable(true);
    // The grid shows text only: the fields of the current record, one per column of the chosen
    // table, are where its values are typed.
    auto& record = detail.Add<web::Region>("rgnDetailRecord");
    Controls controls{.DBNavigator1 = navigator,
                      .IWTabControl1 = tabs,
                      .rgTableList = list,
                      .DBGrid1 = grid,
                      .rgnDetailRecord = record,
                      .formTabs = {},
                      .termLabels = {}};
    // Each call also appends to termLabels the labels that ApplyTermsToCaptions renames later.
    for (const FormTab& form : FormTabs())
        controls.formTabs.push_back(BuildFormTab(form, tabs, controls.termLabels));
    tabs.OnAsyncChange = [this](web::Control&) { IWTabControl1Change(); };
    tabs.SetActiveIndex(0);
    return controls;
}

// Defined here because Guard and FormTab are complete types only in this file.
TfrmTables::~TfrmTables() = default;

TfrmTables::FormTabControls TfrmTables::BuildFormTab(const FormTab& form, web::TabControl& tabs,
                                                     std::vector<TermLabel>& termLabels)
{
    auto& tab = tabs.AddTab(form.name, form.caption);
    tab.SetTag(form.key);
    // The fields sit in one region so that they can be made read-only together.
    auto& fields = tab.Add<web::Region>(std::string("rgn") + form.name);
    // Opened when the tab is first shown: counting a million time rows is not worth it for a
    // tab that may never be looked at.
    db::DataSet& data = DataSetOf(form.table, Opening::Later);
    const std::string prefix = form.name + 3;  // "tabExpenses" -> "Expenses"
    // A key is typed for a new record only: it changes through the record pages' rename.
    const auto keyAccess = [&](const char* column) {
        return IsKeyColumn(data, column) ? web::FieldAccess::OnInsert : web::FieldAccess::Editable;
    };
    for (const FormField& field : form.fields) {
        if (field.kind != FieldKind::Flag) {
            // Has to match the prefix of the control created in the switch below, or the label's
            // focus target does not exist.
            const char* kind = field.kind == FieldKind::Lookup ? "cbo" : "edt";
            auto& label = fields.Add<web::Label>(FieldName("lbl", prefix, field.column), field.label);
            label.SetFocusControl(FieldName(kind, prefix, field.column));
            // The control's label is remembered together with its term, as the configured words
            // are put in only when the form is created.
            if (field.term)
                termLabels.push_back({label, field.term});
        }
        switch (field.kind) {
        case FieldKind::DisplayOnly:
            fields.Add<web::DBEdit>(FieldName("edt", prefix, field.column))
                .Bind(&data, field.column, web::FieldAccess::DisplayOnly);
            break;
        case FieldKind::Text:
            fields.Add<web::DBEdit>(FieldName("edt", prefix, field.column))
                .Bind(&data, field.column, keyAccess(field.column));
            break;
        case FieldKind::Lookup: {
            auto& box = fields.Add<web::DBLookupComboBox>(FieldName("cbo", prefix, field.column));
            // The IDs are read once while the page is built, so a record added afterwards is not
            // in this list.
            box.SetIds(web::LoadIds(User().Connection(), field.lookupTable, field.lookupColumn));
            box.Bind(&data, field.column);
            break;
        }
        case FieldKind::Flag:
            fields.Add<web::DBCheckBox>(FieldName("chk", prefix, field.column), field.label).Bind(&data, field.column);
            break;
        }
    }
    return {form, tab, fields};
}

// The employees' passwords never leave the server: the data set reads "set" or "not set" in
// their place.
std::unique_ptr<db::DataSet> TfrmTables::MakeDataSet(const ManagedTable& managed)
{
    db::Connection& db = User().Connection();
    // Other tables are read directly; only Employees needs a query of its own.
    if (std::string_view(managed.table) != "Employees")
        return std::make_unique<db::DataSet>(db, db::TableSource{managed.table, managed.keyColumns});
    std::string columns;
    for (const db::ColumnInfo& column : db::TableColumns(db, managed.table)) {
        // Level gets an expression that depends on the database protocol; other columns go in by
        // their plain names.
        std::string expression = column.name == "Level" ? LevelColumn(db.Protocol()) : db::PlainName(column.name);
        if (column.name == "Password") {
            // The database itself evaluates this, so the stored hash record is not even fetched.
            // The alias keeps the column name Password, by which the guard recognises a newly
            // typed one.
            expression = std::string("CASE WHEN Password IS NULL OR Password='' THEN '") + kPasswordNotSet +
                         "' ELSE '" + kPasswordSet + "' END AS Password";
        }
        // The comma goes before each expression but the first, giving "a,b,c".
        columns += (columns.empty() ? "" : ",") + expression;
    }
    // The table name is passed beside the query because the guard compares data.Table() with
    // "Employees" for its password and audit steps.
    return std::make_unique<db::DataSet>(
        db, db::QuerySource{"SELECT " + columns + " FROM Employees", {}, managed.keyColumns, managed.table, {}});
}

db::DataSet& TfrmTables::DataSetOf(const std::string& table, Opening opening)
{
    // Makes an empty slot for a table on its first use. Later calls return the same data set, so
    // the Detail tab and the form tab share its current record and state.
    auto& slot = dataSets_[table];
    if (!slot) {
        for (const ManagedTable& managed : ManagedTables()) {
            if (table == managed.table) {
                slot = MakeDataSet(managed);
                // Set before the data set is handed out, so no change can be made without the
                // guard.
                slot->SetGuard(guard_.get());
                break;
            }
        }
        // Reached only through a wrong name in the code, such as a FormTab table missing from
        // ManagedTables.
        if (!slot)
            throw std::logic_error("not a managed table: " + table);
    }
    // With Opening::Later the data set is returned unopened if it was not yet open; one that is
    // already active is not opened again.
    if (opening == Opening::Now && !slot->Active())
        slot->Open();
    return *slot;
}

bool TfrmTables::IsAdministratorUser() const
{
    return IsAdministrator(State().SecurityLevel);
}

bool TfrmTables::MayView(const std::string& table) const
{
    // Form tabs are asked about here too, so a table has one view rule whichever tab shows it.
    return MayDo(ActorOf(User()), {Surface::DataManagerDetail, table, RecordAction::View});
}

void TfrmTables::AccessChanged()
{
    // If the page itself is no longer allowed, the user is sent to the timesheet and nothing here
    // is bound again.
    if (!MayOpenPage(ActorOf(User()), PageKind::DataManager)) {
        Session().ShowMessage(Tr(kMayNotOpenPage));
        ShowTimesheetAtCurrentPeriod(Session());
        return;
    }
    // The table shown and the tab's data set are chosen again under the rights of now.
    rgTableListClick();
    // Must come second: rgTableListClick binds the navigator to the Detail table, and this points
    // it back at the active tab's data set.
    IWTabControl1Change();
}

void TfrmTables::IWAppFormCreate()
{
    ui_.IWTabControl1.SetActiveIndex(0);
    // The list starts at index 0, so the first entry of ManagedTables is shown.
    rgTableListClick();
    ApplyTermsToCaptions();
    // The grid follows the rule of the Detail tab from the start (not only after a tab change).
    ui_.DBGrid1.SetEnabled(IsAdministratorUser());
}

void TfrmTables::ApplyTermsToCaptions()
{
    const TConfig& cfg = Options();
    web::RadioGroup& list = ui_.rgTableList;
    std::vector<std::string> items;
    // The items are read from the list itself, so a second run would work on words already
    // replaced: "Client Group" would turn into "Client Group Group".
    for (const std::string& item : list.Items())
        items.push_back(ApplyTerms(item, cfg));
    // The index is kept across the new items. Renaming does not affect which table opens, because
    // the choice goes by index and not by caption.
    const int chosen = list.ItemIndex();
    list.SetItems(std::move(items));
    list.SetItemIndex(chosen);

    for (const FormTabControls& tab : ui_.formTabs) {
        if (tab.form.key == kEmployeeTime)
            tab.tab.SetCaption(cfg.EmployeeTerm + " " + Tr("Time"));
    }
    // With the project term "Job" the label "Project ID:" becomes "Job ID:".
    for (const auto& [label, term] : ui_.termLabels)
        label.SetCaption(*TermWord(cfg, term) + " " + Tr("ID:"));
}

void TfrmTables::BindNavigator(db::DataSet* dataSet)
{
    ui_.DBNavigator1.Bind(dataSet);
}

void TfrmTables::rgTableListClick()
{
    web::DBNavigator& navigator = ui_.DBNavigator1;
    // An edit under way is cancelled before its data set is unbound, so it does not stay open in a
    // data set that is kept for later use.
    if (db::DataSet* bound = navigator.DataSet(); bound && bound->State() == db::DataSetState::Edit)
        bound->Cancel();
    web::DBGrid& grid = ui_.DBGrid1;
    // Everything is unbound before the choice is examined, so a refused table leaves an empty grid
    // and not the previous table's rows.
    grid.Bind(nullptr);
    navigator.Bind(nullptr);
    shownTable_ = nullptr;
    // With shownTable_ null this only removes the old fields, which were bound to the previous
    // data set.
    ShowRecordFields();

    const int index = ui_.rgTableList.ItemIndex();
    // The index is negative when nothing is chosen; the upper check protects the access to
    // ManagedTables below.
    if (index < 0 || index >= static_cast<int>(ManagedTables().size()))
        return;
    const ManagedTable& table = ManagedTables()[static_cast<std::size_t>(index)];
    if (!MayView(table.table)) {
        Session().ShowMessage(Tr(kOnlyAdministrators));
        return;
    }
    shownTable_ = &DataSetOf(table.table);
    // A data set used before keeps its position, so it is moved back to the first record.
    shownTable_->First();
    grid.Bind(shownTable_);
    BindNavigator(shownTable_);
    ShowRecordFields();
}

void TfrmTables::ShowRecordFields()
{
    web::Region& record = ui_.rgnDetailRecord;
    // Taken from the back until none is left, which avoids walking a list while it shrinks.
    while (!record.Children().empty())
        record.Remove(*record.Children().back());
    if (!shownTable_)
        return;
    // Built from the columns of the data set, so any table can be shown. A column "Hours" gives
    // the label "lblDetail_Hours" and the field "edtDetail_Hours".
    for (const db::ColumnInfo& column : shownTable_->Columns()) {
        record.Add<web::Label>("lblDetail_" + column.name, column.name + ":")
            .SetFocusControl("edtDetail_" + column.name);
        // Keys can be typed on a new record only, in line with the guard, which refuses a changed
        // key on an edit.
        const bool key = IsKeyColumn(*shownTable_, column.name);
        record.Add<web::DBEdit>("edtDetail_" + column.name)
            .Bind(shownTable_, column.name, key ? web::FieldAccess::OnInsert : web::FieldAccess::Editable);
    }
}

void TfrmTables::IWTabControl1Change()
{
    const web::Region* active = ui_.IWTabControl1.ActiveTab();
    if (!active)
        return;
    const int key = active->Tag();
    if (key == kDetail) {
        ui_.DBGrid1.SetEnabled(IsAdministratorUser());
        // shownTable_ is null after a refused table, and the navigator is then bound to nothing.
        BindNavigator(shownTable_);
        return;
    }
    for (const FormTabControls& tab : ui_.formTabs) {
        const FormTab& form = tab.form;
        if (form.key != key)
            continue;
        web::Region& fields = tab.fields;
        // The form tabs follow the table list's rule: what only administrators see stays unbound.
        const bool mayView = MayView(form.table);
        fields.SetVisible(mayView);
        if (!mayView) {
            // Unbound so that the navigator does not go on working on the data set of the tab left
            // behind.
            BindNavigator(nullptr);
            Session().ShowMessage(Tr(kOnlyAdministrators));
            continue;
        }
        BindNavigator(&DataSetOf(form.table));
        // Only administrators can type into the time fields on this tab; others who may view the
        // table see them disabled.
        if (key == kEmployeeTime && !IsAdministratorUser())
            fields.SetEnabled(false);
    }
}

namespace {

// Lists the form tabs in the order in which they appear, with their fields in display order. A
// Text field that is also a key can be typed on a new record only: Invoice is a key in Invoices,
// but an ordinary editable field in Expenses.
const std::vector<TfrmTables::FormTab>& FormTabs()
{
    using F = FormField;
    // Static, so the list is built on the first call and the returned reference stays valid.
    static const std::vector<TfrmTables::FormTab> tabs = {
        {TfrmTables::kEmployeeTime,
         "tabEmployeeTime",
         "Employee Time",
         "EmployeeTime",
         {F{"ID:", "ID", FieldKind::DisplayOnly}, EmployeeLookup(), ClientLookup(), ProjectLookup(), TaskLookup(),
          Lookup("Phase ID:", "PhaseID", "Phases", "PhaseID", "Phase"),
          Lookup("Action ID:", "ActionID", "Actions", "ActionID", "Action"),
          F{"Work Date:", "WorkDate", FieldKind::Text}, F{"Hours:", "Hours", FieldKind::Text},
          F{"Billing Type:", "BillingType", FieldKind::Text}, F{"Invoice:", "Invoice", FieldKind::Text},
          F{"Comments:", "Comments", FieldKind::Text}, F{"Submitted", "Submitted", FieldKind::Flag},
          F{"Approved", "Approved", FieldKind::Flag}, F{"Project Approved", "ProjectApproved", FieldKind::Flag},
          F{"Archived", "Archived", FieldKind::Flag}}},
        {TfrmTables::kEstimates,
         "tabEstimates",
         "Estimates",
         "Estimates",
         {F{"Estimate ID:", "EstimateID", FieldKind::DisplayOnly}, F{"Description:", "Description", FieldKind::Text},
          EmployeeLookup(), ClientLookup(), ProjectLookup(), TaskLookup(),
          F{"Estimated Hours:", "EstHrs", FieldKind::Text}, F{"Actual Hours:", "ActHrs", FieldKind::Text},
          F{"Estimated Cost:", "EstCost", FieldKind::Text}, F{"Actual Cost:", "ActCost", FieldKind::Text},
          F{"Estimated Start Date:", "EstStart", FieldKind::Text}, F{"Actual Start Date:", "ActStart", FieldKind::Text},
          F{"Estimated End Date:", "EstFinish", FieldKind::Text}, F{"Actual End Date:", "ActFinish", FieldKind::Text},
          F{"Priority:", "Priority", FieldKind::Text}, F{"Status:", "Status", FieldKind::Text}}},
        {TfrmTables::kExpenses,
         "tabExpenses",
         "Expenses",
         "Expenses",
         {F{"ID:", "ExpenseID", FieldKind::DisplayOnly}, EmployeeLookup(), ClientLookup(), ProjectLookup(),
          TaskLookup(), F{"Description:", "Description", FieldKind::Text}, F{"Invoice:", "Invoice", FieldKind::Text},
          F{"Date:", "ExpenseDate", FieldKind::Text}, F{"Amount:", "Amount", FieldKind::Text}}},
        {TfrmTables::kInvoices,
         "tabInvoices",
         "Invoices",
         "Invoices",
         {F{"Invoice:", "Invoice", FieldKind::Text}, ClientLookup(), F{"Invoice Date:", "InvoiceDate", FieldKind::Text},
          F{"Paid Date:", "PaidDate", FieldKind::Text}}},
        {TfrmTables::kLeaveRequests,
         "tabLeaveRequests",
         "Leave Requests",
         "LeaveRequests",
         {F{"ID:", "ID", FieldKind::DisplayOnly}, EmployeeLookup(), F{"Date From:", "DateFrom", FieldKind::Text},
          F{"Date To:", "DateTo", FieldKind::Text}, F{"Reason:", "Reason", FieldKind::Text},
          F{"Approve Date:", "ApproveDate", FieldKind::Text}}},
        {TfrmTables::kUsers,
         "tabUsers",
         "Users",
         "Users",
         {F{"User ID:", "LoginID", FieldKind::Text}, F{"Last In:", "LastIn", FieldKind::Text},
          F{"Last Out:", "LastOut", FieldKind::Text}}},
    };
    return tabs;
}

}  // namespace

}  // namespace hw
