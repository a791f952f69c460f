// The web player's figures, in the system's Chromium from a local server on 127.0.0.1:
// navigation to the first picture, wake-ups and CPU while the program waits for a key, key
// to the next frame, and the bytes of the player without the catalogue, gzipped. Each
// figure is measured in this run (the first picture and the key the medians of several);
// the goals are printed beside them. The picture page beside it: navigation to the first
// picture of the catalogue's library chosen at once, against the player's first picture;
// the pictures of PICTURES_DIR converted to PNG files in a zip, against qpx convert -j 1 of
// the same folder into OUT_DIR; its files gzipped, beyond the player's.
//
//   node web_player.mjs SITE_DIR SECONDS JSON_OUT QPX PICTURES_DIR OUT_DIR
//
// SITE_DIR is an exported catalogue with its player (build/bench/orlave/web).
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { findChromium } from './chromium.mjs';
import { serveFolder } from './static_server.mjs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

const [site, secondsText, jsonOut, qpx, picturesDir, outDir] = process.argv.slice(2);
const seconds = Number(secondsText || 10);

const server = await serveFolder(site);

// User and system time of a process's descendants (not its own), in clock ticks: the
// browser's processes are the children of this one.
function treeTicks(root) {
  const children = new Map();
  const ticks = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = Number(fields[1]);
      ticks.set(Number(name), Number(fields[11]) + Number(fields[12]));
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(name));
    } catch {}
  }
  let total = -(ticks.get(root) || 0);
  const stack = [root];
  while (stack.length) {
    const pid = stack.pop();
    total += ticks.get(pid) || 0;
    stack.push(...(children.get(pid) || []));
  }
  return total;
}

const browser = await chromium.launch({
  executablePath: findChromium(),
  args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
});
const results = {};
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
try {
  // Navigation to the first picture, five times on fresh pages (the machine may be shared):
  // the start waits for a click or a key, so the first picture of a user who starts at once
  // comes when the page is ready plus the time from the start to the picture.
  const url = `http://127.0.0.1:${server.address().port}/play.html`;
  const loads = [];
  for (let i = 0; i < 5; ++i) {
    const fresh = await browser.newPage({ viewport: { width: 1000, height: 800 } });
    await fresh.goto(url, { waitUntil: 'commit' });
    await fresh.click('#overlay');
    await fresh.waitForFunction(() => orlavePlayer.frames >= 1);
    loads.push(await fresh.evaluate(() => ({
      ready: orlavePlayer.readyMs,
      startToPicture: orlavePlayer.firstFrameMs - Math.max(orlavePlayer.startMs, orlavePlayer.readyMs),
    })));
    await fresh.close();
  }
  results.readyMs = median(loads.map((load) => load.ready));
  results.startToFirstPictureMs = median(loads.map((load) => load.startToPicture));
  results.firstPictureMs = median(loads.map((load) => load.ready + load.startToPicture));

  const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  // Every timer and animation callback of the page counts as a wake-up.
  await page.addInitScript(() => {
    window.pageWakeUps = 0;
    const wrap = (name) => {
      const original = window[name];
      window[name] = function (callback, ...rest) {
        return original.call(window, function (...args) {
          window.pageWakeUps += 1;
          return typeof callback === 'function' ? callback.apply(this, args) : undefined;
        }, ...rest);
      };
    };
    wrap('setTimeout');
    wrap('setInterval');
    wrap('requestAnimationFrame');
  });
  await page.goto(url, { waitUntil: 'commit' });
  await page.click('#overlay');

  // Past the cover (a key ends its pause) to the introduction, then page 1.
  await page.waitForFunction(() => orlavePlayer.state === 'pausing');
  await page.keyboard.press('x');
  await page.waitForFunction(() => orlavePlayer.state === 'waiting' && orlavePlayer.keysTyped === 1);
  await page.keyboard.press('x');
  await page.waitForFunction(() => orlavePlayer.state === 'waiting' && orlavePlayer.keysTyped === 2);

  // Waiting for a key: the program's wake-ups, the page's timers, the browser's CPU, once
  // the browser has finished optimising the program's code in the background (it does so
  // once, in the first seconds after the program started).
  await new Promise((resolve) => setTimeout(resolve, 3000));
  const pid = process.pid;
  const hz = Number(execFileSync('getconf', ['CLK_TCK']).toString());
  const before = await page.evaluate(() => ({ page: pageWakeUps, program: orlavePlayer.wakeUps }));
  const ticksBefore = treeTicks(pid);
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const ticksAfter = treeTicks(pid);
  const after = await page.evaluate(() => ({ page: pageWakeUps, program: orlavePlayer.wakeUps }));
  results.wakeUpsPerSecond = (after.page - before.page + after.program - before.program) / seconds;
  results.waitingCpuPercent = (100 * (ticksAfter - ticksBefore)) / hz / seconds;

  // Key to the next frame: PgDn and PgUp between pages 1 and 2.
  const delays = [];
  for (let i = 0; i < 10; ++i) {
    const key = i % 2 === 0 ? 'PageDown' : 'PageUp';
    await page.keyboard.press(key);
    await page.waitForFunction((n) => orlavePlayer.state === 'waiting' && orlavePlayer.keysTyped === n,
                               3 + i);
    delays.push(await page.evaluate(() => orlavePlayer.keyToFrameMs));
  }
  results.keyToFrameMs = median(delays);
  await page.close();

  // The picture page: the catalogue's library, chosen as soon as the page is there.
  const viewUrl = `http://127.0.0.1:${server.address().port}/view.html`;
  const firsts = [];
  for (let i = 0; i < 5; ++i) {
    const fresh = await browser.newPage({ viewport: { width: 1000, height: 800 } });
    await fresh.goto(viewUrl, { waitUntil: 'domcontentloaded' });
    await fresh.setInputFiles('#files', join(site, 'ORLAVE.QPL'));
    await fresh.waitForFunction(() => orlaveView.firstPictureMs !== null);
    firsts.push(await fresh.evaluate(() => orlaveView.firstPictureMs));
    await fresh.close();
  }
  results.viewFirstPictureMs = median(firsts);

  // Many pictures to PNG: the page's zip against qpx convert on one thread.
  const inputs = readdirSync(picturesDir).sort().map((name) => join(picturesDir, name));
  results.convertPictures = inputs.length;
  const qpxStart = performance.now();
  execFileSync(qpx, ['convert', '-j', '1', '-o', outDir, picturesDir], { stdio: 'ignore' });
  results.qpxConvertMs = performance.now() - qpxStart;
  const viewPage = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  await viewPage.goto(viewUrl);
  await viewPage.waitForFunction(() => orlaveView.ready);
  await viewPage.setInputFiles('#files', inputs);
  await viewPage.waitForFunction((n) => orlaveView.pictures.length === n && !orlaveView.busy, inputs.length,
                                 { timeout: 300000 });
  await Promise.all([viewPage.waitForEvent('download', { timeout: 300000 }), viewPage.click('#zip')]);
  results.viewConvertMs = await viewPage.evaluate(() => orlaveView.convertMs);
  await viewPage.close();
} finally {
  await browser.close();
  server.close();
}

