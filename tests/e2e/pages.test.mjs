// Every page of the Tools menu in a real browser, as the administrator opens it: axe-core finds
// no critical or serious violation, light and dark and at a phone's width, where the page keeps
// the screen's width (wide tables scroll within themselves).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, openLoginPage, login, seriousAxeViolations } from './browser.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const entries = [
  'Data Manager', 'Manage Actions', 'Manage Clients', 'Manage Divisions', 'Manage Employees', 'Manage Phases',
  'Manage Projects', 'Manage Tasks', 'Manage Employee Projects', 'Manage Employee Tasks', 'Options', 'Billing',
];

for (const entry of entries) {
  test(`${entry}: no serious accessibility violation, light or dark, and no sideways scrolling on a phone`, async () => {
    const { context, page } = await openLoginPage(browser);
    await login(page, 'Administrator', 'plumb');
    const menu = page.locator('#IWMenu1');
    await menu.getByRole('menuitem', { name: 'Tools', exact: true }).click();
    await menu.getByRole('menuitem', { name: entry, exact: true }).click();
    await page.waitForFunction(() => document.title !== 'Timesheet Entry');
    await page.waitForFunction(() => !document.documentElement.hasAttribute('aria-busy'));
    await page.locator('dialog[open]').waitFor({ timeout: 500 }).then(
      () => assert.fail(`${entry} opened with a message`), () => {});

    for (const colorScheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme });
      assert.deepEqual(await seriousAxeViolations(page), [], `${entry}, ${colorScheme}`);
    }
    await page.setViewportSize({ width: 390, height: 844 });
    // Narrow, wide tables scroll within themselves: such a region must take the focus too.
    await page.emulateMedia({ colorScheme: 'light' });
    assert.deepEqual(await seriousAxeViolations(page), [], `${entry}, phone`);
    const widths = await page.evaluate(() => ({ page: document.documentElement.scrollWidth, screen: innerWidth }));
    assert.ok(widths.page <= widths.screen, `${entry} is ${widths.page} px wide on a ${widths.screen} px screen`);
    await context.close();
  });
}
