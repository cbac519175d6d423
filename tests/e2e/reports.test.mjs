// Reports and billing in a real browser: a report chosen from the tree and narrowed by dates and
// a client opens as a PDF holding only those rows; a user limited to his own data stays limited
// when the disabled employee list is tampered with; an administrator creates an invoice, which
// numbers the client's time rows of the period, previews it, marks it paid and deletes it.
// The PDFs are read back with pdftotext. axe-core checks both pages, light and dark.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, mkdtemp, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { baseUrl, launch, openLoginPage, login, seriousAxeViolations } from './browser.mjs';

const run = promisify(execFile);
let browser;
let pdfFolder;  // the PDFs stay in the work folder, for looking at after a run
before(async () => {
  browser = await launch();
  const work = process.env.HOURWISE_E2E_WORK;
  pdfFolder = work ? path.join(work, 'report-pdfs') : await mkdtemp(path.join(tmpdir(), 'hw-e2e-reports-'));
  await mkdir(pdfFolder, { recursive: true });
});
after(async () => { await browser?.close(); });

// The database file of the installation tests/e2e/run.sh prepared.
const databaseFile = () =>
  path.join(process.env.HOURWISE_E2E_WORK ?? '', 'common', 'Tallybrook', 'Hourwise', 'e2e.db');

async function sql(statement) {
  const { stdout } = await run('sqlite3', ['-separator', '|', databaseFile(), statement]);
  return stdout.trim().split('\n').filter((line) => line !== '');
}

async function settled(page) {
  await page.waitForFunction(() => !document.documentElement.hasAttribute('aria-busy'));
  await page.waitForTimeout(300);
  await page.waitForFunction(() => !document.documentElement.hasAttribute('aria-busy'));
}

async function openReports(page) {
  await page.click('#btnReports');
  await page.waitForFunction(() => document.title === 'Reports');
  await page.locator('#TreeView1').waitFor();
}

async function openBilling(page) {
  const menu = page.locator('#IWMenu1');
  await menu.getByRole('menuitem', { name: 'Tools', exact: true }).click();
  await menu.getByRole('menuitem', { name: 'Billing', exact: true }).click();
  await page.waitForFunction(() => document.title === 'Manage Billing');
}

async function chooseTemplate(page, caption) {
  await page.locator('#TreeView1 .hw-node-text', { hasText: caption }).click();
  await page.locator('#TreeView1 li.sel_node', { hasText: caption }).waitFor();
  await settled(page);
}

async function setDates(page, from, to) {
  await page.fill('#dedtFrom', from);
  await page.fill('#dedtTo', to);
}

// Presses a preview button; the page opens the PDF in a new window. Returns the PDF's text,
// read with the session's cookie (generated files are served only to their session).
async function previewText(page, button, name) {
  const opened = page.context().waitForEvent('page');
  await page.click(button);
  const popup = await opened;
  const url = popup.url() === 'about:blank' ? (await popup.waitForURL(/\.pdf$/), popup.url()) : popup.url();
  assert.match(url, /\/\$\/cache\/HWR[^/]*\.pdf$/);
  const response = await page.context().request.get(url);
  assert.equal(response.status(), 200);
  assert.equal(response.headers()['content-type'], 'application/pdf');
  const file = path.join(pdfFolder, name + '.pdf');
  await writeFile(file, await response.body());
  await popup.close();
  const { stdout } = await run('pdftotext', ['-layout', file, '-']);
  return stdout;
}

test('a report narrowed to a client and a period shows only that client\'s rows of the period', async () => {
  const { context, page } = await openLoginPage(browser);
  await login(page, 'Administrator', 'plumb');
  await openReports(page);
  await chooseTemplate(page, 'Time by Employee');
  await setDates(page, '2025-12-02', '2025-12-07');
  await page.selectOption('#cboClient', { label: 'Acme Corporation' });
  await settled(page);

  const text = await previewText(page, '#btnPreview', 'client-period');
  assert.match(text, /For period 2025-12-02 to 2025-12-07, Client: ACME/);
  // Acme's rows of the period: alice on the 2nd and 3rd.
  assert.match(text, /2025-12-02\s+ACME\s+WEBSITE\s+BUILD\s+Page layouts\s+7\.50/);
  assert.match(text, /2025-12-03\s+ACME\s+WEBSITE\s+BUILD\s+8\.00/);
  assert.match(text, /Total hours\s+15\.50/);
  // Acme's rows before the period, and the other clients' rows (bob's Globex hours on the
  // 2nd, alice's internal meeting on the 4th), are absent.
  assert.doesNotMatch(text, /2025-12-01|Kick-off/);
  assert.doesNotMatch(text, /GLOBEX|Bob Baker|Team meeting/);
  await context.close();
});

test('a user who sends another employee through the disabled employee list still gets only his own rows', async () => {
  const { context, page } = await openLoginPage(browser);
  await login(page, 'alice', 'alice');
  await openReports(page);
  await chooseTemplate(page, 'Time by Employee');
  assert.equal(await page.locator('#cboEmployee').isDisabled(), true);
  await setDates(page, '2025-12-01', '2025-12-07');

  // The list is switched on in the page and given bob, as a crafted form would send him.
  await page.locator('#cboEmployee').evaluate((select) => {
    select.disabled = false;
    select.add(new Option('Bob Baker', String(select.options.length)));
    select.selectedIndex = select.options.length - 1;
  });
  const text = await previewText(page, '#btnPreview', 'own-rows');
  assert.match(text, /Employee: alice/);
  assert.match(text, /Alice Archer/);
  assert.match(text, /Kick-off/);
  assert.match(text, /Total hours\s+25\.00/);
  assert.doesNotMatch(text, /Bob Baker|GLOBEX|On site/);
  await context.close();
});

