#pragma once
// The statements of the submission and approval workflow. Each step of one period (marking the
// time rows, the banked time, the audit row) runs as one transaction: a failure leaves the
// period as it was. The workflow window is always the seven days from the period start.
//
// Database failures arrive as db::Error after the rollback.
#include <string>

#include "config/config.h"
#include "data/datetime.h"
#include "data/lookups/datafns.h"

namespace hw {

// The account name of the server process (not the web user); throws std::system_error when the
// system cannot tell it.
std::string GetWindowsUserName();

class WorkflowData {
public:
    explicit WorkflowData(DataFns& fns);

    // Hours of the employee in the seven days from dte, all billing types; 0 without rows.
    double WeekTotal(const std::string& employeeID, DateTime dte);

    // Marks every row of the employee in the window submitted and writes the audit row.
    void Submit(const std::string& employeeID, DateTime dte, const std::string& auditState);

    // Marks the employee's rows of the window approved (projectID empty), or the project's rows
    // of every employee project-approved, adjusts the employee's banked time by one statement
    // that adds the difference (−HoursPerWeek plus the overtime of the week; no overtime in
    // project mode), and writes the audit row. Rows that were already marked are left alone,
    // and when no row was newly marked the banked time stays: a second approval of the same
    // week (a double click, a second manager) must not count twice. Returns whether rows were
    // newly marked.
    bool Approve(const std::string& employeeID, const std::string& projectID, DateTime dte,
                 const std::string& auditState);

    // Clears Submitted and Approved on the employee's rows of the window (ProjectApproved
    // stays) and writes the audit row.
    void Reject(const std::string& employeeID, DateTime dte, const std::string& auditState);

    // One Audit row: the employee, the server's account, the period start, now, the state text.
    void AddAuditRecord(const std::string& employeeID, const std::string& state, DateTime dte);

    // The employee's BankedTime; 0 when none is stored.
    double BankedTime(const std::string& employeeID);

private:
    std::string WindowTest(DateTime dte);
    std::string NotSet(const std::string& flag) const;

    DataFns& fns_;
    TConfig& cfg_;
};

}  // namespace hw
