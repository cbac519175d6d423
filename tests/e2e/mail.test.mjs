// Mail against real server processes, each test with an installation of its own (the demo
// database, reminders on): a mail server that accepts connections and never answers does not
// slow a login, and two servers on one database and data folder send one reminder run.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, openLoginPage, login } from './browser.mjs';

const exe = process.env.HOURWISE_E2E_EXE;
const smtpScript = join(dirname(fileURLToPath(import.meta.url)), '..', 'mail', 'smtp_server.py');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let browser;
const cleanups = [];
before(async () => { browser = await launch(); });
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
  await browser?.close();
});

// The test SMTP server (aiosmtpd; `dead`: accepts and never answers); it ends when its input
// closes.
async function startSmtp(dead) {
  const folder = mkdtempSync(join(tmpdir(), 'hw-e2e-smtp-'));
  const args = [smtpScript, folder, ...(dead ? ['--dead'] : [])];
  const proc = spawn('/usr/bin/python3', args, { stdio: ['pipe', 'pipe', 'inherit'] });
  let output = '';
  proc.stdout.on('data', (chunk) => { output += chunk; });
  for (let i = 0; i < 100 && !output.includes('\n'); ++i) await sleep(100);
  const port = parseInt(output, 10);
  assert.ok(port > 0, 'the SMTP test server did not start');
  cleanups.push(async () => {
    proc.stdin.end();
    if (proc.exitCode === null) await new Promise((resolve) => proc.once('exit', resolve));
    rmSync(folder, { recursive: true, force: true });
  });
  return { port, folder };
}

// An installation with the demo data whose shared options send reminders through `smtpPort`.
function makeInstallation(smtpPort) {
  const folder = mkdtempSync(join(tmpdir(), 'hw-e2e-mail-'));
  const common = join(folder, 'common');
  const data = join(common, 'Tallybrook', 'Hourwise');
  mkdirSync(data, { recursive: true });
  mkdirSync(join(folder, 'documents'), { recursive: true });
  writeFileSync(join(common, 'Tallybrook', 'TBHourwise.ini'), '[Options]\nProtocol=sqlite\nDataBaseName=mail.db\n');
  const env = { ...process.env, HOURWISE_DOCUMENTS: join(folder, 'documents'), HOURWISE_COMMON_DOCUMENTS: common };
  execFileSync(exe, ['--init-db', '--demo'], { env, stdio: 'ignore' });
  writeFileSync(join(data, 'TBHourwise.ini'),
                `[MailOptions]\nSendEmailReminders=1\nEmailOnApproved=1\nHostAddress=127.0.0.1\n` +
                `SMTPPort=${smtpPort}\nDefaultFromEMailAddress=hourwise@example.com\n` +
                `[Options]\nManagersApproveTimesheets=1\n`);
  cleanups.push(async () => rmSync(folder, { recursive: true, force: true }));
  return { env, data };
}

async function startServer(installation) {
  const port = 20000 + Math.floor(Math.random() * 20000);
  const server = spawn(exe, ['--address', '127.0.0.1', '--port', String(port)],
                       { env: installation.env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  server.stdout.on('data', (chunk) => { output += chunk; });
  server.stderr.on('data', (chunk) => { output += chunk; });
  for (let i = 0; i < 100 && !output.includes('Listening on port'); ++i) await sleep(100);
  assert.ok(output.includes('Listening on port'), output);
  // Runs before the installation's and the SMTP server's clean-up (they were pushed first).
  cleanups.push(async () => {
    server.kill('SIGTERM');
    if (server.exitCode === null) await new Promise((resolve) => server.once('exit', resolve));
  });
  return `http://127.0.0.1:${port}`;
}

function receivedMails(folder) {
  return readdirSync(folder).filter((name) => name.endsWith('.json'))
    .map((name) => JSON.parse(readFileSync(join(folder, name), 'utf8')));
}

test('a mail server that never answers does not slow a login', async () => {
  const dead = await startSmtp(true);
  const url = await startServer(makeInstallation(dead.port));
  // The manager's login shows the timesheet page, which used to run the reminders (one SMTP
  // time-out of 10 s per manager and one more) before answering.
  for (const [id, password] of [['manager', 'manager'], ['alice', 'alice']]) {
    const { context, page } = await openLoginPage(browser, url);
    const start = Date.now();
    await login(page, id, password);
    const took = Date.now() - start;
    console.log(`# login of ${id} with a dead mail server: ${took} ms`);
    assert.ok(took < 3000, `login took ${took} ms`);
    await context.close();
  }
});

test('two servers on one database and data folder send one reminder run', async () => {
  const smtp = await startSmtp(false);
  const installation = makeInstallation(smtp.port);
  // Both start their reminder check at once, and both workers look at the outbox.
  await Promise.all([startServer(installation), startServer(installation)]);
  let reminders = [];
  for (let i = 0; i < 150 && reminders.length === 0; ++i) {
    await sleep(100);
    reminders = receivedMails(smtp.folder).filter((mail) => mail.subject === 'Missing timesheet');
  }
  assert.equal(reminders.length, 1);
  // Longer than a worker's round (10 s): a second run or a second send would have arrived.
  await sleep(12000);
  reminders = receivedMails(smtp.folder).filter((mail) => mail.subject === 'Missing timesheet');
  assert.equal(reminders.length, 1);
  assert.deepEqual([...reminders[0].rcpt_tos].sort(), ['alice@example.com', 'bob@example.com', 'manager@example.com']);
  assert.equal(reminders[0].headers.To, 'undisclosed-recipients:;');
  assert.equal(reminders[0].headers['Disposition-Notification-To'], undefined);
  const ini = readFileSync(join(installation.data, 'TBHourwise.ini'), 'utf8');
  assert.match(ini, /LastCheck=[1-9]/);
});
