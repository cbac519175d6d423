#include "admin/data_manager_page.h"

#include "session/navigation.h"
#include "session/page_frame.h"
#include "session/user_session.h"
#include "web/data_controls.h"
#include "web/tab_control.h"

namespace hw {
namespace {

enum class FieldKind { DisplayOnly, Text, Lookup, Flag };

struct FormField {
    const char* label;  // "" for check boxes (their caption is the label)
    const char* column;
    FieldKind kind;
    const char* lookupTable = nullptr;  // the table whose IDs a pick-list lists
    const char* lookupColumn = nullptr;
    const char* term = nullptr;  // the term whose word starts the label ("ID:" follows)
};

constexpr const char* kOnlyAdministrators = "Only administrators may view this table.";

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
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

std::string FieldName(const char* prefix, const std::string& tab, const char* column)
{
    return prefix + tab + column;
}

}  // namespace

struct TfrmTables::FormTab {
    int key;
    const char* name;
    const char* caption;
    const char* table;
    std::vector<FormField> fields;
};

const std::vector<ManagedTable>& ManagedTables()
{
    static const std::vector<ManagedTable> tables = {
        {"Actions", "Actions", {"ActionID"}, true},
        {"Audit", "Audit", {}, false},
        {"Clients", "Clients", {"ClientID"}, false},
        {"Divisions", "Divisions", {"DivisionID"}, false},
        {"Employee Projects", "EmployeeProjects", {"EmployeeID", "ProjectID"}, true},
        {"Employees", "Employees", {"EmployeeID"}, true},
        {"Employee Tasks", "EmployeeTasks", {"EmployeeID", "TaskID"}, true},
        {"Employee Time", "EmployeeTime", {"ID"}, false},
        {"Employee Time Archive", "EmployeeTimeArchive", {"ID"}, false},
        {"Estimates", "Estimates", {"EstimateID"}, true},
        {"Expenses", "Expenses", {"ExpenseID"}, false},
        {"ExpenseTypes", "ExpenseTypes", {"ExpenseType"}, false},
        {"Holidays", "Holidays", {}, false},
        {"Invoices", "Invoices", {"Invoice"}, false},
        {"Leave Requests", "LeaveRequests", {"ID"}, false},
        {"Phases", "Phases", {"PhaseID"}, true},
        {"Projects", "Projects", {"ProjectID"}, true},
        {"Tasks", "Tasks", {"TaskID"}, false},
        {"Users", "Users", {"LoginID"}, true},
    };
    return tables;
}

std::string ApplyTerms(std::string text, const TConfig& cfg)
{
    for (const char* word : {"Employee", "Client", "Project", "Task", "Action", "Phase"})
        ReplaceAll(text, word, *TermWord(cfg, word));
    return text;
}

namespace {

const std::vector<TfrmTables::FormTab>& FormTabs();

}  // namespace

TfrmTables::TfrmTables(web::WebSession& session) : AppPage(session, "frmTables", "Data Manager")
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
    detail.SetTag(kDetail);
    auto& list = detail.Add<web::RadioGroup>("rgTableList");
    for (const ManagedTable& table : ManagedTables())
        list.AddItem(table.entry);
    list.SetItemIndex(0);
    list.OnAsyncClick = [this](web::Control&) { rgTableListClick(); };
    detail.Add<web::DBGrid>("DBGrid1").SetSortable(true);
    // The grid shows text only: the fields of the current record, one per column of the chosen
    // table, are where its values are typed.
    detail.Add<web::Region>("rgnDetailRecord");
    for (const FormTab& form : FormTabs())
        BuildFormTab(form);
    tabs.OnAsyncChange = [this](web::Control&) { IWTabControl1Change(); };
    tabs.SetActiveIndex(0);
}

void TfrmTables::BuildFormTab(const FormTab& form)
{
    auto& tab = Get<web::TabControl>("IWTabControl1").AddTab(form.name, form.caption);
    tab.SetTag(form.key);
    // The fields sit in one region so that they can be made read-only together.
    auto& fields = tab.Add<web::Region>(std::string("rgn") + form.name);
    // Opened when the tab is first shown: counting a million time rows is not worth it for a
    // tab that may never be looked at.
    db::DataSet& data = DataSetOf(form.table, Opening::Later);
    const std::string prefix = form.name + 3;  // "tabExpenses" -> "Expenses"
    for (const FormField& field : form.fields) {
        if (field.kind != FieldKind::Flag) {
            const char* kind = field.kind == FieldKind::Lookup ? "cbo" : "edt";
            fields.Add<web::Label>(FieldName("lbl", prefix, field.column), field.label)
                .SetFocusControl(FieldName(kind, prefix, field.column));
        }
        switch (field.kind) {
        case FieldKind::DisplayOnly:
            fields.Add<web::DBEdit>(FieldName("edt", prefix, field.column))
                .Bind(&data, field.column, web::FieldAccess::DisplayOnly);
            break;
        case FieldKind::Text:
            fields.Add<web::DBEdit>(FieldName("edt", prefix, field.column)).Bind(&data, field.column);
            break;
        case FieldKind::Lookup: {
            auto& box = fields.Add<web::DBLookupComboBox>(FieldName("cbo", prefix, field.column));
            box.SetIds(web::LoadIds(User().Connection(), field.lookupTable, field.lookupColumn));
            box.Bind(&data, field.column);
            break;
        }
        case FieldKind::Flag:
            fields.Add<web::DBCheckBox>(FieldName("chk", prefix, field.column), field.label).Bind(&data, field.column);
            break;
        }
    }
}

