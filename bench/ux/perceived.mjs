// Perceived speed of the everyday steps, measured in Chromium against a running server: pressing
// OK on the login page until the timesheet grid is shown, a save of the week, a change to the
// previous week and a billing-type switch, each until its new content is on screen with every
// list of the grid ready, and opening the largest list of the grid. Prints the median and the
// slowest of N runs, and where the time of one login goes (requests and their durations).
//
// Each step is timed inside the page, from the click's event until the first frame that shows
// the new content: the busy mark is off (the answer is in place) and every list of the page
// holds its items or, for a list of many items, which gets them when first used, has them at
// hand (its template is in the page, not still being fetched). Opening a list is timed from
// its focus to the first frame after it holds all its items. The login is also timed from the
// test driver's click until the driver sees the grid (the driver's own steps included).
//   HOURWISE_E2E_URL=http://127.0.0.1:PORT node bench/ux/perceived.mjs [runs] [login] [password]
// bench/ux/run_perceived.sh starts a server on the demo data or the large reference data and
// runs this.
import { readFileSync } from 'node:fs';
import { baseUrl, launch } from '../../tests/e2e/browser.mjs';

const runs = Number(process.argv[2] ?? 10);
const id = process.argv[3] ?? 'alice';
const password = process.argv[4] ?? id;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const loadAverage = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

// Marks the click that starts a step and reports, once the page shows the step's content, the
// time from that click to the first frame that holds it. `shown` says what the step waits for:
// a status text, or a draft marker (which names the period and billing type the grid holds)
// other than `draftNot` or holding `draftHas`. Data, not code: the page's content policy allows
// no script made from text.
async function armStep(page, shown) {
  await page.evaluate((shown) => {
    const isShown = () => {
      if (shown.status) return document.getElementById('lblStatusBar').textContent.trim() === shown.status;
      const draft = document.querySelector('.hw-draft').textContent;
      return shown.draftHas ? draft.includes(shown.draftHas) : draft !== shown.draftNot;
    };
    // Every list names its items' template; a list is ready when it holds them all, or when
    // it shows its chosen entry and its items are in the page for the moment it is opened.
    const listsFilled = () => Array.prototype.every.call(document.querySelectorAll('select[data-hw-list]'), (select) => {
      const template = document.getElementById(select.dataset.hwList);
      if (!template || template.tagName !== 'TEMPLATE' || template.hasAttribute('data-hw-src')) return !template;
      const count = template.content.childElementCount;
      return select.options.length >= count || (count > 200 && select.options.length >= 1);
    });
    window.hwStepMs = undefined;
    document.addEventListener('click', (e) => {
      const clickAt = e.timeStamp;
      const poll = () => {
        if (!document.documentElement.hasAttribute('aria-busy') && isShown() && listsFilled()) {
          window.hwStepMs = performance.now() - clickAt;
          return;
        }
        requestAnimationFrame(poll);
      };
      requestAnimationFrame(poll);
    }, { capture: true, once: true });
  }, shown);
}

// The main thread's busy time of the page's renderer (Chromium's TaskDuration), in ms: what the
// step cost the browser, less moved by other work on the machine than the time on the clock.
async function mainThreadMs(cdp) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return 1000 * metrics.find((m) => m.name === 'TaskDuration').value;
}

// Runs the step's click and waits for its content: the time on the clock (click to frame) and
// the main thread's busy time meanwhile.
async function timeStep(page, cdp, shown, click, into) {
  await armStep(page, shown);
  const busyBefore = await mainThreadMs(cdp);
  await click();
  await page.waitForFunction(() => window.hwStepMs !== undefined, null, { timeout: 600000 });
  into.wall.push(Math.round(await page.evaluate(() => window.hwStepMs)));
  into.cpu.push(Math.round((await mainThreadMs(cdp)) - busyBefore));
}

