/*
 * Runs the billing page: a list of invoices, the fields of one of them, and the time and expense
 * rows that go with it. Moving in the list leads through InvoiceMoved to ShowCurrentInvoice, which
 * fills the fields and then the two row grids. New or Edit opens the fields, and Save checks them
 * before SaveInvoice writes them. The enabled state of the Save and Edit buttons doubles as the
 * page's editing mode, which other handlers read. shownInvoice_ holds the number whose rows the
 * grids show, so it has to be set or cleared before ShowBilledRows runs.
 */
#include "reports/billing_page.h"

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <system_error>

#include "data/datefns.h"
#include "data/dialect.h"
#include "reports/report_binding.h"
#include "session/page_frame.h"
#include "session/user_session.h"
#include "web/basic_controls.h"
#include "web/data_controls/data_controls.h"
#include "web/labelled_field.h"
#include "web/menu.h"
#include "web/tab_control.h"

namespace hw {
namespace {

constexpr const char* kInvoiceTemplate = "Invoice Report.fr3";
constexpr const char* kDeleteQuestion = "Delete this invoice? Its time and expense rows can then be billed again.";

// Puts a blank entry at index 0 unless one is there already. The page's SetItemIndex(0) calls rely
// on it to mean that no client is chosen.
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
    // The scan stops after the day, so "2024-03-05 00:00:00" reads as 5 March 2024. It checks the
    // shape only; whether the three numbers form a real day is left to TryEncodeDate.
    if (text.size() < 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d", &year, &month, &day) != 3)
        return std::nullopt;
    return TryEncodeDate(year, month, day);
}

// Sets a flag for as long as it lives, and clears it also when the work it guards throws.
class FlagRaised {
public:
    explicit FlagRaised(bool& flag) : flag_(flag) { flag_ = true; }
    // Writes false rather than the earlier value, so with two of these nested on one flag the
    // inner one would already clear it.
    ~FlagRaised() { flag_ = false; }
    // A copy would clear the flag at its own end while the original still guards its work.
    FlagRaised(const FlagRaised&) = delete;
    FlagRaised& operator=(const FlagRaised&) = delete;

private:
    bool& flag_;
};

}  // namespace

TfrmBilling::TfrmBilling(web::WebSession& session)
    : AppPage(session, "frmBilling", "Manage Billing"), formatSettings(Options().Formats()), ui_(BuildControls())
{
    // The page starts in viewing mode: the fields stay closed until New or Edit opens them.
    EnableInvoiceFields(false);
}

TfrmBilling::~TfrmBilling() = default;

void TfrmBilling::AddMenu()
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
    deleteItem.SetConfirmation(kDeleteQuestion);
    menu.AddItem("Help1", "&Help").OnAsyncClick = [this](web::Control&) { OpenHelp(Session(), "billing.html"); };
}

