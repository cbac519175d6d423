// The whole money path in a real browser, on one week of February 2026: an employee types a week
// and submits it without saving first; the manager approves, rejects and approves again, and
// banked time moves once; the bookkeeper bills the client, marks the invoice paid and bills the
// client again. Each invoice's PDF (read with pdftotext) totals exactly the time and expense
// rows that carry its number in the database.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, mkdtemp, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { launch, openLoginPage, login } from './browser.mjs';

const run = promisify(execFile);
let browser;
let pdfFolder;
before(async () => {
  browser = await launch();
  const work = process.env.HOURWISE_E2E_WORK;
  pdfFolder = work ? path.join(work, 'money-pdfs') : await mkdtemp(path.join(tmpdir(), 'hw-e2e-money-'));
  await mkdir(pdfFolder, { recursive: true });
});
after(async () => { await browser?.close(); });

const databaseFile = () =>
  path.join(process.env.HOURWISE_E2E_WORK ?? '', 'common', 'Tallybrook', 'Hourwise', 'e2e.db');

async function sql(statement) {
  const { stdout } = await run('sqlite3', ['-separator', '|', databaseFile(), statement]);
  return stdout.trim().split('\n').filter((line) => line !== '');
}
const one = async (statement) => (await sql(statement))[0];

async function settled(page) {
  await page.waitForFunction(() => !document.documentElement.hasAttribute('aria-busy'));
  await page.waitForTimeout(300);
  await page.waitForFunction(() => !document.documentElement.hasAttribute('aria-busy'));
}

async function typeAndLeave(page, id, text) {
  await page.fill('#' + id, text);
  await page.press('#' + id, 'Tab');
}

async function waitForStatus(page, text) {
  await page.waitForFunction(
    (text) => document.getElementById('lblStatusBar')?.textContent.trim() === text, text);
}

async function showWeek(page, monday) {
  await typeAndLeave(page, 'DateEdit1', monday);
  await page.waitForFunction((d) => document.getElementById('DateEdit1').value === d, monday);
  await settled(page);
}

async function chooseInRow(page, list, label) {
  await page.selectOption('#' + list, { label });
  await settled(page);
}

async function openBilling(page) {
  const menu = page.locator('#IWMenu1');
  await menu.getByRole('menuitem', { name: 'Tools', exact: true }).click();
  await menu.getByRole('menuitem', { name: 'Billing', exact: true }).click();
  await page.waitForFunction(() => document.title === 'Manage Billing');
}

async function newInvoice(page, client, from, to) {
  await page.click('#btnNew');
  await page.locator('#btnSave:not([disabled])').waitFor();
  await page.selectOption('#cboClient', { label: client });
  await page.fill('#dtpInvoiceDate', to);
  await page.fill('#dedtFrom', from);
  await page.fill('#dedtTo', to);
  await page.click('#btnSave');
  await page.locator('#btnSave[disabled]').waitFor();
  await settled(page);
  return page.locator('#edtInvoice').inputValue();
}

async function previewText(page, name) {
  const opened = page.context().waitForEvent('page');
  await page.click('#btnPreview');
  const popup = await opened;
  const url = popup.url() === 'about:blank' ? (await popup.waitForURL(/\.pdf$/), popup.url()) : popup.url();
  const response = await page.context().request.get(url);
  assert.equal(response.status(), 200);
  const file = path.join(pdfFolder, name + '.pdf');
  await writeFile(file, await response.body());
  await popup.close();
  const { stdout } = await run('pdftotext', ['-layout', file, '-']);
  return stdout;
}

// "1,234.50" as a number.
const amount = (text) => Number(text.replace(/,/g, ''));

// The PDF's totals against the database's sums over the rows carrying the invoice's number.
async function assertInvoiceTotals(text, number) {
  const rate = 'COALESCE(NULLIF(k.Rate, 0), NULLIF(p.Rate, 0), NULLIF(c.Rate, 0), e.Rate, 0)';
  const [hours, time] = (await one(
    `SELECT printf('%.2f', COALESCE(SUM(t.Hours), 0)), printf('%.2f', COALESCE(SUM(t.Hours * ${rate}), 0)) ` +
    'FROM EmployeeTime t LEFT JOIN Clients c ON c.ClientID = t.ClientID LEFT JOIN Projects p ON p.ProjectID = t.ProjectID ' +
    'LEFT JOIN Tasks k ON k.TaskID = t.TaskID LEFT JOIN Employees e ON e.EmployeeID = t.EmployeeID ' +
    `WHERE t.Invoice = '${number}'`)).split('|');
  const expenses = await one(`SELECT printf('%.2f', COALESCE(SUM(Amount), 0)) FROM Expenses WHERE Invoice = '${number}'`);
  assert.match(text, new RegExp(`Please quote invoice ${number} with your payment`));
  assert.equal(amount(text.match(/Total hours\s+([\d,.]+)/)[1]), Number(hours), 'total hours');
  assert.equal(amount(text.match(/Time\s+([\d,.]+)\n/)[1]), Number(time), 'time amount');
  assert.equal(amount(text.match(/Expenses\s+([\d,.]+)\n/)[1]), Number(expenses), 'expenses');
  assert.equal(amount(text.match(/Amount due\s+\D*([\d,.]+)/)[1]), Number((Number(time) + Number(expenses)).toFixed(2)),
    'amount due');
  return { hours: Number(hours), expenses: Number(expenses) };
}