const browser = await launch();
const step = () => ({ wall: [], cpu: [] });
const figures = { login: [], loginInPage: step(), save: step(), week: step(), billing: step(), open: step() };
let requests = [];
const loadBefore = loadAverage();
try {
  for (let i = 0; i < runs; ++i) {
    const context = await browser.newContext();
    const page = await context.newPage();
    page.setDefaultTimeout(120000);
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    await page.goto(baseUrl + '/');
    await page.focus('#cboLogin');  // a long list gets its items when first used
    await page.selectOption('#cboLogin', { label: id });
    await page.fill('#edtPassword', password);
    requests = [];
    page.on('requestfinished', async (request) => {
      const timing = request.timing();
      requests.push(`${request.method()} ${new URL(request.url()).pathname} ${Math.round(timing.responseEnd)} ms`);
    });
    // The login puts a new page in place: the marks live on the document, which stays.
    await page.evaluate(() => {
      document.addEventListener('click', (e) => { window.hwClickAt = e.timeStamp; }, { capture: true, once: true });
      new MutationObserver((changes, observer) => {
        if (!document.getElementById('sgTimesheet')) return;
        observer.disconnect();
        requestAnimationFrame(() => { window.hwShownAt = performance.now(); });
      }).observe(document.documentElement, { childList: true, subtree: true });
    });
    const loginBusyBefore = await mainThreadMs(cdp);
    const t0 = Date.now();
    await page.click('#btnOK');
    await page.waitForFunction(() => document.title === 'Timesheet Entry' && document.getElementById('sgTimesheet'));
    figures.login.push(Date.now() - t0);
    // A page loaded anew (instead of put in place) has lost both marks: no figure then.
    await page.waitForFunction(() => window.hwShownAt !== undefined || window.hwClickAt === undefined);
    const shown = await page.evaluate(() => window.hwShownAt - window.hwClickAt);
    await page.waitForFunction(() => !document.documentElement.hasAttribute('aria-busy'));
    if (Number.isFinite(shown)) {
      figures.loginInPage.wall.push(Math.round(shown));
      figures.loginInPage.cpu.push(Math.round((await mainThreadMs(cdp)) - loginBusyBefore));
    }

    // A save of the week shown (the current one): one box changed, then the save button.
    if (await page.locator('#btnSave').isVisible()) {
      await page.fill('#edtCell_1_5', String(1 + (i % 8)));
      await page.press('#edtCell_1_5', 'Tab');
      await page.waitForFunction(() => !document.documentElement.hasAttribute('aria-busy'));
      await timeStep(page, cdp, { status: 'Saved' }, () => page.click('#btnSave'), figures.save);
    }

    // The week before.
    const draftBefore = await page.locator('.hw-draft').textContent();
    await timeStep(page, cdp, { draftNot: draftBefore }, () => page.click('#btnPrevPeriod'), figures.week);

    // Holiday hours instead of regular hours.
    await timeStep(page, cdp, { draftHas: '|1#' }, () => page.getByLabel('Holiday hours').check(), figures.billing);

    // The largest list of the grid opened: focused, until the frame after it holds its items.
    const busyBefore = await mainThreadMs(cdp);
    const opened = await page.evaluate(() => new Promise((resolve) => {
      const selects = Array.from(document.querySelectorAll('.hw-grid select[data-hw-list]'));
      const size = (select) => document.getElementById(select.dataset.hwList).content.childElementCount;
      const largest = selects.reduce((a, b) => (size(b) > size(a) ? b : a));
      const start = performance.now();
      largest.focus();
      const poll = () => {
        if (largest.options.length >= size(largest)) resolve({ ms: performance.now() - start, items: size(largest) });
        else requestAnimationFrame(poll);
      };
      requestAnimationFrame(poll);
    }));
    figures.open.wall.push(Math.round(opened.ms));
    figures.open.cpu.push(Math.round((await mainThreadMs(cdp)) - busyBefore));
    figures.openItems = opened.items;
    await context.close();
    const last = (f) => (f.wall.length ? `${f.wall.at(-1)} ms (main thread ${f.cpu.at(-1)} ms)` : '-');
    console.log(`run ${i + 1}: login ${last(figures.loginInPage)}, save ${last(figures.save)}, ` +
                `week ${last(figures.week)}, billing ${last(figures.billing)}, open a list ${last(figures.open)}; ` +
                `load average ${loadAverage()}`);
  }
} finally {
  await browser.close();
}
const line = (what, xs) => {
  if (xs.length) console.log(`${what}: median ${median(xs)} ms, slowest ${Math.max(...xs)} ms (${xs.length} runs)`);
};
const stepLine = (what, f) => {
  line(what, f.wall);
  if (f.cpu.length) console.log(`  browser main thread busy: median ${median(f.cpu)} ms, most ${Math.max(...f.cpu)} ms`);
};
console.log(`== ${id}, ${runs} runs; load average before ${loadBefore}, after ${loadAverage()}`);
line('login -> timesheet (driver)', figures.login);
stepLine('login -> timesheet (in the page, click to first frame with the grid)', figures.loginInPage);
stepLine('save the week (click to "Saved")', figures.save);
stepLine('week change (click to the previous week with its lists)', figures.week);
stepLine('billing-type switch to holiday hours (click to the grid with its lists)', figures.billing);
stepLine(`open the largest list of the grid (${figures.openItems} items; focus to the frame with them)`, figures.open);
console.log('requests of the last login:\n  ' + requests.join('\n  '));