TfrmBilling::Controls TfrmBilling::BuildControls()
{
    AddMenu();

    auto& tools = Add<web::Region>("rgnTools");
    tools.SetCssClass("hw-toolbar");
    tools.Add<web::ImageButton>("btnNew", "record_add.gif", "New invoice").OnAsyncClick = [this](web::Control&) {
        Newinvoice1Click();
    };
    auto& edit = tools.Add<web::ImageButton>("btnEdit", "record_edit.gif", "Edit invoice");
    edit.OnAsyncClick = [this](web::Control&) { EditInvoice1Click(); };
    auto& save = tools.Add<web::ImageButton>("btnSave", "record_save.gif", "Save invoice");
    save.OnAsyncClick = [this](web::Control&) { SaveInvoice1Click(); };
    // Off until New or Edit turns it on. InvoiceMoved and SaveInvoice1Click read this state to
    // tell whether an invoice is being edited.
    save.SetEnabled(false);
    auto& remove = tools.Add<web::ImageButton>("btnDelete", "record_delete.gif", "Delete invoice");
    remove.OnAsyncClick = [this](web::Control&) { DeleteInvoice2Click(); };
    remove.SetConfirmation(kDeleteQuestion);
    tools.Add<web::ImageButton>("btnPreview", "preview.gif", "Preview report").OnAsyncClick = [this](web::Control&) {
        PreviewInvoice();
    };
    AddButtonBar(*this, tools, BarPage::Billing);

    auto& details = Add<web::Region>("rgnInvoice");
    details.Add<web::Label>("IWLabel1", "Invoice Details");
    auto client = web::AddLabelled<web::ComboBox>(details, "lblClient", "Client ID:", "cboClient");
    client.field.OnAsyncChange = [this](web::Control&) { cboClientAsyncClick(); };
    auto& invoice = web::AddLabelled<web::Edit>(details, "lblInvioce", "Invoice:", "edtInvoice").field;
    auto& invoiceDate = web::AddLabelled<web::Edit>(details, "IWLabel2", "Invoice Date:", "dtpInvoiceDate").field;
    auto& paidDate = web::AddLabelled<web::Edit>(details, "IWLabel3", "Paid Date:", "dtpPaidDate").field;
    auto& paid = details.Add<web::CheckBox>("chkPaid", "Paid");

    auto& filters = Add<web::Region>("rgnFilters");
    filters.Add<web::Label>("IWLabel4", "Filters");
    auto from = web::AddLabelled<web::Edit>(filters, "lblDateFrom", "Date From:", "dedtFrom");
    auto to = web::AddLabelled<web::Edit>(filters, "lblDateTo", "Date to:", "dedtTo");
    auto& allOutstanding = filters.Add<web::CheckBox>("chkAllOutstanding", "All Outstanding");
    allOutstanding.OnAsyncClick = [this](web::Control&) { chkAllOutstandingAsyncClick(); };

    auto& tabs = Add<web::TabControl>("IWTabControl1");
    auto& time = tabs.AddTab("tabTime", "Time").Add<web::DBGrid>("dbgrdTime");
    auto& expenses = tabs.AddTab("tabExpenses", "Expenses").Add<web::DBGrid>("dbgrdExpenses");
    auto& invoiceTab = tabs.AddTab("tabInvoices", "Invoices");
    auto& invoices = invoiceTab.Add<web::DBGrid>("dbgrdInvoices");
    auto& navigator = invoiceTab.Add<web::DBNavigator>("dbnInvoices");
    // Counting the tabs from 0 in the order added, this is Invoices, the list that drives the rest
    // of the page.
    tabs.SetActiveIndex(2);

    // Designated initializers have to follow the order in which Controls declares its members, so
    // a new control goes at the matching place in both.
    return {.btnEdit = edit,
            .btnSave = save,
            .btnDelete = remove,
            .lblClient = client.label,
            .cboClient = client.field,
            .edtInvoice = invoice,
            .dtpInvoiceDate = invoiceDate,
            .dtpPaidDate = paidDate,
            .chkPaid = paid,
            .lblDateFrom = from.label,
            .dedtFrom = from.field,
            .lblDateTo = to.label,
            .dedtTo = to.field,
            .chkAllOutstanding = allOutstanding,
            .dbgrdTime = time,
            .dbgrdExpenses = expenses,
            .dbgrdInvoices = invoices,
            .dbnInvoices = navigator};
}

// Const, yet it hands out writable boxes: ui_ refers to controls that live in the page's control
// tree, so its own constness does not reach them.
std::array<web::Edit*, 3> TfrmBilling::InvoiceBoxes() const
{
    return {&ui_.edtInvoice, &ui_.dtpInvoiceDate, &ui_.dtpPaidDate};
}

// Includes All Outstanding, which is a filter and not an invoice field, so it is cleared and
// locked together with Paid.
std::array<web::CheckBox*, 2> TfrmBilling::CheckBoxes() const
{
    return {&ui_.chkPaid, &ui_.chkAllOutstanding};
}

void TfrmBilling::IWAppFormCreate()
{
    // Comes first, so that a user without the right gets the error before any client or invoice is
    // read.
    if (!CanManageRecords(User()))
        throw std::runtime_error(Tr("You may not manage billing."));
    PickList clients;
    Data().LoadClientList(clients, /*activeOnly=*/true);
    // The list has to be filled before RefreshBillingLists runs, because that reads the chosen
    // client from it.
    ui_.cboClient.SetItems(WithEmptyFirst(clients));
    ui_.lblClient.SetCaption(Options().ClientTerm + " " + Tr("ID:"));
    RefreshBillingLists();
    if (!invoices_->IsEmpty())
        ShowCurrentInvoice();
    else
        ui_.cboClient.SetItemIndex(0);
    SetDates();
}

