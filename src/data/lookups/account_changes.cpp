/*
 * Hashes and checks typed passwords on the same trimmed text, so blanks typed around one change
 * nothing, and writes account changes to the audit table.
 */
#include "data/lookups/account_changes.h"

#include "data/datefns.h"
#include "data/datetime.h"
#include "data/dialect.h"
#include "data/password_hash.h"
#include "data/textfns.h"

namespace hw {

std::string PasswordRecordOf(const std::string& typed)
{
    const std::string password = TrimText(typed);
    return password.empty() ? std::string() : HashPassword(password);
}

bool PasswordMatches(const std::string& stored, const std::string& typed)
{
    return IsPasswordHashRecord(stored) && VerifyPasswordHash(stored, TrimText(typed));
}

void AddAccountAuditLine(db::Connection& db, const std::string& employeeID, const std::string& byLoginID,
                         const std::string& change)
{
    // One clock reading serves both columns, so the date and the time stamp cannot fall on
    // different days around midnight.
    const DateTime now = Now();
    db.Execute("INSERT INTO " + AuditTable(db.Protocol()) +
                   " (EmployeeID,LoginID,TimesheetDate,ModifyDate,State) VALUES (:e,:l,:d,:m,:s)",
               {employeeID, byLoginID, DateToSqlText(DateOf(now)), DateTimeToSqlText(now), change});
}

}  // namespace hw
