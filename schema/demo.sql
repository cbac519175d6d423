-- Demonstration records for trying Hourwise out, the same for every database.
-- Loaded by "hourwise --init-db --demo" after the tables were created; statements are separated
-- by lines holding only "-- go". Passwords are left empty here: the loader stores the hash
-- records of the demonstration passwords listed in docs/database.md.

INSERT INTO Divisions (DivisionID, Description, AdminID) VALUES
  ('MAIN', 'Main office', 'Administrator'),
  ('FIELD', 'Field service', 'manager');
-- go
INSERT INTO Employees (EmployeeID, Name, DivisionID, ShiftID, Rate, PayRate, Password, Level,
                       Manager, EMail, Type, BankedTime, HolidayTime, StartDate, EndDate,
                       FullTime, Active) VALUES
  ('Administrator', 'Administrator', 'MAIN', '', 0, 0, '', 'A', '', '', '0', 0, 0, NULL, NULL, 1, 1),
  ('manager', 'Morgan Manager', 'MAIN', 'Day', 95.00, 60.00, '', 'M', '', 'manager@example.com', '0', 0, 40.00, '2020-01-06', NULL, 1, 1),
  ('alice', 'Alice Archer', 'MAIN', 'Day', 80.00, 45.00, '', 'U', 'manager', 'alice@example.com', '0', 4.50, 80.00, '2021-03-01', NULL, 1, 1),
  ('bob', 'Bob Baker', 'FIELD', 'Day', 70.00, 35.00, '', 'U', 'manager', 'bob@example.com', '1', 0, 0, '2022-09-12', NULL, 0, 1),
  ('carol', 'Carol Cole', 'FIELD', 'Night', 70.00, 35.00, '', 'U', 'manager', 'carol@example.com', '0', 0, 0, '2019-05-02', '2024-06-28', 1, 0);
-- go
INSERT INTO Clients (ClientID, Name, Contact, Address1, Address2, City, State, Country, Postal,
                     EMail, Web, Phone, Fax, Rate, Active, AllowOvertime) VALUES
  ('ACME', 'Acme Corporation', 'Wile E. Coyote', '1 Desert Road', '', 'Phoenix', 'AZ', 'USA', '85001', 'orders@acme.example', 'acme.example', '555-0100', '', 120.00, 1, 1),
  ('GLOBEX', 'Globex Ltd', 'Hank Scorpio', '22 Volcano Way', 'Suite 3', 'Springfield', 'OR', 'USA', '97403', 'info@globex.example', 'globex.example', '555-0142', '555-0143', 110.00, 1, 0),
  ('INITECH', 'Initech', 'Bill Lumbergh', '4120 Freidrich Lane', '', 'Austin', 'TX', 'USA', '78744', '', '', '555-0199', '', 90.00, 0, 0);
-- go
INSERT INTO Projects (ProjectID, Description, Rate, ClientID, DepositHours, Active, DivisionID) VALUES
  ('WEBSITE', 'New web site', 120.00, 'ACME', 40, 1, 'MAIN'),
  ('MIGRATION', 'Server migration', 110.00, 'GLOBEX', 0, 1, 'FIELD'),
  ('INTERNAL', 'Internal work', 0, '', 0, 1, ''),
  ('TPS', 'TPS reports', 90.00, 'INITECH', 0, 0, '');
-- go
INSERT INTO Tasks (TaskID, Description, Rate, ProjectID, Active) VALUES
  ('DESIGN', 'Design', 0, 'WEBSITE', 1),
  ('BUILD', 'Build', 0, 'WEBSITE', 1),
  ('CUTOVER', 'Cut-over', 0, 'MIGRATION', 1),
  ('ADMIN', 'Administration', 0, '', 1);
-- go
INSERT INTO Phases (PhaseID, Description, Rate, TaskID, Active) VALUES
  ('PLAN', 'Planning', 0, 'DESIGN', 1),
  ('EXECUTE', 'Execution', 0, '', 1),
  ('REVIEW', 'Review', 0, '', 1);
