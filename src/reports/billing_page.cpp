#include "reports/billing_page.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "data/datefns.h"
#include "data/dialect.h"
#include "reports/billing_data.h"
#include "reports/report_binding.h"
#include "session/page_frame.h"
#include "session/user_session.h"
#include "web/basic_controls.h"
#include "web/data_controls/data_controls.h"
#include "web/menu.h"
#include "web/tab_control.h"

namespace hw {
namespace {

constexpr const char* kInvoiceTemplate = "Invoice Report.fr3";

// The boxes of the current invoice, which New, Edit and Save switch on and off together.
constexpr const char* kInvoiceBoxes[] = {"edtInvoice", "dtpInvoiceDate", "dtpPaidDate"};
constexpr const char* kCheckBoxes[] = {"chkPaid", "chkAllOutstanding"};

std::vector<std::string> WithEmptyFirst(std::vector<std::string> items)
{
    if (items.empty() || !items.front().empty())
        items.insert(items.begin(), "");
    return items;
}

// A stored date ("yyyy-MM-dd", perhaps followed by a time); nullopt for none.
std::optional<DateTime> StoredDate(const std::string& text)
{
    int year = 0, month = 0, day = 0;
    if (text.size() < 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d", &year, &month, &day) != 3)
        return std::nullopt;
    return TryEncodeDate(year, month, day);
}

}  // namespace

TfrmBilling::TfrmBilling(web::WebSession& session)
    : AppPage(session, "frmBilling", "Manage Billing"), formatSettings(User().cfg.Formats())
{
    BuildControls();
}

TfrmBilling::~TfrmBilling() = default;

void TfrmBilling::BuildControls()
{
    auto& menu = Add<web::MenuBar>("MainMenu1");
    auto& file = menu.AddItem("File1", "&File");
    file.AddItem("Newinvoice1", "&New Invoice").OnAsyncClick = [this](web::Control&) { Newinvoice1Click(); };
    file.AddItem("SaveInvoice1", "&Save Invoice").OnAsyncClick = [this](web::Control&) { SaveInvoice1Click(); };
    file.AddItem("PreviewInvioce1", "Pre&view Invioce").OnAsyncClick = [this](web::Control&) { PreviewInvoice(); };
    file.AddItem("Close1", "&Close");
    auto& edit = menu.AddItem("Edit1", "&Edit");
    edit.AddItem("EditInvoice1", "Ed&it Invoice").OnAsyncClick = [this](web::Control&) { EditInvoice1Click(); };
    auto& deleteItem = edit.AddItem("DeleteInvoice2", "&Delete Invoice");
    deleteItem.OnAsyncClick = [this](web::Control&) { DeleteInvoice2Click(); };
    deleteItem.SetConfirmation("Delete this invoice? Its time and expense rows can then be billed again.");
    menu.AddItem("Help1", "&Help").OnAsyncClick = [this](web::Control&) { OpenHelp(Session(), "billing.html"); };

    auto& tools = Add<web::Region>("rgnTools");
    tools.SetCssClass("hw-toolbar");
    tools.Add<web::ImageButton>("btnNew", "record_add.gif", "New invoice").OnAsyncClick = [this](web::Control&) {
        Newinvoice1Click();
    };
    tools.Add<web::ImageButton>("btnEdit", "record_edit.gif", "Edit invoice").OnAsyncClick = [this](web::Control&) {
        EditInvoice1Click();
    };
    auto& save = tools.Add<web::ImageButton>("btnSave", "record_save.gif", "Save invoice");
    save.OnAsyncClick = [this](web::Control&) { SaveInvoice1Click(); };
    save.SetEnabled(false);
    auto& remove = tools.Add<web::ImageButton>("btnDelete", "record_delete.gif", "Delete invoice");
    remove.OnAsyncClick = [this](web::Control&) { DeleteInvoice2Click(); };
    remove.SetConfirmation("Delete this invoice? Its time and expense rows can then be billed again.");
    tools.Add<web::ImageButton>("btnPreview", "preview.gif", "Preview report").OnAsyncClick = [this](web::Control&) {
        PreviewInvoice();
    };
    AddButtonBar(*this, tools, BarPage::Billing);

    auto& details = Add<web::Region>("rgnInvoice");
    details.Add<web::Label>("IWLabel1", "Invoice Details");
    details.Add<web::Label>("lblClient", "Client ID:").SetFocusControl("cboClient");
    auto& client = details.Add<web::ComboBox>("cboClient");
    client.OnAsyncChange = [this](web::Control&) { cboClientAsyncClick(); };
    details.Add<web::Label>("lblInvioce", "Invoice:").SetFocusControl("edtInvoice");
    details.Add<web::Edit>("edtInvoice");
    details.Add<web::Label>("IWLabel2", "Invoice Date:").SetFocusControl("dtpInvoiceDate");
    details.Add<web::Edit>("dtpInvoiceDate");
    details.Add<web::Label>("IWLabel3", "Paid Date:").SetFocusControl("dtpPaidDate");
    details.Add<web::Edit>("dtpPaidDate");
    details.Add<web::CheckBox>("chkPaid", "Paid");

    auto& filters = Add<web::Region>("rgnFilters");
    filters.Add<web::Label>("IWLabel4", "Filters");
    filters.Add<web::Label>("lblDateFrom", "Date From:").SetFocusControl("dedtFrom");
    filters.Add<web::Edit>("dedtFrom");
    filters.Add<web::Label>("lblDateTo", "Date to:").SetFocusControl("dedtTo");
    filters.Add<web::Edit>("dedtTo");
    filters.Add<web::CheckBox>("chkAllOutstanding", "All Outstanding").OnAsyncClick = [this](web::Control&) {
        chkAllOutstandingAsyncClick();
    };

    auto& tabs = Add<web::TabControl>("IWTabControl1");
    tabs.AddTab("tabTime", "Time").Add<web::DBGrid>("dbgrdTime");
    tabs.AddTab("tabExpenses", "Expenses").Add<web::DBGrid>("dbgrdExpenses");
    auto& invoiceTab = tabs.AddTab("tabInvoices", "Invoices");
    invoiceTab.Add<web::DBGrid>("dbgrdInvoices");
    invoiceTab.Add<web::DBNavigator>("dbnInvoices");
    tabs.SetActiveIndex(2);
    EnableInvoiceFields(false);
}

void TfrmBilling::IWAppFormCreate()
{
    TConfig& cfg = User().cfg;
    if (!CanManageRecords(cfg))
        throw std::runtime_error(Tr("You may not manage billing."));
    PickList clients;
    User().Data().LoadClientList(clients, /*activeOnly=*/true);
    Get<web::ComboBox>("cboClient").SetItems(WithEmptyFirst(clients));
    Get<web::Label>("lblClient").SetCaption(cfg.ClientTerm + " " + Tr("ID:"));
    RefreshBillingLists();
    if (!invoices_->IsEmpty())
        ShowCurrentInvoice();
    else
        Get<web::ComboBox>("cboClient").SetItemIndex(0);
    SetDates();
}

void TfrmBilling::SetDates()
{
    const TConfig& cfg = User().cfg;
    const DateTime today = DateOf(Today());
    DateTime from = today;
    DateTime to = today;
    switch (cfg.TimesheetEntryPeriod) {
    case 0:
        break;
    case 3:
        from = FirstDayOfMonth(today);
        to = LastDayOfMonth(YearNumber(today), MonthNumber(today));
        break;
    default:
        from = DateOf(WeekStartOn(cfg.StartOfWeek + 1, today));
        to = IncDay(from, cfg.TimesheetEntryPeriod == 2 ? 13 : 6);
        break;
    }
    Get<web::Edit>("dedtFrom").SetText(FormatShortDate(from, formatSettings));
    Get<web::Edit>("dedtTo").SetText(FormatShortDate(to, formatSettings));
}

// The invoices of the chosen client (all without one), read a page at a time.
void TfrmBilling::RefreshBillingLists()
{
    db::Connection& db = User().Connection();
    const std::string client = ClientChosen();
    auto invoices =
        client.empty()
            ? std::make_unique<db::DataSet>(db, db::TableSource{"Invoices", {"Invoice"}})
            : std::make_unique<db::DataSet>(
                  db, db::QuerySource{"SELECT * FROM Invoices WHERE ClientID=:c", {client}, {"Invoice"}, "Invoices"});
    invoices->Open();
    Get<web::DBGrid>("dbgrdInvoices")
        .Bind(invoices.get(), {{"Invoice", "Invoice"},
                               {"ClientID", "Client"},
                               {"InvoiceDate", "InvoiceDate"},
                               {"PaidDate", "PaidDate"},
                               {"Paid", "Paid"}});
    Get<web::DBNavigator>("dbnInvoices").Bind(invoices.get());
    invoiceMoves_ = invoices->Subscribe([this] { InvoiceMoved(); });
    invoices_ = std::move(invoices);
    ShowBilledRows(client.empty() ? std::string() : client);
}

// Time and expense rows: those of the shown invoice, or with no invoice shown those of the
// chosen client.
void TfrmBilling::ShowBilledRows(const std::string& clientOrEmpty)
{
    db::Connection& db = User().Connection();
    std::string where;
    db::Values values;
    if (!shownInvoice_.empty()) {
        where = " WHERE Invoice=:invoice";
        values = {shownInvoice_};
    } else if (!clientOrEmpty.empty()) {
        where = " WHERE ClientID=:client";
        values = {clientOrEmpty};
    }
    auto time = std::make_unique<db::DataSet>(
        db, db::QuerySource{"SELECT * FROM EmployeeTime" + where, values, {"ID"}, "EmployeeTime"});
    auto expenses = std::make_unique<db::DataSet>(
        db, db::QuerySource{"SELECT * FROM Expenses" + where, values, {"ExpenseID"}, "Expenses"});
    time->Open();
    expenses->Open();
    Get<web::DBGrid>("dbgrdTime").Bind(time.get());
    Get<web::DBGrid>("dbgrdExpenses").Bind(expenses.get());
    time_ = std::move(time);
    expenses_ = std::move(expenses);
}

void TfrmBilling::InvoiceMoved()
{
    if (invoices_ == nullptr || refreshing_ || Get<web::ImageButton>("btnSave").Enabled())
        return;
    if (invoices_->Text("Invoice") != shownInvoice_)
        ShowCurrentInvoice();
}

// Reads the invoices again without showing the list's current invoice: the page shows the
// invoice it just saved.
void TfrmBilling::RefreshQuietly()
{
    refreshing_ = true;
    try {
        invoices_->Refresh();
    } catch (...) {
        refreshing_ = false;
        throw;
    }
    refreshing_ = false;
}

void TfrmBilling::ShowCurrentInvoice()
{
    if (invoices_ == nullptr || invoices_->IsEmpty() || invoices_->RecNo() < 0)
        return;
    Get<web::ImageButton>("btnEdit").SetEnabled(true);
    Get<web::ImageButton>("btnDelete").SetEnabled(true);
    const std::string number = invoices_->Text("Invoice");
    Get<web::Edit>("edtInvoice").SetText(number);
    const std::string client = invoices_->Text("ClientID");
    auto& combo = Get<web::ComboBox>("cboClient");
    if (combo.SelectText(User().cfg.IDsInFirstColumn ? client : User().Data().GetClientName(client)) < 0)
        combo.SetItemIndex(0);
    auto dateText = [this](const std::string& column) {
        std::optional<DateTime> date = StoredDate(invoices_->Text(column));
        return date ? FormatShortDate(*date, formatSettings) : std::string();
    };
    Get<web::Edit>("dtpInvoiceDate").SetText(dateText("InvoiceDate"));
    Get<web::Edit>("dtpPaidDate").SetText(dateText("PaidDate"));
    Get<web::CheckBox>("chkPaid").SetChecked(invoices_->Flag("Paid"));
    shownInvoice_ = number;
    ShowBilledRows("");
}

void TfrmBilling::ClearInvoiceFields()
{
    for (const char* box : kInvoiceBoxes)
        Get<web::Edit>(box).SetText("");
    for (const char* box : kCheckBoxes)
        Get<web::CheckBox>(box).SetChecked(false);
    Get<web::ComboBox>("cboClient").SetItemIndex(0);
    Get<web::ImageButton>("btnEdit").SetEnabled(false);
    Get<web::ImageButton>("btnDelete").SetEnabled(false);
    chkAllOutstandingAsyncClick();
}

void TfrmBilling::EnableInvoiceFields(bool on)
{
    for (const char* box : kInvoiceBoxes)
        Get<web::Edit>(box).SetEnabled(on);
    for (const char* box : kCheckBoxes)
        Get<web::CheckBox>(box).SetEnabled(on);
    // The number is given by the system; it is shown, never typed.
    Get<web::Edit>("edtInvoice").SetEnabled(false);
}

void TfrmBilling::cboClientAsyncClick()
{
    if (!Get<web::ImageButton>("btnEdit").Enabled())
        return;  // an invoice is being edited: the lists stay as they are
    shownInvoice_.clear();
    RefreshBillingLists();
}

void TfrmBilling::chkAllOutstandingAsyncClick()
{
    const bool dates = !Get<web::CheckBox>("chkAllOutstanding").Checked();
    for (const char* name : {"lblDateFrom", "lblDateTo", "dedtFrom", "dedtTo"})
        Find(name)->SetEnabled(dates);
}

void TfrmBilling::Newinvoice1Click()
{
    Get<web::ImageButton>("btnEdit").SetEnabled(false);
    Get<web::ImageButton>("btnSave").SetEnabled(true);
    ClearInvoiceFields();
    EnableInvoiceFields(true);
    Get<web::Edit>("dtpPaidDate").SetText("");
    Get<web::Edit>("dtpInvoiceDate").SetText(FormatShortDate(Today(), formatSettings));
}

void TfrmBilling::EditInvoice1Click()
{
    if (Get<web::Edit>("edtInvoice").Text().empty())
        return;
    EnableInvoiceFields(true);
    Get<web::ImageButton>("btnEdit").SetEnabled(false);
    Get<web::ImageButton>("btnSave").SetEnabled(true);
}

void TfrmBilling::SaveInvoice1Click()
{
    if (!Get<web::ImageButton>("btnSave").Enabled())
        return;
    try {
        SaveInvoice();
    } catch (const std::invalid_argument&) {
        // a date box that is not a date: its message has been shown, nothing was saved
    }
}

// A new invoice takes the chosen client's rows of the dates (or all outstanding) that no
// invoice bills yet; saving an existing invoice (paid, dates) writes only its own fields.
bool TfrmBilling::SaveInvoice()
{
    InvoiceFields invoice;
    invoice.invoiceDate = DateBox("dtpInvoiceDate", "Invoice Date:");
    invoice.paidDate = DateBox("dtpPaidDate", "Paid Date:");
    if (invoice.invoiceDate && invoice.paidDate && *invoice.paidDate > 0 && *invoice.invoiceDate > *invoice.paidDate) {
        Session().ShowMessage(Tr("Your invoice date cannot be sooner that the pay date."));
        Session().Focus(Get<web::Edit>("dtpInvoiceDate"));
        return false;
    }
    invoice.clientID = User().Data().GetClientID(Get<web::ComboBox>("cboClient").Text());
    invoice.paid = Get<web::CheckBox>("chkPaid").Checked();

    db::Connection& db = User().Connection();
    invoice.number = Get<web::Edit>("edtInvoice").Text();
    if (InvoiceExists(db, invoice.number)) {
        UpdateInvoice(db, invoice);
    } else {
        if (invoice.clientID.empty()) {
            Session().ShowMessage(Tr("Choose a client: an invoice bills one client."));
            return false;
        }
        std::string description;
        InvoiceRows rows;
        rows.timeFilter = GetBillingFilter("EmployeeTime", description);
        rows.expenseFilter = GetBillingFilter("Expenses", description);
        rows.approvedTimeOnly = User().cfg.InvoiceApprovedTimeOnly;
        if (SummarizeUnbilledRows(db, rows).Rows() == 0) {
            Session().ShowMessage(Tr("There is nothing to bill for this client and these dates."));
            return false;
        }
        invoice.number = User().Data().NextInvoiceNumber();
        Get<web::Edit>("edtInvoice").SetText(invoice.number);
        db::Transaction transaction(db);
        UpdateInvoice(db, invoice);
        MarkUnbilledRows(db, rows, invoice.number);
        transaction.Commit();
    }

    Get<web::ImageButton>("btnSave").SetEnabled(false);
    EnableInvoiceFields(false);
    Get<web::ImageButton>("btnEdit").SetEnabled(true);
    shownInvoice_ = invoice.number;
    RefreshQuietly();
    ShowBilledRows("");
    Get<web::ImageButton>("btnDelete").SetEnabled(true);
    return true;
}

void TfrmBilling::DeleteInvoice2Click()
{
    const std::string number = Get<web::Edit>("edtInvoice").Text();
    if (!number.empty())
        DeleteInvoice(User().Connection(), number);
    shownInvoice_.clear();
    RefreshQuietly();
    Get<web::ImageButton>("btnEdit").SetEnabled(true);
    Get<web::ImageButton>("btnSave").SetEnabled(false);
    EnableInvoiceFields(false);
    if (invoices_->IsEmpty()) {
        ClearInvoiceFields();
        ShowBilledRows("");
    } else {
        ShowCurrentInvoice();
    }
}

std::string TfrmBilling::GetBillingFilter(const std::string& sql, std::string& description)
{
    BillingChoice choice;
    choice.protocol = User().Data().Protocol();
    choice.client = ClientChosen();
    choice.allOutstanding = Get<web::CheckBox>("chkAllOutstanding").Checked();
    choice.fromText = Get<web::Edit>("dedtFrom").Text();
    choice.toText = Get<web::Edit>("dedtTo").Text();
    if (!choice.allOutstanding) {
        std::optional<DateTime> from = DateBox("dedtFrom", "Date From:");
        std::optional<DateTime> to = DateBox("dedtTo", "Date to:");
        if (!from || !to) {
            Session().ShowMessage(Tr("Fill in both dates, or check All Outstanding."));
            throw std::invalid_argument("missing date");
        }
        choice.from = *from;
        choice.to = *to;
    }
    choice.translate = [this](const std::string& text) { return Tr(text); };
    Filter filter = BillingFilter(sql, choice);
    description = filter.description;
    return filter.condition;
}

// The invoice shows exactly the rows that carry its number: its time and its expenses.
void TfrmBilling::PreviewInvoice()
{
    const std::string folder = User().cfg.ReportsPath;
    const std::string path = folder + kInvoiceTemplate;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        Session().ShowMessage(Tr("Cannot find report:") + " " + kInvoiceTemplate + " " + Tr("in") + " " +
                              ShownReportsFolder(User()));
        return;
    }
    const std::string number = Get<web::Edit>("edtInvoice").Text();
    if (number.empty()) {
        Session().ShowMessage(Tr("Choose an invoice to preview, or save a new one first."));
        return;
    }
    try {
        std::optional<DateTime> from = DateBox("dedtFrom", "Date From:");
        std::optional<DateTime> to = DateBox("dedtTo", "Date to:");
        if (from && to && *from > *to) {
            Session().ShowMessage(Tr("The From date should be earlier than the To date."));
            return;
        }
        TReportBinding& reports = ReportsOf(Session(), User());
        reports.LoadTemplate(path);
        std::string description;
        GetBillingFilter(reports.GetReportSQL(), description);
        const std::string invoiceFilter = "Invoice=" + SqlTextLiteral(number);
        const std::string url = reports.PrintReport(path, invoiceFilter, description, invoiceFilter,
                                                    Get<web::Edit>("dedtFrom").Text(), Get<web::Edit>("dedtTo").Text());
        Session().OpenNewWindow(url);
    } catch (const ReportError& e) {
        Session().ShowMessage(e.what());
    } catch (const std::invalid_argument&) {
        // a date box that is not a date: its message has been shown
    }
}

std::string TfrmBilling::ClientChosen()
{
    const std::string text = Get<web::ComboBox>("cboClient").Text();
    return text.empty() ? std::string() : User().Data().GetClientID(text);
}

std::optional<DateTime> TfrmBilling::DateBox(const char* box, const char* caption)
{
    const std::string& text = Get<web::Edit>(box).Text();
    if (text.empty())
        return std::nullopt;
    std::optional<DateTime> date = ParseShortDate(text, formatSettings);
    if (!date) {
        Session().ShowMessage(Tr(caption) + " \"" + text + "\" " + Tr("is not a date."));
        throw std::invalid_argument("not a date");
    }
    return date;
}

}  // namespace hw
