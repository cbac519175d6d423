#pragma once
// The reports page: the templates of the reports folder as a tree, the filters a template can
// use, and the chosen report as a PDF in a new browser window. Users below manager level only
// ever get their own rows.
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"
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

    // Path of the selected template; refused when none is selected or its file is missing.
    Result<std::string> GetReportName();
    // Enables the filter lists the loaded template can use.
    void SetFilters();
    // The condition for a report's SQL or a bare table name, and its description; refused when
    // a date box is not a date.
    Result<Filter> GetFilter(const std::string& sSQL);
    // Marks the chosen client's unbilled time and expense rows of the filter with a new invoice
    // number; the answer is the filter "Invoice = '...'" of both queries.
    Result<std::string> BuildInvoice();

protected:
    void IWAppFormCreate() override;

private:
    // The controls the handlers read and change.
    struct Controls {
        web::Region& rgnInvoiceQuestion;
        web::Label& lblInvoiceQuestion;
        web::Button& btnCreateInvoice;
        web::Region& rgnReportJob;
        web::Label& lblReportJob;
        web::ImageLink& lnkReportFile;
        web::Button& btnCancelReport;
        web::Timer& tmrReportJob;
        web::TreeView& TreeView1;
        web::Edit& dedtFrom;
        web::Edit& dedtTo;
        web::ComboBox& cboDivision;
        web::Label& lblEmployee;
        web::ComboBox& cboEmployee;
        web::Label& lblClient;
        web::ComboBox& cboClient;
        web::Label& lblProject;
        web::ComboBox& cboProject;
        web::Label& lblTask;
        web::ComboBox& cboTask;
        web::ComboBox& cboStatus;
    };

    Controls BuildControls();
    void FillLists();
    void BuildReportTree();
    void AddReportFolder(const std::string& folder, const std::string& relative, web::TreeNode& parent);
    void TreeView1TreeItemClick(web::TreeNode& item);
    void btnPreviewAsyncClick();
    void cboClientAsyncChange();
    void cboProjectAsyncChange();
    Result<void> Preview();
    // An invoice template bills one client, and only after the user has seen what it bills.
    Result<void> AskBeforeInvoicing(const std::string& name);
    Result<void> btnCreateInvoiceClick();
    void CloseInvoiceQuestion();
    Result<InvoiceRows> RowsToInvoice();
    std::string InvoiceQuestion(const InvoiceSummary& summary);
    Result<void> PrintReport(const std::string& name, const std::string& invoiceFilter);
    // The session's background report has not ended yet.
    bool ReportRunning();
    // The background report: its place in line or progress, its file once it is ready.
    void ShowReportJob();
    void ShowReportJobText(const std::string& text, bool running);
    void ReportFinished(BackgroundReport& run);
    void btnCancelReportClick();
    // Shows the refusal of a handler's work, if it was refused; a template that cannot be read
    // or run is shown the same way.
    void ShowOutcome(const std::function<Result<void>()>& work);

    // The chosen entry of a list; empty for "-- No Selection --".
    static std::string Chosen(const web::ComboBox& combo);
    // A date box read with formatSettings; refused with a message naming the box.
    Result<DateTime> DateOf(const web::Edit& box, const char* caption);
    struct ChosenDates {
        DateTime from;
        DateTime to;
    };
    // Both date boxes; refused with the message of the first that is not a date.
    Result<ChosenDates> DatesOnPage();
    bool ManagerLevel() const;
    bool AdministratorLogin() const;
    // The logged-in employee for users below manager level, else the chosen one.
    std::string EmployeeChosen();
    ReportChoice Choice(DateTime from, DateTime to);

    FormatSettings formatSettings;
    const Controls ui_;
    web::TreeNode* fSelected = nullptr;
    web::TreeNode* RootNode = nullptr;
    web::TreeNode* LastSelected = nullptr;
    // The question shown before an invoice is created: the template and the text it asked.
    std::string invoiceTemplate_;
    std::string invoiceQuestion_;
};

}  // namespace hw
