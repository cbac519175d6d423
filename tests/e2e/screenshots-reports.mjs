// Screenshots of the reports and billing pages, desktop (1280 px) and phone (390 px), light and
// dark, for looking at by eye (not a test). Run against a server started as tests/e2e/run.sh
// starts it (with the report templates in its reports folder):
//   HOURWISE_E2E_URL=http://127.0.0.1:PORT node tests/e2e/screenshots-reports.mjs OUT_DIR
import { mkdir } from 'node:fs/promises';
import { baseUrl, launch, login } from './browser.mjs';

const out = process.argv[2] ?? '/tmp/hourwise-screenshots';
await mkdir(out, { recursive: true });
const browser = await launch();
const shapes = {
  desktop: { viewport: { width: 1280, height: 800 } },
  phone: { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, deviceScaleFactor: 2 },
};
const idle = (page) => page.waitForFunction(() => !document.documentElement.hasAttribute('aria-busy'));
try {
  for (const [shape, options] of Object.entries(shapes)) {
    for (const colorScheme of ['light', 'dark']) {
      const context = await browser.newContext({ ...options, colorScheme });
      const page = await context.newPage();
      await page.goto(baseUrl + '/');
      await login(page, 'Administrator', 'plumb');
      await page.evaluate(() => document.getElementById('btnReports').click());
      await page.waitForFunction(() => document.title === 'Reports');
      await page.locator('#TreeView1 .hw-node-text', { hasText: 'Time by Employee' }).click();
      await idle(page);
      await page.waitForTimeout(300);
      await page.screenshot({ path: `${out}/reports-${shape}-${colorScheme}.png`, fullPage: true });

      await page.evaluate(() => document.getElementById('btnTimesheet').click());
      await page.waitForFunction(() => document.title === 'Timesheet Entry');
      const menu = page.locator('#IWMenu1');
      await menu.getByRole('menuitem', { name: 'Tools', exact: true }).click();
      await menu.getByRole('menuitem', { name: 'Billing', exact: true }).click();
      await page.waitForFunction(() => document.title === 'Manage Billing');
      await idle(page);
      await page.waitForTimeout(300);
      await page.screenshot({ path: `${out}/billing-${shape}-${colorScheme}.png`, fullPage: true });
      await context.close();
    }
  }
} finally {
  await browser.close();
}
console.log(`screenshots in ${out}`);
