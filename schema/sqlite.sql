-- Hourwise tables for SQLite.
-- Statements are separated by lines holding only "-- go" (trigger bodies hold semicolons).
-- Run by "hourwise --init-db"; see docs/database.md.
-- Dates are stored as 'yyyy-MM-dd' text and date-times as 'yyyy-MM-dd hh:mm:ss[.zzz]' text; the
-- CHECK rules keep anything else out, as the other databases do with their date types.

-- Tables

CREATE TABLE Employees (
  EmployeeID  VARCHAR(15) NOT NULL,
  Name        VARCHAR(50) DEFAULT '',
  DivisionID  VARCHAR(15) DEFAULT '',
  ShiftID     VARCHAR(50) DEFAULT '',
  Rate        DECIMAL(12,2) DEFAULT 0,
  PayRate     DECIMAL(12,2) DEFAULT 0,
  Password    VARCHAR(255) DEFAULT '',
  Level       VARCHAR(10) DEFAULT '',
  Manager     VARCHAR(15) DEFAULT '',
  EMail       VARCHAR(50) DEFAULT '',
  Type        VARCHAR(10) DEFAULT '0',
  BankedTime  DECIMAL(12,2) DEFAULT 0,
  HolidayTime DECIMAL(12,2) DEFAULT 0,
  StartDate   DATE CHECK (StartDate IS NULL OR date(StartDate) IS StartDate),
  EndDate     DATE CHECK (EndDate IS NULL OR date(EndDate) IS EndDate),
  FullTime    SMALLINT NOT NULL DEFAULT 0,
  Active      SMALLINT NOT NULL DEFAULT 0,
  PRIMARY KEY (EmployeeID)
);
-- go
CREATE TABLE Clients (
  ClientID      VARCHAR(15) NOT NULL,
  Name          VARCHAR(50) DEFAULT '',
  Contact       VARCHAR(50) DEFAULT '',
  Address1      VARCHAR(40) DEFAULT '',
  Address2      VARCHAR(40) DEFAULT '',
  City          VARCHAR(15) DEFAULT '',
  State         VARCHAR(15) DEFAULT '',
  Country       VARCHAR(15) DEFAULT '',
  Postal        VARCHAR(15) DEFAULT '',
  EMail         VARCHAR(50) DEFAULT '',
  Web           VARCHAR(50) DEFAULT '',
  Phone         VARCHAR(20) DEFAULT '',
  Fax           VARCHAR(20) DEFAULT '',
  Rate          DECIMAL(12,2) DEFAULT 0,
  Active        SMALLINT NOT NULL DEFAULT 0,
  AllowOvertime SMALLINT NOT NULL DEFAULT 0,
  PRIMARY KEY (ClientID)
);
-- go
CREATE TABLE Projects (
  ProjectID    VARCHAR(15) NOT NULL,
  Description  VARCHAR(25) DEFAULT '',
  Rate         DECIMAL(12,2) DEFAULT 0,
  ClientID     VARCHAR(15) DEFAULT '',
  DepositHours INTEGER DEFAULT 0,
  Active       SMALLINT NOT NULL DEFAULT 0,
  DivisionID   VARCHAR(15) DEFAULT '',
  PRIMARY KEY (ProjectID)
);
-- go
CREATE TABLE Tasks (
  TaskID      VARCHAR(15) NOT NULL,
  Description VARCHAR(25) DEFAULT '',
  Rate        DECIMAL(12,2) DEFAULT 0,
  ProjectID   VARCHAR(15) DEFAULT '',
  Active      SMALLINT NOT NULL DEFAULT 0,
  PRIMARY KEY (TaskID)
);
-- go
CREATE TABLE Phases (
  PhaseID     VARCHAR(15) NOT NULL,
  Description VARCHAR(25) DEFAULT '',
  Rate        DECIMAL(12,2) DEFAULT 0,
  TaskID      VARCHAR(15) DEFAULT '',
  Active      SMALLINT NOT NULL DEFAULT 0,
  PRIMARY KEY (PhaseID)
);
-- go
CREATE TABLE Actions (
  ActionID    VARCHAR(15) NOT NULL,
  Description VARCHAR(25) DEFAULT '',
  Rate        DECIMAL(12,2) DEFAULT 0,
  Active      SMALLINT NOT NULL DEFAULT 0,
  PRIMARY KEY (ActionID)
);
-- go
CREATE TABLE Divisions (
  DivisionID  VARCHAR(15) NOT NULL,
  Description VARCHAR(25) DEFAULT '',
  AdminID     VARCHAR(15) DEFAULT '',
  PRIMARY KEY (DivisionID)
);
-- go
CREATE TABLE EmployeeProjects (
  EmployeeID VARCHAR(15) NOT NULL,
  ProjectID  VARCHAR(15) NOT NULL,
  Rate       DECIMAL(12,2) DEFAULT 0,
  PRIMARY KEY (EmployeeID, ProjectID)
);
-- go
CREATE TABLE EmployeeTasks (
  EmployeeID VARCHAR(15) NOT NULL,
  TaskID     VARCHAR(15) NOT NULL,
  Rate       DECIMAL(12,2) DEFAULT 0,
  PRIMARY KEY (EmployeeID, TaskID)
);
-- go
CREATE TABLE EmployeeTime (
  ID              INTEGER PRIMARY KEY AUTOINCREMENT,
  EmployeeID      VARCHAR(15) DEFAULT '',
  WorkDate        DATE NOT NULL CHECK (WorkDate IS NULL OR date(WorkDate) IS WorkDate),
  ClientID        VARCHAR(15) DEFAULT '',
  ProjectID       VARCHAR(15) DEFAULT '',
  TaskID          VARCHAR(15) DEFAULT '',
  PhaseID         VARCHAR(15) DEFAULT '',
  ActionID        VARCHAR(15) DEFAULT '',
  Hours           DECIMAL(12,2) DEFAULT 0,
  Comments        VARCHAR(255) DEFAULT '',
  Submitted       SMALLINT NOT NULL DEFAULT 0,
  Approved        SMALLINT NOT NULL DEFAULT 0,
  ProjectApproved SMALLINT NOT NULL DEFAULT 0,
  BillingType     SMALLINT NOT NULL DEFAULT 0,
  Invoice         VARCHAR(50) DEFAULT '',
  Archived        SMALLINT NOT NULL DEFAULT 0
);
-- go
CREATE TABLE EmployeeTimeArchive (
  ID              INTEGER NOT NULL,
  EmployeeID      VARCHAR(15) DEFAULT '',
  WorkDate        DATE NOT NULL CHECK (WorkDate IS NULL OR date(WorkDate) IS WorkDate),
  ClientID        VARCHAR(15) DEFAULT '',
  ProjectID       VARCHAR(15) DEFAULT '',
  TaskID          VARCHAR(15) DEFAULT '',
  PhaseID         VARCHAR(15) DEFAULT '',
  ActionID        VARCHAR(15) DEFAULT '',
  Hours           DECIMAL(12,2) DEFAULT 0,
  Comments        VARCHAR(255) DEFAULT '',
  Submitted       SMALLINT NOT NULL DEFAULT 0,
  Approved        SMALLINT NOT NULL DEFAULT 0,
  ProjectApproved SMALLINT NOT NULL DEFAULT 0,
  BillingType     SMALLINT NOT NULL DEFAULT 0,
  Invoice         VARCHAR(50) DEFAULT '',
  Archived        SMALLINT NOT NULL DEFAULT 0,
  PRIMARY KEY (ID)
);
-- go
CREATE TABLE EquipmentTime (
  EquipmentID VARCHAR(15) DEFAULT '',
  WorkDate    DATE CHECK (WorkDate IS NULL OR date(WorkDate) IS WorkDate),
  ClientID    VARCHAR(15) DEFAULT '',
  ProjectID   VARCHAR(15) DEFAULT '',
  TaskID      VARCHAR(15) DEFAULT '',
  PhaseID     VARCHAR(15) DEFAULT '',
  ActionID    VARCHAR(15) DEFAULT '',
  Hours       DECIMAL(12,2) DEFAULT 0
);
-- go
CREATE TABLE Holidays (
  HolidayDate DATE NOT NULL CHECK (HolidayDate IS NULL OR date(HolidayDate) IS HolidayDate),
  DivisionID  VARCHAR(15) DEFAULT ''
);
-- go
CREATE TABLE Audit (
  EmployeeID    VARCHAR(15) DEFAULT '',
  LoginID       VARCHAR(50) DEFAULT '',
  TimesheetDate VARCHAR(25) DEFAULT '',
  ModifyDate    VARCHAR(30) DEFAULT '',
  State         VARCHAR(100) DEFAULT ''
);
-- go
CREATE TABLE Invoices (
  Invoice     VARCHAR(50) NOT NULL,
  ClientID    VARCHAR(15) DEFAULT '',
  InvoiceDate DATE CHECK (InvoiceDate IS NULL OR date(InvoiceDate) IS InvoiceDate),
  PaidDate    DATE CHECK (PaidDate IS NULL OR date(PaidDate) IS PaidDate),
  Paid        SMALLINT NOT NULL DEFAULT 0,
  PRIMARY KEY (Invoice)
);
-- go
CREATE TABLE Expenses (
  ExpenseID   INTEGER PRIMARY KEY AUTOINCREMENT,
  EmployeeID  VARCHAR(15) DEFAULT '',
  ClientID    VARCHAR(15) DEFAULT '',
  ProjectID   VARCHAR(15) DEFAULT '',
  TaskID      VARCHAR(15) DEFAULT '',
  ExpenseDate DATE CHECK (ExpenseDate IS NULL OR date(ExpenseDate) IS ExpenseDate),
  Invoice     VARCHAR(50) DEFAULT '',
  Description VARCHAR(255) DEFAULT '',
  Amount      DECIMAL(12,2) DEFAULT 0
);
-- go
CREATE TABLE Estimates (
  EstimateID  INTEGER PRIMARY KEY AUTOINCREMENT,
  Description VARCHAR(255) DEFAULT '',
  EmployeeID  VARCHAR(15) DEFAULT '',
  ClientID    VARCHAR(15) DEFAULT '',
  ProjectID   VARCHAR(15) DEFAULT '',
  TaskID      VARCHAR(15) DEFAULT '',
  EstHrs      DECIMAL(12,2) DEFAULT 0,
  ActHrs      DECIMAL(12,2) DEFAULT 0,
  EstCost     DECIMAL(12,2) DEFAULT 0,
  ActCost     DECIMAL(12,2) DEFAULT 0,
  EstStart    DATE CHECK (EstStart IS NULL OR date(EstStart) IS EstStart),
  ActStart    DATE CHECK (ActStart IS NULL OR date(ActStart) IS ActStart),
  EstFinish   DATE CHECK (EstFinish IS NULL OR date(EstFinish) IS EstFinish),
  ActFinish   DATE CHECK (ActFinish IS NULL OR date(ActFinish) IS ActFinish),
  Priority    VARCHAR(25) DEFAULT '',
  Status      VARCHAR(25) DEFAULT ''
);
-- go
CREATE TABLE LeaveRequests (
  ID          INTEGER PRIMARY KEY AUTOINCREMENT,
  EmployeeID  VARCHAR(15) DEFAULT '',
  DateFrom    DATE CHECK (DateFrom IS NULL OR date(DateFrom) IS DateFrom),
  DateTo      DATE CHECK (DateTo IS NULL OR date(DateTo) IS DateTo),
  Reason      VARCHAR(255) DEFAULT '',
  ApproveDate DATE CHECK (ApproveDate IS NULL OR date(ApproveDate) IS ApproveDate)
);
-- go
CREATE TABLE Users (
  LoginID VARCHAR(50) NOT NULL,
  LastIn  TIMESTAMP CHECK (LastIn IS NULL OR (date(LastIn) IS substr(LastIn, 1, 10) AND datetime(LastIn) IS NOT NULL)),
  LastOut TIMESTAMP CHECK (LastOut IS NULL OR (date(LastOut) IS substr(LastOut, 1, 10) AND datetime(LastOut) IS NOT NULL)),
  PRIMARY KEY (LoginID)
);
-- go
CREATE TABLE ExpenseTypes (
  ExpenseType VARCHAR(15) NOT NULL,
  Description VARCHAR(50) DEFAULT '',
  PRIMARY KEY (ExpenseType)
);
-- go

