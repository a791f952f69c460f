// The catalogue's player page: loads the program (orlave.js and its orlave.wasm) and the
// catalogue's two files, starts it after a click or a key, and is the program's screen,
// keyboard and bell (see player_library.js and web_backend.cpp).
//
// From a web server the wasm and the catalogue files are fetched. A page opened from the
// file system may fetch nothing, so there they come as scripts: orlave.wasm.js and
// catalogue.js, each a list of orlavePlayerFile(name, base64) calls.
//
// window.orlavePlayer tells tests and benchmarks what the program is doing: `state` is
// "idle", "loading", "failed" (the program could not be loaded), "running", "waiting" (for a
// key), "pausing", "ringing" or "ended"; `keysTyped` counts the keys the program was given,
// `frames` the pictures put on the canvas, `wakeUps` the times the program was woken; `asleep`
// is true while it is suspended, so that a test knows when the program has dealt with an
// event and waits again; `text` is the text of the live region, `scale` the device pixels of
// one emulated pixel, `bellsSounded` the bells that were not muted. For the benchmarks, on the clock that starts with the navigation:
// `readyMs` (program compiled, files loaded), `startMs` (the click or key that started it)
// and `firstFrameMs`; `keyToFrameMs` from the last key the program took to the next picture.
'use strict';
(function () {
  const kCatalogueFiles = ['ORLAVE.QPL', 'ORLAVE.CAT'];
  const kStates = ['running', 'waiting', 'pausing', 'ringing'];
  // KeyAction of web_keys.h.
  const kLeaveToBrowser = 0, kTypeKey = 1, kModifierDown = 2, kToggleFullscreen = 3,
        kSaveScreen = 4;
  // The catalogue text file: lines of 73 bytes, the first 70 shown; the first line of item
  // `item` (1 to 6) of page `page` is line 96 * page + 16 * item - 95 (viewer/fixed_parts.h).
  const kLineBytes = 73, kLineCharacters = 70;
  // Code page 437 from 128 on; below, ASCII.
  const kCodePage437High = 'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐' +
                           '└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';

  const $ = (id) => document.getElementById(id);
  const player = $('player');
  const canvas = $('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const area = $('screen-area');
  const overlay = $('overlay');
  const startButton = $('start');
  const progress = $('progress');
  const progressBar = $('progress-bar');
  const failedPanel = $('failed');
  const failedText = $('failed-text');
  const endedPanel = $('ended');
  const endedText = $('ended-text');
  const mirror = $('mirror');
  const screenText = $('screen-text');
  const printTitle = $('print-title');
  const printText = $('print-text');
  const itemList = $('items');
  const saveButton = $('save');
  const muteButton = $('mute');
  const fullscreenButton = $('fullscreen');

  const status = {
    state: 'idle', keysTyped: 0, frames: 0, exitStatus: null, description: '', text: '',
    scale: 0, bellsSounded: 0, log: [], errors: [], asleep: false, readyMs: null, startMs: null,
    firstFrameMs: null, wakeUps: 0, keyToFrameMs: null,
  };
  let lastKeyMs = null; // when the last key the program took went down
  window.orlavePlayer = status;

  const embedded = {};
  window.orlavePlayerFile = function (name, base64) { embedded[name] = base64; };

  let program = null; // the running module
  let run = 0; // counts the program's runs: a run that was given up on gives back nothing
  let sleeper = null; // { wakeUp, endOnKeyDown, timer } while the program is suspended
  let audio = null;
  let image = null;
  let muted = false;
  let linkWords = []; // the keys typed at the program's key waits, as the address has them
  let files = {}; // the catalogue's files the program runs with
  let ownFiles = null; // those of a catalogue folder the visitor gave, in place of the page's

  function setState(state) {
    status.state = state;
    document.body.dataset.state = state;
    // A picture to save exists only while the program shows one.
    saveButton.disabled = !kStates.includes(state) || status.frames === 0;
  }

  function decodeBase64(text) {
    const bytes = atob(text);
    const out = new Uint8Array(bytes.length);
    for (let i = 0; i < bytes.length; ++i) out[i] = bytes.charCodeAt(i);
    return out;
  }

  function loadScript(src) {
    return new Promise((resolve) => {
      const script = document.createElement('script');
      script.src = src;
      script.onload = () => { script.remove(); resolve(true); };
      script.onerror = () => { script.remove(); resolve(false); };
      document.head.appendChild(script);
    });
  }

  // ---- loading -----------------------------------------------------------------------------

  function showProgress(text, fraction) {
    progress.textContent = text;
    progressBar.hidden = fraction === undefined;
    if (fraction !== undefined) progressBar.value = fraction;
  }

  // orlave.wasm, its bytes counted as they come for the progress shown after the start.
  async function fetchWasm(again) {
    let response;
    try {
      response = await fetch('orlave.wasm', again ? { cache: 'reload' } : {});
    } catch (error) {
      throw new Error('orlave.wasm could not be fetched (the network or the server failed).');
    }
    if (!response.ok)
      throw new Error(`orlave.wasm could not be fetched (the server answered ${response.status}).`);
    const total = Number(response.headers.get('Content-Length')) || 0;
    const chunks = [];
    let received = 0;
    try {
      const reader = response.body.getReader();
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        chunks.push(value);
        received += value.length;
        if (total) loadProgress = Math.min(1, received / total);
        if (status.state === 'loading') showLoading();
      }
    } catch (error) {
      throw new Error('orlave.wasm came only in part (the connection broke off).');
    }
    const bytes = new Uint8Array(received);
    let at = 0;
    for (const chunk of chunks) { bytes.set(chunk, at); at += chunk.length; }
    return compileWasm(bytes);
  }

  async function compileWasm(bytes) {
    try {
      return await WebAssembly.compile(bytes);
    } catch (error) {
      throw new Error('orlave.wasm is damaged or incomplete: the browser cannot run it.');
    }
  }

  let loadProgress;
  const fromFileSystem = location.protocol === 'file:';
  // Gives back { files, compiled } or { error }, a sentence for the visitor.
  async function load(again) {
    loadProgress = undefined;
    try {
      const loadedFiles = {};
      let compiled;
      if (fromFileSystem) {
        const [wasmScript] = await Promise.all([
          embedded['orlave.wasm'] ? true : loadScript('orlave.wasm.js'),
          embedded[kCatalogueFiles[0]] ? true : loadScript('catalogue.js'),
          typeof window.OrlaveModule === 'function' ? true : loadScript('orlave.js')]);
        if (!wasmScript || !embedded['orlave.wasm'])
          throw new Error('orlave.wasm.js, the program, could not be loaded.');
        compiled = await compileWasm(decodeBase64(embedded['orlave.wasm']));
        for (const name of kCatalogueFiles)
          if (embedded[name] !== undefined) loadedFiles[name] = decodeBase64(embedded[name]);
      } else {
        const [, module, ...bodies] = await Promise.all([
          typeof window.OrlaveModule === 'function' ? true : loadScript('orlave.js'),
          fetchWasm(again),
          ...kCatalogueFiles.map((name) => fetch(name).then(
            (response) => (response.ok ? response.arrayBuffer() : null), () => null)),
        ]);
        compiled = module;
        kCatalogueFiles.forEach((name, i) => {
          if (bodies[i]) loadedFiles[name] = new Uint8Array(bodies[i]);
        });
      }
      if (typeof window.OrlaveModule !== 'function')
        throw new Error('orlave.js, the program\'s script, could not be loaded.');
      status.readyMs = performance.now();
      return { files: loadedFiles, compiled };
    } catch (error) {
      return { error: error.message };
    }
  }
  // Started at once, so that the program is compiled and the files are there by the time
  // the user starts.
  let loaded = load(false);

  function showLoading() {
    const percent = loadProgress === undefined ? '' : ` ${Math.floor(loadProgress * 100)} %`;
    showProgress(`Loading the catalogue…${percent}`, loadProgress);
  }

  function showFailure(message) {
    run += 1;
    program = null;
    setState('failed');
    overlay.hidden = true;
    endedPanel.hidden = true;
    failedText.textContent = `The catalogue could not be started. ${message}`;
    failedPanel.hidden = false;
    canvas.setAttribute('aria-label', 'Orlave catalogue: could not be started');
    $('retry').focus();
  }

  // ---- the screen --------------------------------------------------------------------------

  // The largest whole scale of 640 x 480 in device pixels that fits, kept at 4:3 whatever the
  // frame's own size (a text screen of 640 x 400 is stretched as a monitor showed it), and
  // placed on whole device pixels, so that each emulated pixel is a whole number of device
  // pixels at any browser zoom and display scaling; smaller than one, the largest 4:3 that
  // fits.
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.floor(area.clientWidth * ratio), height = Math.floor(area.clientHeight * ratio);
    const scale = Math.floor(Math.min(width / 640, height / 480));
    let w = 640 * scale, h = 480 * scale;
    if (scale < 1) {
      w = Math.max(1, Math.min(width, Math.floor(height * 4 / 3)));
      h = Math.floor(w * 3 / 4);
    }
    status.scale = scale;
    canvas.style.width = `${w / ratio}px`;
    canvas.style.height = `${h / ratio}px`;
    canvas.style.left = `${Math.floor((width - w) / 2) / ratio}px`;
    canvas.style.top = `${Math.floor((height - h) / 2) / ratio}px`;
  }
  // Browser zoom and a move to a screen of another scaling change devicePixelRatio, not
  // always the size of the area.
  function followPixelRatio() {
    const query = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener('change', () => { layout(); followPixelRatio(); }, { once: true });
  }
  // The area's size in device pixels changes with both.
  const resized = new ResizeObserver(layout);
  try {
    resized.observe(area, { box: 'device-pixel-content-box' });
  } catch (error) {
    resized.observe(area);
  }
  window.addEventListener('resize', layout);
  followPixelRatio();

  function present(rgb, width, height) {
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    if (!image || image.width !== width || image.height !== height)
      image = context.createImageData(width, height);
    const rgba = image.data;
    for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
      rgba[j] = rgb[i];
      rgba[j + 1] = rgb[i + 1];
      rgba[j + 2] = rgb[i + 2];
      rgba[j + 3] = 255;
    }
    context.putImageData(image, 0, 0);
    status.frames += 1;
    if (status.frames === 1) {
      overlay.hidden = true;
      setState(status.state);
    }
    // Both on the clock that starts with the navigation.
    if (status.firstFrameMs === null) status.firstFrameMs = performance.now();
    if (lastKeyMs !== null) {
      status.keyToFrameMs = performance.now() - lastKeyMs;
      lastKeyMs = null;
    }
  }

  // Names of saved pictures: the second of the save, and a count within it.
  let lastStamp = '', savedInStamp = 0;
  function savePicture() {
    if (saveButton.disabled) return;
    const stamp = new Date().toISOString().replace(/[-:]/g, '').replace(/\..*/, '');
    savedInStamp = stamp === lastStamp ? savedInStamp + 1 : 1;
    lastStamp = stamp;
    const name = savedInStamp === 1 ? `orlave-${stamp}.png` : `orlave-${stamp}-${savedInStamp}.png`;
    canvas.toBlob((blob) => {
      if (!blob) return;
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 0);
    }, 'image/png');
  }

  // The whole player goes full screen, its keys with it: a touch screen has no others.
  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (player.requestFullscreen) player.requestFullscreen().catch(() => {});
  }
  document.addEventListener('fullscreenchange', () => {
    fullscreenButton.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
    layout();
  });

  // ---- the bell ----------------------------------------------------------------------------

  function halfCosine(from, to, points) {
    const curve = new Float32Array(points);
    for (let i = 0; i < points; ++i)
      curve[i] = from + (to - from) * (0.5 - 0.5 * Math.cos(Math.PI * i / (points - 1)));
    return curve;
  }

  // The audio context runs only while a bell sounds: a running one renders silence
  // all the time.
  let bellsSounding = 0;
  function bell(hz, seconds, rampSeconds, loudness) {
    if (muted) return;
    status.bellsSounded += 1;
    // Made at the first bell, not at the start, where it would hold up the first picture by
    // tens of milliseconds; the click or key that started the program lets it sound.
    if (!audio && window.AudioContext) {
      try { audio = new AudioContext(); } catch (error) { audio = null; }
    }
    if (!audio) return;
    bellsSounding += 1;
    audio.resume().then(() => sound(hz, seconds, rampSeconds, loudness),
                        () => { bellsSounding -= 1; });
  }

  function sound(hz, seconds, rampSeconds, loudness) {
    const start = audio.currentTime + 0.005;
    const oscillator = audio.createOscillator();
    oscillator.type = 'square';
    oscillator.frequency.value = hz;
    const gain = audio.createGain();
    gain.gain.setValueAtTime(0, start);
    gain.gain.setValueCurveAtTime(halfCosine(0, loudness, 16), start, rampSeconds);
    gain.gain.setValueCurveAtTime(halfCosine(loudness, 0, 16), start + seconds - rampSeconds,
                                  rampSeconds);
    oscillator.connect(gain).connect(audio.destination);
    oscillator.onended = () => {
      bellsSounding -= 1;
      if (bellsSounding === 0) audio.suspend();
    };
    oscillator.start(start);
    oscillator.stop(start + seconds);
  }

  function setMuted(on) {
    muted = on;
    muteButton.setAttribute('aria-pressed', String(on));
    try { localStorage.setItem('orlave-muted', on ? '1' : ''); } catch (error) {}
  }
  try { setMuted(localStorage.getItem('orlave-muted') === '1'); } catch (error) {}

  // ---- waiting and keys --------------------------------------------------------------------

  function sleep(timeoutMs, endOnKeyDown, wakeUp) {
    sleeper = { wakeUp, endOnKeyDown, timer: null };
    status.asleep = true;
    if (timeoutMs >= 0) sleeper.timer = setTimeout(() => wake(0), timeoutMs);
  }

  function wake(byKey) {
    const waiting = sleeper;
    if (!waiting) return;
    sleeper = null;
    status.asleep = false;
    status.wakeUps += 1;
    if (waiting.timer !== null) clearTimeout(waiting.timer);
    waiting.wakeUp(byKey);
  }

  function modifierBits(event) {
    const held = (name) => (event.getModifierState ? event.getModifierState(name) : false);
    return (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
           (held('AltGraph') ? 8 : 0) | (event.metaKey ? 16 : 0);
  }

  // Hands one key to the program with the moment it went down, `timeStamp` of its event (on
  // the clock of performance.now(), the program's own): the page is handed an event only
  // while the program waits, so a key typed while it ran comes late, maybe inside a pause
  // that it must not end. Gives back what the program made of the key.
  function typeKey(key, code, modifiers, arrivalMs) {
    if (!program) return kLeaveToBrowser;
    program.stringToUTF8(key, program._OrlaveWebKeyText(0), 64);
    program.stringToUTF8(code, program._OrlaveWebKeyText(1), 64);
    return program._OrlaveWebKeyDown(modifiers, arrivalMs);
  }

  function afterKey(action) {
    if (action === kToggleFullscreen) toggleFullscreen();
    else if (action === kSaveScreen) savePicture();
    if ((action === kTypeKey || action === kModifierDown || action === kSaveScreen) && sleeper &&
        sleeper.endOnKeyDown)
      wake(1);
  }

  // A key of the page's own buttons or a tap, typed as the keyboard would type it.
  function typeButtonKey(key, timeStamp) {
    const code = key === ' ' ? 'Space' : key.length === 1 ? 'Digit' + key : key;
    const action = typeKey(key, code, 0, timeStamp);
    if (action === kTypeKey) lastKeyMs = timeStamp;
    afterKey(action);
  }

  document.addEventListener('keydown', (event) => {
    if (status.state === 'idle') {
      if (['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'Tab'].includes(event.key)) return;
      if (event.key === 'Enter' && event.altKey) {
        event.preventDefault();
        toggleFullscreen();
        return;
      }
      // The browser's own keys (its shortcuts, reload, full screen) start nothing.
      if (event.ctrlKey || event.altKey || event.metaKey || /^F\d+$/.test(event.key)) return;
      event.preventDefault();
      start();
      return;
    }
    if (!program || !kStates.includes(status.state)) return;
    if (event.target instanceof HTMLButtonElement && (event.key === 'Enter' || event.key === ' '))
      return; // the button's own click
    if (event.target instanceof HTMLElement && event.target.closest('#text-panel')) return;
    const action = typeKey(event.key, event.code, modifierBits(event), event.timeStamp);
    if (action === kSaveScreen) printScreenWentDown = true;
    if (action === kTypeKey) lastKeyMs = event.timeStamp;
    if (action !== kLeaveToBrowser && action !== kModifierDown) event.preventDefault();
    afterKey(action);
  });
  // Print Screen gives no keydown in some browsers, only a keyup.
  let printScreenWentDown = false;
  document.addEventListener('keyup', (event) => {
    if (event.key !== 'PrintScreen') return;
    if (!printScreenWentDown && program) savePicture();
    printScreenWentDown = false;
  });

  // After a click or a tap on one of the controls the keyboard goes back to the screen, so
  // that Space or Enter types a key for the program and does not press the control again.
  // A control worked from the keyboard (event.detail 0) keeps the focus.
  function giveKeysBack(event) {
    if (event.detail > 0 && program) canvas.focus({ preventScroll: true });
  }
  for (const button of document.querySelectorAll('[data-key]')) {
    button.addEventListener('click', (event) => {
      if (status.state === 'idle') { start(); return; }
      typeButtonKey(button.dataset.key, event.timeStamp);
      giveKeysBack(event);
    });
  }
  fullscreenButton.addEventListener('click', (event) => { toggleFullscreen(); giveKeysBack(event); });
  saveButton.addEventListener('click', (event) => { savePicture(); giveKeysBack(event); });
  muteButton.addEventListener('click', (event) => { setMuted(!muted); giveKeysBack(event); });
  overlay.addEventListener('click', () => start());
  $('restart').addEventListener('click', () => { setLink([]); start(); });
  $('retry').addEventListener('click', () => {
    loaded = load(true);
    start();
  });

  // A tap or click on the screen is "any key" where the program waits for one; on a page of
  // items, where only the keys of the buttons do something, it types nothing.
  canvas.addEventListener('click', (event) => {
    if (!program || !(status.state === 'waiting' || status.state === 'pausing')) return;
    if (/^(Page \d+|Cover)$/.test(status.description) && status.state === 'waiting') return;
    typeButtonKey(' ', event.timeStamp);
  });

  // ---- a catalogue folder of the visitor's ----------------------------------------------

  // A folder dropped on the page or chosen: its ORLAVE.QPL and ORLAVE.CAT, in any letter case,
  // in place of the page's own, and the catalogue run anew with them. A file that is not there
  // is missing for the program too, which says so as it does on the desktop.
  async function playFolder(list) {
    const found = {};
    for (const file of list) {
      const name = file.name.toUpperCase();
      if (kCatalogueFiles.includes(name) && !found[name]) found[name] = new Uint8Array(await file.arrayBuffer());
    }
    if (!Object.keys(found).length) {
      $('note').textContent = 'There is no ORLAVE.QPL or ORLAVE.CAT in what was given: the catalogue goes on as it was.';
      return;
    }
    $('note').textContent = `Playing the catalogue of ${Object.keys(found).join(' and ')} given.`;
    ownFiles = found;
    setLink([]);
    if (status.state === 'loading') await loaded;
    start();
  }

  async function droppedFiles(items) {
    const out = [];
    async function walk(entry) {
      if (entry.isFile) {
        out.push(await new Promise((resolve, reject) => entry.file(resolve, reject)));
      } else if (entry.isDirectory) {
        const reader = entry.createReader();
        for (;;) {
          const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
          if (!batch.length) break;
          for (const child of batch) await walk(child);
        }
      }
    }
    const entries = [...items].map((item) => (item.webkitGetAsEntry ? item.webkitGetAsEntry() : null));
    for (const entry of entries) if (entry) await walk(entry);
    return out;
  }

  $('catalogue-folder').addEventListener('change', (event) => {
    const chosen = [...event.target.files];
    event.target.value = '';
    playFolder(chosen);
  });
  player.addEventListener('dragover', (event) => {
    event.preventDefault();
    player.classList.add('dropping');
  });
  player.addEventListener('dragleave', (event) => {
    if (event.target === player) player.classList.remove('dropping');
  });
  player.addEventListener('drop', async (event) => {
    event.preventDefault();
    player.classList.remove('dropping');
    const items = event.dataTransfer.items;
    playFolder(items && items.length && items[0].webkitGetAsEntry ? await droppedFiles(items)
                                                                    : [...event.dataTransfer.files]);
  });

  // ---- the address -------------------------------------------------------------------------

  // "#keys=x,PgDn,3": the keys of a link, typed as the program waits for them, in the words
  // of the headless key script (blanks for the commas).
  function linkKeys() {
    const match = /^#keys=(.*)$/.exec(location.hash);
    if (!match) return '';
    try {
      return decodeURIComponent(match[1]).split(',').join(' ');
    } catch (error) {
      return match[1].split(',').join(' ');
    }
  }

  // The address follows the screen: the keys typed so far, as a link that leads back to it.
  function setLink(words) {
    linkWords = words;
    const hash = words.length ? '#keys=' + words.map(encodeURIComponent).join(',') : '';
    if (location.hash !== hash && (hash || location.hash))
      history.replaceState(history.state, '', location.pathname + location.search + hash);
  }

  // A link changed on an open player: the catalogue is run anew to the screen it names.
  window.addEventListener('hashchange', () => {
    if (status.state === 'idle' || status.state === 'loading') return;
    start();
  });

  // ---- text for readers --------------------------------------------------------------------

  function fromCodePage437(bytes) {
    let text = '';
    for (const byte of bytes)
      text += byte >= 128 ? kCodePage437High[byte - 128] : byte >= 32 ? String.fromCharCode(byte) : ' ';
    return text;
  }

  // The first line of each item of page `page` in the catalogue text file: its name.
  function itemNames(page) {
    const catalogueText = files['ORLAVE.CAT'];
    const names = [];
    if (!catalogueText) return names;
    for (let item = 1; item <= 6; ++item) {
      const offset = (96 * page + 16 * item - 96) * kLineBytes;
      if (offset + kLineCharacters > catalogueText.length) break;
      const name = fromCodePage437(catalogueText.subarray(offset, offset + kLineCharacters)).trim();
      if (name) names.push(name);
    }
    return names;
  }

  function showItemNames(description) {
    const page = /^Page (\d+)$/.exec(description);
    const names = page ? itemNames(Number(page[1])) : [];
    itemList.replaceChildren(...names.map((name) => {
      const entry = document.createElement('li');
      entry.textContent = name;
      return entry;
    }));
    itemList.hidden = names.length === 0;
    document.querySelectorAll('[data-key]').forEach((button) => {
      const n = Number(button.dataset.key);
      if (n >= 1 && n <= 6) button.title = names[n - 1] || '';
    });
  }

  // The text that can be seen on the screen, as the text shot has it (`shot`, one line a row):
  // read out without the blanks that place it and the empty rows; to copy and to print in
  // its places, less the empty rows about it and the margin all its lines share.
  function showText(shot) {
    const lines = shot.split('\n');
    const read = lines.map((line) => line.replace(/^ +/, '')).filter((line) => line)
      .map((line) => line + '\n').join('');
    const filled = lines.filter((line) => line.trim());
    const margin = Math.min(...filled.map((line) => /^ */.exec(line)[0].length));
    const first = lines.findIndex((line) => line.trim());
    const last = lines.length - 1 - [...lines].reverse().findIndex((line) => line.trim());
    const placed = filled.length ? lines.slice(first, last + 1).map((line) => line.slice(margin)).join('\n') + '\n' : '';
    status.text = read;
    mirror.textContent = read;
    screenText.textContent = placed;
    printText.textContent = placed;
  }

  // ---- the run -----------------------------------------------------------------------------

  const programSide = {
    sleep,
    present,
    bell,
    state(state, keysTyped) {
      status.keysTyped = keysTyped;
      setState(kStates[state] || 'running');
    },
    describe(description) {
      status.description = description;
      canvas.setAttribute('aria-label', `Orlave catalogue: ${description}`);
      document.title = `${description} – Orlave catalogue`;
      printTitle.textContent = `Orlave catalogue – ${description}`;
      showItemNames(description);
    },
    mirrorText: showText,
    keyTaken(word) {
      if (word) setLink([...linkWords, word]);
    },
    log(text) {
      status.log.push(text);
    },
    ended(exitStatus) {
      status.exitStatus = exitStatus;
      program = null;
      // A run that failed says why, as the program said it on its standard error (the
      // parcel buffer that cannot be had, an error report).
      const why = status.errors.length ? `: ${status.errors[status.errors.length - 1]}` : '.';
      endedText.textContent = exitStatus === 0 ? 'The catalogue has ended.'
                                               : `The catalogue ended with status ${exitStatus}${why}`;
      endedPanel.hidden = false;
      overlay.hidden = true;
      canvas.setAttribute('aria-label', 'Orlave catalogue: ended');
      document.title = 'Orlave catalogue';
      setState('ended');
      $('restart').focus();
    },
  };

  // Starts the program, from its cover and the keys of the address; a running one is given up.
  async function start() {
    if (status.state === 'loading') return;
    const thisRun = ++run;
    if (sleeper && sleeper.timer !== null) clearTimeout(sleeper.timer);
    sleeper = null;
    program = null;
    const keys = linkKeys();
    linkWords = [];
    status.startMs = performance.now();
    status.frames = 0;
    status.exitStatus = null;
    status.keysTyped = 0;
    status.errors = [];
    status.description = '';
    setState('loading');
    startButton.hidden = true;
    showLoading();
    overlay.hidden = false;
    endedPanel.hidden = true;
    failedPanel.hidden = true;
    showText('');
    showItemNames('');
    canvas.focus({ preventScroll: true });
    const result = await loaded;
    if (thisRun !== run) return;
    if (result.error) {
      showFailure(result.error);
      return;
    }
    files = ownFiles || result.files;
    showProgress('Starting the catalogue…');
    const side = Object.create(programSide);
    side.linkKeys = keys;
    // Calls from a run that was given up on (a new link) change nothing.
    for (const name of Object.keys(programSide))
      side[name] = (...args) => (thisRun === run ? programSide[name](...args) : undefined);
    side.sleep = (timeoutMs, endOnKeyDown, wakeUp) => {
      if (thisRun === run) sleep(timeoutMs, endOnKeyDown, wakeUp);
    };
    const settings = {
      player: side,
      print: (text) => console.log(text),
      printErr: (text) => {
        console.error(text);
        if (thisRun === run) status.errors.push(text);
      },
      onAbort: (what) => {
        if (thisRun === run) programSide.ended(-1);
        console.error(what);
      },
      preRun: [(module) => {
        module.FS.mkdir('/catalogue');
        for (const [name, bytes] of Object.entries(files))
          module.FS.writeFile('/catalogue/' + name, bytes);
        module.FS.chdir('/catalogue');
      }],
      // The program compiled while the page waited for the user.
      instantiateWasm: (imports, done) => {
        WebAssembly.instantiate(result.compiled, imports).then(
          (instance) => done(instance, result.compiled),
          (error) => { if (thisRun === run) showFailure(`The browser refused the program: ${error.message}`); });
        return {};
      },
    };
    setState('running');
    const instance = await window.OrlaveModule(settings).catch((error) => {
      console.error(error);
      return null;
    });
    // The program may have ended before its first wait.
    if (thisRun === run && status.state !== 'ended' && status.state !== 'failed') program = instance;
  }

  layout();
})();
