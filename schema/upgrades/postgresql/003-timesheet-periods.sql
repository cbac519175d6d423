-- One row per employee and timesheet period: what the time rows alone cannot tell. Version is
-- raised by every save, submit, approve, reject and delete of the period, so that a page can
-- tell whether the period changed since it was loaded; ChangedByLoginID (the employee ID of the
-- person who acted), ChangedAt and LastAction say who changed it last, when and how.
-- BankedCharge is what the period's approval has added to Employees.BankedTime (usually
-- negative), so that approving it again charges only the difference and rejecting it takes the
-- charge back. RejectReason is the reason given with the last rejection.
CREATE TABLE TimesheetPeriods (
  EmployeeID       VARCHAR(15) NOT NULL,
  PeriodStart      DATE NOT NULL,
  Version          INTEGER NOT NULL DEFAULT 0,
  LastAction       VARCHAR(20) DEFAULT '',
  ChangedByLoginID VARCHAR(15) DEFAULT '',
  ChangedAt        TIMESTAMP,
  BankedCharge     DECIMAL(12,2) NOT NULL DEFAULT 0,
  RejectReason     VARCHAR(255) DEFAULT '',
  PRIMARY KEY (EmployeeID, PeriodStart)
);
-- go
-- What a workflow step added to the employee's banked time.
ALTER TABLE Audit ADD BankedChange DECIMAL(12,2) DEFAULT 0;
