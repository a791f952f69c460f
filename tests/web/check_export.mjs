// Opens the exported catalogue page from the file system in the system's Chromium, takes a
// screenshot of the whole page, and checks that every page picture loaded at 640 x 480 and
// that each item's first line is on the page.
//
//   node check_export.mjs INDEX_HTML SCREENSHOT_PNG EXPECTED_JSON
//
// EXPECTED_JSON lists the picture file names and the texts that must be present.
import { chromium } from 'playwright-core';
import { findChromium } from './chromium.mjs';
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';

const [indexHtml, screenshot, expectedJson] = process.argv.slice(2);
const expected = JSON.parse(readFileSync(expectedJson, 'utf8'));

const failures = [];
// Playwright gives the browser a fresh profile of its own.
const browser = await chromium.launch({
  executablePath: findChromium(),
  args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync', '--disable-quic'],
});
try {
  const page = await browser.newPage({ viewport: { width: 1320, height: 900 } });
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  await page.goto(pathToFileURL(indexHtml).href, { waitUntil: 'load' });
  await page.screenshot({ path: screenshot, fullPage: true });

  const images = await page.$$eval('img', (all) => all.map((img) => ({
    src: img.getAttribute('src'), complete: img.complete,
    width: img.naturalWidth, height: img.naturalHeight })));
  const shown = images.map((image) => image.src).sort();
  if (JSON.stringify(shown) !== JSON.stringify([...expected.images].sort()))
    failures.push(`pictures on the page: ${shown.join(', ')}; expected ${expected.images.join(', ')}`);
  for (const image of images)
    if (!image.complete || image.width !== 640 || image.height !== 480)
      failures.push(`${image.src} loaded as ${image.width} x ${image.height}`);

  const text = await page.evaluate(() => document.body.innerText);
  for (const wanted of expected.texts)
    if (!text.includes(wanted)) failures.push(`missing text: ${wanted}`);

  const outside = requests.filter((url) => !url.startsWith('file:'));
  if (outside.length) failures.push(`asked for ${outside.join(', ')}`);
} finally {
  await browser.close();
}

if (failures.length) {
  for (const failure of failures) console.error(`check_export: ${failure}`);
  process.exit(1);
}
console.log(`check_export: ${expected.images.length} pictures and ${expected.texts.length} texts found`);
