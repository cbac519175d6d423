// Entering, saving and reloading a week in a real browser; a manager looking at an employee's
// week.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openLoginPage, login } from './browser.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const valueOf = (page, id) => page.locator('#' + id).inputValue();
const selectedText = (page, id) =>
  page.locator('#' + id).evaluate((select) => select.options[select.selectedIndex]?.text ?? '');

async function waitForValue(page, id, expected) {
  await page.waitForFunction(
    ([id, expected]) => document.getElementById(id)?.value === expected, [id, expected]);
}

async function typeHours(page, id, hours) {
  await page.fill('#' + id, hours);
  await page.press('#' + id, 'Tab');  // the change event fires when the box loses the focus
}

test('an employee picks an account, types hours, sees the totals, saves and finds the week again', async () => {
  const { context, page } = await openLoginPage(browser);
  await login(page, 'alice', 'alice');

  await page.selectOption('#cboClient_1', { label: 'Acme Corporation' });
  // Choosing the client narrows the row's project list.
  await page.waitForFunction(() =>
    [...document.querySelectorAll('#cboProject_1 option')].every((o) => o.text !== 'Server migration'));
  await page.selectOption('#cboProject_1', { label: 'New web site' });
  await page.selectOption('#cboTask_1', { label: 'Design' });

  await typeHours(page, 'edtCell_1_5', '8');
  await waitForValue(page, 'edtTotal_5', '8');
  await typeHours(page, 'edtCell_1_6', '4.5');
  await waitForValue(page, 'edtTotal_6', '4.5');
  await waitForValue(page, 'edtTotal_12', '12.5');

  await page.click('#btnSave');
  await page.locator('#lblStatusBar', { hasText: 'Saved' }).waitFor();

  await page.reload();
  await page.locator('#sgTimesheet').waitFor();
  assert.equal(await selectedText(page, 'cboClient_1'), 'Acme Corporation');
  assert.equal(await selectedText(page, 'cboProject_1'), 'New web site');
  assert.equal(await selectedText(page, 'cboTask_1'), 'Design');
  assert.equal(await valueOf(page, 'edtCell_1_5'), '8');
  assert.equal(await valueOf(page, 'edtCell_1_6'), '4.5');
  assert.equal(await valueOf(page, 'edtTotal_12'), '12.5');
  await context.close();
});

test("a manager switches to an employee and sees that employee's week", async () => {
  const { context, page } = await openLoginPage(browser);
  await login(page, 'manager', 'manager');
  assert.equal(await valueOf(page, 'edtCell_1_5'), '');
  await Promise.all([
    page.waitForEvent('load'),
    page.selectOption('#cboEmployee', { label: 'Alice Archer' }),
  ]);
  await page.locator('#sgTimesheet').waitFor();
  assert.equal(await selectedText(page, 'cboEmployee'), 'Alice Archer');
  assert.equal(await selectedText(page, 'cboClient_1'), 'Acme Corporation');
  assert.equal(await valueOf(page, 'edtCell_1_5'), '8');
  assert.equal(await valueOf(page, 'edtCell_1_6'), '4.5');
  await context.close();
});