const playerFiles = ['play.html', 'player.js', 'orlave.js', 'orlave.wasm'];
results.playerBytes = playerFiles.reduce((sum, name) => sum + readFileSync(join(site, name)).length, 0);
results.playerGzipBytes = playerFiles.reduce(
  (sum, name) => sum + gzipSync(readFileSync(join(site, name)), { level: 9 }).length, 0);

const viewFiles = ['view.html', 'view.js', 'fflate.js', 'qpxview.js', 'qpxview.wasm'];
results.viewGzipBytes = viewFiles.reduce(
  (sum, name) => sum + gzipSync(readFileSync(join(site, name)), { level: 9 }).length, 0);
const firstRatio = results.viewFirstPictureMs / results.firstPictureMs;
const convertRatio = results.viewConvertMs / results.qpxConvertMs;

const rows = [
  ['navigation to the first picture (median of 5)', `${results.firstPictureMs.toFixed(0)} ms (ready ${results.readyMs.toFixed(0)} ms, then ${results.startToFirstPictureMs.toFixed(0)} ms from the start)`, results.firstPictureMs < 150, 'under 150 ms'],
  ['wake-ups while waiting for a key', `${results.wakeUpsPerSecond.toFixed(1)} a second`, results.wakeUpsPerSecond === 0, '0'],
  ['CPU of the whole browser while waiting', `${results.waitingCpuPercent.toFixed(2)}% of one core`, results.waitingCpuPercent < 1, 'under 1%'],
  ['key to the next frame (median of 10 page turns)', `${results.keyToFrameMs.toFixed(1)} ms`, results.keyToFrameMs < 1000 / 60, 'within 16.7 ms'],
  ['player without the catalogue, gzipped', `${(results.playerGzipBytes / 1024).toFixed(0)} KB (${(results.playerBytes / 1024).toFixed(0)} KB plain)`, results.playerGzipBytes < 300 * 1024, 'under 300 KB'],
  ['picture page: navigation to a library\'s first picture, against the player\'s first picture (medians of 5)', `${results.viewFirstPictureMs.toFixed(0)} ms, ${firstRatio.toFixed(2)}x`, firstRatio <= 2, 'within 2x'],
  [`picture page: ${results.convertPictures} pictures to PNG in a zip, against qpx convert -j 1`, `${results.viewConvertMs.toFixed(0)} ms against ${results.qpxConvertMs.toFixed(0)} ms, ${convertRatio.toFixed(2)}x`, convertRatio <= 3, 'within 3x'],
  ['picture page and its program beyond the player, gzipped', `${(results.viewGzipBytes / 1024).toFixed(0)} KB`, results.viewGzipBytes < 150 * 1024, 'under 150 KB'],
];
let missed = 0;
for (const [what, figure, met, goal] of rows) {
  console.log(`web-player: ${what}: ${figure} (goal: ${goal})${met ? '' : '  GOAL MISSED'}`);
  if (!met) missed += 1;
}
if (jsonOut) writeFileSync(jsonOut, JSON.stringify(results, null, 2) + '\n');
process.exit(missed ? 1 : 0);
