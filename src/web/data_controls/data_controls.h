// Controls bound to a data set (data/db/dataset.h): a data grid that shows one page of its rows
// and pages through them, a record navigator that works the data set, and edit fields, check
// boxes and ID pick-lists bound to one column each. A bound control follows every change of its
// data set by itself; the page only binds it.
//
//   db::DataSet divisions_{db, db::TableSource{"Divisions", {"DivisionID"}}};
//   Add<DBGrid>("DBGrid1").Bind(&divisions_);
//   Add<DBNavigator>("DBNavigator1").Bind(&divisions_);
//   Add<DBEdit>("edtDescription").Bind(&divisions_, "Description");
//   divisions_.Open();
//
// Bound fields take typed values only while the data set is being edited or inserted (the
// navigator's Edit or Insert); in browse mode edits are read-only and check boxes and
// pick-lists disabled. A data set must be bound again (or outlive its controls) when it is
// replaced; a control unbinds with Bind(nullptr).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "data/db/dataset.h"
#include "web/basic_controls.h"
#include "web/grid.h"
#include "web/record_navigator.h"

namespace hw::web {

// The binding of one control to a data set: calls back after every change of the data set.
class DataLink {
public:
    // nullptr unbinds. Calls onChange once at once.
    void Bind(db::DataSet* dataSet, std::function<void()> onChange);
    db::DataSet* DataSet() const { return dataSet_; }
    bool Editing() const { return dataSet_ != nullptr && dataSet_->Editing(); }

private:
    db::DataSet* dataSet_ = nullptr;
    db::DataSet::Subscription subscription_;
};

// The page of rows of its data set, with a title row, the current record highlighted, and
// below the rows the position ("26-50 / 1000") with buttons for the previous and next page.
// Clicking a row makes it the current record. A sortable grid sorts the page shown by the
// column whose title is clicked (again: the other way round); the data set keeps its own order,
// since sorting a million rows for one look would cost more than the page is worth.
class DBGrid : public DataGrid {
public:
    explicit DBGrid(std::string name);

    // Shows every column of the data set under its name, or the columns given with their titles.
    void Bind(db::DataSet* dataSet, std::vector<std::pair<std::string, std::string>> columnsAndTitles = {});
    db::DataSet* DataSet() const { return link_.DataSet(); }

    void SetSortable(bool sortable) { Assign(sortable_, sortable); }
    // The column the page is sorted by (-1: the data set's order), and whether downwards.
    int SortColumn() const { return sortColumn_; }
    bool SortDescending() const { return sortDescending_; }

    void TranslateOwnTexts(const std::function<std::string(const std::string&)>& translate) override;

    // The arguments of the page buttons' clicks, and the prefix of a title click ("sort2").
    static constexpr const char* kPriorPage = "pageprior";
    static constexpr const char* kNextPage = "pagenext";
    static constexpr std::string_view kSortPrefix = "sort";

protected:
    void RowClicked(int row) override;
    EventAction PrepareOtherEvent(const ControlEvent& event) override;
    void RenderFooter(HtmlWriter& writer) const override;
    void RenderColumnTitle(HtmlWriter& writer, int col) const override;

private:
    void Follow();
    void SortBy(int col);

    DataLink link_;
    std::vector<std::pair<std::string, std::string>> chosen_;
    long long pageStart_ = 0;
    long long recordCount_ = 0;
    int pageSize_ = 0;
    bool sortable_ = false;
    int sortColumn_ = -1;
    bool sortDescending_ = false;
    std::vector<int> pageRowOf_;  // the data set's page row shown in each grid row
    std::string priorPageHint_ = "Previous page";
    std::string nextPageHint_ = "Next page";
    std::string sortHint_ = "Sort this page by this column";
};

// A record navigator that works its data set: First, Prior, Next and Last move, Insert, Edit,
// Post, Cancel and Delete change records, Refresh reads the rows again. Its buttons are enabled
// only where they can act and the data set's guard allows them. OnClick / OnAsyncClick still run, after the data set's
// action.
class DBNavigator : public RecordNavigator {
public:
    explicit DBNavigator(std::string name);

    void Bind(db::DataSet* dataSet);
    db::DataSet* DataSet() const { return link_.DataSet(); }

protected:
    void ButtonAction(NavigatorButton button) override;

private:
    void Follow();
    DataLink link_;
};

// Whether a bound field may change its column: while editing or inserting, only in a new record
// (a key, which changes elsewhere), or never ("ID (display only)").
enum class FieldAccess { Editable, OnInsert, DisplayOnly };

// An edit showing one column of the current record. Its maximum length is the column's, unless
// the page sets one.
class DBEdit : public Edit {
public:
    explicit DBEdit(std::string name);

    void Bind(db::DataSet* dataSet, std::string column, FieldAccess access = FieldAccess::Editable);
    const std::string& Column() const { return column_; }

    void ApplyPostedValue(const FormValues& values) override;

private:
    void Follow();
    DataLink link_;
    std::string column_;
    FieldAccess access_ = FieldAccess::Editable;
};

// A check box showing a flag column: read by the protocol's boolean rule, stored as 1 or 0.
class DBCheckBox : public CheckBox {
public:
    explicit DBCheckBox(std::string name, std::string caption = {});

    void Bind(db::DataSet* dataSet, std::string column, FieldAccess access = FieldAccess::Editable);
    void ApplyPostedValue(const FormValues& values) override;

private:
    void Follow();
    DataLink link_;
    std::string column_;
    FieldAccess access_ = FieldAccess::Editable;
};

// A pick-list of the IDs of another table, storing the chosen ID in its column. The first
// entry, empty, stands for no ID. A stored ID missing from the list is added to it, so that
// it shows as stored.
class DBLookupComboBox : public ComboBox {
public:
    explicit DBLookupComboBox(std::string name);

    void Bind(db::DataSet* dataSet, std::string column, FieldAccess access = FieldAccess::Editable);
    void SetIds(std::vector<std::string> ids);
    void ApplyPostedValue(const FormValues& values) override;

private:
    void Follow();
    DataLink link_;
    std::string column_;
    FieldAccess access_ = FieldAccess::Editable;
};

// The IDs of a table's ID column in order, for DBLookupComboBox::SetIds.
std::vector<std::string> LoadIds(db::Connection& db, const std::string& table, const std::string& idColumn);

}  // namespace hw::web