// Fills the filter dates from the timesheet period: 0 gives today alone, 3 the whole current
// month, 2 fourteen days and any other value seven, both counted from the start of the week. If
// the week starts on the 3rd, the range ends on the 16th for 2 and on the 9th for the others.
void TfrmBilling::SetDates()
{
    const TConfig& cfg = Options();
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
    ui_.dedtFrom.SetText(FormatShortDate(from, formatSettings));
    ui_.dedtTo.SetText(FormatShortDate(to, formatSettings));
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
    ui_.dbgrdInvoices.Bind(invoices.get(), {{"Invoice", "Invoice"},
                                            {"ClientID", "Client"},
                                            {"InvoiceDate", "InvoiceDate"},
                                            {"PaidDate", "PaidDate"},
                                            {"Paid", "Paid"}});
    ui_.dbnInvoices.Bind(invoices.get());
    // Subscribed only after Open, so that opening the new list does not itself reach InvoiceMoved.
    invoiceMoves_ = invoices->Subscribe([this] { InvoiceMoved(); });
    // The page lets go of the previous list only here, once the grid and the navigator are bound
    // to the new one.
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
    // The shown invoice wins over the client passed in. With neither, the condition stays empty
    // and both grids list the rows of the whole tables; callers that pass "" therefore depend on
    // shownInvoice_.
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
    // Bound to the new sets before time_ and expenses_ give up the old ones, so the grids are not
    // left on a released set.
    ui_.dbgrdTime.Bind(time.get());
    ui_.dbgrdExpenses.Bind(expenses.get());
    time_ = std::move(time);
    expenses_ = std::move(expenses);
}

// Follows the cursor of the invoice list. A move is ignored before the page has a list, during
// RefreshQuietly, and while Save is enabled, since showing another invoice would overwrite what
// the user is entering. Comparing the numbers keeps a notification that brings no other invoice
// from loading the row grids again.
void TfrmBilling::InvoiceMoved()
{
    if (invoices_ == nullptr || refreshing_ || ui_.btnSave.Enabled())
        return;
    if (invoices_->Text("Invoice") != shownInvoice_)
        ShowCurrentInvoice();
}

// Reads the invoices again without showing the list's current invoice: the page shows the
// invoice it just saved.
void TfrmBilling::RefreshQuietly()
{
    const FlagRaised refreshing(refreshing_);
    invoices_->Refresh();
}

void TfrmBilling::ShowCurrentInvoice()
{
    // Without a current row there is nothing to read, and the page keeps what it shows.
    if (invoices_ == nullptr || invoices_->IsEmpty() || invoices_->RecNo() < 0)
        return;
    ui_.btnEdit.SetEnabled(true);
    ui_.btnDelete.SetEnabled(true);
    const std::string number = invoices_->Text("Invoice");
    ui_.edtInvoice.SetText(number);
    const std::string client = invoices_->Text("ClientID");
    // The list holds IDs or names depending on the option, so the stored ID is translated to
    // match. It was loaded with active clients only; a client that is not found leaves the blank
    // entry selected.
    if (ui_.cboClient.SelectText(Options().IDsInFirstColumn ? client : Data().GetClientName(client)) < 0)
        ui_.cboClient.SetItemIndex(0);
    // A column without a readable date gives an empty box.
    auto dateText = [this](const std::string& column) {
        std::optional<DateTime> date = StoredDate(invoices_->Text(column));
        return date ? FormatShortDate(*date, formatSettings) : std::string();
    };
    ui_.dtpInvoiceDate.SetText(dateText("InvoiceDate"));
    ui_.dtpPaidDate.SetText(dateText("PaidDate"));
    ui_.chkPaid.SetChecked(invoices_->Flag("Paid"));
    // Set before ShowBilledRows(""), which picks the rows by this number.
    shownInvoice_ = number;
    ShowBilledRows("");
}

