/*
 * Builds and runs the SQL that sums, marks, updates and frees the rows billed on an invoice. The
 * Invoice column of a time or expense row is what ties it to its invoice. SummarizeUnbilledRows
 * and MarkUnbilledRows build their conditions with the same helpers, so calling one after the
 * other with the same InvoiceRows addresses the same rows, provided nothing changes them in
 * between.
 */
#include "reports/billing_data.h"

#include "data/datefns.h"

namespace hw {
namespace {

db::Value DateValue(const std::optional<DateTime>& date)
{
    return date ? db::Value(DateToSqlText(*date)) : db::Value();
}

// NULL and '' both mean unbilled: DeleteInvoice frees rows by writing ''.
constexpr const char* kUnbilled = "(Invoice IS NULL OR Invoice = '')";

std::string Joined(const std::string& filter, const std::string& more)
{
    // The brackets keep an OR inside the filter: "A OR B" becomes "(A OR B) AND ...", where
    // without them the added condition would bind to B alone.
    return filter.empty() ? more : "(" + filter + ") AND " + more;
}

std::string UnbilledTime(const InvoiceRows& rows)
{
    return Joined(rows.timeFilter, std::string(kUnbilled) + (rows.approvedTimeOnly ? " AND Approved = 1" : ""));
}

std::string UnbilledExpenses(const InvoiceRows& rows)
{
    return Joined(rows.expenseFilter, kUnbilled);
}

// The rows are chosen by their keys in a sub-select, so that the filters' unqualified columns
// never meet the joined tables.
InvoiceSummary Summarize(db::Connection& db, const std::string& timeCondition, const std::string& expenseCondition,
                         const db::Values& values)
{
    // Both queries receive the same values, so both conditions must use the same parameters.
    // NULLIF turns a zero rate into NULL and COALESCE moves on to the next: with task rate 0 and
    // project rate 50, 3 hours add 150.
    InvoiceSummary summary;
    const db::Rows time = db.Query(
        "SELECT COUNT(*) AS TimeRows, SUM(t.Hours) AS Hours, SUM(t.Hours * COALESCE(NULLIF(k.Rate, 0), "
        "NULLIF(p.Rate, 0), NULLIF(c.Rate, 0), e.Rate, 0)) AS Amount FROM EmployeeTime t "
        "LEFT JOIN Clients c ON c.ClientID = t.ClientID LEFT JOIN Projects p ON p.ProjectID = t.ProjectID "
        "LEFT JOIN Tasks k ON k.TaskID = t.TaskID LEFT JOIN Employees e ON e.EmployeeID = t.EmployeeID "
        "WHERE t.ID IN (SELECT ID FROM EmployeeTime WHERE " +
            timeCondition + ")",
        values);
    if (!time.empty()) {
        summary.timeRows = time.front().Int("TimeRows");
        summary.hours = time.front().Float("Hours");
        summary.amount = time.front().Float("Amount");
    }
    const db::Rows expenses = db.Query(
        "SELECT COUNT(*) AS ExpenseRows, SUM(Amount) AS Amount FROM Expenses WHERE " + expenseCondition, values);
    if (!expenses.empty()) {
        summary.expenseRows = expenses.front().Int("ExpenseRows");
        summary.amount += expenses.front().Float("Amount");
    }
    return summary;
}

}  // namespace

bool InvoiceExists(db::Connection& db, const std::string& number)
{
    // An empty number counts as no invoice, and the query is skipped for it.
    return !number.empty() && !db.Query("SELECT Paid FROM Invoices WHERE Invoice=:number", {number}).empty();
}

void UpdateInvoice(db::Connection& db, const InvoiceFields& invoice)
{
    db.Execute(
        "UPDATE Invoices SET ClientID=:client, InvoiceDate=:invoiceDate, PaidDate=:paidDate, Paid=:paid "
        "WHERE Invoice=:number",
        {invoice.clientID, DateValue(invoice.invoiceDate), DateValue(invoice.paidDate), invoice.paid, invoice.number});
}

void DeleteInvoice(db::Connection& db, const std::string& number)
{
    db::Transaction transaction(db);
    db.Execute("UPDATE EmployeeTime SET Invoice='' WHERE Invoice=:number", {number});
    db.Execute("UPDATE Expenses SET Invoice='' WHERE Invoice=:number", {number});
    db.Execute("DELETE FROM Invoices WHERE Invoice=:number", {number});
    transaction.Commit();
}

InvoiceSummary SummarizeUnbilledRows(db::Connection& db, const InvoiceRows& rows)
{
    return Summarize(db, UnbilledTime(rows), UnbilledExpenses(rows), {});
}

void MarkUnbilledRows(db::Connection& db, const InvoiceRows& rows, const std::string& number)
{
    // Rows given a non-empty number stop matching the unbilled condition, so a second call with
    // the same filters leaves them alone.
    db.Execute("UPDATE EmployeeTime SET Invoice = :number WHERE " + UnbilledTime(rows), {number});
    db.Execute("UPDATE Expenses SET Invoice = :number WHERE " + UnbilledExpenses(rows), {number});
}

InvoiceSummary SummarizeInvoice(db::Connection& db, const std::string& number)
{
    return Summarize(db, "Invoice = :number", "Invoice = :number", {number});
}

}  // namespace hw
