#pragma once
// The filters of the report and billing pages: which pick-lists make sense for a template (from
// the table names its SQL mentions), the WHERE condition for the chosen values and the readable
// description of it. Every chosen value enters the condition as a quoted literal.
#include <functional>
#include <string>

#include "data/datetime.h"

namespace hw {

// The pick-lists of the reports page that a template's SQL can use.
struct EnabledFilters {
    bool division = false;
    bool employee = false;
    bool client = false;
    bool project = false;
    bool task = false;
    bool status = false;
};

// `administratorLogin`: the logged-in ID is "Administrator"; `managerLevel`: level A or M.
EnabledFilters FiltersForSql(const std::string& sql, bool administratorLogin, bool managerLevel);

// What the user chose on the reports page, as IDs (empty: nothing chosen).
struct ReportChoice {
    std::string protocol;
    bool managerLevel = false;  // level A or M; otherwise only the user's own rows
    std::string employee;       // for other levels always the logged-in employee
    std::string division;
    std::string client;
    std::string project;
    std::string task;
    DateTime from = 0;
    DateTime to = 0;
    std::string fromText;  // the dates as typed, for the description
    std::string toText;
    // "EmployeeID='e1' OR ..." of a division; asked only when the division filter needs it.
    std::function<std::string(const std::string& division)> divisionEmployees;
    // The session's translation of the fixed words of the description.
    std::function<std::string(const std::string&)> translate;
};

struct Filter {
    std::string condition;    // without the word WHERE; empty for none
    std::string description;  // "For period ... to ..., Employee: ..."
};

// The reports page's filter for a report's SQL or a bare table name ("EmployeeTime").
Filter ReportFilter(const std::string& sql, const ReportChoice& choice);

// The billing page's filter: one client and the dates (unless all outstanding rows are wanted).
struct BillingChoice {
    std::string protocol;
    std::string client;
    bool allOutstanding = false;
    DateTime from = 0;
    DateTime to = 0;
    std::string fromText;
    std::string toText;
    std::function<std::string(const std::string&)> translate;
};
Filter BillingFilter(const std::string& sql, const BillingChoice& choice);

}  // namespace hw
