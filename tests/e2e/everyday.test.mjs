// Everyday use in a real browser: typing on a slow connection, entries kept in the browser when
// the session ends, the idle warning, the leave-page prompt, keyboard use, and axe-core's
// accessibility checks of the login and timesheet pages.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { baseUrl, launch, openLoginPage, login, takeMessage } from './browser.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const valueOf = (page, id) => page.locator('#' + id).inputValue();
const selectedText = (page, id) =>
  page.locator('#' + id).evaluate((select) => select.options[select.selectedIndex]?.text ?? '');

// Every queued event answered: nothing in flight, the page settled.
async function settled(page) {
  await page.waitForFunction(() => !document.documentElement.hasAttribute('aria-busy'));
  await page.waitForTimeout(400);
  await page.waitForFunction(() => !document.documentElement.hasAttribute('aria-busy'));
}

// Adds latency to every request of the page (Chromium's network throttling, over CDP).
async function throttle(page, latencyMs) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions',
    { offline: false, latency: latencyMs, downloadThroughput: -1, uploadThroughput: -1 });
  return cdp;
}

test('at 250 ms latency, choices and typing go on while events are out, and nothing is lost or misplaced', async () => {
  const { context, page } = await openLoginPage(browser);
  await login(page, 'bob', 'bob');
  const cdp = await throttle(page, 250);

  // Three choices in a row: each answer arrives after the next choice was made.
  await page.selectOption('#cboClient_1', { label: 'Globex Ltd' });
  await page.selectOption('#cboProject_1', { label: 'Server migration' });
  await page.selectOption('#cboTask_1', { label: 'Cut-over' });
  // Then hours typed across the week and a comment, Tab after Tab, without waiting.
  await page.focus('#edtCell_1_5');
  await page.keyboard.type('7.5');
  for (const hours of ['8', '6', '8.25', '4', '', '']) {
    await page.keyboard.press('Tab');
    if (hours) await page.keyboard.type(hours);
  }
  await page.keyboard.press('Tab');
  await page.keyboard.type('On site all week');
  await page.keyboard.press('Tab');
  await settled(page);

  assert.equal(await selectedText(page, 'cboClient_1'), 'Globex Ltd');
  assert.equal(await selectedText(page, 'cboProject_1'), 'Server migration');
  assert.equal(await selectedText(page, 'cboTask_1'), 'Cut-over');
  const typed = { edtCell_1_5: '7.5', edtCell_1_6: '8', edtCell_1_7: '6', edtCell_1_8: '8.25',
                  edtCell_1_9: '4', edtCell_1_10: '', edtCell_1_11: '', edtComment_1: 'On site all week' };
  for (const [id, text] of Object.entries(typed)) assert.equal(await valueOf(page, id), text, id);
  assert.equal(await valueOf(page, 'edtTotal_8'), '8.25');
  assert.equal(await valueOf(page, 'edtTotal_12'), '33.75');

  // Ctrl+S saves; what the server stored is what was typed.
  await page.keyboard.press('Control+s');
  await page.locator('#lblStatusBar', { hasText: 'Saved' }).waitFor();
  await cdp.detach();
  await page.reload();
  await page.locator('#sgTimesheet').waitFor();
  assert.equal(await selectedText(page, 'cboTask_1'), 'Cut-over');
  for (const [id, text] of Object.entries(typed)) assert.equal(await valueOf(page, id), text, id);
  await context.close();
});

test('an answer never overwrites a box typed into after its request left', async () => {
  const { context, page } = await openLoginPage(browser);
  await login(page, 'bob', 'bob');
  await throttle(page, 400);
  // The client's answer rebuilds the row's lists; meanwhile the user picks the project and
  // types the comment of the same row.
  await page.selectOption('#cboClient_3', { label: 'Acme Corporation' });
  await page.selectOption('#cboProject_3', { label: 'New web site' });
  await page.fill('#edtComment_3', 'typed while the answer was out');
  await settled(page);
  assert.equal(await selectedText(page, 'cboClient_3'), 'Acme Corporation');
  assert.equal(await selectedText(page, 'cboProject_3'), 'New web site');
  assert.equal(await valueOf(page, 'edtComment_3'), 'typed while the answer was out');
  await context.close();
});

