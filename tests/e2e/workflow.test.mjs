// The workflow in a real browser: an employee submits a week, a manager approves it for that
// employee, the employee sees it approved, and the SMTP server of the test run (aiosmtpd,
// started by run.sh) receives the approval and rejection mails.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launch, openLoginPage, login } from './browser.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const mailFolder = process.env.HOURWISE_E2E_SMTP_DIR;

// Mails of other tests of the run (the money path approves too) came before this file's tests.
const since = Date.now();

// The mails received since this file's tests began whose subject is `subject`, waiting up to
// 10 s for at least one.
async function mailsWithSubject(subject) {
  for (let i = 0; i < 100; ++i) {
    const found = fs.readdirSync(mailFolder)
      .filter((name) => name.endsWith('.json'))
      .filter((name) => fs.statSync(path.join(mailFolder, name)).mtimeMs >= since)
      .map((name) => JSON.parse(fs.readFileSync(path.join(mailFolder, name), 'utf8')))
      .filter((mail) => mail.subject === subject);
    if (found.length > 0) return found;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return [];
}

const status = (page) => page.locator('#lblStatusBar').innerText();

async function waitForStatus(page, text) {
  await page.waitForFunction(
    (text) => document.getElementById('lblStatusBar')?.textContent.trim() === text, text);
}

test('an employee submits, a manager approves and rejects, and the mails arrive', { skip: !mailFolder }, async () => {
  const employee = await openLoginPage(browser);
  await login(employee.page, 'alice', 'alice');
  await employee.page.fill('#edtCell_1_7', '7');
  await employee.page.press('#edtCell_1_7', 'Tab');
  await employee.page.click('#btnSave');
  await waitForStatus(employee.page, 'Saved');
  await employee.page.click('#btnSubmit');
  await waitForStatus(employee.page, 'Submitted');
  assert.equal(await employee.page.locator('#btnSubmit').isVisible(), false);
  await employee.context.close();

  const manager = await openLoginPage(browser);
  await login(manager.page, 'manager', 'manager');
  await Promise.all([
    manager.page.waitForEvent('load'),
    manager.page.selectOption('#cboEmployee', { label: 'Alice Archer' }),
  ]);
  await manager.page.locator('#sgTimesheet').waitFor();
  assert.equal((await status(manager.page)).trim(), 'Submitted');
  await manager.page.click('#btnApprove');
  await waitForStatus(manager.page, 'Approved');

  const again = await openLoginPage(browser);
  await login(again.page, 'alice', 'alice');
  assert.equal((await status(again.page)).trim(), 'Approved');
  await again.context.close();

  const approved = await mailsWithSubject('Timesheet approved');
  assert.equal(approved.length, 1);
  assert.deepEqual(approved[0].rcpt_tos, ['alice@example.com']);
  assert.match(approved[0].body,
    /^This is a notification that your timesheet for the week starting \S+ has been approved\.$/);

  await manager.page.click('#btnRejectTimesheet');
  await waitForStatus(manager.page, 'Rejected');
  const rejected = await mailsWithSubject('Rejected Timesheet');
  assert.equal(rejected.length, 1);
  assert.deepEqual(rejected[0].rcpt_tos, ['alice@example.com']);
  assert.match(rejected[0].body,
    /^The timesheet you submitted for the week of \S+ has been rejected\.$/);
  await manager.context.close();
});
