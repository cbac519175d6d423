#pragma once
// Invoice numbers: the prefix followed by a counter of at least four digits.
#include <string>

#include "data/db/connection.h"

namespace hw {

// Creates the next invoice (a row in Invoices dated today) and returns its number: the greatest
// counter among the numbers with this prefix, compared as a number (so INV10000 follows
// INV9999), plus one; a number that time or expense rows still carry (from a deleted invoice)
// is skipped. The unique key on Invoices.Invoice decides between sessions and server processes
// sharing one database: the read and the insert run in one transaction, and a lost race is
// retried. Throws db::Error when the database fails, or when every retry lost.
std::string NextInvoiceNumber(db::Connection& db, const std::string& prefix);

// The number NextInvoiceNumber would give now, without creating the invoice (another session
// may take it first).
std::string PeekNextInvoiceNumber(db::Connection& db, const std::string& prefix);

// The counter of `number` when it is `prefix` followed by digits only; -1 otherwise.
long long InvoiceCounter(const std::string& number, const std::string& prefix);

// prefix + the counter zero-padded to four digits.
std::string FormatInvoiceNumber(const std::string& prefix, long long counter);

}  // namespace hw
