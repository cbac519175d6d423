-- Hourwise tables for MariaDB and MySQL.
-- Statements are separated by lines holding only "-- go" (trigger bodies hold semicolons).
-- Run by "hourwise --init-db"; see docs/database.md.
-- Table names are case-sensitive on Linux, so they are created exactly as the statements of the
-- system spell them. Text compares byte for byte (utf8mb4_nopad_bin), as IDs are exact and as in
-- the other databases.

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
  StartDate   DATE,
  EndDate     DATE,
  FullTime    SMALLINT NOT NULL DEFAULT 0,
  Active      SMALLINT NOT NULL DEFAULT 0,
  PRIMARY KEY (EmployeeID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_nopad_bin;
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
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_nopad_bin;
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
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_nopad_bin;
-- go
CREATE TABLE Tasks (
  TaskID      VARCHAR(15) NOT NULL,
  Description VARCHAR(25) DEFAULT '',
  Rate        DECIMAL(12,2) DEFAULT 0,
  ProjectID   VARCHAR(15) DEFAULT '',
  Active      SMALLINT NOT NULL DEFAULT 0,
  PRIMARY KEY (TaskID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_nopad_bin;
-- go
CREATE TABLE Phases (
  PhaseID     VARCHAR(15) NOT NULL,
  Description VARCHAR(25) DEFAULT '',
  Rate        DECIMAL(12,2) DEFAULT 0,
  TaskID      VARCHAR(15) DEFAULT '',
  Active      SMALLINT NOT NULL DEFAULT 0,
  PRIMARY KEY (PhaseID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_nopad_bin;
-- go
CREATE TABLE Actions (
  ActionID    VARCHAR(15) NOT NULL,
  Description VARCHAR(25) DEFAULT '',
  Rate        DECIMAL(12,2) DEFAULT 0,
  Active      SMALLINT NOT NULL DEFAULT 0,
  PRIMARY KEY (ActionID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_nopad_bin;
-- go
CREATE TABLE Divisions (
  DivisionID  VARCHAR(15) NOT NULL,
  Description VARCHAR(25) DEFAULT '',
  AdminID     VARCHAR(15) DEFAULT '',
  PRIMARY KEY (DivisionID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_nopad_bin;
-- go
CREATE TABLE EmployeeProjects (
  EmployeeID VARCHAR(15) NOT NULL,
  ProjectID  VARCHAR(15) NOT NULL,
  Rate       DECIMAL(12,2) DEFAULT 0,
  PRIMARY KEY (EmployeeID, ProjectID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_nopad_bin;
-- go
CREATE TABLE EmployeeTasks (
  EmployeeID VARCHAR(15) NOT NULL,
  TaskID     VARCHAR(15) NOT NULL,
  Rate       DECIMAL(12,2) DEFAULT 0,
  PRIMARY KEY (EmployeeID, TaskID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_nopad_bin;
-- go
CREATE TABLE EmployeeTime (
  ID              INTEGER NOT NULL AUTO_INCREMENT PRIMARY KEY,
  EmployeeID      VARCHAR(15) DEFAULT '',
  WorkDate        DATE NOT NULL,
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
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_nopad_bin;
-- go
CREATE TABLE EmployeeTimeArchive (
  ID              INTEGER NOT NULL,
  EmployeeID      VARCHAR(15) DEFAULT '',
  WorkDate        DATE NOT NULL,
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
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_nopad_bin;
-- go
CREATE TABLE EquipmentTime (
  EquipmentID VARCHAR(15) DEFAULT '',
  WorkDate    DATE,
  ClientID    VARCHAR(15) DEFAULT '',
  ProjectID   VARCHAR(15) DEFAULT '',
  TaskID      VARCHAR(15) DEFAULT '',
  PhaseID     VARCHAR(15) DEFAULT '',
  ActionID    VARCHAR(15) DEFAULT '',
  Hours       DECIMAL(12,2) DEFAULT 0
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_nopad_bin;
-- go
CREATE TABLE Holidays (
  HolidayDate DATE NOT NULL,
  DivisionID  VARCHAR(15) DEFAULT ''
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_nopad_bin;
-- go
CREATE TABLE Audit (
  EmployeeID    VARCHAR(15) DEFAULT '',
  LoginID       VARCHAR(50) DEFAULT '',
  TimesheetDate VARCHAR(25) DEFAULT '',
  ModifyDate    VARCHAR(30) DEFAULT '',
  State         VARCHAR(100) DEFAULT ''
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_nopad_bin;
-- go
CREATE TABLE Invoices (
  Invoice     VARCHAR(50) NOT NULL,
  ClientID    VARCHAR(15) DEFAULT '',
  InvoiceDate DATE,
  PaidDate    DATE,
  Paid        SMALLINT NOT NULL DEFAULT 0,
  PRIMARY KEY (Invoice)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_nopad_bin;
-- go
CREATE TABLE Expenses (
  ExpenseID   INTEGER NOT NULL AUTO_INCREMENT PRIMARY KEY,
  EmployeeID  VARCHAR(15) DEFAULT '',
  ClientID    VARCHAR(15) DEFAULT '',
  ProjectID   VARCHAR(15) DEFAULT '',
  TaskID      VARCHAR(15) DEFAULT '',
  ExpenseDate DATE,
  Invoice     VARCHAR(50) DEFAULT '',
  Description VARCHAR(255) DEFAULT '',
  Amount      DECIMAL(12,2) DEFAULT 0
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_nopad_bin;
-- go
CREATE TABLE Estimates (
  EstimateID  INTEGER NOT NULL AUTO_INCREMENT PRIMARY KEY,
  Description VARCHAR(255) DEFAULT '',
  EmployeeID  VARCHAR(15) DEFAULT '',
  ClientID    VARCHAR(15) DEFAULT '',
  ProjectID   VARCHAR(15) DEFAULT '',
  TaskID      VARCHAR(15) DEFAULT '',
  EstHrs      DECIMAL(12,2) DEFAULT 0,
  ActHrs      DECIMAL(12,2) DEFAULT 0,
  EstCost     DECIMAL(12,2) DEFAULT 0,
  ActCost     DECIMAL(12,2) DEFAULT 0,
  EstStart    DATE,
  ActStart    DATE,
  EstFinish   DATE,
  ActFinish   DATE,
  Priority    VARCHAR(25) DEFAULT '',
  Status      VARCHAR(25) DEFAULT ''
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_nopad_bin;
-- go
CREATE TABLE LeaveRequests (
  ID          INTEGER NOT NULL AUTO_INCREMENT PRIMARY KEY,
  EmployeeID  VARCHAR(15) DEFAULT '',
  DateFrom    DATE,
  DateTo      DATE,
  Reason      VARCHAR(255) DEFAULT '',
  ApproveDate DATE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_nopad_bin;
-- go
CREATE TABLE Users (
  LoginID VARCHAR(50) NOT NULL,
  LastIn  DATETIME,
  LastOut DATETIME,
  PRIMARY KEY (LoginID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_nopad_bin;
-- go
CREATE TABLE ExpenseTypes (
  ExpenseType VARCHAR(15) NOT NULL,
  Description VARCHAR(50) DEFAULT '',
  PRIMARY KEY (ExpenseType)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_nopad_bin;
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
FOR EACH ROW
BEGIN
  IF OLD.ClientID <> '' AND (
      EXISTS (SELECT 1 FROM Projects WHERE ClientID = OLD.ClientID) OR
      EXISTS (SELECT 1 FROM EmployeeTime WHERE ClientID = OLD.ClientID) OR
      EXISTS (SELECT 1 FROM EmployeeTimeArchive WHERE ClientID = OLD.ClientID) OR
      EXISTS (SELECT 1 FROM EquipmentTime WHERE ClientID = OLD.ClientID) OR
      EXISTS (SELECT 1 FROM Expenses WHERE ClientID = OLD.ClientID) OR
      EXISTS (SELECT 1 FROM Estimates WHERE ClientID = OLD.ClientID) OR
      EXISTS (SELECT 1 FROM Invoices WHERE ClientID = OLD.ClientID)) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Client is still used by other records';
  END IF;
END;
-- go
CREATE TRIGGER Projects_refuse_delete BEFORE DELETE ON Projects
FOR EACH ROW
BEGIN
  IF OLD.ProjectID <> '' AND (
      EXISTS (SELECT 1 FROM Tasks WHERE ProjectID = OLD.ProjectID) OR
      EXISTS (SELECT 1 FROM EmployeeProjects WHERE ProjectID = OLD.ProjectID) OR
      EXISTS (SELECT 1 FROM EmployeeTime WHERE ProjectID = OLD.ProjectID) OR
      EXISTS (SELECT 1 FROM EmployeeTimeArchive WHERE ProjectID = OLD.ProjectID) OR
      EXISTS (SELECT 1 FROM EquipmentTime WHERE ProjectID = OLD.ProjectID) OR
      EXISTS (SELECT 1 FROM Expenses WHERE ProjectID = OLD.ProjectID) OR
      EXISTS (SELECT 1 FROM Estimates WHERE ProjectID = OLD.ProjectID)) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Project is still used by other records';
  END IF;
END;
-- go
CREATE TRIGGER Tasks_refuse_delete BEFORE DELETE ON Tasks
FOR EACH ROW
BEGIN
  IF OLD.TaskID <> '' AND (
      EXISTS (SELECT 1 FROM Phases WHERE TaskID = OLD.TaskID) OR
      EXISTS (SELECT 1 FROM EmployeeTasks WHERE TaskID = OLD.TaskID) OR
      EXISTS (SELECT 1 FROM EmployeeTime WHERE TaskID = OLD.TaskID) OR
      EXISTS (SELECT 1 FROM EmployeeTimeArchive WHERE TaskID = OLD.TaskID) OR
      EXISTS (SELECT 1 FROM EquipmentTime WHERE TaskID = OLD.TaskID) OR
      EXISTS (SELECT 1 FROM Expenses WHERE TaskID = OLD.TaskID) OR
      EXISTS (SELECT 1 FROM Estimates WHERE TaskID = OLD.TaskID)) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Task is still used by other records';
  END IF;
END;
-- go
CREATE TRIGGER Phases_refuse_delete BEFORE DELETE ON Phases
FOR EACH ROW
BEGIN
  IF OLD.PhaseID <> '' AND (
      EXISTS (SELECT 1 FROM EmployeeTime WHERE PhaseID = OLD.PhaseID) OR
      EXISTS (SELECT 1 FROM EmployeeTimeArchive WHERE PhaseID = OLD.PhaseID) OR
      EXISTS (SELECT 1 FROM EquipmentTime WHERE PhaseID = OLD.PhaseID)) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Phase is still used by other records';
  END IF;
END;
-- go
CREATE TRIGGER Actions_refuse_delete BEFORE DELETE ON Actions
FOR EACH ROW
BEGIN
  IF OLD.ActionID <> '' AND (
      EXISTS (SELECT 1 FROM EmployeeTime WHERE ActionID = OLD.ActionID) OR
      EXISTS (SELECT 1 FROM EmployeeTimeArchive WHERE ActionID = OLD.ActionID) OR
      EXISTS (SELECT 1 FROM EquipmentTime WHERE ActionID = OLD.ActionID)) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Action is still used by other records';
  END IF;
END;
-- go
CREATE TRIGGER Divisions_refuse_delete BEFORE DELETE ON Divisions
FOR EACH ROW
BEGIN
  IF OLD.DivisionID <> '' AND (
      EXISTS (SELECT 1 FROM Employees WHERE DivisionID = OLD.DivisionID) OR
      EXISTS (SELECT 1 FROM Projects WHERE DivisionID = OLD.DivisionID) OR
      EXISTS (SELECT 1 FROM Holidays WHERE DivisionID = OLD.DivisionID)) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Division is still used by other records';
  END IF;
END;
-- go
-- An employee whose time, expenses, estimates, audit records, leave requests, assignments or
-- divisions are still stored cannot be deleted either, so that nothing is left naming nobody.
CREATE TRIGGER Employees_refuse_delete BEFORE DELETE ON Employees
FOR EACH ROW
BEGIN
  IF OLD.EmployeeID <> '' AND (
      EXISTS (SELECT 1 FROM EmployeeTime WHERE EmployeeID = OLD.EmployeeID) OR
      EXISTS (SELECT 1 FROM EmployeeTimeArchive WHERE EmployeeID = OLD.EmployeeID) OR
      EXISTS (SELECT 1 FROM Expenses WHERE EmployeeID = OLD.EmployeeID) OR
      EXISTS (SELECT 1 FROM Estimates WHERE EmployeeID = OLD.EmployeeID) OR
      EXISTS (SELECT 1 FROM Audit WHERE EmployeeID = OLD.EmployeeID) OR
      EXISTS (SELECT 1 FROM LeaveRequests WHERE EmployeeID = OLD.EmployeeID) OR
      EXISTS (SELECT 1 FROM EmployeeProjects WHERE EmployeeID = OLD.EmployeeID) OR
      EXISTS (SELECT 1 FROM EmployeeTasks WHERE EmployeeID = OLD.EmployeeID) OR
      EXISTS (SELECT 1 FROM Divisions WHERE AdminID = OLD.EmployeeID)) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Employee is still used by other records';
  END IF;
END;
-- go
