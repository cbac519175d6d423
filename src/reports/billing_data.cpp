#include "reports/billing_data.h"

#include "data/datefns.h"

namespace hw {
namespace {

db::Value DateValue(const std::optional<DateTime>& date)
{
    return date ? db::Value(DateToSqlText(*date)) : db::Value();
}

}  // namespace

bool InvoiceExists(db::Connection& db, const std::string& number)
{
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
    db.Execute("DELETE FROM Invoices WHERE Invoice=:number", {number});
}

void MarkBilledRows(db::Connection& db, const std::string& table, const std::string& number,
                    const std::string& condition)
{
    std::string sql = "UPDATE " + table + " SET Invoice = :number";
    if (!condition.empty())
        sql += "\n WHERE " + condition;
    db.Execute(sql, {number});
}

}  // namespace hw
