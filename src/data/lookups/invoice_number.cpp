#include "data/lookups/invoice_number.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "data/datefns.h"
#include "data/datetime.h"
#include "data/dialect.h"

namespace hw {
namespace {

constexpr int kAttempts = 25;

// The greatest counter of the prefix, compared as a number. Numbers with the prefix but other
// characters after it (typed by hand) are passed over.
long long GreatestCounter(db::Connection& db, const std::string& prefix)
{
    const std::string sql = "SELECT Invoice FROM Invoices WHERE SUBSTR(Invoice,1," +
                            SqlIntegerLiteral(static_cast<long long>(prefix.size())) + ")=:prefix";
    long long greatest = 0;
    for (const db::Row& row : db.Query(sql, {prefix}))
        greatest = std::max(greatest, InvoiceCounter(row.Text("Invoice"), prefix));
    return greatest;
}

bool NumberInUse(db::Connection& db, const std::string& number)
{
    for (const char* table : {"Invoices", "EmployeeTime", "Expenses"}) {
        if (!db.Query(std::string("SELECT Invoice FROM ") + table + " WHERE Invoice=:number", {number}).empty())
            return true;
    }
    return false;
}

std::string FreeNumber(db::Connection& db, const std::string& prefix)
{
    long long counter = GreatestCounter(db, prefix) + 1;
    std::string number = FormatInvoiceNumber(prefix, counter);
    while (NumberInUse(db, number))
        number = FormatInvoiceNumber(prefix, ++counter);
    return number;
}

std::string InsertNextNumber(db::Connection& db, const std::string& prefix)
{
    db::Transaction transaction(db);
    const std::string number = FreeNumber(db, prefix);
    db.Execute(
        "INSERT INTO Invoices (Invoice,InvoiceDate) Values(:number," + SqlDateLiteral(db.Protocol(), Today()) + ")",
        {number});
    transaction.Commit();
    return number;
}

}  // namespace

long long InvoiceCounter(const std::string& number, const std::string& prefix)
{
    if (number.size() <= prefix.size() || number.compare(0, prefix.size(), prefix) != 0)
        return -1;
    const std::string digits = number.substr(prefix.size());
    if (digits.size() > 18)
        return -1;
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return -1;
    }
    return std::stoll(digits);
}

std::string FormatInvoiceNumber(const std::string& prefix, long long counter)
{
    return prefix + fmt::format("{:04d}", counter);
}

std::string PeekNextInvoiceNumber(db::Connection& db, const std::string& prefix)
{
    return FreeNumber(db, prefix);
}

std::string NextInvoiceNumber(db::Connection& db, const std::string& prefix)
{
    for (int attempt = 1;; ++attempt) {
        try {
            return InsertNextNumber(db, prefix);
        } catch (const db::Error&) {
            // Another session or server process inserted the same number first (our insert
            // hit the unique key, or the database gave up a lock wait); read again. Sessions
            // are not kept in turn by a lock of this process: the database decides for all.
            if (attempt == kAttempts)
                throw;
            // A short, growing pause lets the winner commit (SQLite refuses a busy writer at once).
            std::this_thread::sleep_for(std::chrono::milliseconds(2 * attempt));
        }
    }
}

}  // namespace hw
