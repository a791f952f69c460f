// The web player in the system's Chromium: the demo catalogue played through with real key
// events, from the file system and from a local web server, every picture on the canvas at
// the program's key waits equal, pixel for pixel, to the headless shot of the same keys; and
// the player's own behaviour: a key ends the cover's pause and one typed before it does not,
// a #keys= link, the text mirrored for screen readers, a catalogue without its text file.
// Every step waits for a state the page reports (window.orlavePlayer), never for a time.
//
//   node check_player.mjs CASES_JSON
//
// CASES_JSON (written by player_test.sh) names the folders: `site` (the demo catalogue's
// export), `tourShots` with `tourKeys`, `linkShots` with `linkKeys`, `noTextSite` and
// `noTextShots`.
import { chromium } from 'playwright-core';
import { findChromium } from './chromium.mjs';
import { serveFolder } from './static_server.mjs';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const cases = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const failures = [];
const fail = (text) => { failures.push(text); console.error(`check_player: ${text}`); };

function shotName(n) { return String(n).padStart(4, '0') + '.png'; }

// Compares the canvas with a PNG shot, both decoded by the browser; gives back a
// description of the first difference, or null.
async function canvasDiffers(page, pngPath) {
  return canvasDiffersFromBytes(page, readFileSync(pngPath));
}

async function canvasDiffersFromBytes(page, png) {
  const dataUrl = 'data:image/png;base64,' + png.toString('base64');
  return page.evaluate(async (url) => {
    const image = new Image();
    image.src = url;
    await image.decode();
    const screen = document.getElementById('screen');
    if (image.width !== screen.width || image.height !== screen.height)
      return `canvas ${screen.width} x ${screen.height}, shot ${image.width} x ${image.height}`;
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
  }, dataUrl);
}

async function waitForKeyWait(page, keysTyped) {
  await page.waitForFunction((n) => orlavePlayer.keysTyped === n &&
                                    (orlavePlayer.state === 'waiting' || orlavePlayer.state === 'ended'),
                             keysTyped, { timeout: 60000 });
}

async function openPlayer(browser, url) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  page.on('pageerror', (error) => fail(`${url}: ${error.message}`));
  await page.goto(url);
  await page.click('#overlay');
  return page;
}

// The tour: at each key wait the canvas equals the headless shot, then the key is pressed
// as a real key event; at the end the last shot.
async function tour(browser, url, keys, shots, label) {
  const page = await openPlayer(browser, url);
  for (let i = 0; i < keys.length; ++i) {
    await waitForKeyWait(page, i);
    const difference = await canvasDiffers(page, join(shots, shotName(i + 1)));
    if (difference) fail(`${label}: before key ${i + 1} (${keys[i]}): ${difference}`);
    await page.keyboard.press(keys[i]);
  }
  await page.waitForFunction(() => orlavePlayer.state === 'ended', null, { timeout: 60000 });
  const difference = await canvasDiffers(page, join(shots, shotName(keys.length + 1)));
  if (difference) fail(`${label}: at the end: ${difference}`);
  const status = await page.evaluate(() => ({
    exitStatus: orlavePlayer.exitStatus, ended: document.getElementById('ended-text').textContent,
    restart: document.getElementById('restart').textContent,
    bells: orlavePlayer.log.filter((line) => line === 'bell').length }));
  if (status.exitStatus !== 0 || status.restart !== 'Start again')
    fail(`${label}: ended with ${JSON.stringify(status)}`);
  if (status.bells !== 2) fail(`${label}: ${status.bells} bells for FIRST! and LAST!`);
  // "Start again" runs the program anew, from its cover.
  await page.click('#restart');
  await page.waitForFunction(() => orlavePlayer.state === 'pausing' && orlavePlayer.description === 'Cover');
  await page.close();
}