void TfrmBilling::ClearInvoiceFields()
{
    for (web::Edit* box : InvoiceBoxes())
        box->SetText("");
    for (web::CheckBox* box : CheckBoxes())
        box->SetChecked(false);
    ui_.cboClient.SetItemIndex(0);
    ui_.btnEdit.SetEnabled(false);
    ui_.btnDelete.SetEnabled(false);
    // All Outstanding was just unchecked, so this opens the date filters again.
    chkAllOutstandingAsyncClick();
}

void TfrmBilling::EnableInvoiceFields(bool on)
{
    for (web::Edit* box : InvoiceBoxes())
        box->SetEnabled(on);
    for (web::CheckBox* box : CheckBoxes())
        box->SetEnabled(on);
    // The number is given by the system; it is shown, never typed.
    ui_.edtInvoice.SetEnabled(false);
}

void TfrmBilling::cboClientAsyncClick()
{
    if (!ui_.btnEdit.Enabled())
        return;  // an invoice is being edited: the lists stay as they are
    // Cleared first: otherwise ShowBilledRows would keep to the old invoice and ignore the newly
    // chosen client.
    shownInvoice_.clear();
    RefreshBillingLists();
}

// The dates and All Outstanding exclude each other, so the date boxes and their labels are open
// only while the box is unchecked.
void TfrmBilling::chkAllOutstandingAsyncClick()
{
    const bool dates = !ui_.chkAllOutstanding.Checked();
    for (web::Control* control :
         std::initializer_list<web::Control*>{&ui_.lblDateFrom, &ui_.lblDateTo, &ui_.dedtFrom, &ui_.dedtTo})
        control->SetEnabled(dates);
}

// Opens an empty invoice for entry. Enabling Save makes InvoiceMoved leave the page alone, and
// clearing the number is what later sends SaveInvoice down its path for new invoices. Today's date
// goes in last because ClearInvoiceFields would blank it.
void TfrmBilling::Newinvoice1Click()
{
    ui_.btnEdit.SetEnabled(false);
    ui_.btnSave.SetEnabled(true);
    ClearInvoiceFields();
    EnableInvoiceFields(true);
    ui_.dtpPaidDate.SetText("");
    ui_.dtpInvoiceDate.SetText(FormatShortDate(Today(), formatSettings));
}

void TfrmBilling::EditInvoice1Click()
{
    if (ui_.edtInvoice.Text().empty())
        return;
    EnableInvoiceFields(true);
    // Besides the button itself, this stops cboClientAsyncClick from reloading the lists when the
    // client is changed during the edit.
    ui_.btnEdit.SetEnabled(false);
    ui_.btnSave.SetEnabled(true);
}

// The menu item stays clickable at any time, so the handler checks the button's state itself.
// After a refusal Save remains enabled and the entries stay, so the user can correct them and save
// again.
void TfrmBilling::SaveInvoice1Click()
{
    if (!ui_.btnSave.Enabled())
        return;
    Result<InvoiceFields> invoice = InvoiceOnPage();
    if (!invoice) {
        Session().ShowMessage(invoice.Message());
        return;
    }
    if (invoice->invoiceDate && invoice->paidDate && *invoice->paidDate > 0 &&
        *invoice->invoiceDate > *invoice->paidDate) {
        Session().ShowMessage(Tr("Your invoice date cannot be sooner that the pay date."));
        Session().Focus(ui_.dtpInvoiceDate);
        return;
    }
    const Result<void> saved = SaveInvoice(std::move(invoice.Value()));
    if (!saved)
        Session().ShowMessage(saved.Message());
}

// Gathers the fields without writing anything. An empty date box is accepted and becomes a missing
// date; a box with unreadable text refuses the whole invoice, the invoice date being checked
// first.
Result<InvoiceFields> TfrmBilling::InvoiceOnPage()
{
    const Result<std::optional<DateTime>> invoiceDate = DateBox(ui_.dtpInvoiceDate, "Invoice Date:");
    if (!invoiceDate)
        return Refusal{invoiceDate.Message()};
    const Result<std::optional<DateTime>> paidDate = DateBox(ui_.dtpPaidDate, "Paid Date:");
    if (!paidDate)
        return Refusal{paidDate.Message()};
    InvoiceFields invoice;
    invoice.invoiceDate = invoiceDate.Value();
    invoice.paidDate = paidDate.Value();
    invoice.clientID = Data().GetClientID(ui_.cboClient.Text());
    invoice.paid = ui_.chkPaid.Checked();
    invoice.number = ui_.edtInvoice.Text();
    return invoice;
}

