// Rights that hold in a real browser: a manager and an ordinary user try, through the pages and
// with requests they forge in the page (as anyone with the browser's developer tools can), to
// take over the Administrator account, to raise their own level and to change time rows and keys
// in the data manager. The server refuses all of it, and the Administrator's password still works.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { launch, openLoginPage, login, takeMessage, seriousAxeViolations } from './browser.mjs';

const run = promisify(execFile);
const dataFolder = () => path.join(process.env.HOURWISE_E2E_WORK ?? '', 'common', 'Tallybrook', 'Hourwise');
const sql = async (statement) => (await run('sqlite3', [path.join(dataFolder(), 'e2e.db'), statement])).stdout.trim();

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

// An event the page does not offer, posted the way the page's script posts events: the page's
// form (its token and instance), the control, and values of one's choosing.
async function forge(page, control, { kind = 'click', arg = '', values = {} } = {}) {
  return page.evaluate(async ({ control, kind, arg, values }) => {
    const form = new FormData(document.getElementById('hw-form'));
    for (const [name, value] of Object.entries(values)) form.set(name, value);
    form.set('__event', control);
    form.set('__kind', kind);
    form.set('__arg', arg);
    const answer = await fetch('/$/event', { method: 'POST', body: new URLSearchParams(form) });
    return { status: answer.status, body: await answer.text() };
  }, { control, kind, arg, values });
}

async function openTool(page, entry, title) {
  const menu = page.locator('#IWMenu1');
  await menu.getByRole('menuitem', { name: 'Tools', exact: true }).click();
  await menu.getByRole('menuitem', { name: entry, exact: true }).click();
  await page.waitForFunction((t) => document.title === t, title);
}

async function settled(page) {
  await page.waitForFunction(() => !document.documentElement.hasAttribute('aria-busy'));
  await page.waitForTimeout(200);
}

const levelOf = (id) => sql(`SELECT Level FROM Employees WHERE EmployeeID='${id}'`);

test('a manager can neither take over the Administrator account nor raise his own level', async () => {
  const administratorBefore = await sql("SELECT Name || '|' || Password FROM Employees WHERE EmployeeID='Administrator'");
  const { context, page } = await openLoginPage(browser);
  await login(page, 'manager', 'manager');
  await openTool(page, 'Manage Employees', 'Manage Employees');

  // New, the Administrator's ID, a name, and a password posted for the box a manager is not given.
  await page.click('#btnNew');
  await page.fill('#edtEmployeeID', 'Administrator');
  await page.press('#edtEmployeeID', 'Tab');
  await page.locator('#btnSave:not([disabled])').waitFor();
  assert.equal(await page.locator('#edtPassword').isEditable(), false);
  await page.fill('#edtName', 'Mallory');
  await page.click('#btnSave');
  assert.equal(await takeMessage(page), 'The ID "Administrator" is already in use.');
  const forged = await forge(page, 'btnSave', { values: { edtPassword: 'taken-over', cboLevel: '0' } });
  assert.equal(forged.status, 200);
  assert.equal(await sql("SELECT Name || '|' || Password FROM Employees WHERE EmployeeID='Administrator'"),
               administratorBefore);

  // His own record, with level A posted for the list he is not given.
  await page.click('#btnOK');
  await page.waitForFunction(() => document.title === 'Timesheet Entry');
  await openTool(page, 'Manage Employees', 'Manage Employees');
  await page.selectOption('#cboEmployee', { label: 'Morgan Manager' });
  await settled(page);
  await page.click('#btnEdit');
  await page.locator('#btnSave:not([disabled])').waitFor();
  assert.equal(await page.locator('#cboLevel').isEnabled(), false);
  await forge(page, 'btnSave', { values: { cboLevel: '0' } });
  assert.equal(await levelOf('manager'), 'M');
  await context.close();

  // The Administrator's own password still opens the account.
  const admin = await openLoginPage(browser);
  await login(admin.page, 'Administrator', 'plumb');
  await admin.context.close();
});

