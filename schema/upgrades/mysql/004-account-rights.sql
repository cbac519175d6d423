-- Accounts whose password was set by someone else (the Administrator with the initial password,
-- an employee whose password an administrator set with "must change") choose a new one at their
-- next login, before any other page opens.
ALTER TABLE Employees ADD COLUMN MustChangePassword SMALLINT NOT NULL DEFAULT 0;
-- go
-- An employee who still manages others, or whom an audit line, a login record or a timesheet
-- period names, cannot be deleted either.
DROP TRIGGER Employees_refuse_delete;
-- go
CREATE TRIGGER Employees_refuse_delete BEFORE DELETE ON Employees
FOR EACH ROW
BEGIN
  IF OLD.EmployeeID <> '' AND (
      EXISTS (SELECT 1 FROM EmployeeTime WHERE EmployeeID = OLD.EmployeeID) OR
      EXISTS (SELECT 1 FROM EmployeeTimeArchive WHERE EmployeeID = OLD.EmployeeID) OR
      EXISTS (SELECT 1 FROM Expenses WHERE EmployeeID = OLD.EmployeeID) OR
      EXISTS (SELECT 1 FROM Estimates WHERE EmployeeID = OLD.EmployeeID) OR
      EXISTS (SELECT 1 FROM Audit WHERE EmployeeID = OLD.EmployeeID OR LoginID = OLD.EmployeeID) OR
      EXISTS (SELECT 1 FROM LeaveRequests WHERE EmployeeID = OLD.EmployeeID) OR
      EXISTS (SELECT 1 FROM EmployeeProjects WHERE EmployeeID = OLD.EmployeeID) OR
      EXISTS (SELECT 1 FROM EmployeeTasks WHERE EmployeeID = OLD.EmployeeID) OR
      EXISTS (SELECT 1 FROM Divisions WHERE AdminID = OLD.EmployeeID) OR
      EXISTS (SELECT 1 FROM Employees WHERE Manager = OLD.EmployeeID AND EmployeeID <> OLD.EmployeeID) OR
      EXISTS (SELECT 1 FROM Users WHERE LoginID = OLD.EmployeeID) OR
      EXISTS (SELECT 1 FROM TimesheetPeriods WHERE EmployeeID = OLD.EmployeeID OR ChangedByLoginID = OLD.EmployeeID)) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Employee is still used by other records';
  END IF;
END;