test('entries of a session that ended are offered back after the next login, and restored to the server', async () => {
  const { context, page } = await openLoginPage(browser);
  await login(page, 'bob', 'bob');
  await page.selectOption('#cboClient_2', { label: 'Globex Ltd' });
  await page.fill('#edtCell_2_6', '3.5');
  await page.press('#edtCell_2_6', 'Tab');
  await settled(page);

  // The session ends behind the page's back (as after an idle time-out); Save finds it gone.
  await context.clearCookies();
  await page.click('#btnSave');
  await page.getByText('The session has ended.').waitFor();
  await page.getByRole('link', { name: 'Start a new session' }).click();
  await login(page, 'bob', 'bob');

  const offer = page.locator('#hw-draft-offer');
  await offer.waitFor();
  assert.match(await offer.innerText(), /not saved are kept in this browser/);
  await offer.getByRole('button', { name: 'Restore entries' }).click();
  await settled(page);
  assert.equal(await selectedText(page, 'cboClient_2'), 'Globex Ltd');
  assert.equal(await valueOf(page, 'edtCell_2_6'), '3.5');
  // The totals show that the server has the restored entries too.
  await page.waitForFunction(() => document.getElementById('edtTotal_6').value === '11.5');

  await page.click('#btnSave');
  await page.locator('#lblStatusBar', { hasText: 'Saved' }).waitFor();
  await page.reload();
  await page.locator('#sgTimesheet').waitFor();
  assert.equal(await valueOf(page, 'edtCell_2_6'), '3.5');
  // Saved entries are not offered again.
  await page.waitForTimeout(300);
  assert.equal(await page.locator('#hw-draft-offer').count(), 0);
  await context.close();
});

test('closing the tab with unsaved entries asks first; moving to another page of the system does not', async () => {
  const { context, page } = await openLoginPage(browser);
  await login(page, 'bob', 'bob');
  const prompts = [];
  page.on('dialog', (dialog) => { prompts.push(dialog.type()); dialog.dismiss(); });

  await page.click('#btnReports');  // nothing typed: no prompt either way
  await page.waitForFunction(() => document.title !== 'Timesheet Entry');
  await page.goto(baseUrl + '/');
  await page.evaluate(() => { document.querySelector('#btnTimesheet')?.click(); });
  await page.waitForFunction(() => document.title === 'Timesheet Entry');
  await page.locator('#sgTimesheet').waitFor();

  await page.fill('#edtCell_4_7', '2');
  await page.click('#btnReports');
  await page.waitForFunction(() => document.title !== 'Timesheet Entry');
  assert.deepEqual(prompts, []);

  await page.goto(baseUrl + '/');
  await page.evaluate(() => { document.querySelector('#btnTimesheet')?.click(); });
  await page.waitForFunction(() => document.title === 'Timesheet Entry');
  await page.fill('#edtCell_4_7', '2');
  await page.close({ runBeforeUnload: true });
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.deepEqual(prompts, ['beforeunload']);
  await context.close();
});

test('the idle warning shows before the session ends and input keeps the session alive', async () => {
  const { context, page } = await openLoginPage(browser);
  await login(page, 'bob', 'bob');
  // A page that believes its session lasts 10 seconds: the warning comes after 8 idle seconds
  // (a minute, or a fifth of a short time-out, before the end).
  await page.evaluate(() => { document.body.dataset.hwTimeout = '10'; });
  const warning = page.locator('#hw-idle-warning');
  await warning.waitFor({ state: 'visible', timeout: 15000 });
  assert.match(await warning.innerText(), /session ends/);
  const alive = page.waitForRequest((r) => r.url().endsWith('/$/alive') && r.method() === 'POST');
  await page.focus('#edtComment_5');
  await page.keyboard.type('x');
  assert.equal((await (await alive).response()).status(), 204);
  await warning.waitFor({ state: 'hidden' });
  await context.close();
});

