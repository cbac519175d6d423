// Typed hours in a real browser: read as meant and shown so when the box is left, refused by
// name on save when they are not hours; a period that cannot be saved is shown read-only.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openLoginPage, login, takeMessage } from './browser.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

async function waitForValue(page, id, expected) {
  await page.waitForFunction(
    ([id, expected]) => document.getElementById(id)?.value === expected, [id, expected]);
}

// Other tests may have stored hours for the same week: totals are compared as numbers, from
// the total the page opened with.
async function waitForTotal(page, id, expected) {
  await page.waitForFunction(
    ([id, expected]) => Math.abs(parseFloat(document.getElementById(id)?.value) - expected) < 1e-9, [id, expected]);
}

async function typeAndLeave(page, id, text) {
  await page.fill('#' + id, text);
  await page.press('#' + id, 'Tab');  // the change event fires when the box is left
}

test('hours typed as h:mm or with a comma show as read, and a box that is no number stops the save', async () => {
  const { context, page } = await openLoginPage(browser);
  await login(page, 'bob', 'bob');
  const number = async (id) => parseFloat(await page.locator('#' + id).inputValue()) || 0;
  // The week's total without the two boxes typed into below.
  const before = (await number('edtTotal_12')) - (await number('edtCell_2_5')) - (await number('edtCell_2_6'));

  await typeAndLeave(page, 'edtCell_2_5', '1:30');
  await waitForValue(page, 'edtCell_2_5', '1.5');
  await typeAndLeave(page, 'edtCell_2_6', '7,5');
  await waitForValue(page, 'edtCell_2_6', '7.5');
  await waitForTotal(page, 'edtTotal_12', before + 9);

  const withoutThird = before + 9 - (await number('edtCell_2_7'));
  await typeAndLeave(page, 'edtCell_2_7', 'abc');
  await waitForTotal(page, 'edtTotal_12', withoutThird);
  assert.equal(await page.locator('#edtCell_2_7').inputValue(), 'abc');
  await page.click('#btnSave');
  assert.match(await takeMessage(page), /^abc is not a number of hours\. Row 2, We \d{4}-\d{2}-\d{2}\.$/);
  assert.notEqual(await page.locator('#lblStatusBar').innerText(), 'Saved');
  await context.close();
});

test('an approved week is shown read-only and says why', async () => {
  const { context, page } = await openLoginPage(browser);
  await login(page, 'alice', 'alice');
  await typeAndLeave(page, 'DateEdit1', '2025-12-01');
  await page.locator('#lblReadOnly', { hasText: 'approved and can no longer be changed' }).waitFor();
  assert.equal(await page.locator('#edtCell_1_5').getAttribute('readonly'), '');
  assert.equal(await page.locator('#cboClient_1').isDisabled(), true);
  await context.close();
});
