// The catalogue's player page: loads the program (orlave.js and its orlave.wasm) and the
// catalogue's two files, starts it after a click or a key, and is the program's screen,
// keyboard and bell (see player_library.js and web_backend.cpp).
//
// From a web server the wasm and the catalogue files are fetched. A page opened from the
// file system may fetch nothing, so there they come as scripts: orlave.wasm.js and
// catalogue.js, each a list of orlavePlayerFile(name, base64) calls.
//
// window.orlavePlayer tells tests and benchmarks what the program is doing: `state` is
// "idle", "loading", "running", "waiting" (for a key), "pausing", "ringing" or "ended";
// `keysTyped` counts the keys the program was given, `frames` the pictures put on the canvas,
// `wakeUps` the times the program was woken; `asleep` is true while it is suspended, so that
// a test knows when the program has dealt with an event and waits again. For the benchmarks,
// on the clock that starts with the navigation: `readyMs` (program compiled, files loaded),
// `startMs` (the click or key that started it) and `firstFrameMs`; `keyToFrameMs` from the
// last key the program took to the next picture.
'use strict';
(function () {
  const kCatalogueFiles = ['ORLAVE.QPL', 'ORLAVE.CAT'];
  const kStates = ['running', 'waiting', 'pausing', 'ringing'];
  // KeyAction of web_keys.h.
  const kLeaveToBrowser = 0, kTypeKey = 1, kModifierDown = 2, kToggleFullscreen = 3,
        kSaveScreen = 4;

  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const area = document.getElementById('screen-area');
  const overlay = document.getElementById('overlay');
  const endedPanel = document.getElementById('ended');
  const endedText = document.getElementById('ended-text');
  const mirror = document.getElementById('mirror');

  const status = {
    state: 'idle', keysTyped: 0, frames: 0, exitStatus: null, description: '',
    log: [], errors: [], asleep: false, readyMs: null, startMs: null, firstFrameMs: null, wakeUps: 0, keyToFrameMs: null,
  };
  let lastKeyMs = null; // when the last key the program took went down
  window.orlavePlayer = status;

  const embedded = {};
  window.orlavePlayerFile = function (name, base64) { embedded[name] = base64; };

  let program = null; // the running module
  let sleeper = null; // { wakeUp, endOnKeyDown, timer } while the program is suspended
  let audio = null;
  let image = null;

  function setState(state) {
    status.state = state;
    document.body.dataset.state = state;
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
      script.onload = () => resolve(true);
      script.onerror = () => resolve(false);
      document.head.appendChild(script);
    });
  }

  const fromFileSystem = location.protocol === 'file:';
  // Started at once, so that the program is compiled and the files are there by the time
  // the user starts.
  const loaded = (async function () {
    const files = {};
    let compiled;
    if (fromFileSystem) {
      await Promise.all([loadScript('orlave.wasm.js'), loadScript('catalogue.js'),
                         loadScript('orlave.js')]);
      if (embedded['orlave.wasm'])
        compiled = await WebAssembly.compile(decodeBase64(embedded['orlave.wasm']));
      for (const name of kCatalogueFiles)
        if (embedded[name] !== undefined) files[name] = decodeBase64(embedded[name]);
    } else {
      const compiling = WebAssembly.compileStreaming
        ? WebAssembly.compileStreaming(fetch('orlave.wasm'))
        : fetch('orlave.wasm').then((response) => response.arrayBuffer())
            .then((bytes) => WebAssembly.compile(bytes));
      const [, module, ...bodies] = await Promise.all([
        loadScript('orlave.js'),
        compiling.catch(() => undefined),
        ...kCatalogueFiles.map((name) => fetch(name).then(
          (response) => (response.ok ? response.arrayBuffer() : null), () => null)),
      ]);
      compiled = module;
      kCatalogueFiles.forEach((name, i) => {
        if (bodies[i]) files[name] = new Uint8Array(bodies[i]);
      });
    }
    status.readyMs = performance.now();
    return { files, compiled };
  })();

  // ---- the screen --------------------------------------------------------------------------

  // The largest whole scale of 640 x 480 that fits, kept at 4:3 whatever the frame's own size
  // (a text screen of 640 x 400 is stretched as a monitor showed it); smaller than one, the
  // largest 4:3 that fits.
  function layout() {
    const width = area.clientWidth, height = area.clientHeight;
    let scale = Math.floor(Math.min(width / 640, height / 480));
    let w = 640 * scale, h = 480 * scale;
    if (scale < 1) {
      w = Math.max(1, Math.min(width, Math.floor(height * 4 / 3)));
      h = Math.floor(w * 3 / 4);
    }
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
  }
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);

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
    // Both on the clock that starts with the navigation.
    if (status.firstFrameMs === null) status.firstFrameMs = performance.now();
    if (lastKeyMs !== null) {
      status.keyToFrameMs = performance.now() - lastKeyMs;
      lastKeyMs = null;
    }
  }

  function savePicture() {
    canvas.toBlob((blob) => {
      if (!blob) return;
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      const stamp = new Date().toISOString().replace(/[-:]/g, '').replace(/\..*/, '');
      link.download = `orlave-${stamp}.png`;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 0);
    }, 'image/png');
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (area.requestFullscreen) area.requestFullscreen().catch(() => {});
  }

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

  document.addEventListener('keydown', (event) => {
    if (status.state === 'idle') {
      if (['Shift', 'Control', 'Alt', 'Meta', 'Tab'].includes(event.key)) return;
      event.preventDefault();
      start();
      return;
    }
    if (!program || status.state === 'ended' || status.state === 'loading') return;
    if (event.target instanceof HTMLButtonElement && (event.key === 'Enter' || event.key === ' '))
      return; // the button's own click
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
    if (!printScreenWentDown && program && status.state !== 'ended') savePicture();
    printScreenWentDown = false;
  });

  for (const button of document.querySelectorAll('[data-key]')) {
    button.addEventListener('click', (event) => {
      if (status.state === 'idle') { start(); return; }
      const key = button.dataset.key;
      afterKey(typeKey(key, key.length === 1 ? 'Digit' + key : key, 0, event.timeStamp));
    });
  }
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
  document.getElementById('save').addEventListener('click', savePicture);
  overlay.addEventListener('click', () => start());
  document.getElementById('restart').addEventListener('click', () => start());

  // ---- the run -----------------------------------------------------------------------------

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

  const player = {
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
    },
    mirrorText(text) {
      status.text = text;
      mirror.textContent = text;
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
      canvas.setAttribute('aria-label', 'Orlave catalogue: ended');
      setState('ended');
      document.getElementById('restart').focus();
    },
  };

  async function start() {
    if (status.state !== 'idle' && status.state !== 'ended') return;
    player.linkKeys = linkKeys();
    status.startMs = performance.now();
    setState('loading');
    overlay.hidden = true;
    endedPanel.hidden = true;
    mirror.textContent = '';
    status.exitStatus = null;
    status.keysTyped = 0;
    status.errors = [];
    canvas.focus();
    const { files, compiled } = await loaded;
    if (typeof window.OrlaveModule !== 'function') {
      player.ended(-1);
      endedText.textContent = 'The player could not be loaded (orlave.js is missing).';
      return;
    }
    const settings = {
      player,
      print: (text) => console.log(text),
      printErr: (text) => {
        console.error(text);
        status.errors.push(text);
      },
      preRun: [(module) => {
        module.FS.mkdir('/catalogue');
        for (const [name, bytes] of Object.entries(files))
          module.FS.writeFile('/catalogue/' + name, bytes);
        module.FS.chdir('/catalogue');
      }],
    };
    // The program compiled while the page waited for the user (else orlave.js fetches it).
    if (compiled) {
      settings.instantiateWasm = (imports, done) => {
        WebAssembly.instantiate(compiled, imports).then((instance) => done(instance, compiled));
        return {};
      };
    }
    setState('running');
    const instance = await window.OrlaveModule(settings).catch((error) => {
      console.error(error);
      return null;
    });
    // The program may have ended before its first wait.
    if (status.state !== 'ended') program = instance;
  }

  layout();
})();