test('a manager changes no time row and no key in the data manager', async () => {
  const timeBefore = await sql('SELECT group_concat(ID || ":" || Hours) FROM EmployeeTime');
  const clientsBefore = await sql('SELECT group_concat(ClientID) FROM Clients');
  const { context, page } = await openLoginPage(browser);
  await login(page, 'manager', 'manager');
  await page.click('#btnData');
  await page.waitForFunction(() => document.title === 'Data Manager');
  assert.equal(await takeMessage(page), 'Only administrators may view this table.');

  // The time tab: no navigator button to edit, and a forged Edit, Post or Delete is refused.
  await page.getByRole('tab', { name: 'Employee Time', exact: true }).click();
  await settled(page);
  assert.equal(await page.locator('#DBNavigator1 .hw-nav-edit').isDisabled(), true);
  for (const arg of ['edit', 'post', 'delete']) {
    const answer = await forge(page, 'DBNavigator1', { arg, values: { edtEmployeeTimeHours: '99' } });
    assert.equal(answer.status, 403, arg);
  }

  // The Detail grid: a client's key is not renamed there, by a manager or by anyone.
  await page.getByRole('tab', { name: 'Detail', exact: true }).click();
  await page.getByRole('radio', { name: 'Clients', exact: true }).check();
  await settled(page);
  assert.equal((await forge(page, 'DBNavigator1', { arg: 'edit' })).status, 403);
  assert.equal((await forge(page, 'DBNavigator1', { arg: 'post', values: { edtDetail_ClientID: 'HIJACK' } })).status,
               403);
  await context.close();

  assert.equal(await sql('SELECT group_concat(ID || ":" || Hours) FROM EmployeeTime'), timeBefore);
  assert.equal(await sql('SELECT group_concat(ClientID) FROM Clients'), clientsBefore);
});

test('an ordinary user makes no account, raises no level and opens no data manager', async () => {
  const shared = path.join(dataFolder(), 'TBHourwise.ini');
  const options = await readFile(shared, 'utf8');
  // The administrators let users keep the account records: a new session reads the option.
  await writeFile(shared, options.replace('[Options]\n', '[Options]\nUserCanChangeAccounts=1\n'));
  try {
    const { context, page } = await openLoginPage(browser);
    await login(page, 'alice', 'alice');
    assert.equal((await forge(page, 'DataManager1')).status, 403);

    await openTool(page, 'Manage Employees', 'Manage Employees');
    assert.equal(await page.locator('#btnNew').isDisabled(), true);
    assert.equal((await forge(page, 'btnNew')).status, 403);
    await page.click('#btnEdit');
    await page.locator('#btnSave:not([disabled])').waitFor();
    assert.equal(await page.locator('#cboLevel').isEnabled(), false);
    await forge(page, 'btnSave', { values: { cboLevel: '0', edtRate: '999' } });
    assert.equal(await levelOf('alice'), 'U');
    assert.equal(await sql("SELECT Rate FROM Employees WHERE EmployeeID='alice'"), '80');
    await context.close();
  } finally {
    await writeFile(shared, options);
  }
});

async function accessible(page, what) {
  for (const colorScheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme });
    assert.deepEqual(await seriousAxeViolations(page), [], `${what}, ${colorScheme}`);
  }
  await page.setViewportSize({ width: 390, height: 844 });
  await page.emulateMedia({ colorScheme: 'light' });
  assert.deepEqual(await seriousAxeViolations(page), [], `${what}, phone`);
  await page.setViewportSize({ width: 1280, height: 800 });
}

test('a typed login ID and the new password page, as a browser and its password manager see them', async () => {
  const machine = path.join(dataFolder(), '..', 'TBHourwise.ini');
  const options = await readFile(machine, 'utf8');
  await writeFile(machine, options.replace('[Options]\n', '[Options]\nTypedLoginID=1\n'));
  const bobsPassword = await sql("SELECT Password FROM Employees WHERE EmployeeID='bob'");
  await sql("UPDATE Employees SET MustChangePassword=1 WHERE EmployeeID='bob'");
  try {
    const { context, page } = await openLoginPage(browser);
    assert.equal(await page.locator('#cboLogin').isVisible(), false);
    assert.equal(await page.locator('#edtLogin').getAttribute('autocomplete'), 'username');
    assert.equal(await page.locator('#edtPassword').getAttribute('autocomplete'), 'current-password');
    assert.equal((await page.content()).includes('alice'), false, 'no account is named');
    await accessible(page, 'login with a typed ID');

    await page.fill('#edtLogin', 'bob');
    await page.fill('#edtPassword', 'bob');
    await page.click('#btnOK');
    await page.waitForFunction(() => document.title === 'Change Password');
    await accessible(page, 'new password');
    await page.fill('#edtCurrentPassword', 'bob');
    await page.fill('#edtNewPassword', 'bob-chose-this');
    await page.fill('#edtRepeatPassword', 'bob-chose-this');
    await page.click('#btnOK');
    await page.waitForFunction(() => document.title === 'Timesheet Entry');
    await context.close();
    assert.equal(await sql("SELECT MustChangePassword FROM Employees WHERE EmployeeID='bob'"), '0');
  } finally {
    await writeFile(machine, options);
    // The other browser tests log in as bob with his demonstration password.
    await sql(`UPDATE Employees SET Password='${bobsPassword}', MustChangePassword=0 WHERE EmployeeID='bob'`);
  }
});