-- Indexes for the statements of the timesheet, approval, report and billing pages

CREATE INDEX ix_employeetime_employee ON EmployeeTime (EmployeeID, BillingType, WorkDate);
-- go
CREATE INDEX ix_employeetime_project ON EmployeeTime (ProjectID, WorkDate);
-- go
CREATE INDEX ix_employeetime_client ON EmployeeTime (ClientID, WorkDate);
-- go
CREATE INDEX ix_employeetime_workdate ON EmployeeTime (WorkDate);
-- go
CREATE INDEX ix_employeetime_invoice ON EmployeeTime (Invoice);
-- go
CREATE INDEX ix_employeetimearchive_employee ON EmployeeTimeArchive (EmployeeID, WorkDate);
-- go
CREATE INDEX ix_employees_manager ON Employees (Manager);
-- go
CREATE INDEX ix_projects_client ON Projects (ClientID);
-- go
CREATE INDEX ix_tasks_project ON Tasks (ProjectID);
-- go
CREATE INDEX ix_phases_task ON Phases (TaskID);
-- go
CREATE INDEX ix_holidays_holidaydate ON Holidays (HolidayDate);
-- go
CREATE INDEX ix_audit_employee ON Audit (EmployeeID, TimesheetDate);
-- go

-- A client, project, task, phase, action or division that other records still name cannot be
-- deleted. An empty ID means "none", so plain foreign keys would refuse the rows the system
-- writes; these triggers look for real references instead.

