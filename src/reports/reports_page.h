#pragma once
// The reports page: the templates of the reports folder as a tree, the filters a template can
// use, and the chosen report as a PDF in a new browser window. Users below manager level only
// ever get their own rows.
#include <optional>
#include <string>

#include "data/datetime.h"
#include "data/format_settings.h"
#include "reports/billing_data.h"
#include "report_sql/report_filter.h"
#include "session/app_page.h"
#include "web/basic_controls.h"
#include "web/tree_view.h"

namespace hw {

class BackgroundReport;

class TfrmReports : public AppPage {
public:
    explicit TfrmReports(web::WebSession& session);

    // Path of the selected template, or empty (a message has been shown).
    std::string GetReportName();
    // Enables the filter lists the loaded template can use.
    void SetFilters();
    // The condition for a report's SQL or a bare table name, and its description.
    std::string GetFilter(const std::string& sSQL, std::string& sReportFilter);
    // Marks the chosen client's unbilled time and expense rows of the filter with a new invoice
    // number; strInvoice becomes the filter "Invoice = '...'" of both queries.
    bool BuildInvoice(std::string& strInvoice);

protected:
    void IWAppFormCreate() override;

private:
    void BuildControls();
    void FillLists();
    void BuildReportTree();
    void AddReportFolder(const std::string& folder, const std::string& relative, web::TreeNode& parent);
    void TreeView1TreeItemClick(web::TreeNode& item);
    void btnPreviewAsyncClick();
    void cboClientAsyncChange();
    void cboProjectAsyncChange();
    void Preview();
    // An invoice template bills one client, and only after the user has seen what it bills.
    void AskBeforeInvoicing(const std::string& name);
    void btnCreateInvoiceClick();
    void CloseInvoiceQuestion();
    InvoiceRows RowsToInvoice();
    std::string InvoiceQuestion(const InvoiceSummary& summary);
    void PrintReport(const std::string& name, const std::string& invoiceFilter);
    // The background report: its place in line or progress, its file once it is ready.
    bool ReportStillRunning();
    void ShowReportJob();
    void ShowReportJobText(const std::string& text, bool running);
    void ReportFinished(BackgroundReport& run);
    void btnCancelReportClick();

    web::ComboBox& Combo(const char* name);
    std::string Chosen(const char* name);
    // A date box read with formatSettings; nullopt after a message naming the box.
    std::optional<DateTime> DateOf(const char* box, const char* caption);
    bool ManagerLevel() const;
    bool AdministratorLogin() const;
    // The logged-in employee for users below manager level, else the chosen one.
    std::string EmployeeChosen();
    ReportChoice Choice(DateTime from, DateTime to);

    FormatSettings formatSettings;
    web::TreeNode* fSelected = nullptr;
    web::TreeNode* RootNode = nullptr;
    web::TreeNode* LastSelected = nullptr;
    // The question shown before an invoice is created: the template and the text it asked.
    std::string invoiceTemplate_;
    std::string invoiceQuestion_;
};

}  // namespace hw
