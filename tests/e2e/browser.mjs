// Shared set-up of the browser tests: Debian's Chromium driven by playwright-core.
import { chromium } from 'playwright-core';

export const baseUrl = process.env.HOURWISE_E2E_URL ?? 'http://127.0.0.1:8888';

export async function launch() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           // Every new window of the headless browser otherwise builds its address bar's popup,
           // a page of its own that keeps a core busy for a second or two: time that would be
           // counted against our pages.
           '--disable-features=WebUIOmniboxPopup,WebUIOmniboxFullPopup,WebUIOmniboxAimPopup,WebUIContentsPreloadManager'],
  });
}

// A fresh browser context (its own cookies: a new web session) at the login page (of the shared
// test server, or of the server at `url`).
export async function openLoginPage(browser, url = baseUrl) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(url + '/');
  return { context, page };
}

// The text of the message box the page shows, after waiting for it; closes it with OK.
export async function takeMessage(page) {
  const dialog = page.locator('dialog[open]');
  await dialog.waitFor({ state: 'visible' });
  const text = (await dialog.locator('.hw-dialog-text').innerText()).trim();
  await dialog.getByRole('button', { name: 'OK' }).click();
  await dialog.waitFor({ state: 'hidden' });
  return text;
}

// Logs in and waits for the timesheet page.
export async function login(page, id, password) {
  await page.selectOption('#cboLogin', { label: id });
  await page.fill('#edtPassword', password);
  await page.click('#btnOK');
  await page.waitForFunction(() => document.title === 'Timesheet Entry');
  await page.locator('#sgTimesheet').waitFor();
}

// axe-core's violations of impact "serious" or "critical" on the page as it stands, each with the
// elements it concerns. Evaluated through the debugging protocol, so the page's content policy
// does not apply to it.
let axeSource;
export async function seriousAxeViolations(page) {
  const { readFile } = await import('node:fs/promises');
  const { createRequire } = await import('node:module');
  axeSource ??= await readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
  await page.evaluate(axeSource);
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(' ')) }));
  });
  return violations.filter((v) => v.impact === 'critical' || v.impact === 'serious');
}

// A server of its own for one test file, on a throwaway SQLite installation with the demo data
// that `prepare(databaseFile)` may add to before the server starts. Returns its address and a
// function that stops it and removes the installation.
export async function startOwnServer(prepare) {
  const { spawn, execFile } = await import('node:child_process');
  const { mkdtempSync, mkdirSync, writeFileSync, rmSync } = await import('node:fs');
  const { tmpdir } = await import('node:os');
  const { join } = await import('node:path');
  const { promisify } = await import('node:util');
  const folder = mkdtempSync(join(tmpdir(), 'hw-e2e-own-'));
  const common = join(folder, 'common');
  mkdirSync(join(common, 'Tallybrook', 'Hourwise'), { recursive: true });
  mkdirSync(join(folder, 'documents'), { recursive: true });
  writeFileSync(join(common, 'Tallybrook', 'TBHourwise.ini'), '[Options]\nProtocol=sqlite\nDataBaseName=own.db\n');
  const env = { ...process.env, HOURWISE_DOCUMENTS: join(folder, 'documents'), HOURWISE_COMMON_DOCUMENTS: common };
  await promisify(execFile)(process.env.HOURWISE_E2E_EXE, ['--init-db', '--demo'], { env });
  if (prepare) await prepare(join(common, 'Tallybrook', 'Hourwise', 'own.db'));
  const port = 20000 + Math.floor(Math.random() * 20000);
  const server = spawn(process.env.HOURWISE_E2E_EXE, ['--address', '127.0.0.1', '--port', String(port)], {
    env, stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  server.stdout.on('data', (chunk) => { output += chunk; });
  server.stderr.on('data', (chunk) => { output += chunk; });
  for (let i = 0; i < 100 && !output.includes('Listening on port'); ++i)
    await new Promise((resolve) => setTimeout(resolve, 100));
  if (!output.includes('Listening on port')) throw new Error('the server did not start: ' + output);
  return {
    url: `http://127.0.0.1:${port}`,
    async stop() {
      server.kill('SIGTERM');
      await new Promise((resolve) => server.once('exit', resolve));
      rmSync(folder, { recursive: true, force: true });
    },
  };
}
