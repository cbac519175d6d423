// Large pick-lists in a real browser: an installation with 1,500 more tasks offers them all in
// the empty rows of the timesheet, but the page does not carry them; the browser fetches the
// list once and numbers its items, and a task chosen from it reaches the server as that task
// (its project is chosen with it). The tasks are removed again afterwards.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import path from 'node:path';
import { promisify } from 'node:util';
import { launch, openLoginPage, login } from './browser.mjs';

const run = promisify(execFile);
const databaseFile = () =>
  path.join(process.env.HOURWISE_E2E_WORK ?? '', 'common', 'Tallybrook', 'Hourwise', 'e2e.db');
const sql = (statement) => run('sqlite3', [databaseFile(), statement]);
const bulkTasks = 1500;

let browser;
before(async () => {
  browser = await launch();
  await sql(`INSERT INTO Projects (ProjectID, Description, ClientID, Active)
             SELECT 'BULKP', 'Bulk project', ClientID, 1 FROM Clients ORDER BY ClientID LIMIT 1`);
  await sql(`WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${bulkTasks})
             INSERT INTO Tasks (TaskID, Description, ProjectID, Active)
             SELECT 'BULK' || i, 'Bulk task ' || substr('0000' || i, -4), 'BULKP', 1 FROM n`);
});
after(async () => {
  await browser?.close();
  await sql("DELETE FROM Tasks WHERE ProjectID = 'BULKP'");
  await sql("DELETE FROM Projects WHERE ProjectID = 'BULKP'");
});

async function settled(page) {
  for (let i = 0; i < 2; ++i) {
    await page.waitForFunction(() => !document.documentElement.hasAttribute('aria-busy'));
    await page.waitForTimeout(300);
  }
}

const optionCount = (page, id) => page.locator(`#${id} option`).count();
const chosen = (page, id) => page.locator(`#${id} option:checked`).innerText();

test('a large task list is fetched apart, numbered in the browser and chosen by the server', async () => {
  const { context, page } = await openLoginPage(browser);
  const fetched = [];
  page.on('request', (request) => {
    if (request.url().includes('/$/list/')) fetched.push(request.url());
  });
  await login(page, 'alice', 'alice');
  // A week far ahead, whose rows are empty.
  const empty = new Date(Date.now() + 40 * 7 * 86400000).toISOString().slice(0, 10);
  await page.fill('#DateEdit1', empty);
  await page.press('#DateEdit1', 'Tab');
  await settled(page);

  const html = await (await page.context().request.get(page.url())).text();
  assert.ok(html.length < 100 * 1024, `the page is ${html.length} bytes`);
  assert.ok(!html.includes('Bulk task 0777'), 'the large list rides in the page');
  assert.match(html, /<template id="hw-list-[0-9a-f]+" data-hw-src="\/\$\/list\/hw-list-[0-9a-f]+"><\/template>/);

  await page.reload();
  await page.locator('#sgTimesheet').waitFor();
  await page.waitForFunction((n) => document.querySelectorAll('#cboTask_2 option').length > n, bulkTasks);
  assert.ok(fetched.length >= 1, 'no list was fetched');
  assert.ok((await optionCount(page, 'cboTask_1')) > bulkTasks);

  await page.selectOption('#cboTask_2', { label: 'Bulk task 0777' });
  await settled(page);
  assert.equal(await chosen(page, 'cboTask_2'), 'Bulk task 0777');
  assert.equal(await chosen(page, 'cboProject_2'), 'Bulk project');
  await context.close();
});
