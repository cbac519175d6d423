#pragma once
// The data manager: browse and edit the database tables directly, a page of rows at a time, with
// one record navigator above a "Detail" tab (a table list and a data grid) and six form tabs
// (time, estimates, expenses, invoices, leave requests, users).
//
// What a user may see and change follows the rights rule (session/access_rights.h), asked by a
// guard on every data set before a change starts and again inside its write: below A the page
// only shows, except the expenses and leave requests of the employees a manager manages. Keys
// are never changed here (the record pages rename them into every reference); typed numbers are
// read as every page reads them; the employees' passwords never leave the server (shown as "set"
// or "not set"), and a password typed here is stored as a hash record.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/db/dataset.h"
#include "session/app_page.h"
#include "web/basic_controls.h"
#include "web/data_controls/data_controls.h"
#include "web/tab_control.h"
#include "web/web_session.h"

namespace hw {

class TConfig;

// One entry of the table list.
struct ManagedTable {
    const char* entry;  // the list text before the terms are applied
    const char* table;
    std::vector<std::string> keyColumns;  // none: matched on every column
};
const std::vector<ManagedTable>& ManagedTables();

// The text with the six terms applied in their fixed order ("Employee", "Client", "Project",
// "Task", "Action", "Phase"), each on the result of the one before, matching letter case.
std::string ApplyTerms(std::string text, const TConfig& cfg);

class TfrmTables : public AppPage {
public:
    explicit TfrmTables(web::WebSession& session);
    ~TfrmTables() override;

    void IWAppFormCreate() override;
    void rgTableListClick();
    void IWTabControl1Change();
    void AccessChanged() override;

    // The tabs, by their position key.
    static constexpr int kDetail = 0;
    static constexpr int kEmployeeTime = 1;
    static constexpr int kEstimates = 2;
    static constexpr int kExpenses = 3;
    static constexpr int kInvoices = 16;
    static constexpr int kLeaveRequests = 18;
    static constexpr int kUsers = 34;

    // The data set of a table, made on first use and opened now or left for later; it lives as
    // long as the page.
    enum class Opening { Now, Later };
    db::DataSet& DataSetOf(const std::string& table, Opening opening = Opening::Now);

    // A form tab: its fields bound to one table's data set.
    struct FormTab;

    // The rights of the page's data sets (data_manager_page.cpp).
    class Guard;

private:
    // A form tab and the region of its fields.
    struct FormTabControls {
        const FormTab& form;
        web::Region& tab;
        web::Region& fields;
    };
    // A label whose caption starts with a term of the options ("Client" + " ID:").
    struct TermLabel {
        web::Label& label;
        const char* term;
    };
    struct Controls {
        web::DBNavigator& DBNavigator1;
        web::TabControl& IWTabControl1;
        web::RadioGroup& rgTableList;
        web::DBGrid& DBGrid1;
        web::Region& rgnDetailRecord;  // the fields of the grid's current record
        std::vector<FormTabControls> formTabs;
        std::vector<TermLabel> termLabels;
    };
    Controls BuildControls();
    FormTabControls BuildFormTab(const FormTab& form, web::TabControl& tabs, std::vector<TermLabel>& termLabels);
    void ApplyTermsToCaptions();
    void BindNavigator(db::DataSet* dataSet);
    void ShowRecordFields();
    bool IsAdministratorUser() const;
    bool MayView(const std::string& table) const;
    std::unique_ptr<db::DataSet> MakeDataSet(const ManagedTable& managed);

    // Made before the controls, which bind the data sets it guards.
    std::unique_ptr<Guard> guard_;
    std::map<std::string, std::unique_ptr<db::DataSet>> dataSets_;
    db::DataSet* shownTable_ = nullptr;  // the table of the grid; null when none
    const Controls ui_;
};

}  // namespace hw
