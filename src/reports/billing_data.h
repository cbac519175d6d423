#pragma once
// The statements of the billing page: one invoice row, and the time and expense rows billed on it.
#include <optional>
#include <string>

#include "data/datetime.h"
#include "data/db/connection.h"

namespace hw {

struct InvoiceFields {
    std::string number;
    std::string clientID;
    std::optional<DateTime> invoiceDate;  // nullopt: no date
    std::optional<DateTime> paidDate;
    bool paid = false;
};

// A time or expense row belongs to at most one invoice. An invoice takes the rows that its
// filter selects and no invoice bills yet (with approvedTimeOnly, time rows only where they are
// approved); saving it again later changes nothing but the invoice's own fields; deleting it
// frees its rows for the next one.
struct InvoiceRows {
    std::string timeFilter;     // a condition on EmployeeTime (unqualified columns); empty: all
    std::string expenseFilter;  // likewise on Expenses
    bool approvedTimeOnly = false;
};

// What an invoice of these rows would bill, priced as the invoice template prices time: the
// rate of the task, else the project, else the client, else the employee.
struct InvoiceSummary {
    long long timeRows = 0;
    long long expenseRows = 0;
    double hours = 0;
    double amount = 0;  // time at its rate plus expenses
    long long Rows() const { return timeRows + expenseRows; }
};

bool InvoiceExists(db::Connection& db, const std::string& number);
// Writes client, dates and paid flag of an existing invoice; its rows stay as they are.
void UpdateInvoice(db::Connection& db, const InvoiceFields& invoice);
// Deletes the invoice and clears its number from its time and expense rows, in one transaction.
void DeleteInvoice(db::Connection& db, const std::string& number);

InvoiceSummary SummarizeUnbilledRows(db::Connection& db, const InvoiceRows& rows);
// Writes the number into the unbilled rows the filters select. Runs inside the caller's
// transaction.
void MarkUnbilledRows(db::Connection& db, const InvoiceRows& rows, const std::string& number);
// The rows of one invoice, summed as SummarizeUnbilledRows sums them.
InvoiceSummary SummarizeInvoice(db::Connection& db, const std::string& number);

}  // namespace hw