const browser = await chromium.launch({
  executablePath: findChromium(),
  args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync', '--disable-quic',
         '--autoplay-policy=no-user-gesture-required'],
});
const server = await serveFolder(cases.site);
const http = `http://127.0.0.1:${server.address().port}`;
const fileUrl = pathToFileURL(join(cases.site, 'play.html')).href;
try {
  // The whole catalogue, twice.
  await tour(browser, fileUrl, cases.tourKeys, cases.tourShots, 'file://');
  await tour(browser, `${http}/play.html`, cases.tourKeys, cases.tourShots, 'http://');

  // Keys typed before the cover's pause began do not end it; a key going down during it does.
  // The browser hands the page a key only when the program waits, so a key typed while the
  // program started up reaches it inside the pause: the page is given such a key, an event
  // made before the click that starts the program, once the pause has begun.
  {
    const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
    page.on('pageerror', (error) => fail(`typed ahead: ${error.message}`));
    await page.goto(`${http}/play.html`);
    await page.evaluate(() => {
      window.typedAhead = new KeyboardEvent('keydown', { key: 'x', code: 'KeyX', bubbles: true, cancelable: true });
    });
    await page.click('#overlay');
    await page.waitForFunction(() => orlavePlayer.state === 'pausing' && orlavePlayer.asleep);
    const wakeUps = await page.evaluate(() => {
      document.dispatchEvent(typedAhead);
      return orlavePlayer.wakeUps;
    });
    // The key woke the program, which took it and waits again: still in the pause.
    await page.waitForFunction((n) => orlavePlayer.wakeUps >= n && orlavePlayer.asleep, wakeUps);
    const after = await page.evaluate(() => ({ state: orlavePlayer.state, log: orlavePlayer.log }));
    if (after.state !== 'pausing')
      fail(`a key typed before the cover's pause: the program is ${after.state}, its log says ${after.log.join('; ')}`);
    await page.keyboard.press('Shift');
    await waitForKeyWait(page, 1);
    const log = await page.evaluate(() => orlavePlayer.log);
    if (log.filter((line) => line.startsWith('pause')).join('; ') !== 'pause ended by a key')
      fail(`cover pause: the log says ${log.join('; ')}`);

    // A key the program takes does nothing else in the browser; a browser shortcut is left
    // to the browser, and the program does not see it.
    await page.evaluate(() => {
      window.keysSeen = [];
      window.addEventListener('keydown', (event) => keysSeen.push([event.key, event.defaultPrevented]));
    });
    await page.keyboard.press('Control+KeyF');
    await page.keyboard.press('PageDown');
    await waitForKeyWait(page, 2);
    const seen = await page.evaluate(() => JSON.stringify(keysSeen));
    if (seen !== JSON.stringify([['Control', false], ['f', false], ['PageDown', true]]))
      fail(`keys and what the browser may do with them: ${seen}`);
    await page.close();
  }

  // A link's keys lead to the screen it names; the item's text is in the live region.
  {
    const hash = '#keys=' + cases.linkKeys.join(',');
    const page = await openPlayer(browser, `${http}/play.html${hash}`);
    await waitForKeyWait(page, cases.linkKeys.length);
    const difference = await canvasDiffers(page, join(cases.linkShots, shotName(cases.linkKeys.length + 1)));
    if (difference) fail(`${hash}: ${difference}`);
    const shown = await page.evaluate(() => ({
      label: document.getElementById('screen').getAttribute('aria-label'),
      live: document.getElementById('mirror').getAttribute('aria-live'),
      text: document.getElementById('mirror').textContent }));
    if (shown.label !== cases.linkLabel) fail(`${hash}: the canvas is named "${shown.label}"`);
    if (shown.live !== 'polite') fail(`${hash}: the mirrored text is no live region`);
    for (const line of cases.linkText)
      if (!shown.text.includes(line)) fail(`${hash}: the live region lacks "${line}"`);
    // "Save picture" downloads the screen as a PNG, the same picture.
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save')]);
    const saved = readFileSync(await download.path());
    if (!download.suggestedFilename().endsWith('.png'))
      fail(`Save picture: named ${download.suggestedFilename()}`);
    const savedDifference = await canvasDiffersFromBytes(page, saved);
    if (savedDifference) fail(`Save picture: ${savedDifference}`);
    await page.close();
  }

  // Without ORLAVE.CAT the program says so itself, from an exported folder on the disk.
  {
    const page = await openPlayer(browser, pathToFileURL(join(cases.noTextSite, 'play.html')).href);
    await waitForKeyWait(page, 0);
    const difference = await canvasDiffers(page, join(cases.noTextShots, shotName(1)));
    if (difference) fail(`without ORLAVE.CAT: ${difference}`);
    const text = await page.evaluate(() => document.getElementById('mirror').textContent);
    if (!text.includes(cases.noTextNotice)) fail(`without ORLAVE.CAT the live region says: ${text}`);
    await page.close();
  }
} finally {
  server.close();
  await browser.close();
}

if (failures.length) process.exit(1);
console.log('check_player: the player matches the headless shots and behaves');
