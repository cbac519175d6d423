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

bool InvoiceExists(db::Connection& db, const std::string& number);
// Writes client, dates and paid flag of an existing invoice.
void UpdateInvoice(db::Connection& db, const InvoiceFields& invoice);
void DeleteInvoice(db::Connection& db, const std::string& number);
// Writes the number into the rows of `table` (EmployeeTime or Expenses) that `condition`
// selects (all rows for an empty condition), rows billed before included.
void MarkBilledRows(db::Connection& db, const std::string& table, const std::string& number,
                    const std::string& condition);

}  // namespace hw
