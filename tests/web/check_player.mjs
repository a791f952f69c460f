// The web player in the system's Chromium: the demo catalogue played through with real key
// events, from the file system and from a local web server, every picture on the canvas at
// the program's key waits equal, pixel for pixel, to the headless shot of the same keys; and
// the player's own behaviour: a key ends the cover's pause and one typed before it does not,
// a #keys= link and the address that follows the screen, the live region equal to the text
// shot at every key wait, no axe-core violation at any of them, a tap as "any key", whole
// device pixels at every display scaling and zoom, the message when the program cannot be
// loaded, the printed order form, a catalogue without its text file.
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
import { copyFileSync, cpSync, mkdtempSync, readFileSync, rmSync, truncateSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const cases = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const failures = [];
const fail = (text) => { failures.push(text); console.error(`check_player: ${text}`); };

function shotName(n) { return String(n).padStart(4, '0') + '.png'; }
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// The text shot as the live region holds it: its lines without their leading blanks, and
// without the blank ones.
function shotTextAsMirrored(pngPath) {
  const shot = readFileSync(pngPath.replace(/\.png$/, '.txt'), 'utf8');
  return shot.split('\n').map((line) => line.replace(/^ +/, '')).filter((line) => line)
    .map((line) => line + '\n').join('');
}

// The live region against the text shot, and axe-core's violations, at one state.
async function checkText(page, pngPath, label) {
  const text = await page.evaluate(() => document.getElementById('mirror').textContent);
  const want = shotTextAsMirrored(pngPath);
  if (text !== want) fail(`${label}: the live region says ${JSON.stringify(text)}, the text shot ${JSON.stringify(want)}`);
}

async function checkAxe(page, label) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.addScriptTag({ content: axeSource });
  const violations = await page.evaluate(async () => {
    const result = await axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((v) => `${v.id} (${v.nodes.map((n) => n.target.join(' ')).join(', ')})`);
  });
  if (violations.length) fail(`${label}: axe-core finds ${violations.join('; ')}`);
}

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

// Every file the page asks for is there (the favicon too), unless `missing` is set.
async function newPage(browser, url, options = {}, missing = false) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 800 }, ...options });
  page.on('pageerror', (error) => fail(`${url}: ${error.message}`));
  page.on('response', (response) => {
    if (response.status() >= 400 && !missing) fail(`${url}: ${response.url()} answered ${response.status()}`);
  });
  page.on('requestfailed', (request) => {
    if (!request.url().startsWith('blob:') && !missing) fail(`${url}: ${request.url()} failed`);
  });
  await page.goto(url);
  return page;
}

async function openPlayer(browser, url, options) {
  const page = await newPage(browser, url, options);
  await page.click('#overlay');
  return page;
}

const shownState = (page) => page.evaluate(() => ({
  state: orlavePlayer.state, description: orlavePlayer.description, keysTyped: orlavePlayer.keysTyped,
  hash: location.hash, title: document.title, save: document.getElementById('save').disabled,
  focus: document.activeElement && document.activeElement.id }));

