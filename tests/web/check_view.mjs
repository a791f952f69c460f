// The picture page (view.html) in the system's Chromium, from the file system and from a
// local web server: the files chosen, every picture in the gallery equal, pixel for pixel,
// to what `qpx render --rgb` writes, with and without the palettes; damaged files named with
// qpx's words while the others go on; the zip of them all, its PNG files and manifests qpx
// convert's byte for byte; the large view and its PgUp/PgDn; a PNG download; no
// axe-core violation; and no request at all once the page and its program are loaded.
// Every step waits for a state the page reports (window.orlaveView), never for a time.
//
//   node check_view.mjs CASES_JSON
//
// CASES_JSON (written by view_test.sh): `site`, `files` (the folder of pictures to open),
// `pictures`, in the page's order, each { name, png, palettePng } or { name, failure }, and
// `converted`, what qpx convert made of the same files.
import { chromium } from 'playwright-core';
import { findChromium } from './chromium.mjs';
import { serveFolder } from './static_server.mjs';
import { unzipSync } from 'fflate';
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const cases = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const failures = [];
const fail = (text) => { failures.push(text); console.error(`check_view: ${text}`); };
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// Compares the canvas `selector` with PNG bytes, both decoded by the browser; gives back a
// description of the first difference, or null.
async function canvasDiffers(page, selector, png) {
  return page.evaluate(async ([selector, url]) => {
    const image = new Image();
    image.src = url;
    await image.decode();
    const screen = document.querySelector(selector);
    if (image.width !== screen.width || image.height !== screen.height)
      return `canvas ${screen.width} x ${screen.height}, qpx ${image.width} x ${image.height}`;
    const scratch = document.createElement('canvas');
    scratch.width = image.width;
    scratch.height = image.height;
    const scratchContext = scratch.getContext('2d');
    scratchContext.drawImage(image, 0, 0);
    const want = scratchContext.getImageData(0, 0, image.width, image.height).data;
    const have = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data;
    for (let i = 0; i < want.length; i += 4)
      if (want[i] !== have[i] || want[i + 1] !== have[i + 1] || want[i + 2] !== have[i + 2]) {
        const pixel = i / 4;
        return `first difference at x ${pixel % image.width}, y ${Math.floor(pixel / image.width)}`;
      }
    return null;
  }, [selector, 'data:image/png;base64,' + png.toString('base64')]);
}

// Two PNG files, decoded by the browser: a description of their first difference, or null.
async function pngsDiffer(page, one, other) {
  return page.evaluate(async (urls) => {
    const pixels = await Promise.all(urls.map(async (url) => {
      const image = new Image();
      image.src = url;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      return { width: image.width, height: image.height, data: context.getImageData(0, 0, image.width, image.height).data };
    }));
    const [a, b] = pixels;
    if (a.width !== b.width || a.height !== b.height) return `${a.width} x ${a.height} against ${b.width} x ${b.height}`;
    for (let i = 0; i < a.data.length; i += 4)
      if (a.data[i] !== b.data[i] || a.data[i + 1] !== b.data[i + 1] || a.data[i + 2] !== b.data[i + 2])
        return `first difference at pixel ${i / 4}`;
    return null;
  }, [one, other].map((png) => 'data:image/png;base64,' + png.toString('base64')));
}

async function checkAxe(page, label) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.addScriptTag({ content: axeSource });
  const violations = await page.evaluate(async () => {
    const result = await axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((v) => `${v.id} (${v.nodes.map((n) => n.target.join(' ')).join(', ')})`);
  });
  if (violations.length) fail(`${label}: axe-core finds ${violations.join('; ')}`);
}