test('an invoice numbers the client\'s rows of its period, previews them, is marked paid and deleted', async () => {
  const { context, page } = await openLoginPage(browser);
  await login(page, 'Administrator', 'plumb');
  await openBilling(page);

  await page.click('#btnNew');
  await page.locator('#btnSave:not([disabled])').waitFor();
  await page.selectOption('#cboClient', { label: 'Acme Corporation' });
  await page.fill('#dtpInvoiceDate', '2025-12-05');
  await setDates(page, '2025-12-01', '2025-12-02');
  await page.click('#btnSave');
  await page.locator('#btnSave[disabled]').waitFor();
  await settled(page);
  const number = await page.locator('#edtInvoice').inputValue();
  assert.match(number, /^\d{4}$/);

  // Acme's rows of the 1st and 2nd carry the number; its row of the 3rd and the other clients'
  // rows of those days do not.
  assert.deepEqual(await sql(`SELECT WorkDate, ClientID, printf('%.2f', Hours) FROM EmployeeTime WHERE Invoice = '${number}' ORDER BY WorkDate, Hours`),
    ['2025-12-01|ACME|2.00', '2025-12-01|ACME|6.00', '2025-12-02|ACME|7.50']);
  assert.deepEqual(await sql(`SELECT ClientID FROM EmployeeTime WHERE WorkDate = '2025-12-03' AND COALESCE(Invoice, '') = '${number}'`), []);
  assert.deepEqual(await sql(`SELECT ClientID, substr(InvoiceDate, 1, 10), Paid FROM Invoices WHERE Invoice = '${number}'`),
    ['ACME|2025-12-05|0']);

  // The page's time grid shows the rows of the invoice.
  await page.getByRole('tab', { name: 'Time', exact: true }).click();
  await settled(page);
  const rows = page.locator('#dbgrdTime tbody tr');
  assert.equal(await rows.count(), 3);
  for (const row of await rows.allInnerTexts()) assert.match(row, /\t2025-12-0[12]\tACME\t/);

  const text = await previewText(page, '#btnPreview', 'invoice');
  assert.match(text, new RegExp(`Please quote invoice ${number} with your payment`));
  assert.match(text, /Acme Corporation/);
  assert.match(text, /Kick-off/);
  assert.match(text, /Total hours\s+15\.50/);
  assert.doesNotMatch(text, /GLOBEX|Globex|2025-12-03/);

  // Marked paid.
  await page.click('#btnEdit');
  await page.locator('#btnSave:not([disabled])').waitFor();
  await page.fill('#dtpPaidDate', '2025-12-20');
  await page.check('#chkPaid input[type=checkbox]');
  await page.click('#btnSave');
  await page.locator('#btnSave[disabled]').waitFor();
  await settled(page);
  assert.equal(await page.locator('#edtInvoice').inputValue(), number);
  assert.deepEqual(await sql(`SELECT Paid, substr(PaidDate, 1, 10) FROM Invoices WHERE Invoice = '${number}'`), ['1|2025-12-20']);
  await page.getByRole('tab', { name: 'Invoices', exact: true }).click();
  await settled(page);
  assert.match(await page.locator('#dbgrdInvoices tbody').innerText(), new RegExp(`${number}[\\s\\S]*ACME[\\s\\S]*2025-12-20`));

  // Deleted, after the page asked: the invoice goes, and its rows are free to be billed again.
  await page.click('#btnDelete');
  const question = page.locator('dialog[open]');
  await question.waitFor({ state: 'visible' });
  assert.match(await question.innerText(), /Delete this invoice\?/);
  await question.getByRole('button', { name: 'OK' }).click();
  await settled(page);
  assert.deepEqual(await sql(`SELECT Invoice FROM Invoices WHERE Invoice = '${number}'`), []);
  assert.doesNotMatch(await page.locator('#dbgrdInvoices tbody').innerText(), new RegExp(number));
  assert.equal((await sql(`SELECT COUNT(*) FROM EmployeeTime WHERE Invoice = '${number}'`))[0], '0');
  await context.close();
});

// ---- axe-core

test('axe-core finds no critical or serious violation on the reports and billing pages, light and dark', async () => {
  for (const colorScheme of ['light', 'dark']) {
    const context = await browser.newContext({ colorScheme });
    const page = await context.newPage();
    await page.goto(baseUrl + '/');
    await login(page, 'Administrator', 'plumb');
    await openReports(page);
    await chooseTemplate(page, 'Time by Employee');
    assert.deepEqual(await seriousAxeViolations(page), [], `reports, ${colorScheme}`);
    await page.click('#btnTimesheet');
    await page.waitForFunction(() => document.title === 'Timesheet Entry');
    await openBilling(page);
    assert.deepEqual(await seriousAxeViolations(page), [], `billing, ${colorScheme}`);
    await context.close();
  }
});