// The tour: at each key wait the canvas equals the headless shot, then the key is pressed
// as a real key event; at the end the last shot.
// Also at each: the live region equals the text shot; with `thorough`, axe-core finds no
// violation, the address leads to the same screen, and the order form prints as text.
async function tour(browser, url, keys, shots, label, thorough) {
  const page = await newPage(browser, url);
  if (!(await shownState(page)).save) fail(`${label}: "Save picture" is enabled before the start`);
  if (thorough) await checkAxe(page, `${label}: before the start`);
  // The thorough tour is muted: its bells are rung, but not sounded.
  if (thorough) await page.click('#mute');
  await page.click('#overlay');
  for (let i = 0; i < keys.length; ++i) {
    await waitForKeyWait(page, i);
    const shot = join(shots, shotName(i + 1));
    const difference = await canvasDiffers(page, shot);
    if (difference) fail(`${label}: before key ${i + 1} (${keys[i]}): ${difference}`);
    await checkText(page, shot, `${label}: before key ${i + 1}`);
    if (thorough) {
      await checkAxe(page, `${label}: before key ${i + 1}`);
      const { hash, description } = await shownState(page);
      const want = i ? '#keys=' + keys.slice(0, i).map(scriptWord).join(',') : '';
      if (hash !== want) fail(`${label}: before key ${i + 1} the address ends in "${hash}", not "${want}"`);
      if (description === 'Order form') await checkPrint(page, label);
    }
    await page.keyboard.press(keys[i]);
  }
  await page.waitForFunction(() => orlavePlayer.state === 'ended', null, { timeout: 60000 });
  const last = join(shots, shotName(keys.length + 1));
  const difference = await canvasDiffers(page, last);
  if (difference) fail(`${label}: at the end: ${difference}`);
  await checkText(page, last, `${label}: at the end`);
  if (thorough) await checkAxe(page, `${label}: at the end`);
  if (!(await shownState(page)).save) fail(`${label}: "Save picture" is enabled after the end`);
  const status = await page.evaluate(() => ({
    exitStatus: orlavePlayer.exitStatus, ended: document.getElementById('ended-text').textContent,
    restart: document.getElementById('restart').textContent,
    bells: orlavePlayer.log.filter((line) => line === 'bell').length, sounded: orlavePlayer.bellsSounded,
    mute: document.getElementById('mute').getAttribute('aria-pressed') }));
  if (status.exitStatus !== 0 || status.restart !== 'Start again')
    fail(`${label}: ended with ${JSON.stringify(status)}`);
  if (status.bells !== 2) fail(`${label}: ${status.bells} bells for FIRST! and LAST!`);
  if (status.sounded !== (thorough ? 0 : 2) || status.mute !== String(thorough))
    fail(`${label}: ${status.sounded} bells sounded, Mute pressed: ${status.mute}`);
  // "Start again" runs the program anew, from its cover, and the address no longer holds
  // the keys of the run that ended.
  await page.click('#restart');
  await page.waitForFunction(() => orlavePlayer.state === 'pausing' && orlavePlayer.description === 'Cover');
  const again = await shownState(page);
  if (again.hash !== '') fail(`${label}: after "Start again" the address ends in "${again.hash}"`);
  await page.close();
}

// The browser's key names as the key script's words, as the address holds them.
function scriptWord(key) {
  return { PageUp: 'PgUp', PageDown: 'PgDn', Escape: 'Esc' }[key] || key;
}

