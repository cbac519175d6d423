// Perceived speed of two everyday steps, measured in Chromium against a running server:
// pressing OK on the login page until the timesheet grid is shown, and a billing-type switch
// until the grid holds the other type. Prints the median and the slowest of N runs, and where
// the time of one login goes (requests and their durations). The login is timed twice: from
// the test driver's click until it sees the grid (the driver's own steps included), and inside
// the page, from the click event until the first frame that holds the grid.
//   HOURWISE_E2E_URL=http://127.0.0.1:PORT node bench/ux/perceived.mjs [runs] [login] [password]
import { baseUrl, launch } from '../../tests/e2e/browser.mjs';

const runs = Number(process.argv[2] ?? 10);
const id = process.argv[3] ?? 'alice';
const password = process.argv[4] ?? id;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const browser = await launch();
const logins = [];
const inPage = [];
const switches = [];
let requests = [];
try {
  for (let i = 0; i < runs; ++i) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(baseUrl + '/');
    await page.selectOption('#cboLogin', { label: id });
    await page.fill('#edtPassword', password);
    requests = [];
    page.on('requestfinished', async (request) => {
      const timing = request.timing();
      requests.push(`${request.method()} ${new URL(request.url()).pathname} ${Math.round(timing.responseEnd)} ms`);
    });
    await page.evaluate(() => {
      document.addEventListener('click', (e) => { window.hwClickAt = e.timeStamp; }, { capture: true, once: true });
      new MutationObserver((changes, observer) => {
        if (!document.getElementById('sgTimesheet')) return;
        observer.disconnect();
        requestAnimationFrame(() => { window.hwShownAt = performance.now(); });
      }).observe(document.documentElement, { childList: true, subtree: true });
    });
    const t0 = Date.now();
    await page.click('#btnOK');
    await page.waitForFunction(() => document.title === 'Timesheet Entry' && document.getElementById('sgTimesheet'));
    logins.push(Date.now() - t0);
    // A page loaded anew (instead of put in place) has lost both marks: no figure then.
    await page.waitForFunction(() => window.hwShownAt !== undefined || window.hwClickAt === undefined);
    const shown = await page.evaluate(() => window.hwShownAt - window.hwClickAt);
    if (Number.isFinite(shown)) inPage.push(Math.round(shown));

    const t1 = Date.now();
    await page.getByLabel('Holiday hours').check();
    await page.waitForFunction(() => !document.documentElement.hasAttribute('aria-busy'));
    switches.push(Date.now() - t1);
    await context.close();
  }
} finally {
  await browser.close();
}
console.log(`login -> timesheet: median ${median(logins)} ms, slowest ${Math.max(...logins)} ms (${runs} runs)`);
if (inPage.length)
  console.log(`  in the page, click to first frame with the grid: median ${median(inPage)} ms, slowest ${Math.max(...inPage)} ms`);
console.log(`billing-type switch: median ${median(switches)} ms, slowest ${Math.max(...switches)} ms`);
console.log('requests of the last login:\n  ' + requests.join('\n  '));