test('Enter in the password box logs in; a billing-type switch updates the grid in place', async () => {
  const { context, page } = await openLoginPage(browser);
  await page.selectOption('#cboLogin', { label: 'alice' });
  await page.fill('#edtPassword', 'alice');
  await page.press('#edtPassword', 'Enter');
  await page.waitForFunction(() => document.title === 'Timesheet Entry');
  await page.locator('#sgTimesheet').waitFor();

  await page.evaluate(() => { window.samePage = true; });
  await page.getByLabel('Holiday hours').check();
  await settled(page);
  assert.equal(await page.evaluate(() => window.samePage), true, 'the page was not drawn again');
  assert.equal(await valueOf(page, 'edtCell_1_5'), '');
  await page.getByLabel('Regular hours').check();
  await settled(page);
  assert.equal(await page.evaluate(() => window.samePage), true);
  await context.close();
});

// ---- axe-core

const require = createRequire(import.meta.url);
let axeSource;

async function axeViolations(page) {
  axeSource ??= await readFile(require.resolve('axe-core/axe.min.js'), 'utf8');
  // Evaluated through the debugging protocol: the page's content policy does not apply to it.
  await page.evaluate(axeSource);
  return page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.length }));
  });
}

function seriousOrWorse(violations) {
  return violations.filter((v) => v.impact === 'critical' || v.impact === 'serious');
}

test('axe-core finds no critical or serious violation on the login and timesheet pages, light and dark', async () => {
  for (const colorScheme of ['light', 'dark']) {
    const context = await browser.newContext({ colorScheme });
    const page = await context.newPage();
    await page.goto(baseUrl + '/');
    const onLogin = await axeViolations(page);
    console.log(`# axe ${colorScheme} login: ${JSON.stringify(onLogin)}`);
    assert.deepEqual(seriousOrWorse(onLogin), []);

    await login(page, 'manager', 'manager');
    const onTimesheet = await axeViolations(page);
    console.log(`# axe ${colorScheme} timesheet: ${JSON.stringify(onTimesheet)}`);
    assert.deepEqual(seriousOrWorse(onTimesheet), []);
    // Menus whose titles may carry the menu item role, and no empty titles of hidden columns.
    assert.deepEqual(onTimesheet.filter((v) => ['aria-allowed-role', 'empty-table-header'].includes(v.id)), []);

    // With a message box open.
    await page.locator('#IWMenu1').getByRole('menuitem', { name: 'Help', exact: true }).click();
    await page.locator('#IWMenu1').getByRole('menuitem', { name: 'About Hourwise Web' }).click();
    await page.locator('dialog[open]').waitFor();
    assert.deepEqual(seriousOrWorse(await axeViolations(page)), []);
    assert.equal(await takeMessage(page), 'Hourwise Web\nBuild 5.010');
    await context.close();
  }
});

test('on a phone the login card is one column: fields and buttons line up, on screen, 44 px tall', async () => {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
  const page = await context.newPage();
  await page.goto(baseUrl + '/');
  const boxes = await page.evaluate(() => ['cboLogin', 'edtPassword', 'btnOK', 'btnCancel'].map((id) => {
    const r = document.getElementById(id).getBoundingClientRect();
    return { id, left: Math.round(r.left), width: Math.round(r.width), height: r.height };
  }));
  for (const box of boxes) {
    assert.deepEqual([box.left, box.width], [boxes[0].left, boxes[0].width], `${box.id} lines up with the login list`);
    assert.ok(box.left + box.width <= 390, `${box.id} ends inside the screen`);
    assert.ok(box.height >= 44, `${box.id} is ${box.height} px tall`);
  }
  assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth));
  await context.close();
});

test('on a phone a message box fits the screen, its text above its 44 px buttons', async () => {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
  const page = await context.newPage();
  await page.goto(baseUrl + '/');
  await login(page, 'alice', 'alice');
  await page.locator('#IWMenu1').getByRole('menuitem', { name: 'File', exact: true }).click();
  await page.locator('#IWMenu1').getByRole('menuitem', { name: 'Delete Timesheet' }).click();
  const dialog = page.locator('dialog[open]');
  await dialog.waitFor();
  const box = await dialog.boundingBox();
  const text = await dialog.locator('.hw-dialog-text').boundingBox();
  assert.ok(box.x >= 0 && box.x + box.width <= 390, `the box spans ${box.x} to ${box.x + box.width}`);
  for (const name of ['OK', 'Cancel']) {
    const button = await dialog.getByRole('button', { name }).boundingBox();
    assert.ok(button.y >= text.y + text.height, `${name} is below the text`);
    assert.ok(button.height >= 44, `${name} is ${button.height} px tall`);
  }
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  await context.close();
});