CREATE TRIGGER Clients_refuse_delete BEFORE DELETE ON Clients
FOR EACH ROW WHEN OLD.ClientID <> '' AND (
    EXISTS (SELECT 1 FROM Projects WHERE ClientID = OLD.ClientID) OR
    EXISTS (SELECT 1 FROM EmployeeTime WHERE ClientID = OLD.ClientID) OR
    EXISTS (SELECT 1 FROM EmployeeTimeArchive WHERE ClientID = OLD.ClientID) OR
    EXISTS (SELECT 1 FROM EquipmentTime WHERE ClientID = OLD.ClientID) OR
    EXISTS (SELECT 1 FROM Expenses WHERE ClientID = OLD.ClientID) OR
    EXISTS (SELECT 1 FROM Estimates WHERE ClientID = OLD.ClientID) OR
    EXISTS (SELECT 1 FROM Invoices WHERE ClientID = OLD.ClientID))
BEGIN
  SELECT RAISE(ABORT, 'Client is still used by other records');
END;
-- go
CREATE TRIGGER Projects_refuse_delete BEFORE DELETE ON Projects
FOR EACH ROW WHEN OLD.ProjectID <> '' AND (
    EXISTS (SELECT 1 FROM Tasks WHERE ProjectID = OLD.ProjectID) OR
    EXISTS (SELECT 1 FROM EmployeeProjects WHERE ProjectID = OLD.ProjectID) OR
    EXISTS (SELECT 1 FROM EmployeeTime WHERE ProjectID = OLD.ProjectID) OR
    EXISTS (SELECT 1 FROM EmployeeTimeArchive WHERE ProjectID = OLD.ProjectID) OR
    EXISTS (SELECT 1 FROM EquipmentTime WHERE ProjectID = OLD.ProjectID) OR
    EXISTS (SELECT 1 FROM Expenses WHERE ProjectID = OLD.ProjectID) OR
    EXISTS (SELECT 1 FROM Estimates WHERE ProjectID = OLD.ProjectID))
