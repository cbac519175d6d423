// Login, logout, help windows and message boxes in a real browser.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { baseUrl, launch, openLoginPage, takeMessage, login } from './browser.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

test('the login page lists the active employees only', async () => {
  const { context, page } = await openLoginPage(browser);
  assert.equal(await page.title(), 'Login');
  const options = await page.locator('#cboLogin option').allInnerTexts();
  assert.deepEqual(options.map((o) => o.trim()),
                   ['-- No Selection --', 'Administrator', 'alice', 'bob', 'manager']);
  await context.close();
});

test('a wrong password and an unknown login are refused with a message box', async () => {
  const { context, page } = await openLoginPage(browser);
  await page.selectOption('#cboLogin', { label: 'alice' });
  await page.fill('#edtPassword', 'not-her-password');
  await page.click('#btnOK');
  assert.equal(await takeMessage(page), 'Invalid password');
  assert.equal(await page.title(), 'Login');

  await page.selectOption('#cboLogin', { label: '-- No Selection --' });
  await page.fill('#edtPassword', 'whatever');
  await page.click('#btnOK');
  assert.equal(await takeMessage(page), 'Invalid login');
  assert.equal(await page.title(), 'Login');
  await context.close();
});

test('a good login reaches the timesheet page with a new session id', async () => {
  const { context, page } = await openLoginPage(browser);
  const before = (await context.cookies()).find((c) => c.name === 'hwsid');
  assert.ok(before, 'a session cookie is set at the login page');
  assert.ok(before.httpOnly);
  assert.equal(before.sameSite, 'Lax');
  await login(page, 'alice', 'alice');
  const afterLogin = (await context.cookies()).find((c) => c.name === 'hwsid');
  assert.notEqual(afterLogin.value, before.value);
  await context.close();
});

test('a good login leaves a known-browser cookie that scripts and other sites never get', async () => {
  const { context, page } = await openLoginPage(browser);
  assert.equal((await context.cookies()).find((c) => c.name === 'hw_browser'), undefined);
  await login(page, 'alice', 'alice');
  const known = (await context.cookies()).find((c) => c.name === 'hw_browser');
  assert.ok(known, 'set at the login');
  assert.ok(known.httpOnly);
  assert.equal(known.sameSite, 'Strict');
  assert.equal(known.path, '/');
  assert.ok(known.expires > Date.now() / 1000 + 80 * 24 * 3600, 'kept for months');
  assert.ok(!known.value.includes('alice'), 'the cookie names no account');
  assert.equal(await page.evaluate(() => document.cookie.includes('hw_browser')), false);
  await context.close();
});

test('an asynchronous menu event shows the About box', async () => {
  const { context, page } = await openLoginPage(browser);
  await login(page, 'alice', 'alice');
  await page.locator('#IWMenu1').getByRole('menuitem', { name: 'Help', exact: true }).click();
  await page.locator('#IWMenu1').getByRole('menuitem', { name: 'About Hourwise Web' }).click();
  assert.equal(await takeMessage(page), 'Hourwise Web\nBuild 5.010');
  await context.close();
});

test('help opens in a new window and the page stays', async () => {
  const { context, page } = await openLoginPage(browser);
  await login(page, 'alice', 'alice');
  const [popup] = await Promise.all([context.waitForEvent('page'), page.click('#IWImageFile1')]);
  await popup.waitForLoadState();
  assert.match(popup.url(), /\/timesheet\.html$/);
  assert.equal(await page.title(), 'Timesheet Entry');
  await context.close();
});

test('logout says Goodbye! and the next visit starts a new session at the login page', async () => {
  const { context, page } = await openLoginPage(browser);
  await login(page, 'alice', 'alice');
  const loggedIn = (await context.cookies()).find((c) => c.name === 'hwsid').value;
  await page.click('#btnClose');
  await page.getByText('Goodbye!').waitFor();
  await page.goto(baseUrl + '/');
  assert.equal(await page.title(), 'Login');
  const next = (await context.cookies()).find((c) => c.name === 'hwsid');
  assert.ok(next && next.value !== loggedIn);
  await context.close();
});