test('a week typed, submitted, approved twice around a rejection, billed, paid and billed again', async () => {
  const monday = '2026-02-02';
  const banked = async () => Number(await one("SELECT printf('%.2f', BankedTime) FROM Employees WHERE EmployeeID = 'alice'"));
  const bankedBefore = await banked();

  // The employee types the week (9 hours a day) and presses Submit without saving.
  const employee = await openLoginPage(browser);
  await login(employee.page, 'alice', 'alice');
  await showWeek(employee.page, monday);
  await chooseInRow(employee.page, 'cboClient_1', 'Acme Corporation');
  await chooseInRow(employee.page, 'cboProject_1', 'New web site');
  for (let col = 5; col <= 9; ++col) await typeAndLeave(employee.page, `edtCell_1_${col}`, '9');
  await employee.page.click('#btnSubmit');
  await waitForStatus(employee.page, 'Submitted');
  assert.deepEqual(await sql(`SELECT printf('%.2f', SUM(Hours)), MIN(Submitted) FROM EmployeeTime WHERE EmployeeID = 'alice' AND WorkDate BETWEEN '2026-02-02' AND '2026-02-08'`),
    ['45.00|1']);
  await employee.context.close();

  // The manager approves, rejects and approves again: 45 hours against 40 charge -35, once.
  const manager = await openLoginPage(browser);
  await login(manager.page, 'manager', 'manager');
  await Promise.all([
    manager.page.waitForEvent('load'),
    manager.page.selectOption('#cboEmployee', { label: 'Alice Archer' }),
  ]);
  await manager.page.locator('#sgTimesheet').waitFor();
  await showWeek(manager.page, monday);
  await waitForStatus(manager.page, 'Submitted');
  await manager.page.click('#btnApprove');
  await waitForStatus(manager.page, 'Approved');
  assert.equal(await banked(), bankedBefore - 35);
  await manager.page.click('#btnRejectTimesheet');
  await waitForStatus(manager.page, 'Rejected');
  assert.equal(await banked(), bankedBefore);
  await manager.page.click('#btnApprove');
  await waitForStatus(manager.page, 'Approved');
  assert.equal(await banked(), bankedBefore - 35);
  assert.deepEqual(await sql(`SELECT Version, LastAction, ChangedByLoginID, printf('%.2f', BankedCharge) FROM TimesheetPeriods WHERE EmployeeID = 'alice' AND PeriodStart = '${monday}'`),
    ['5|approved|manager|-35.00']);
  assert.deepEqual(await sql(`SELECT LoginID, State, printf('%.2f', BankedChange) FROM Audit WHERE EmployeeID = 'alice' AND TimesheetDate = '${monday}'`),
    ['alice|submitted timesheet|0.00', 'manager|approved timesheet|-35.00', 'manager|rejected timesheet|35.00',
     'manager|approved timesheet|-35.00']);
  await manager.context.close();

  // The bookkeeper bills Acme for February: the week and an expense.
  await sql("INSERT INTO Expenses (EmployeeID, ClientID, ProjectID, ExpenseDate, Invoice, Description, Amount) VALUES ('alice', 'ACME', 'WEBSITE', '2026-02-03', '', 'Workshop room', 120.50)");
  const bookkeeper = await openLoginPage(browser);
  const page = bookkeeper.page;
  await login(page, 'Administrator', 'plumb');
  await openBilling(page);
  const first = await newInvoice(page, 'Acme Corporation', '2026-02-01', '2026-02-28');
  assert.match(first, /^\d{4}$/);
  assert.equal(await one(`SELECT COUNT(*) FROM EmployeeTime WHERE Invoice = '${first}'`), '5');
  const firstTotals = await assertInvoiceTotals(await previewText(page, 'first'), first);
  assert.deepEqual(firstTotals, { hours: 45, expenses: 120.5 });

  // Marked paid: no row moves.
  await page.click('#btnEdit');
  await page.locator('#btnSave:not([disabled])').waitFor();
  await page.fill('#dtpPaidDate', '2026-03-02');
  await page.check('#chkPaid input[type=checkbox]');
  await page.click('#btnSave');
  await page.locator('#btnSave[disabled]').waitFor();
  await settled(page);
  assert.deepEqual(await sql(`SELECT Paid FROM Invoices WHERE Invoice = '${first}'`), ['1']);
  assert.equal(await one(`SELECT COUNT(*) FROM EmployeeTime WHERE Invoice = '${first}'`), '5');

  // The next invoice of the month takes only what the first did not bill.
  await sql("INSERT INTO Expenses (EmployeeID, ClientID, ProjectID, ExpenseDate, Invoice, Description, Amount) VALUES ('alice', 'ACME', 'WEBSITE', '2026-02-20', '', 'Courier', 30.00)");
  const second = await newInvoice(page, 'Acme Corporation', '2026-02-01', '2026-02-28');
  assert.notEqual(second, first);
  const secondTotals = await assertInvoiceTotals(await previewText(page, 'second'), second);
  assert.deepEqual(secondTotals, { hours: 0, expenses: 30 });
  assert.equal(await one(`SELECT COUNT(*) FROM EmployeeTime WHERE Invoice = '${first}'`), '5');
  assert.equal(await one(`SELECT COUNT(*) FROM Expenses WHERE Invoice = '${first}'`), '1');
  await bookkeeper.context.close();
});