// Printed, the screen's text is all there, dark on light, without the screen and the buttons.
async function checkPrint(page, label) {
  await page.emulateMedia({ media: 'print' });
  const printed = await page.evaluate(() => {
    const style = (id) => getComputedStyle(document.getElementById(id));
    const text = document.getElementById('print-text');
    return { text: text.textContent, display: style('print-text').display, colour: style('print-text').color,
             background: getComputedStyle(document.body).backgroundColor, whiteSpace: style('print-text').whiteSpace,
             screen: style('screen-area').display, controls: style('controls').display,
             wide: text.scrollWidth > text.clientWidth + 1 };
  });
  await page.emulateMedia({ media: 'screen' });
  const mirrored = await page.evaluate(() => document.getElementById('mirror').textContent);
  // On the screen the same text can be opened, selected and copied.
  await page.click('#text-panel summary');
  const shown = await page.evaluate(() => {
    const text = document.getElementById('screen-text');
    const selection = getSelection();
    selection.selectAllChildren(text);
    return { text: text.textContent, height: text.getBoundingClientRect().height, selected: selection.toString() };
  });
  await page.click('#text-panel summary');
  const placed = (text) => text.split('\n').map((line) => line.trim()).filter((line) => line).join('\n');
  if (placed(shown.text) !== placed(mirrored) || !(shown.height > 0) || placed(shown.selected) !== placed(mirrored) ||
      !/^ +Unit 7/m.test(shown.text))
    fail(`${label}: the order form's text to copy is ${JSON.stringify(shown)}`);
  await page.focus('#screen');
  const screenText = await page.evaluate(() => document.getElementById('screen-text').textContent);
  if (printed.text !== screenText || printed.display !== 'block' || printed.colour !== 'rgb(0, 0, 0)' ||
      printed.background !== 'rgb(255, 255, 255)' || printed.screen !== 'none' || printed.controls !== 'none' ||
      printed.whiteSpace !== 'pre-wrap' || printed.wide)
    fail(`${label}: the order form prints as ${JSON.stringify(printed)}`);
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
  await tour(browser, fileUrl, cases.tourKeys, cases.tourShots, 'file://', false);
  await tour(browser, `${http}/play.html`, cases.tourKeys, cases.tourShots, 'http://', true);

  // Keys typed before the cover's pause began do not end it; a key going down during it does.
  // The browser hands the page a key only when the program waits, so a key typed while the
  // program started up reaches it inside the pause: the page is given such a key, an event
  // made before the click that starts the program, once the pause has begun.
  {
    const page = await newPage(browser, `${http}/play.html`);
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

    // The six items of the page, named as text.
    const page1 = await page.evaluate(() => ({
      description: orlavePlayer.description,
      items: [...document.querySelectorAll('#items li')].map((item) => item.textContent),
      titles: [...document.querySelectorAll('[data-key]')].map((button) => button.title).filter((t) => t) }));
    if (page1.description !== 'Page 1' || JSON.stringify(page1.items) !== JSON.stringify(cases.pageOneItems) ||
        JSON.stringify(page1.titles) !== JSON.stringify(cases.pageOneItems))
      fail(`the items of page 1 are named ${JSON.stringify(page1)}`);

    // After a click on a key button the keyboard is the screen's again: Space types Space,
    // not the button once more.
    await page.click('[data-key="PageUp"]');
    await waitForKeyWait(page, 3);
    await page.keyboard.press('Space');
    await waitForKeyWait(page, 4);
    const afterButton = await shownState(page);
    if (afterButton.focus !== 'screen' || !afterButton.hash.endsWith(',PgUp,Space'))
      fail(`Space after the PgUp button: ${JSON.stringify(afterButton)}`);
    await page.close();
  }

  // Alt+Enter before the start goes full screen and starts nothing; the full screen holds
  // the key buttons. A tap at "PRESS ANY KEY" goes on; a tap on a page of items types nothing.
  {
    const page = await newPage(browser, `${http}/play.html`, { hasTouch: true });
    await page.keyboard.press('Alt+Enter');
    await page.waitForFunction(() => document.fullscreenElement !== null);
    const full = await page.evaluate(() => {
      const button = document.querySelector('[data-key="PageDown"]').getBoundingClientRect();
      return { element: document.fullscreenElement.id, state: orlavePlayer.state,
               buttonShown: button.bottom <= innerHeight && button.width > 0 };
    });
    if (full.element !== 'player' || full.state !== 'idle' || !full.buttonShown)
      fail(`Alt+Enter before the start: ${JSON.stringify(full)}`);
    await page.tap('#start');
    await waitForKeyWait(page, 0);
    const before = await page.evaluate(() => document.getElementById('mirror').textContent);
    if (!before.includes('PRESS ANY KEY')) fail(`the first key wait says ${before}`);
    await page.tap('#screen');
    await waitForKeyWait(page, 1);
    await page.tap('#screen');
    const tapped = await shownState(page);
    if (tapped.description !== 'Page 1' || tapped.keysTyped !== 1)
      fail(`taps at PRESS ANY KEY and on page 1: ${JSON.stringify(tapped)}`);
    await page.close();
  }

  // At every display scaling and browser zoom each emulated pixel is a whole number of device
  // pixels, on whole device pixels; zooming in never makes the picture smaller. Browser zoom
  // is what the page sees of it: a larger devicePixelRatio and a smaller viewport.
  {
    const screenSize = { width: 1600, height: 1300 };
    const scalings = [{ ratio: 1 }, { ratio: 1.25 }, { ratio: 1.5 }, { ratio: 2 }, { zoom: 1.1 }, { zoom: 1.5 },
                   { ratio: 1.25, zoom: 1.5 }];
    let unzoomed = null;
    for (const { ratio = 1, zoom = 1 } of scalings) {
      const scale = ratio * zoom;
      const page = await newPage(browser, `${http}/play.html`, {
        viewport: { width: Math.round(screenSize.width / zoom), height: Math.round(screenSize.height / zoom) },
        deviceScaleFactor: scale });
      const placed = await page.evaluate(() => {
        const rect = document.getElementById('screen').getBoundingClientRect();
        return { left: rect.left * devicePixelRatio, top: rect.top * devicePixelRatio,
                 width: rect.width * devicePixelRatio, height: rect.height * devicePixelRatio };
      });
      // Layout keeps places in 64ths of a CSS pixel, which painting then snaps to device pixels.
      const whole = (x) => Math.abs(x - Math.round(x)) <= scale / 64 + 0.001;
      const perPixel = placed.width / 640;
      if (!whole(placed.left) || !whole(placed.top) || !whole(perPixel) || Math.round(perPixel) < 1 ||
          Math.abs(placed.height - 480 * perPixel) > 0.02)
        fail(`ratio ${ratio}, zoom ${zoom}: the screen is at ${JSON.stringify(placed)} device pixels`);
      if (ratio === 1 && zoom === 1) unzoomed = placed.width;
      if (ratio === 1 && zoom > 1 && placed.width < unzoomed - 0.5)
        fail(`zoom ${zoom}: the screen is ${placed.width} device pixels wide, ${unzoomed} unzoomed`);
      await page.close();
    }
  }

  // When the program cannot be loaded the page says so and offers "Try again", which works
  // once the file is there.
  for (const { file, damage, over, words } of [
    { file: 'orlave.wasm', damage: 'missing', over: 'http', words: 'orlave.wasm could not be fetched' },
    { file: 'orlave.wasm', damage: 'cut short', over: 'http', words: 'orlave.wasm is damaged or incomplete' },
    { file: 'orlave.wasm.js', damage: 'missing', over: 'file', words: 'orlave.wasm.js, the program, could not be loaded' },
  ]) {
    const folder = mkdtempSync(join(tmpdir(), 'player-'));
    const label = `${file} ${damage}`;
    try {
      cpSync(cases.site, folder, { recursive: true });
      if (damage === 'missing') rmSync(join(folder, file));
      else truncateSync(join(folder, file), 1000);
      const local = over === 'http' ? await serveFolder(folder) : null;
      const url = local ? `http://127.0.0.1:${local.address().port}/play.html`
                        : pathToFileURL(join(folder, 'play.html')).href;
      const page = await newPage(browser, url, {}, true);
      await page.click('#overlay');
      await page.waitForFunction(() => orlavePlayer.state === 'failed');
      const shown = await page.evaluate(() => ({
        text: document.getElementById('failed-text').textContent,
        retry: document.getElementById('retry').textContent,
        focus: document.activeElement.id, shown: !document.getElementById('failed').hidden }));
      if (!shown.text.includes(words) || shown.retry !== 'Try again' || shown.focus !== 'retry' || !shown.shown)
        fail(`${label}: the page shows ${JSON.stringify(shown)}`);
      await checkAxe(page, label);
      copyFileSync(join(cases.site, file), join(folder, file));
      await page.click('#retry');
      await page.waitForFunction(() => orlavePlayer.state === 'pausing' && orlavePlayer.description === 'Cover');
      await page.close();
      if (local) local.close();
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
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
    const title = await page.title();
    if (title !== `${cases.linkLabel.replace('Orlave catalogue: ', '')} – Orlave catalogue`)
      fail(`${hash}: the page is titled "${title}"`);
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
    // Two saves in a row are two files.
    const names = [];
    const both = new Promise((resolve) => page.on('download', (saving) => {
      names.push(saving.suggestedFilename());
      if (names.length === 2) resolve();
    }));
    await page.click('#save');
    await page.click('#save');
    await both;
    if (names[0] === names[1] || names[0] === download.suggestedFilename())
      fail(`three saves are named ${download.suggestedFilename()}, ${names.join(', ')}`);

    // A changed link on the open player runs the catalogue anew to the screen it names.
    await page.evaluate(() => { location.hash = '#keys=x,PgDn,4'; });
    await page.waitForFunction(() => orlavePlayer.state === 'waiting' &&
                               orlavePlayer.description === "Item 4's details, page 2");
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

  // A catalogue folder given to the open player is played in place of the page's own: here
  // one without its text file, where the program says so itself.
  {
    const page = await openPlayer(browser, `${http}/play.html`);
    await waitForKeyWait(page, 0);
    await page.setInputFiles('#catalogue-folder', cases.noTextFolder);
    await page.waitForFunction((notice) => orlavePlayer.keysTyped === 0 && orlavePlayer.state === 'waiting' &&
                               orlavePlayer.text.includes(notice), cases.noTextNotice);
    const difference = await canvasDiffers(page, join(cases.noTextShots, shotName(1)));
    if (difference) fail(`a folder without ORLAVE.CAT: ${difference}`);
    await checkText(page, join(cases.noTextShots, shotName(1)), 'a folder without ORLAVE.CAT');
    await page.close();
  }
} finally {
  server.close();
  await browser.close();
}

if (failures.length) process.exit(1);
console.log('check_player: the player matches the headless shots and behaves');