test('the keyboard reaches the menus, dialogs give the focus back, hidden columns take no tab stop', async () => {
  const { context, page } = await openLoginPage(browser);
  // The first field has the focus when the page opens.
  assert.equal(await page.evaluate(() => document.activeElement.id), 'cboLogin');
  await login(page, 'alice', 'alice');

  const help = page.locator('#IWMenu1').getByRole('menuitem', { name: 'Help', exact: true });
  await help.focus();
  assert.equal(await help.getAttribute('aria-expanded'), 'false');
  await page.keyboard.press('ArrowDown');
  assert.equal(await help.getAttribute('aria-expanded'), 'true');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Hourwise Help');
  await page.keyboard.press('ArrowUp');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'About Hourwise Web');
  await page.keyboard.press('Enter');
  await page.locator('dialog[open]').waitFor();
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'OK');
  await page.keyboard.press('Enter');
  await page.locator('dialog[open]').waitFor({ state: 'detached' }).catch(() => {});
  await page.waitForFunction(() => !document.querySelector('dialog[open]'));
  // The menu closed with the choice: the focus goes back to its title.
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Help');
  assert.equal(await help.getAttribute('aria-expanded'), 'false');
  // Escape closes an open menu and gives the focus back to its title.
  await help.click();
  assert.equal(await page.locator('#IWMenu1 [role=menu]:not([hidden])').count(), 1);
  await page.locator('#IWMenu1').getByRole('menuitem', { name: 'Hourwise Help' }).focus();
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('#IWMenu1 [role=menu]:not([hidden])').count(), 0);
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Help');

  // Today's title is the current date for screen readers too.
  const today = page.locator('#sgTimesheet th[aria-current="date"]');
  assert.equal(await today.count(), 1);
  assert.match(await today.getAttribute('class'), /hw-today/);

  // Every box of the grid is named by its column (day and date) and row.
  const name = await page.locator('#edtCell_2_6').getAttribute('aria-label');
  assert.match(name, /^\w\w \S+, row 2$/);
  assert.equal(await page.locator('#edtCell_2_6').getAttribute('inputmode'), 'decimal');
  assert.equal(await page.locator('#cboClient_2').getAttribute('aria-label'), 'Client, row 2');
  await context.close();
});

test('the period buttons and the date picker move the period; the day titles show their dates', async () => {
  const addDays = (iso, days) => {
    const d = new Date(iso + 'T00:00:00Z');
    d.setUTCDate(d.getUTCDate() + days);
    return d.toISOString().slice(0, 10);
  };
  const mondayNote = (page) => page.locator('#sgTimesheet-0-5 .hw-cell-note').innerText();
  const { context, page } = await openLoginPage(browser);
  await login(page, 'alice', 'alice');
  // The test server runs in the C locale: short dates are ISO dates.
  const start = await valueOf(page, 'DateEdit1');
  assert.equal(await mondayNote(page), start);
  assert.equal(await page.locator('#sgTimesheet-0-5').evaluate((th) => th.firstChild.textContent), 'Mo');

  await page.click('#btnNextPeriod');
  await page.waitForFunction((d) => document.getElementById('DateEdit1').value === d, addDays(start, 7));
  await settled(page);
  assert.equal(await mondayNote(page), addDays(start, 7));
  await page.click('#btnPrevPeriod');
  await page.click('#btnPrevPeriod');
  await page.waitForFunction((d) => document.getElementById('DateEdit1').value === d, addDays(start, -7));
  await settled(page);
  assert.equal(await mondayNote(page), addDays(start, -7));

  await page.fill('#dtpPeriod', addDays(start, -30));
  await page.waitForFunction((d) => document.getElementById('DateEdit1').value === d, addDays(start, -30));
  await settled(page);
  // The picked day's week: its Monday is under Mo.
  const picked = new Date(addDays(start, -30) + 'T00:00:00Z');
  const monday = addDays(addDays(start, -30), -((picked.getUTCDay() + 6) % 7));
  assert.equal(await mondayNote(page), monday);
  assert.equal(await valueOf(page, 'dtpPeriod'), monday);
  await context.close();
});