// A new invoice takes the chosen client's rows of the dates (or all outstanding) that no
// invoice bills yet; saving an existing invoice (paid, dates) writes only its own fields.
Result<void> TfrmBilling::SaveInvoice(InvoiceFields invoice)
{
    db::Connection& db = User().Connection();
    // The number decides between the two paths. It is empty after New, which InvoiceExists answers
    // with false, so the invoice is treated as new.
    if (InvoiceExists(db, invoice.number)) {
        UpdateInvoice(db, invoice);
    } else {
        if (invoice.clientID.empty())
            return Refusal{Tr("Choose a client: an invoice bills one client.")};
        const Result<BillingChoice> choice = BillingChoiceOnPage();
        if (!choice)
            return Refusal{choice.Message()};
        InvoiceRows rows;
        rows.timeFilter = BillingFilter("EmployeeTime", choice.Value()).condition;
        rows.expenseFilter = BillingFilter("Expenses", choice.Value()).condition;
        rows.approvedTimeOnly = Options().InvoiceApprovedTimeOnly;
        // Checked before a number is requested. Expenses alone are enough: no time rows and 2
        // expense rows count as 2, and the invoice goes ahead.
        if (SummarizeUnbilledRows(db, rows).Rows() == 0)
            return Refusal{Tr("There is nothing to bill for this client and these dates.")};
        // Requested only when no refusal can follow.
        invoice.number = Data().NextInvoiceNumber();
        ui_.edtInvoice.SetText(invoice.number);
        // One commit covers the invoice's fields and the marks on its rows, so that neither is
        // stored without the other.
        db::Transaction transaction(db);
        UpdateInvoice(db, invoice);
        MarkUnbilledRows(db, rows, invoice.number);
        transaction.Commit();
    }

    // Back to viewing mode. shownInvoice_ takes the saved number before ShowBilledRows("") runs,
    // so the grids show what this invoice now bills.
    ui_.btnSave.SetEnabled(false);
    EnableInvoiceFields(false);
    ui_.btnEdit.SetEnabled(true);
    shownInvoice_ = invoice.number;
    RefreshQuietly();
    ShowBilledRows("");
    ui_.btnDelete.SetEnabled(true);
    return Result<void>::Done();
}

// Asks nothing itself; the confirmation is set on the menu item and on the toolbar button. With an
// empty number, as during the entry of a new invoice, nothing is deleted and the entry is dropped
// in favour of the list's current invoice.
void TfrmBilling::DeleteInvoice2Click()
{
    const std::string number = ui_.edtInvoice.Text();
    if (!number.empty())
        DeleteInvoice(User().Connection(), number);
    shownInvoice_.clear();
    // The refresh may move the cursor, but the page is filled only below, once the buttons and
    // fields are back in viewing mode.
    RefreshQuietly();
    ui_.btnEdit.SetEnabled(true);
    ui_.btnSave.SetEnabled(false);
    EnableInvoiceFields(false);
    if (invoices_->IsEmpty()) {
        // Also turns Edit and Delete off again, as no invoice is left to use them on.
        ClearInvoiceFields();
        ShowBilledRows("");
    } else {
        ShowCurrentInvoice();
    }
}

