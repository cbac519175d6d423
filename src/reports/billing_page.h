#pragma once
// The billing page: the invoices, one invoice with the time and expense rows carrying its
// number, and creating, editing, deleting and previewing invoices. Saving writes the invoice
// number into the rows of the page's filter (one client, a date range or all dates).
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "data/datetime.h"
#include "data/db/dataset.h"
#include "data/format_settings.h"
#include "report_sql/report_filter.h"
#include "reports/billing_data.h"
#include "session/app_page.h"
#include "web/basic_controls.h"
#include "web/data_controls/data_controls.h"

namespace hw {

class TfrmBilling : public AppPage {
public:
    explicit TfrmBilling(web::WebSession& session);
    ~TfrmBilling() override;

protected:
    void IWAppFormCreate() override;

private:
    // The controls the handlers read and change.
    struct Controls {
        web::ImageButton& btnEdit;
        web::ImageButton& btnSave;
        web::ImageButton& btnDelete;
        web::Label& lblClient;
        web::ComboBox& cboClient;
        web::Edit& edtInvoice;
        web::Edit& dtpInvoiceDate;
        web::Edit& dtpPaidDate;
        web::CheckBox& chkPaid;
        web::Label& lblDateFrom;
        web::Edit& dedtFrom;
        web::Label& lblDateTo;
        web::Edit& dedtTo;
        web::CheckBox& chkAllOutstanding;
        web::DBGrid& dbgrdTime;
        web::DBGrid& dbgrdExpenses;
        web::DBGrid& dbgrdInvoices;
        web::DBNavigator& dbnInvoices;
    };

    Controls BuildControls();
    void AddMenu();
    // The boxes of the current invoice, which New, Edit and Save switch on and off together.
    std::array<web::Edit*, 3> InvoiceBoxes() const;
    std::array<web::CheckBox*, 2> CheckBoxes() const;

    void ShowCurrentInvoice();
    void ClearInvoiceFields();
    void EnableInvoiceFields(bool on);
    void RefreshBillingLists();
    // The client and dates the rows of a new invoice are chosen by; refused when a date box is
    // not a date, or is empty without All Outstanding.
    Result<BillingChoice> BillingChoiceOnPage();
    // The invoice's own fields as the page shows them; refused when a date box is not a date.
    Result<InvoiceFields> InvoiceOnPage();
    Result<void> SaveInvoice(InvoiceFields invoice);
    void PreviewInvoice();
    void ShowBilledRows(const std::string& number);

    void cboClientAsyncClick();
    void chkAllOutstandingAsyncClick();
    void Newinvoice1Click();
    void EditInvoice1Click();
    void SaveInvoice1Click();
    void DeleteInvoice2Click();
    void InvoiceMoved();
    void RefreshQuietly();

    std::string ClientChosen();
    // A date box: nullopt for an empty box; refused, with a message naming the box (`caption`),
    // when it holds something that is not a date.
    Result<std::optional<DateTime>> DateBox(const web::Edit& box, const char* caption);
    struct FilterDates {
        std::optional<DateTime> from;
        std::optional<DateTime> to;
    };
    // The filter's two date boxes; refused with the message of the first that is not a date.
    Result<FilterDates> FilterDatesOnPage();
    void SetDates();

    FormatSettings formatSettings;
    const Controls ui_;
    std::unique_ptr<db::DataSet> invoices_;
    std::unique_ptr<db::DataSet> time_;
    std::unique_ptr<db::DataSet> expenses_;
    db::DataSet::Subscription invoiceMoves_;
    std::string shownInvoice_;
    bool refreshing_ = false;
};

}  // namespace hw
