-- The large reference data set on SQLite, for the browser benchmark: 400 employees, 500 clients,
-- 2,000 projects, 5,000 tasks, 50 phases, 20 actions, and about 1,040,000 time rows (two entries
-- per employee and workday over five years). The employee "emp1" (password "emp1") has ten rows
-- in every week, so that a week of theirs fills the grid with ten different clients, projects
-- and tasks. Run on a database made by "hourwise --init-db" (no demo data):
--   sqlite3 hourwise.db < bench/ux/large_reference.sql
-- The same shape as bench/timesheet's PostgreSQL database. Passwords are stored plain: each is
-- replaced by a hash record at its first login.
PRAGMA journal_mode = WAL;
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10)
INSERT INTO Divisions (DivisionID, Description, AdminID)
SELECT 'd' || i, 'Division ' || i, 'Administrator' FROM n;

INSERT INTO Employees (EmployeeID, Name, Password, Level, Type, Active, FullTime)
VALUES ('Administrator', 'Administrator', 'plumb', 'A', '0', 1, 1);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)
INSERT INTO Employees (EmployeeID, Name, DivisionID, Password, Level, Manager, Type, Active, FullTime)
SELECT 'emp' || i, 'Employee ' || substr('000' || i, -4), 'd' || (1 + i % 10), 'emp' || i,
       CASE WHEN i % 20 = 1 THEN 'M' ELSE 'U' END,
       CASE WHEN i % 20 = 1 THEN '' ELSE 'emp' || (i - (i - 1) % 20) END, '0', 1, 1
FROM n;

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500)
INSERT INTO Clients (ClientID, Name, Active, AllowOvertime)
SELECT 'cl' || i, 'Client ' || substr('000' || i, -4), CASE WHEN i % 50 = 0 THEN 0 ELSE 1 END,
       CASE WHEN i % 3 = 0 THEN 1 ELSE 0 END
FROM n;

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
INSERT INTO Projects (ProjectID, Description, ClientID, Active)
SELECT 'pr' || i, 'Project ' || substr('000' || i, -4),
       CASE WHEN i % 100 = 0 THEN '' ELSE 'cl' || (1 + i % 500) END, CASE WHEN i % 40 = 0 THEN 0 ELSE 1 END
FROM n;

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)
INSERT INTO Tasks (TaskID, Description, ProjectID, Active)
SELECT 'tk' || i, 'Task ' || substr('000' || i, -4), CASE WHEN i % 100 = 0 THEN '' ELSE 'pr' || (1 + i % 2000) END, 1
FROM n;

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50)
INSERT INTO Phases (PhaseID, Description, TaskID, Active)
SELECT 'ph' || i, 'Phase ' || i, CASE WHEN i <= 10 THEN '' ELSE 'tk' || (1 + i % 5000) END, 1 FROM n;

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20)
INSERT INTO Actions (ActionID, Description, Active) SELECT 'ac' || i, 'Action ' || i, 1 FROM n;

WITH RECURSIVE e(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM e WHERE i < 400),
               k(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM k WHERE j < 9)
INSERT OR IGNORE INTO EmployeeProjects (EmployeeID, ProjectID)
SELECT 'emp' || i, 'pr' || (1 + (i * 37 + j * 101) % 2000) FROM e, k;

WITH RECURSIVE e(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM e WHERE i < 400),
               k(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM k WHERE j < 19)
INSERT OR IGNORE INTO EmployeeTasks (EmployeeID, TaskID)
SELECT 'emp' || i, 'tk' || (1 + (i * 53 + j * 211) % 5000) FROM e, k;

WITH RECURSIVE y(year) AS (SELECT CAST(strftime('%Y', 'now') AS INTEGER) - 5
                           UNION ALL SELECT year + 1 FROM y WHERE year < CAST(strftime('%Y', 'now') AS INTEGER) + 1),
               h(m, d) AS (VALUES (1, 1), (5, 1), (12, 25), (12, 26))
INSERT INTO Holidays (HolidayDate, DivisionID)
SELECT printf('%04d-%02d-%02d', year, m, d), '' FROM y, h;

-- Two entries per employee and workday over five years, submitted and approved when older than
-- two weeks; emp1 has ten entries per workday. Each entry's task belongs to its project and the
-- project to its client, as the lists offer them.
WITH RECURSIVE days(d) AS (SELECT date('now', '-5 years') UNION ALL SELECT date(d, '+1 day') FROM days WHERE d < date('now')),
               e(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM e WHERE i < 400),
               k(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM k WHERE j < 9),
               work(employee, d, p) AS (SELECT 'emp' || i, d, 1 + (i * 37 + j * 101) % 2000 FROM days, e, k
                                        WHERE strftime('%w', d) NOT IN ('0', '6') AND (j < 2 OR i = 1))
INSERT INTO EmployeeTime (EmployeeID, WorkDate, ClientID, ProjectID, TaskID, PhaseID, ActionID, Hours, Comments,
                          Submitted, Approved, ProjectApproved, BillingType)
SELECT employee, d, CASE WHEN p % 100 = 0 THEN '' ELSE 'cl' || (1 + p % 500) END, 'pr' || p,
       'tk' || CASE WHEN p = 1 THEN 2000 ELSE p - 1 END, '', '', 4, 'Work on project ' || p,
       d < date('now', '-14 days'), d < date('now', '-14 days'), 0, 0
FROM work;
COMMIT;
ANALYZE;
