// Pick-lists in a real browser on a larger installation: the demo data plus a project with 1,500
// tasks, and a week of alice's whose rows each offer other lists. The server of these tests is
// their own, so that the data is in place before it starts and other tests never see it.
//  - The large task list does not ride in the page: the browser fetches it once and numbers its
//    items, and a task chosen from it reaches the server as that task.
//  - Right after a week change or a billing-type switch (the moment the page says it is no
//    longer busy), every list of the grid shows its chosen entry and holds its items the moment
//    it is opened; a list of many items gets them only then, not with the answer.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { launch, login, openLoginPage, startOwnServer } from './browser.mjs';

const run = promisify(execFile);
const bulkTasks = 1500;
const loadedWeek = '2025-03-03';  // a Monday
const weekAfter = '2025-03-10';

let browser;
let server;
before(async () => {
  browser = await launch();
  server = await startOwnServer(async (database) => {
    const sql = (statement) => run('sqlite3', [database, statement]);
    await sql(`INSERT INTO Projects (ProjectID, Description, ClientID, Active)
               SELECT 'BULKP', 'Bulk project', ClientID, 1 FROM Clients ORDER BY ClientID LIMIT 1`);
    await sql(`WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${bulkTasks})
               INSERT INTO Tasks (TaskID, Description, ProjectID, Active)
               SELECT 'BULK' || i, 'Bulk task ' || substr('0000' || i, -4), 'BULKP', 1 FROM n`);
    await sql(`INSERT INTO EmployeeTime (EmployeeID, WorkDate, ClientID, ProjectID, TaskID, Hours, Comments) VALUES
               ('alice', '2025-03-03', 'ACME', 'BULKP', 'BULK777', 2, 'Bulk'),
               ('alice', '2025-03-04', 'ACME', 'WEBSITE', 'DESIGN', 8, 'Design'),
               ('alice', '2025-03-05', 'GLOBEX', 'MIGRATION', 'CUTOVER', 4, 'Cut-over')`);
  });
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

async function settled(page) {
  for (let i = 0; i < 2; ++i) {
    await page.waitForFunction(() => !document.documentElement.hasAttribute('aria-busy'));
    await page.waitForTimeout(300);
  }
}

const optionCount = (page, id) => page.locator(`#${id} option`).count();
// A list is opened (focused) before its items are read: a long list gets them when first used.
const openList = (page, id) => page.focus(`#${id}`);
const chosen = (page, id) => page.locator(`#${id} option:checked`).innerText();

// Each row's chosen client, project and task and how many tasks its task list offers when it is
// opened, read at once when the page is no longer busy, without waiting any longer. The long
// task lists hold only their chosen entry until opened.
async function rowsRightAfter(page) {
  await page.waitForFunction(() => !document.documentElement.hasAttribute('aria-busy'));
  return page.evaluate(() => {
    const text = (id) => {
      const select = document.getElementById(id);
      const option = select.options[select.selectedIndex];
      return option && !option.hidden ? option.text : '';
    };
    const rows = [];
    for (let row = 1; document.getElementById('cboTask_' + row); ++row) {
      const tasks = document.getElementById('cboTask_' + row);
      const chosenBefore = text('cboTask_' + row);
      tasks.focus();
      if (text('cboTask_' + row) !== chosenBefore) throw new Error(`opening cboTask_${row} changed its entry`);
      rows.push({
        client: text('cboClient_' + row),
        project: text('cboProject_' + row),
        task: text('cboTask_' + row),
        tasks: tasks.options.length,
      });
    }
    document.activeElement.blur();
    return rows;
  });
}

test('a large task list is fetched apart, numbered in the browser and chosen by the server', async () => {
  const { context, page } = await openLoginPage(browser, server.url);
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
  await page.waitForFunction(() => !document.documentElement.hasAttribute('aria-busy'));
  assert.equal(await optionCount(page, 'cboTask_2'), 1, 'a long list is filled before it is used');
  await openList(page, 'cboTask_2');
  await page.waitForFunction((n) => document.querySelectorAll('#cboTask_2 option').length > n, bulkTasks);
  assert.ok(fetched.length >= 1, 'no list was fetched');
  await openList(page, 'cboTask_1');
  assert.ok((await optionCount(page, 'cboTask_1')) > bulkTasks);

  await page.selectOption('#cboTask_2', { label: 'Bulk task 0777' });
  await settled(page);
  assert.equal(await chosen(page, 'cboTask_2'), 'Bulk task 0777');
  assert.equal(await chosen(page, 'cboProject_2'), 'Bulk project');
  await context.close();
});

test('every list is filled right after a week change and a billing-type switch', async () => {
  const { context, page } = await openLoginPage(browser, server.url);
  await login(page, 'alice', 'alice');
  await page.fill('#DateEdit1', weekAfter);
  await page.press('#DateEdit1', 'Tab');
  await settled(page);

  // Demo tasks: Design and Build (New web site), Cut-over (Server migration), Administration (no
  // project, offered with every project); the list's first entry is the empty one.
  const allTasks = 1 + 4 + bulkTasks;
  const emptyRow = { client: '', project: '', task: '', tasks: allTasks };
  const storedRows = [
    { client: 'Acme Corporation', project: 'Bulk project', task: 'Bulk task 0777', tasks: 1 + bulkTasks + 1 },
    { client: 'Acme Corporation', project: 'New web site', task: 'Design', tasks: 1 + 2 + 1 },
    { client: 'Globex Ltd', project: 'Server migration', task: 'Cut-over', tasks: 1 + 1 + 1 },
  ];
  const withEmptyRows = (rows, total) => rows.concat(Array(total - rows.length).fill(emptyRow));

  let rows = await rowsRightAfter(page);
  assert.deepEqual(rows, withEmptyRows([], rows.length), 'the week after: empty rows');

  await page.click('#btnPrevPeriod');
  assert.deepEqual(await rowsRightAfter(page), withEmptyRows(storedRows, rows.length), 'the stored week');

  await page.getByLabel('Holiday hours').check();
  assert.deepEqual(await rowsRightAfter(page), withEmptyRows([], rows.length), 'no holiday hours that week');

  await page.getByLabel('Regular hours').check();
  rows = await rowsRightAfter(page);
  assert.deepEqual(rows, withEmptyRows(storedRows, rows.length), 'back to the regular hours');
  assert.equal(await page.inputValue('#edtCell_2_6'), '8');
  await context.close();
});
