#pragma once
// The workflow of the timesheet page: the period's state as stored, which steps are offered,
// and the steps themselves — save, delete, submit, approve (the whole period or, in
// project-approval mode, one project for everyone), reject — through PeriodOperations, with
// their messages and the notification mails. Every step checks the user's rights itself,
// whatever the buttons and menu entries show.
#include <string>

#include "data/format_settings.h"
#include "timesheet/grid_period.h"
#include "timesheet/period_operations.h"
#include "timesheet/row_cascade.h"
#include "timesheet/timesheet_controls.h"
#include "timesheet/timesheet_data.h"
#include "timesheet/timesheet_entries.h"
#include "timesheet/timesheet_grid.h"

namespace hw {

class AppPage;

// Whether a workflow mail that cannot be queued is shown to the user (it is logged in any case).
enum class MailFailure { Logged, Shown };

class TimesheetWorkflow {
public:
    struct Parts {
        TimesheetGrid& grid;
        RowCascade& cascade;
        GridEntries& entries;
        TimesheetData& data;
    };
    TimesheetWorkflow(AppPage& page, const TimesheetControls& ui, Parts parts, const FormatSettings& formats,
                      GridPeriod& period);

    // --- Loading ---
    // Reads the state of the period being loaded; in project mode the project's, for
    // `billingType`.
    void ReadState(int billingType);
    // Decides which of save, submit and approve are offered; `found`: the period has entries.
    void OfferWorkflowControls(bool found);
    void ShowStatus();
    // The grid now holds what is stored.
    void RememberStoredGrid();
    bool ProjectMode() const;

    // --- Rights ---
    // May approve: administrators, and managers where the installation lets managers approve.
    bool IsApprover() const;
    bool IsAdministratorOrManager() const;

    // --- Steps ---
    // False when a check or the period's rules stopped the save (the message has been shown)
    // and nothing was stored.
    bool SaveTimeSheet();
    // Empties the grid and forgets the stored rows beyond it: a save after clearing stores an
    // empty period.
    void ClearTimesheet();
    void DeleteTimesheet();
    void DeleteTimesheet1Click();
    void SubmitTimesheet();
    void ApproveTimesheet();
    void RejectTimesheet();
    void ApproveProjects1Click();
    void cboApproveProjectAsyncClick();

private:
    void ReadPeriodState(bool projectMode);
    bool MayActForShownEmployee();
    bool IsPastPeriodLocked() const;
    bool Refused(bool allowed);
    std::string StatusText() const;
    PeriodOperations Operations();
    PeriodKey ShownPeriod() const;
    DateTime PeriodEnd() const;
    // Shows why a step was not done; for a period changed by someone else also offers to load
    // it again. `kept`: what became of the user's entries. True when the step was done.
    bool Accepted(const PeriodResult& result, const std::string& kept = {});
    void SendWorkflowMail(const std::string& subject, const std::string& body, MailFailure failure);
    const std::string& ShownEmployee() const;

    AppPage& page_;
    const TimesheetControls& ui_;
    Parts parts_;
    const FormatSettings& formats_;
    GridPeriod& period_;

    bool bApproved = false;   // the period shown is approved
    bool bSubmitted = false;  // the period shown is submitted
    // The period's version when it was loaded or last changed here, what its rows hold, and
    // the grid as it was then.
    long long loadedVersion_ = 0;
    PeriodState periodState_;
    std::string storedGrid_;
};

}  // namespace hw
