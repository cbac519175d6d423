// Keeping reference data in a real browser: an administrator creates a client, a project of it
// and a task of that, and assigns the task to an employee; the employee books hours on them;
// renaming the client keeps those hours attached to it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openLoginPage, login, takeMessage } from './browser.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const selectedText = (page, id) =>
  page.locator('#' + id).evaluate((select) => select.options[select.selectedIndex]?.text ?? '');

async function openTool(page, entry, title) {
  const menu = page.locator('#IWMenu1');
  await menu.getByRole('menuitem', { name: 'Tools', exact: true }).click();
  await menu.getByRole('menuitem', { name: entry, exact: true }).click();
  await page.waitForFunction((t) => document.title === t, title);
}

async function backToTimesheet(page) {
  await page.click('#btnOK');
  await page.waitForFunction(() => document.title === 'Timesheet Entry');
}

// New, the ID typed and left, then the fields once they unlock.
async function startNew(page, idField, id) {
  await page.click('#btnNew');
  await page.fill('#' + idField, id);
  await page.press('#' + idField, 'Tab');
  await page.locator('#btnSave:not([disabled]):not([aria-disabled="true"])').waitFor();
}

async function save(page, keyList) {
  await page.click('#btnSave');
  await page.locator('#' + keyList).waitFor({ state: 'visible' });
}


// Bob's hours go into a week four weeks ahead, so that the other browser tests, which type into
// bob's current week, find it as they expect.
const weekAhead = new Date(Date.now() + 28 * 86400000).toISOString().slice(0, 10);
async function showWeekAhead(page) {
  await page.fill('#DateEdit1', weekAhead);
  await page.press('#DateEdit1', 'Tab');
  for (let i = 0; i < 2; ++i) {
    await page.waitForFunction(() => !document.documentElement.hasAttribute('aria-busy'));
    await page.waitForTimeout(400);
  }
}

test('a new client, project and task reach an employee, and a renamed client keeps his hours', async () => {
  const admin = await openLoginPage(browser);
  let page = admin.page;
  await login(page, 'Administrator', 'plumb');

  await openTool(page, 'Manage Clients', 'Manage Clients');
  await startNew(page, 'edtClientID', 'E2ECLI');
  await page.fill('#edtName', 'E2E Client');
  await page.fill('#edtEMail', 'e2e@example.com');
  await save(page, 'cboClient');
  assert.equal(await selectedText(page, 'cboClient'), 'E2E Client');
  await backToTimesheet(page);

  await openTool(page, 'Manage Projects', 'Manage Projects');
  await startNew(page, 'edtProjectID', 'E2EPRJ');
  await page.fill('#edtDescription', 'E2E project');
  await page.selectOption('#cboClient', { label: 'E2E Client' });
  await save(page, 'cboProject');
  assert.equal(await selectedText(page, 'cboProject'), 'E2E project');
  await backToTimesheet(page);

  await openTool(page, 'Manage Tasks', 'Manage Tasks');
  await startNew(page, 'edtTaskID', 'E2ETSK');
  await page.fill('#edtDescription', 'E2E task');
  await page.selectOption('#cboProject', { label: 'E2E project' });
  await save(page, 'cboTask');
  assert.equal(await selectedText(page, 'cboTask'), 'E2E task');
  await backToTimesheet(page);

  await openTool(page, 'Manage Employee Tasks', 'Manage Employee Tasks');
  const tree = page.locator('#TreeView1');
  await tree.locator('.hw-node-text', { hasText: /^bob$/ }).click();
  await page.selectOption('#Listbox1 select', { label: 'E2ETSK' });
  await page.click('#btnAdd');
  await tree.locator('.hw-node-text', { hasText: /^E2ETSK$/ }).waitFor();
  await admin.context.close();

  const employee = await openLoginPage(browser);
  page = employee.page;
  await login(page, 'bob', 'bob');
  await showWeekAhead(page);
  await page.selectOption('#cboClient_1', { label: 'E2E Client' });
  await page.waitForFunction(() =>
    [...document.querySelectorAll('#cboProject_1 option')].some((o) => o.text === 'E2E project'));
  await page.selectOption('#cboProject_1', { label: 'E2E project' });
  await page.waitForFunction(() =>
    [...document.querySelectorAll('#cboTask_1 option')].some((o) => o.text === 'E2E task'));
  await page.selectOption('#cboTask_1', { label: 'E2E task' });
  await page.fill('#edtCell_1_5', '3');
  await page.press('#edtCell_1_5', 'Tab');
  await page.click('#btnSave');
  await page.locator('#lblStatusBar', { hasText: 'Saved' }).waitFor();
  await employee.context.close();

  const renamer = await openLoginPage(browser);
  page = renamer.page;
  await login(page, 'Administrator', 'plumb');
  await openTool(page, 'Manage Clients', 'Manage Clients');
  await page.selectOption('#cboClient', { label: 'E2E Client' });
  await page.waitForFunction(() => document.getElementById('edtName')?.value === 'E2E Client');
  await page.click('#btnEdit');
  await page.locator('#edtClientID').waitFor({ state: 'visible' });
  await page.fill('#edtClientID', 'E2ECLIENT2');
  await save(page, 'cboClient');
  assert.equal(await selectedText(page, 'cboClient'), 'E2E Client');
  // Still named by the employee's hours: it cannot be deleted.
  await page.click('#btnDelete');
  assert.match(await takeMessage(page), /is still used by other records/);
  await renamer.context.close();

  const again = await openLoginPage(browser);
  page = again.page;
  await login(page, 'bob', 'bob');
  await showWeekAhead(page);
  const rows = await page.locator('select[id^="cboClient_"]').evaluateAll((lists) =>
    lists.map((l) => l.options[l.selectedIndex]?.text ?? ''));
  const row = rows.indexOf('E2E Client') + 1;
  assert.ok(row > 0, 'the renamed client is still on his week: ' + rows.join(', '));
  assert.equal(await selectedText(page, 'cboTask_' + row), 'E2E task');
  assert.equal(await page.locator('#edtCell_' + row + '_5').inputValue(), '3');
  await again.context.close();
});
