// Connection-only mode in a real browser: a server whose database is down hands the login page
// over to the configuration page; after the setup password and a corrected connection, login
// works without restarting the server.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch, login } from './browser.mjs';

const setupPassword = 'e2e-setup-secret';
let browser;
let server;
let url;
let folder;

async function startServer() {
  folder = mkdtempSync(join(tmpdir(), 'hw-e2e-down-'));
  const common = join(folder, 'common');
  mkdirSync(join(common, 'Tallybrook', 'Hourwise'), { recursive: true });
  mkdirSync(join(folder, 'documents'), { recursive: true });
  // The database file lies in a folder that does not exist: the server cannot reach it.
  writeFileSync(join(common, 'Tallybrook', 'TBHourwise.ini'),
                `[Options]\nProtocol=sqlite\nDataBaseName=${join(folder, 'missing', 'down.db')}\n` +
                `InitialAdminPassword=${setupPassword}\n`);
  const log = join(folder, 'server.log');
  const port = 20000 + Math.floor(Math.random() * 20000);
  server = spawn(process.env.HOURWISE_E2E_EXE, ['--address', '127.0.0.1', '--port', String(port)], {
    env: { ...process.env, HOURWISE_DOCUMENTS: join(folder, 'documents'), HOURWISE_COMMON_DOCUMENTS: common },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  server.stdout.on('data', (chunk) => { output += chunk; writeFileSync(log, output); });
  server.stderr.on('data', (chunk) => { output += chunk; });
  for (let i = 0; i < 100 && !output.includes('Listening on port'); ++i)
    await new Promise((resolve) => setTimeout(resolve, 100));
  assert.ok(output.includes('Listening on port'), output);
  url = `http://127.0.0.1:${port}`;
}

before(async () => {
  browser = await launch();
  await startServer();
});
after(async () => {
  await browser?.close();
  if (server) {
    server.kill('SIGTERM');
    await new Promise((resolve) => server.once('exit', resolve));
  }
  if (folder) rmSync(folder, { recursive: true, force: true });
});

test('a server without its database is repaired from the browser and then logs in', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(url + '/');
  assert.equal(await page.title(), 'Hourwise Configuration');
  assert.ok(await page.locator('#tabNetwork').isVisible());
  assert.equal(await page.locator('#tabGeneral').count() === 0 || !(await page.locator('#tabGeneral').isVisible()), true);
  // Nothing of the connection shows before the setup password is given.
  assert.ok(await page.getByText('The database is not available right now.').isVisible());
  assert.equal(await page.locator('#edtDatabase').count() === 0 || !(await page.locator('#edtDatabase').isVisible()), true);
  assert.ok(!(await page.content()).includes('down.db'));

  await page.fill('#edtSetupPassword', setupPassword);
  await page.click('#BitBtn1');
  await page.locator('#edtDatabase').waitFor({ state: 'visible' });
  assert.ok((await page.inputValue('#edtDatabase')).endsWith('down.db'));
  assert.equal(await page.inputValue('#edtPassword'), '');

  // The demo database of the other browser tests is the working one.
  const working = join(process.env.HOURWISE_E2E_WORK, 'common', 'Tallybrook', 'Hourwise', 'e2e.db');
  await page.fill('#edtDatabase', working);
  await page.click('#BitBtn1');
  await page.waitForFunction(() => document.title === 'Login');
  const options = await page.locator('#cboLogin option').allInnerTexts();
  assert.ok(options.map((o) => o.trim()).includes('alice'));

  await login(page, 'alice', 'alice');
  const ini = readFileSync(join(folder, 'common', 'Tallybrook', 'TBHourwise.ini'));
  assert.ok(ini.toString('utf16le').includes('e2e.db') || ini.toString().includes('e2e.db'));
  await context.close();
});