-- go
INSERT INTO Actions (ActionID, Description, Rate, Active) VALUES
  ('MEETING', 'Meeting', 0, 1),
  ('CODING', 'Coding', 0, 1),
  ('TRAVEL', 'Travel', 0, 1);
-- go
INSERT INTO EmployeeProjects (EmployeeID, ProjectID, Rate) VALUES
  ('alice', 'WEBSITE', 80.00),
  ('alice', 'INTERNAL', 0),
  ('bob', 'MIGRATION', 70.00),
  ('bob', 'INTERNAL', 0);
-- go
INSERT INTO EmployeeTasks (EmployeeID, TaskID, Rate) VALUES
  ('alice', 'DESIGN', 80.00),
  ('alice', 'BUILD', 80.00),
  ('alice', 'ADMIN', 0),
  ('bob', 'CUTOVER', 70.00),
  ('bob', 'ADMIN', 0);
-- go
INSERT INTO Holidays (HolidayDate, DivisionID) VALUES
  ('2025-12-25', ''),
  ('2025-12-26', ''),
  ('2026-01-01', 'MAIN');
-- go
INSERT INTO ExpenseTypes (ExpenseType, Description) VALUES
  ('TRAVEL', 'Travel'),
  ('MEALS', 'Meals'),
  ('LODGING', 'Lodging');
-- go
INSERT INTO EmployeeTime (EmployeeID, WorkDate, ClientID, ProjectID, TaskID, PhaseID, ActionID,
                          Hours, Comments, Submitted, Approved, BillingType) VALUES
  ('alice', '2025-12-01', 'ACME', 'WEBSITE', 'DESIGN', 'PLAN', 'MEETING', 2.00, 'Kick-off', 1, 1, 0),
  ('alice', '2025-12-01', 'ACME', 'WEBSITE', 'DESIGN', 'EXECUTE', 'CODING', 6.00, 'Page layouts', 1, 1, 0),
  ('alice', '2025-12-02', 'ACME', 'WEBSITE', 'BUILD', 'EXECUTE', 'CODING', 7.50, 'Page layouts', 1, 1, 0),
  ('alice', '2025-12-03', 'ACME', 'WEBSITE', 'BUILD', 'EXECUTE', 'CODING', 8.00, '', 1, 1, 0),
  ('alice', '2025-12-04', '', 'INTERNAL', 'ADMIN', '', 'MEETING', 1.50, 'Team meeting', 1, 1, 0),
  ('bob', '2025-12-01', 'GLOBEX', 'MIGRATION', 'CUTOVER', 'EXECUTE', 'TRAVEL', 3.00, 'On site', 1, 0, 0),
  ('bob', '2025-12-01', 'GLOBEX', 'MIGRATION', 'CUTOVER', 'EXECUTE', 'CODING', 5.00, '', 1, 0, 0),
  ('bob', '2025-12-02', 'GLOBEX', 'MIGRATION', 'CUTOVER', 'REVIEW', 'MEETING', 8.00, '', 0, 0, 0);
-- go
INSERT INTO Expenses (EmployeeID, ClientID, ProjectID, TaskID, ExpenseDate, Invoice, Description, Amount) VALUES
  ('bob', 'GLOBEX', 'MIGRATION', 'CUTOVER', '2025-12-01', '', 'Train ticket', 48.20);
-- go
INSERT INTO Estimates (Description, EmployeeID, ClientID, ProjectID, TaskID, EstHrs, ActHrs,
                       EstCost, ActCost, EstStart, ActStart, EstFinish, ActFinish, Priority, Status) VALUES
  ('Web site design', 'alice', 'ACME', 'WEBSITE', 'DESIGN', 40.00, 8.00, 4800.00, 960.00, '2025-12-01', '2025-12-01', '2025-12-19', NULL, 'High', 'Open');
-- go
