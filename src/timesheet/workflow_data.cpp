/*
 * Marks one week of time entries as submitted, approved or rejected directly in the database.
 * Submit, Approve and Reject follow the same path: open a transaction, update the EmployeeTime
 * rows inside the window built by WindowTest, add an audit row, commit. The flags and their audit
 * trail are therefore committed together. The class keeps no state of its own between calls beyond
 * the data access object and its configuration.
 */
#include "timesheet/workflow_data.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "data/datefns.h"
#include "data/dialect.h"
#include "data/textfns.h"

namespace hw {

std::string GetWindowsUserName()
{
    // sysconf returns -1 when the system states no limit, hence the fallback size.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // The strings of the entry live in the buffer, so the name has to be copied out before the
    // buffer goes. A user without an entry gives error 0 with a null result, which is why both are
    // tested and ENOENT stands in.
    const int error = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
    if (error != 0 || found == nullptr || found->pw_name == nullptr)
        throw std::system_error(error != 0 ? error : ENOENT, std::generic_category(),
                                "The account name of the server process is unknown");
    return found->pw_name;
}

WorkflowData::WorkflowData(DataFns& fns) : fns_(fns), cfg_(fns.Config()) {}

// Starts with AND, so it can only follow another condition. BETWEEN includes both ends: a dte of 3
// June covers 3 to 9 June, seven days counted from dte itself, not from a configured start of
// week.
std::string WorkflowData::WindowTest(DateTime dte)
{
    const std::string& protocol = fns_.Protocol();
    return " AND WorkDate BETWEEN " + SqlDateLiteral(protocol, DateOf(dte)) + " AND " +
           SqlDateLiteral(protocol, IncDay(DateOf(dte), 6));
}

// A flag that is not yet set; null counts as not set.
std::string WorkflowData::NotSet(const std::string& flag) const
{
    // Comparing null with <> is never true in SQL, so without the IS NULL branch such rows would
    // be skipped. The parentheses keep the OR from widening the conditions before it.
    return " AND (" + flag + " IS NULL OR " + flag + "<>" + cfg_.SQLTrue + ")";
}

double WorkflowData::WeekTotal(const std::string& employeeID, DateTime dte)
{
    const db::Rows rows = fns_.Db().Query("SELECT SUM(Hours) AS TotalHours FROM EmployeeTime WHERE EmployeeID=" +
                                          SqlTextLiteral(employeeID) + WindowTest(dte));
    return rows.empty() ? 0 : rows.front().Float("TotalHours");
}

double WorkflowData::BankedTime(const std::string& employeeID)
{
    const db::Rows rows =
        fns_.Db().Query("SELECT BankedTime FROM Employees WHERE EmployeeID=" + SqlTextLiteral(employeeID));
    return rows.empty() ? 0 : rows.front().Float("BankedTime");
}

// Opens no transaction, so callers must add the record before they commit. LoginID receives the
// account the server process runs under, not the employee's.
void WorkflowData::AddAuditRecord(const std::string& employeeID, const std::string& state, DateTime dte)
{
    const std::string& protocol = fns_.Protocol();
    fns_.Db().Execute("INSERT INTO " + AuditTable(protocol) +
                      " (EmployeeID,LoginID,TimesheetDate,ModifyDate,State) VALUES (" + SqlTextLiteral(employeeID) +
                      "," + SqlTextLiteral(GetWindowsUserName()) + "," + SqlDateLiteral(protocol, DateOf(dte)) + "," +
                      SqlDateTimeLiteral(protocol, Now()) + "," + SqlTextLiteral(state) + ")");
}

void WorkflowData::Submit(const std::string& employeeID, DateTime dte, const std::string& auditState)
{
    db::Connection& db = fns_.Db();
    db::Transaction transaction(db);
    db.Execute("UPDATE EmployeeTime SET Submitted = " + cfg_.SQLTrue +
               " WHERE EmployeeID=" + SqlTextLiteral(employeeID) + WindowTest(dte));
    AddAuditRecord(employeeID, auditState, dte);
    transaction.Commit();
}

// A non-empty projectID switches to that project's rows for all employees and to the
// ProjectApproved flag; employeeID then no longer limits which rows are marked.
bool WorkflowData::Approve(const std::string& employeeID, const std::string& projectID, DateTime dte,
                           const std::string& auditState)
{
    const bool projectMode = !projectID.empty();
    const std::string condition =
        projectMode ? "ProjectID=" + SqlTextLiteral(projectID) : "EmployeeID=" + SqlTextLiteral(employeeID);
    const std::string flag = projectMode ? "ProjectApproved" : "Approved";

    db::Connection& db = fns_.Db();
    db::Transaction transaction(db);
    // Only rows not yet marked: the count tells whether this approval is a new one. Two sessions
    // approving the same week are serialised by the rows' write locks, and the later one finds
    // nothing left to mark.
    const long long marked = db.Execute("UPDATE EmployeeTime SET " + flag + "=" + cfg_.SQLTrue + " WHERE " + condition +
                                        WindowTest(dte) + NotSet(flag));
    if (marked > 0) {
        double overtime = 0;
        if (!projectMode && cfg_.HoursPerWeek > 0) {
            const double total = WeekTotal(employeeID, dte);
            if (total > cfg_.HoursPerWeek)
                overtime = total - cfg_.HoursPerWeek;
        }
        // One statement that adds the difference, so that approvals made at the same moment
        // (other weeks of the same employee) all count.
        const double difference = overtime - cfg_.HoursPerWeek;
        db.Execute("UPDATE Employees SET BankedTime=COALESCE(BankedTime,0)+(" + FloatToSqlText(difference) +
                   ") WHERE EmployeeID=" + SqlTextLiteral(employeeID));
    }
    // Written even when no row was newly marked, so a repeated approval returns false but still
    // leaves an audit record.
    AddAuditRecord(employeeID, auditState, dte);
    transaction.Commit();
    return marked > 0;
}

// Clears both flags at once, so the rows pass the NotSet test again and a later approval counts as
// new. ProjectApproved is left as it is.
void WorkflowData::Reject(const std::string& employeeID, DateTime dte, const std::string& auditState)
{
    db::Connection& db = fns_.Db();
    db::Transaction transaction(db);
    db.Execute("UPDATE EmployeeTime SET Submitted = " + cfg_.SQLFalse + ", Approved = " + cfg_.SQLFalse +
               " WHERE EmployeeID=" + SqlTextLiteral(employeeID) + WindowTest(dte));
    AddAuditRecord(employeeID, auditState, dte);
    transaction.Commit();
}

}  // namespace hw
