// A large report runs in the background: its page shows the place in line or the rows read and
// pages drawn, and Cancel stops it without a PDF; another user's pages answer meanwhile.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import path from 'node:path';
import { promisify } from 'node:util';
import { baseUrl, launch, openLoginPage, login, seriousAxeViolations } from './browser.mjs';

const run = promisify(execFile);
const work = process.env.HOURWISE_E2E_WORK ?? '';
const databaseFile = path.join(work, 'common', 'Tallybrook', 'Hourwise', 'e2e.db');
const sql = (statement) => run('sqlite3', [databaseFile, statement]);

// A year of time rows far from the demo's dates, enough for a report that runs for a while.
const largeYear = '2031';
let browser;
before(async () => {
  await sql(`WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000)
             INSERT INTO EmployeeTime (EmployeeID, WorkDate, ClientID, ProjectID, TaskID, Hours, Comments)
             SELECT 'alice', date('${largeYear}-01-01', '+' || (i % 365) || ' days'), 'ACME', 'WEBSITE', 'BUILD',
                    1.5, 'Load row ' || i FROM n`);
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await sql(`DELETE FROM EmployeeTime WHERE WorkDate BETWEEN '${largeYear}-01-01' AND '${largeYear}-12-31'`);
});

async function rowsRead(page) {
  const text = await page.locator('#lblReportJob').innerText();
  const match = /: (\d+) rows read, (\d+) pages (drawn|laid out)\./.exec(text);
  return match ? Number(match[1]) : -1;
}

test('a user follows a large report\'s progress and cancels it while another user works on', async () => {
  const { context, page } = await openLoginPage(browser);
  const opened = [];
  context.on('page', (p) => opened.push(p));
  await login(page, 'Administrator', 'plumb');
  await page.click('#btnReports');
  await page.waitForFunction(() => document.title === 'Reports');
  await page.locator('#TreeView1 .hw-node-text', { hasText: 'Time by Employee' }).click();
  await page.locator('#TreeView1 li.sel_node', { hasText: 'Time by Employee' }).waitFor();
  await page.fill('#dedtFrom', `${largeYear}-01-01`);
  await page.fill('#dedtTo', `${largeYear}-12-31`);
  await page.click('#btnPreview');

  // Progress arrives by itself, and moves on.
  await page.locator('#rgnReportJob').waitFor({ state: 'visible' });
  await page.waitForFunction(() => /rows read/.test(document.getElementById('lblReportJob')?.textContent ?? ''));
  const first = await page.locator('#lblReportJob').innerText();
  assert.ok(await rowsRead(page) >= 0, first);
  await page.waitForFunction(
    (before) => (document.getElementById('lblReportJob')?.textContent ?? before) !== before,
    first,
    { timeout: 20000 });
  assert.ok(await page.locator('#btnCancelReport').isVisible());
  assert.deepEqual(await seriousAxeViolations(page), [], 'the page with the running report');
  if (work) {
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.screenshot({ path: path.join(work, 'report-progress-1280.png') });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.screenshot({ path: path.join(work, 'report-progress-390.png') });
    await page.setViewportSize({ width: 1280, height: 800 });
  }

  // Meanwhile another user logs in and moves between pages: every page answers.
  const other = await openLoginPage(browser);
  await login(other.page, 'alice', 'alice');
  await other.page.click('#btnReports');
  await other.page.waitForFunction(() => document.title === 'Reports');
  const response = await other.context.request.get(baseUrl + '/');
  assert.equal(response.status(), 200);
  await other.context.close();
  assert.ok(await rowsRead(page) > 0, 'the report is still running');

  // Cancel with the keyboard alone.
  await page.locator('#btnCancelReport').focus();
  // The progress refreshes meanwhile; the focus stays where the keyboard put it.
  await page.waitForTimeout(1500);
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'btnCancelReport');
  await page.keyboard.press('Enter');
  await page.waitForFunction(
    () => document.getElementById('lblReportJob')?.textContent?.includes('The report was cancelled.'),
    null,
    { timeout: 20000 });
  assert.equal(await page.locator('#btnCancelReport').isVisible(), false);
  // No PDF comes afterwards.
  await page.waitForTimeout(1500);
  assert.equal(opened.length, 0);
  // The page is usable again: a small report runs to its PDF.
  await page.fill('#dedtFrom', '2025-12-02');
  await page.fill('#dedtTo', '2025-12-03');
  const popup = context.waitForEvent('page');
  await page.click('#btnPreview');
  const pdf = await popup;
  await pdf.waitForURL(/\/\$\/cache\/HWR[^/]*\.pdf$/);
  await context.close();
});
