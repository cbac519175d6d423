#pragma once
// The billing page: the invoices, one invoice with the time and expense rows carrying its
// number, and creating, editing, deleting and previewing invoices. Saving writes the invoice
// number into the rows of the page's filter (one client, a date range or all dates).
#include <memory>
#include <optional>
#include <string>

#include "data/datetime.h"
#include "data/db/dataset.h"
#include "data/format_settings.h"
#include "report_sql/report_filter.h"
#include "session/app_page.h"

namespace hw {

class TfrmBilling : public AppPage {
public:
    explicit TfrmBilling(web::WebSession& session);
    ~TfrmBilling() override;

protected:
    void IWAppFormCreate() override;

private:
    void BuildControls();
    void ShowCurrentInvoice();
    void ClearInvoiceFields();
    void EnableInvoiceFields(bool on);
    void RefreshBillingLists();
    std::string GetBillingFilter(const std::string& sql, std::string& description);
    bool SaveInvoice();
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
    // A date box: nullopt for an empty box; throws std::invalid_argument after a message naming
    // the box when it holds something that is not a date.
    std::optional<DateTime> DateBox(const char* box, const char* caption);
    void SetDates();

    FormatSettings formatSettings;
    std::unique_ptr<db::DataSet> invoices_;
    std::unique_ptr<db::DataSet> time_;
    std::unique_ptr<db::DataSet> expenses_;
    db::DataSet::Subscription invoiceMoves_;
    std::string shownInvoice_;
    bool refreshing_ = false;
};

}  // namespace hw