db::DataSet& TfrmTables::DataSetOf(const std::string& table, Opening opening)
{
    auto& slot = dataSets_[table];
    if (!slot) {
        for (const ManagedTable& managed : ManagedTables()) {
            if (table == managed.table) {
                slot = std::make_unique<db::DataSet>(User().Connection(),
                                                     db::TableSource{managed.table, managed.keyColumns});
                break;
            }
        }
        if (!slot)
            throw std::logic_error("not a managed table: " + table);
    }
    if (opening == Opening::Now && !slot->Active())
        slot->Open();
    return *slot;
}

bool TfrmTables::IsAdministratorUser() const
{
    return IsAdministrator(User().cfg.SecurityLevel);
}

void TfrmTables::IWAppFormCreate()
{
    Get<web::TabControl>("IWTabControl1").SetActiveIndex(0);
    rgTableListClick();
    ApplyTermsToCaptions();
    // The grid follows the rule of the Detail tab from the start (not only after a tab change).
    Get<web::DBGrid>("DBGrid1").SetEnabled(IsAdministratorUser());
}

void TfrmTables::ApplyTermsToCaptions()
{
    TIWUserSession& user = User();
    const TConfig& cfg = user.cfg;
    auto& list = Get<web::RadioGroup>("rgTableList");
    std::vector<std::string> items;
    for (const std::string& item : list.Items())
        items.push_back(ApplyTerms(item, cfg));
    const int chosen = list.ItemIndex();
    list.SetItems(std::move(items));
    list.SetItemIndex(chosen);

    Get<web::Region>("tabEmployeeTime").SetCaption(cfg.EmployeeTerm + " " + user.TranslateMessage("Time"));
    for (const FormTab& form : FormTabs()) {
        const std::string prefix = form.name + 3;
        for (const FormField& field : form.fields) {
            if (field.term)
                Get<web::Label>(FieldName("lbl", prefix, field.column))
                    .SetCaption(*TermWord(cfg, field.term) + " " + user.TranslateMessage("ID:"));
        }
    }
}

void TfrmTables::BindNavigator(db::DataSet* dataSet)
{
    Get<web::DBNavigator>("DBNavigator1").Bind(dataSet);
}

void TfrmTables::rgTableListClick()
{
    auto& navigator = Get<web::DBNavigator>("DBNavigator1");
    if (db::DataSet* bound = navigator.DataSet(); bound && bound->State() == db::DataSetState::Edit)
        bound->Cancel();
    auto& grid = Get<web::DBGrid>("DBGrid1");
    grid.Bind(nullptr);
    navigator.Bind(nullptr);
    shownTable_ = nullptr;
    ShowRecordFields();

    const int index = Get<web::RadioGroup>("rgTableList").ItemIndex();
    if (index < 0 || index >= static_cast<int>(ManagedTables().size()))
        return;
    const ManagedTable& table = ManagedTables()[static_cast<std::size_t>(index)];
    if (table.administratorsOnly && !IsAdministratorUser()) {
        Session().ShowMessage(User().TranslateMessage(kOnlyAdministrators));
        return;
    }
    shownTable_ = &DataSetOf(table.table);
    shownTable_->First();
    grid.Bind(shownTable_);
    BindNavigator(shownTable_);
    ShowRecordFields();
}

void TfrmTables::ShowRecordFields()
{
    auto& record = Get<web::Region>("rgnDetailRecord");
    while (!record.Children().empty())
        record.Remove(*record.Children().back());
    if (!shownTable_)
        return;
    for (const db::ColumnInfo& column : shownTable_->Columns()) {
        record.Add<web::Label>("lblDetail_" + column.name, column.name + ":")
            .SetFocusControl("edtDetail_" + column.name);
        record.Add<web::DBEdit>("edtDetail_" + column.name).Bind(shownTable_, column.name);
    }
}

void TfrmTables::IWTabControl1Change()
{
    auto& tabs = Get<web::TabControl>("IWTabControl1");
    const web::Region* active = tabs.ActiveTab();
    if (!active)
        return;
    const int key = active->Tag();
    if (key == kDetail) {
        Get<web::DBGrid>("DBGrid1").SetEnabled(IsAdministratorUser());
        BindNavigator(shownTable_);
        return;
    }
    for (const FormTab& form : FormTabs()) {
        if (form.key != key)
            continue;
        BindNavigator(&DataSetOf(form.table));
        if (key == kEmployeeTime && !IsAdministratorUser())
            Get<web::Region>(std::string("rgn") + form.name).SetEnabled(false);
    }
}

namespace {

const std::vector<TfrmTables::FormTab>& FormTabs()
{
    using F = FormField;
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
