// Screenshots of the login and timesheet pages, desktop and phone, light and dark, for looking
// at by eye (not a test). Run against a server started as tests/e2e/run.sh starts it:
//   HOURWISE_E2E_URL=http://127.0.0.1:PORT node tests/e2e/screenshots.mjs OUT_DIR
import { mkdir } from 'node:fs/promises';
import { baseUrl, launch, login } from './browser.mjs';

const out = process.argv[2] ?? '/tmp/hourwise-screenshots';
await mkdir(out, { recursive: true });
const browser = await launch();
const shapes = {
  desktop: { viewport: { width: 1366, height: 800 } },
  phone: { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, deviceScaleFactor: 2 },
};
try {
  for (const [shape, options] of Object.entries(shapes)) {
    for (const colorScheme of ['light', 'dark']) {
      const context = await browser.newContext({ ...options, colorScheme });
      const page = await context.newPage();
      await page.goto(baseUrl + '/');
      await page.screenshot({ path: `${out}/login-${shape}-${colorScheme}.png`, fullPage: true });
      await login(page, 'alice', 'alice');
      await page.waitForTimeout(300);
      await page.screenshot({ path: `${out}/timesheet-${shape}-${colorScheme}.png`, fullPage: shape === 'desktop' });
      await context.close();
    }
  }
} finally {
  await browser.close();
}
console.log(`screenshots in ${out}`);