BEGIN
  SELECT RAISE(ABORT, 'Project is still used by other records');
END;
-- go
CREATE TRIGGER Tasks_refuse_delete BEFORE DELETE ON Tasks
FOR EACH ROW WHEN OLD.TaskID <> '' AND (
    EXISTS (SELECT 1 FROM Phases WHERE TaskID = OLD.TaskID) OR
    EXISTS (SELECT 1 FROM EmployeeTasks WHERE TaskID = OLD.TaskID) OR
    EXISTS (SELECT 1 FROM EmployeeTime WHERE TaskID = OLD.TaskID) OR
    EXISTS (SELECT 1 FROM EmployeeTimeArchive WHERE TaskID = OLD.TaskID) OR
    EXISTS (SELECT 1 FROM EquipmentTime WHERE TaskID = OLD.TaskID) OR
    EXISTS (SELECT 1 FROM Expenses WHERE TaskID = OLD.TaskID) OR
    EXISTS (SELECT 1 FROM Estimates WHERE TaskID = OLD.TaskID))
BEGIN
  SELECT RAISE(ABORT, 'Task is still used by other records');
END;
-- go
CREATE TRIGGER Phases_refuse_delete BEFORE DELETE ON Phases
FOR EACH ROW WHEN OLD.PhaseID <> '' AND (
    EXISTS (SELECT 1 FROM EmployeeTime WHERE PhaseID = OLD.PhaseID) OR
    EXISTS (SELECT 1 FROM EmployeeTimeArchive WHERE PhaseID = OLD.PhaseID) OR
    EXISTS (SELECT 1 FROM EquipmentTime WHERE PhaseID = OLD.PhaseID))