// Collects what BillingFilter needs, for saving as well as for the preview. Unless All Outstanding
// is checked both dates are required, so a single filled box is refused instead of being read as
// an open range.
Result<BillingChoice> TfrmBilling::BillingChoiceOnPage()
{
    BillingChoice choice;
    choice.protocol = Data().Protocol();
    choice.client = ClientChosen();
    choice.allOutstanding = ui_.chkAllOutstanding.Checked();
    choice.fromText = ui_.dedtFrom.Text();
    choice.toText = ui_.dedtTo.Text();
    if (!choice.allOutstanding) {
        const Result<FilterDates> dates = FilterDatesOnPage();
        if (!dates)
            return Refusal{dates.Message()};
        if (!dates->from || !dates->to)
            return Refusal{Tr("Fill in both dates, or check All Outstanding.")};
        choice.from = *dates->from;
        choice.to = *dates->to;
    }
    // The function captures the page, so the choice must not outlive it; both callers use it up
    // before they return.
    choice.translate = [this](const std::string& text) { return Tr(text); };
    return choice;
}

// The invoice shows exactly the rows that carry its number: its time and its expenses.
void TfrmBilling::PreviewInvoice()
{
    const std::string folder = Options().ReportsPath;
    // Joined without a separator, so ReportsPath has to end with one: "reports" would give
    // "reportsInvoice Report.fr3".
    const std::string path = folder + kInvoiceTemplate;
    std::error_code error;
    // With the error code passed in, a path that cannot be examined counts as not found instead of
    // throwing.
    if (!std::filesystem::is_regular_file(path, error)) {
        Session().ShowMessage(Tr("Cannot find report:") + " " + kInvoiceTemplate + " " + Tr("in") + " " +
                              ShownReportsFolder(User()));
        return;
    }
    const std::string number = ui_.edtInvoice.Text();
    if (number.empty()) {
        Session().ShowMessage(Tr("Choose an invoice to preview, or save a new one first."));
        return;
    }
    const Result<FilterDates> dates = FilterDatesOnPage();
    if (!dates) {
        Session().ShowMessage(dates.Message());
        return;
    }
    if (dates->from && dates->to && *dates->from > *dates->to) {
        Session().ShowMessage(Tr("The From date should be earlier than the To date."));
        return;
    }
    try {
        TReportBinding& reports = ReportsOf(Session(), User());
        // Loaded before GetReportSQL is asked for the template's SQL below.
        reports.LoadTemplate(path);
        const Result<BillingChoice> choice = BillingChoiceOnPage();
        if (!choice) {
            Session().ShowMessage(choice.Message());
            return;
        }
        // The client and dates supply only the description here; the rows are selected by
        // invoiceFilter alone.
        const std::string description = BillingFilter(reports.GetReportSQL(), choice.Value()).description;
        // The filter travels as SQL text and not as a parameter, hence the number is turned into a
        // literal.
        const std::string invoiceFilter = "Invoice=" + SqlTextLiteral(number);
        const std::string url = reports.PrintReport(path, invoiceFilter, description, invoiceFilter,
                                                    ui_.dedtFrom.Text(), ui_.dedtTo.Text());
        Session().OpenNewWindow(url);
    } catch (const ReportError& e) {
        Session().ShowMessage(e.what());
    }
}

// The blank first entry gives an empty ID without a lookup, which callers read as no client.
std::string TfrmBilling::ClientChosen()
{
    const std::string text = ui_.cboClient.Text();
    return text.empty() ? std::string() : Data().GetClientID(text);
}

Result<TfrmBilling::FilterDates> TfrmBilling::FilterDatesOnPage()
{
    const Result<std::optional<DateTime>> from = DateBox(ui_.dedtFrom, "Date From:");
    if (!from)
        return Refusal{from.Message()};
    const Result<std::optional<DateTime>> to = DateBox(ui_.dedtTo, "Date to:");
    if (!to)
        return Refusal{to.Message()};
    return FilterDates{.from = from.Value(), .to = to.Value()};
}

// Has three outcomes: an empty box succeeds with no date, readable text succeeds with its date,
// and other text is refused with the caption and the text quoted. Callers therefore test the
// Result first and the optional inside it afterwards.
Result<std::optional<DateTime>> TfrmBilling::DateBox(const web::Edit& box, const char* caption)
{
    const std::string& text = box.Text();
    if (text.empty())
        return std::optional<DateTime>();
    std::optional<DateTime> date = ParseShortDate(text, formatSettings);
    if (!date)
        return Refusal{Tr(caption) + " \"" + text + "\" " + Tr("is not a date.")};
    return date;
}

}  // namespace hw