// The gallery against qpx, `palette` telling which of its renderings: "png" (no palette
// block), "palettePng" (the blocks) or "greyPng" (the blocks on the grey palette).
async function checkGallery(page, label, palette) {
  const shown = await page.evaluate(() => orlaveView.pictures.map((picture, i) => ({
    name: picture.name, failure: picture.shownFailure, shown: !!picture.image,
    caption: document.querySelectorAll('#gallery li')[i].textContent })));
  const names = shown.map((picture) => picture.name);
  const want = cases.pictures.map((picture) => picture.name);
  if (JSON.stringify(names) !== JSON.stringify(want))
    fail(`${label}: the gallery holds ${JSON.stringify(names)}, not ${JSON.stringify(want)}`);
  for (let i = 0; i < Math.min(shown.length, cases.pictures.length); ++i) {
    const expected = cases.pictures[i];
    if (expected.failure !== undefined) {
      if (shown[i].shown || shown[i].failure !== expected.failure || !shown[i].caption.includes(expected.failure))
        fail(`${label}: ${expected.name} says "${shown[i].failure}", qpx "${expected.failure}"`);
      continue;
    }
    if (!shown[i].shown) {
      fail(`${label}: ${expected.name} is not shown: ${shown[i].failure}`);
      continue;
    }
    const difference = await canvasDiffers(page, `#gallery li:nth-child(${i + 1}) canvas`,
                                           readFileSync(expected[palette]));
    if (difference) fail(`${label}: ${expected.name} against qpx's ${palette}: ${difference}`);
  }
}

// "Download all as a zip" against what qpx convert made in `converted`: the manifests are
// qpx convert's, SHA-256 and all, each hash that of the zip's own file; each PNG is qpx
// convert's byte for byte, and shows qpx's pixels.
async function checkZip(page, label, converted) {
  const [zipped] = await Promise.all([page.waitForEvent('download'), page.click('#zip')]);
  const zip = unzipSync(readFileSync(await zipped.path()));
  const mine = JSON.parse(Buffer.from(zip['manifest.json']).toString('latin1'));
  const theirs = JSON.parse(readFileSync(join(converted, 'manifest.json'), 'latin1'));
  const csvRows = (text) => text.trimEnd().split('\n').map((line) => line.split(','));
  const mineCsv = csvRows(Buffer.from(zip['manifest.csv']).toString('latin1'));
  const theirsCsv = csvRows(readFileSync(join(converted, 'manifest.csv'), 'latin1'));
  if (mine.pictures.length !== theirs.pictures.length || mineCsv.length !== theirsCsv.length ||
      mineCsv[0].join(',') !== theirsCsv[0].join(','))
    fail(`${label}: the zip's manifest has ${mine.pictures.length} rows, qpx convert's ${theirs.pictures.length}`);
  for (let i = 0; i < Math.min(mine.pictures.length, theirs.pictures.length); ++i) {
    const row = mine.pictures[i], want = theirs.pictures[i];
    if (JSON.stringify(row) !== JSON.stringify(want))
      fail(`${label}: manifest.json row ${i + 1} is ${JSON.stringify(row)}, qpx convert's ${JSON.stringify(want)}`);
    const column = (name) => mineCsv[0].indexOf(name);
    if ((mineCsv[i + 1] || []).join(',') !== (theirsCsv[i + 1] || []).join(','))
      fail(`${label}: manifest.csv row ${i + 1} is ${mineCsv[i + 1]}, qpx convert's ${theirsCsv[i + 1]}`);
    if (row.status !== 'ok') continue;
    const png = zip[row.output];
    if (!png) {
      fail(`${label}: the zip lacks ${row.output}`);
      continue;
    }
    if (createHash('sha256').update(png).digest('hex') !== row.sha256 ||
        mineCsv[i + 1][column('sha256')] !== row.sha256 || mineCsv[i + 1][column('output')] !== row.output)
      fail(`${label}: ${row.output} is not the file the manifest describes`);
    const qpxPng = readFileSync(join(converted, want.output));
    if (Buffer.compare(Buffer.from(png), qpxPng) !== 0)
      fail(`${label}: ${row.output} (${png.length} bytes) is not qpx convert's ${want.output} (${qpxPng.length} bytes)`);
    const differs = await pngsDiffer(page, Buffer.from(png), qpxPng);
    if (differs) fail(`${label}: ${row.output} against qpx convert's ${want.output}: ${differs}`);
  }
  console.log(`check_view: ${label}: the zip holds ${Object.keys(zip).length} files, its manifest ${mine.pictures.length} rows (${mine.converted} converted, ${mine.failed} failed)`);
  // The rest of manifest.json (the options, the totals) as qpx convert's.
  const rest = (manifest) => JSON.stringify({ ...manifest, pictures: undefined });
  if (rest(mine) !== rest(theirs)) fail(`${label}: the zip's manifest.json says ${rest(mine)}, qpx convert's ${rest(theirs)}`);

}