BEGIN
  SELECT RAISE(ABORT, 'Phase is still used by other records');
END;
-- go
CREATE TRIGGER Actions_refuse_delete BEFORE DELETE ON Actions
FOR EACH ROW WHEN OLD.ActionID <> '' AND (
    EXISTS (SELECT 1 FROM EmployeeTime WHERE ActionID = OLD.ActionID) OR
    EXISTS (SELECT 1 FROM EmployeeTimeArchive WHERE ActionID = OLD.ActionID) OR
    EXISTS (SELECT 1 FROM EquipmentTime WHERE ActionID = OLD.ActionID))
BEGIN
  SELECT RAISE(ABORT, 'Action is still used by other records');
END;
-- go
CREATE TRIGGER Divisions_refuse_delete BEFORE DELETE ON Divisions
FOR EACH ROW WHEN OLD.DivisionID <> '' AND (
    EXISTS (SELECT 1 FROM Employees WHERE DivisionID = OLD.DivisionID) OR
    EXISTS (SELECT 1 FROM Projects WHERE DivisionID = OLD.DivisionID) OR
    EXISTS (SELECT 1 FROM Holidays WHERE DivisionID = OLD.DivisionID))
BEGIN
  SELECT RAISE(ABORT, 'Division is still used by other records');
END;
-- go
-- An employee whose time, expenses, estimates, audit records, leave requests, assignments or
-- divisions are still stored cannot be deleted either, so that nothing is left naming nobody.
CREATE TRIGGER Employees_refuse_delete BEFORE DELETE ON Employees
FOR EACH ROW WHEN OLD.EmployeeID <> '' AND (
    EXISTS (SELECT 1 FROM EmployeeTime WHERE EmployeeID = OLD.EmployeeID) OR
    EXISTS (SELECT 1 FROM EmployeeTimeArchive WHERE EmployeeID = OLD.EmployeeID) OR
    EXISTS (SELECT 1 FROM Expenses WHERE EmployeeID = OLD.EmployeeID) OR
    EXISTS (SELECT 1 FROM Estimates WHERE EmployeeID = OLD.EmployeeID) OR
    EXISTS (SELECT 1 FROM Audit WHERE EmployeeID = OLD.EmployeeID) OR
    EXISTS (SELECT 1 FROM LeaveRequests WHERE EmployeeID = OLD.EmployeeID) OR
    EXISTS (SELECT 1 FROM EmployeeProjects WHERE EmployeeID = OLD.EmployeeID) OR
    EXISTS (SELECT 1 FROM EmployeeTasks WHERE EmployeeID = OLD.EmployeeID) OR
    EXISTS (SELECT 1 FROM Divisions WHERE AdminID = OLD.EmployeeID))
BEGIN
  SELECT RAISE(ABORT, 'Employee is still used by other records');
END;
-- go