async function checkPage(browser, url, label) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  page.on('pageerror', (error) => fail(`${label}: ${error.message}`));
  await page.goto(url);
  await page.waitForFunction(() => orlaveView.ready || orlaveView.failure !== null);
  if (await page.evaluate(() => orlaveView.failure)) fail(`${label}: ${await page.evaluate(() => orlaveView.failure)}`);
  // From here on nothing may be fetched.
  const requests = [];
  page.on('request', (request) => {
    if (!/^(blob|data):/.test(request.url())) requests.push(request.url());
  });
  await checkAxe(page, `${label}: empty`);

  const files = readdirSync(cases.files).map((name) => join(cases.files, name));
  await page.setInputFiles('#files', files);
  await page.waitForFunction((n) => orlaveView.pictures.length === n && !orlaveView.busy &&
                                    orlaveView.pictures.every((picture) => picture.shown),
                             cases.pictures.length);
  // At first with the pictures' palette blocks, as qpx render shows them; on the grey
  // palette, as --palette grey; without the blocks, as --no-palette.
  await checkGallery(page, label, 'palettePng');
  await checkAxe(page, `${label}: the gallery`);
  await page.selectOption('#colours', 'grey');
  await page.waitForFunction(() => orlaveView.colours === 'grey' && !orlaveView.busy);
  await checkGallery(page, label, 'greyPng');
  await page.selectOption('#colours', 'default');
  await page.uncheck('#palette');
  await page.waitForFunction(() => orlaveView.colours === 'default' && !orlaveView.withPalette && !orlaveView.busy);
  await checkGallery(page, label, 'png');

  // The large view from the keyboard: the first picture shown, PgDn to the next, at a whole
  // scale of device pixels; Esc back to the gallery.
  const first = cases.pictures.findIndex((picture) => picture.failure === undefined);
  await page.focus(`#gallery li:nth-child(${first + 1}) .thumb`);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('viewer').open);
  await page.keyboard.press('PageDown');
  const next = cases.pictures.findIndex((picture, i) => i > first && picture.failure === undefined);
  await page.waitForFunction((name) => document.getElementById('large-caption').textContent.startsWith(name),
                             cases.pictures[next].name);
  const difference = await canvasDiffers(page, '#large', readFileSync(cases.pictures[next].png));
  if (difference) fail(`${label}: the large view of ${cases.pictures[next].name}: ${difference}`);
  const placed = await page.evaluate(() => {
    const rect = document.getElementById('large').getBoundingClientRect();
    return { width: rect.width * devicePixelRatio, height: rect.height * devicePixelRatio };
  });
  if (placed.width % 640 !== 0 || placed.height !== placed.width * 3 / 4)
    fail(`${label}: the large view is ${JSON.stringify(placed)} device pixels`);
  await checkAxe(page, `${label}: the large view`);
  // Its PNG is the picture.
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#large-save')]);
  const saved = await canvasDiffers(page, '#large', readFileSync(await download.path()));
  if (saved) fail(`${label}: the downloaded PNG: ${saved}`);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.getElementById('viewer').open);

  // All of them as a zip, on the colours qpx convert uses by default, then as
  // qpx convert --palette grey --no-palette.
  await page.check('#palette');
  await page.waitForFunction(() => orlaveView.withPalette && !orlaveView.busy);
  await checkZip(page, label, cases.converted);
  await page.selectOption('#colours', 'grey');
  await page.uncheck('#palette');
  await page.waitForFunction(() => orlaveView.colours === 'grey' && !orlaveView.withPalette && !orlaveView.busy);
  await checkZip(page, `${label} on grey without palette blocks`, cases.convertedGrey);

  if (requests.length) fail(`${label}: requests after the page was loaded: ${requests.join(', ')}`);
  await page.close();
}

const browser = await chromium.launch({
  executablePath: findChromium(),
  args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync', '--disable-quic'],
});
const server = await serveFolder(cases.site);
try {
  await checkPage(browser, pathToFileURL(join(cases.site, 'view.html')).href, 'file://');
  await checkPage(browser, `http://127.0.0.1:${server.address().port}/view.html`, 'http://');
} finally {
  server.close();
  await browser.close();
}

if (failures.length) process.exit(1);
console.log('check_view: every picture is the one qpx renders');
