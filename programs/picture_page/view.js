// The picture page: QPX pictures and QPL libraries the visitor drops on it or chooses, shown
// through the picture library compiled for the browser (qpxview.js and its qpxview.wasm, see
// picture_page.cpp), each picture as `qpx render --rgb` shows it. The files are read in the
// page and go nowhere: once the program is loaded the page fetches nothing.
//
// From a web server the program fetches its qpxview.wasm; a page opened from the file system
// may fetch nothing, so there the wasm comes as a script, qpxview.wasm.js.
//
// window.orlaveView tells tests and benchmarks what the page is doing: `ready` once the
// program is loaded (`failure` when it could not be), `pictures` the pictures of the files
// given so far, each { name, mode, width, height, failure, shown }, `busy` while pictures
// are still being shown, `withPalette` whether they were shown with their palette blocks and
// `colours` on which colours ("default" or "grey");
// `readyMs` and `firstPictureMs` on the clock that starts with the navigation; `convertMs`
// how long the last "Download all as a zip" took to make it.
'use strict';
(function () {
  const $ = (id) => document.getElementById(id);
  const page = $('page');
  const gallery = $('gallery');
  const statusLine = $('status');
  const paletteBox = $('palette');
  const coloursChoice = $('colours');
  const viewer = $('viewer');
  const large = $('large');
  const largeArea = $('large-area');
  const largeCaption = $('large-caption');

  const view = { ready: false, failure: null, pictures: [], busy: false, withPalette: paletteBox.checked,
                 colours: coloursChoice.value,
                 readyMs: null, firstPictureMs: null, convertMs: null };
  window.orlaveView = view;

  const embedded = {};
  window.orlavePlayerFile = function (name, base64) { embedded[name] = base64; };

  function loadScript(src) {
    return new Promise((resolve) => {
      const script = document.createElement('script');
      script.src = src;
      script.onload = () => { script.remove(); resolve(true); };
      script.onerror = () => { script.remove(); resolve(false); };
      document.head.appendChild(script);
    });
  }

  function decodeBase64(text) {
    const bytes = atob(text);
    const out = new Uint8Array(bytes.length);
    for (let i = 0; i < bytes.length; ++i) out[i] = bytes.charCodeAt(i);
    return out;
  }

  // The program, loaded at once.
  const programReady = (async function () {
    const settings = { print: (text) => console.log(text), printErr: (text) => console.error(text) };
    if (location.protocol === 'file:') {
      await loadScript('qpxview.wasm.js');
      if (!embedded['qpxview.wasm']) throw new Error('qpxview.wasm.js, the program, could not be loaded.');
      settings.wasmBinary = decodeBase64(embedded['qpxview.wasm']);
    }
    if (!(await loadScript('qpxview.js')) || typeof window.QpxViewModule !== 'function')
      throw new Error('qpxview.js, the program\'s script, could not be loaded.');
    const program = await window.QpxViewModule(settings);
    program.FS.mkdir('/files');
    return program;
  })();
  programReady.then(() => {
    view.ready = true;
    view.readyMs = performance.now();
  }, (error) => {
    view.failure = error.message || 'The picture program could not be loaded.';
    statusLine.textContent = `The page cannot show pictures: ${view.failure}`;
  });

  // ---- the program's calls -----------------------------------------------------------------

  // Hands strings to the program for the call, as UTF-8; a `{ bytes: text }` as the bytes it
  // came from the program as (a library's picture names are code page 437: the program's
  // JSON gives such bytes as the characters 0 to 255); null as a null pointer.
  function withStrings(program, strings, call) {
    const pointers = strings.map((text) => {
      if (text === null) return 0;
      if (typeof text === 'object') {
        const bytes = [];
        for (const ch of text.bytes) {
          const code = ch.codePointAt(0);
          if (code < 0x100) bytes.push(code);
          else bytes.push(...new TextEncoder().encode(ch));
        }
        const pointer = program._malloc(bytes.length + 1);
        program.HEAPU8.set(bytes, pointer);
        program.HEAPU8[pointer + bytes.length] = 0;
        return pointer;
      }
      const size = program.lengthBytesUTF8(text) + 1;
      const pointer = program._malloc(size);
      program.stringToUTF8(text, pointer, size);
      return pointer;
    });
    try {
      return call(...pointers);
    } finally {
      pointers.forEach((pointer) => pointer && program._free(pointer));
    }
  }

  function describe(program, path, shown) {
    return JSON.parse(withStrings(program, [path, shown],
                                  (p, s) => program.UTF8ToString(program._OrlaveViewDescribe(p, s))));
  }

  // The screen after showing the picture, as ImageData, and the library's failure if any;
  // with `rect` ({ left, top, right, bottom }, inclusive) only that part of it, clipped to the
  // screen (`image` null and `outside` true when nothing of it is on the screen).
  // With `indexed`, `image` is an indexed PNG file of it instead, the one qpx convert writes.
  function render(program, path, shown, name, loadPalette, rect, indexed) {
    const corners = rect && indexed ? [rect.left, rect.top, rect.right, rect.bottom] : [0, 0, 0, 0];
    const grey = coloursChoice.value === 'grey' ? 1 : 0;
    const drawn = withStrings(program, [path, shown, { bytes: name }], (p, s, n) =>
      program._OrlaveViewRender(p, s, n, grey, loadPalette ? 1 : 0, indexed ? 1 : 0, ...corners));
    const width = program._OrlaveViewWidth(), height = program._OrlaveViewHeight();
    const failure = drawn ? '' : program.UTF8ToString(program._OrlaveViewFailure());
    if (indexed && !(width && height) && !failure) return { image: null, failure, outside: true };
    if (!width || !height) return { image: null, failure };
    if (indexed) {
      const at = program._OrlaveViewPng();
      return { image: program.HEAPU8.slice(at, at + program._OrlaveViewPngSize()), width, height, failure };
    }
    let left = 0, top = 0, right = width - 1, bottom = height - 1;
    if (rect) {
      left = Math.max(rect.left, 0);
      top = Math.max(rect.top, 0);
      right = Math.min(rect.right, width - 1);
      bottom = Math.min(rect.bottom, height - 1);
      if (left > right || top > bottom) return { image: null, failure, outside: true };
    }
    const cutWidth = right - left + 1, cutHeight = bottom - top + 1;
    const rgb = program.HEAPU8;
    const image = new ImageData(cutWidth, cutHeight);
    const rgba = image.data;
    for (let y = 0, j = 0; y < cutHeight; ++y)
      for (let i = program._OrlaveViewPixels() + ((top + y) * width + left) * 3, end = i + cutWidth * 3; i < end;
           i += 3, j += 4) {
        rgba[j] = rgb[i];
        rgba[j + 1] = rgb[i + 1];
        rgba[j + 2] = rgb[i + 2];
        rgba[j + 3] = 255;
      }
    return { image, failure };
  }

  // ---- files -------------------------------------------------------------------------------

  let fileCount = 0;
  const inputs = []; // each file given, { input, path, shownName, report }, in the gallery's order
  let queue = Promise.resolve();

  // Files as they came (a drop, a choice, a folder): pictures and libraries by their names,
  // in name order; the rest left alone.
  function open(files) {
    const chosen = [...files].filter((file) => /\.(qpx|qpl)$/i.test(file.name))
      .sort((a, b) => (relativeName(a) < relativeName(b) ? -1 : relativeName(a) > relativeName(b) ? 1 : 0));
    if (!chosen.length) {
      statusLine.textContent = 'None of these is a .QPX picture or a .QPL library.';
      return;
    }
    queue = queue.then(() => openInTurn(chosen));
  }

  function relativeName(file) {
    return file.webkitRelativePath || file.name;
  }

  async function openInTurn(files) {
    view.busy = true;
    let program;
    try {
      program = await programReady;
    } catch (error) {
      view.busy = false;
      return;
    }
    for (const file of files) {
      const folder = `/files/${++fileCount}`;
      program.FS.mkdir(folder);
      const path = `${folder}/${file.name}`;
      program.FS.writeFile(path, new Uint8Array(await file.arrayBuffer()));
      const report = describe(program, path, file.name);
      inputs.push({ input: relativeName(file), path, shownName: file.name, report });
      const pictures = report.pictures || [{ failure: report.failure }];
      if (report.kind === 'library' && !pictures.length) pictures.push({ failure: 'the library holds no pictures' });
      for (const entry of pictures) {
        const picture = {
          name: report.kind === 'library' ? `${relativeName(file)}: ${entry.name ?? ''}` : relativeName(file),
          file: path, shownName: file.name, entry: report.kind === 'library' ? entry.name : '', mode: entry.mode ?? null,
          width: entry.width ?? null, height: entry.height ?? null,
          failure: entry.failure || report.failure || '', shown: false, image: null,
          // A picture file is shown even when its header cannot be read, as qpx render does:
          // the library's failure is then the show call's.
          renderable: report.kind === 'picture' || (report.kind === 'library' && !entry.failure),
        };
        view.pictures.push(picture);
        addToGallery(program, picture);
        showStatus();
        // Lets the page draw between pictures.
        await new Promise((resolve) => setTimeout(resolve, 0));
      }
    }
    view.busy = false;
    zipButton.disabled = !(window.crypto && crypto.subtle && window.fflate);
    showStatus();
  }

  // ---- all of them as qpx convert makes them -------------------------------------------

  // What `qpx convert` writes for the inputs, in their order, on the colours chosen (as its
  // --palette and --no-palette): one indexed PNG a picture, cut to the picture's rectangle,
  // byte for byte qpx's (the program makes it with qpx's deflater), and the manifest's rows.
  async function convertAll(program) {
    const rows = [];
    const files = {};
    const taken = new Set(['manifest.csv', 'manifest.json']);
    const outputName = (wanted) => {
      let name = `${wanted}.png`;
      for (let n = 2; taken.has(name.toLowerCase()); ++n) name = `${wanted}-${n}.png`;
      taken.add(name.toLowerCase());
      return { name, note: name === `${wanted}.png` ? '' : `renamed: ${wanted}.png is another picture's name` };
    };
    const stemOf = (input) => input.replace(/\.[^./]*$/, '');
    // The browser hashes on threads of its own: the hashes are waited for at the end.
    const hashing = [];
    function convert(row, input, entry, name) {
      const shown = render(program, input.path, input.shownName, name, paletteBox.checked, {
        left: entry.left, top: entry.top, right: entry.left + entry.width - 1, bottom: entry.top + entry.height - 1 },
        true);
      if (shown.failure || !shown.image) {
        row.error = shown.outside && !shown.failure ? 'the picture lies outside the screen' : shown.failure;
        return;
      }
      const { name: output, note } = outputName(name ? `${stemOf(input.input)}/${fileNameOfPicture(name)}` : stemOf(input.input));
      Object.assign(row, { output, note, status: 'ok', pngWidth: shown.width, pngHeight: shown.height });
      files[output] = shown.image;
      hashing.push(sha256Hex(shown.image).then((hex) => { row.sha256 = hex; }));
    }
    for (const input of inputs) {
      const { report } = input;
      const base = { input: input.input, picture: null, mode: null, width: null, height: null, pngWidth: null,
                     pngHeight: null, output: '', sha256: '', status: 'failed', error: '', note: '' };
      if (report.kind === 'neither' || (report.kind === 'library' && report.failure)) {
        rows.push({ ...base, error: report.failure });
        continue;
      }
      if (report.kind === 'picture') {
        const entry = report.pictures[0];
        const row = { ...base };
        rows.push(row);
        if (entry.failure) { row.error = entry.failure; continue; }
        Object.assign(row, { mode: entry.mode, width: entry.width, height: entry.height });
        convert(row, input, entry, '');
        continue;
      }
      if (!report.pictures.length) rows.push({ ...base, error: 'the library\'s directory lists no picture' });
      for (const entry of report.pictures) {
        const row = { ...base, picture: entry.name };
        rows.push(row);
        if (entry.failure) { row.error = entry.failure; continue; }
        Object.assign(row, { mode: entry.mode, width: entry.width, height: entry.height });
        convert(row, input, entry, entry.name);
      }
    }
    await Promise.all(hashing);
    // The manifests, by qpx convert's own writer.
    // The colours chosen, in the words of qpx convert's options.
    const options = [coloursChoice.value === 'grey' ? '--palette grey' : '',
                     paletteBox.checked ? '' : '--no-palette'].filter((option) => option).join(' ');
    if (!withStrings(program, [options], (text) => program._OrlaveViewManifestOpen(text)))
      throw new Error('the manifests could not be made');
    const number = (value) => (value === null || value === undefined ? -1 : value);
    for (const row of rows)
      withStrings(program, [row.input, row.picture === null ? null : { bytes: row.picture }, row.output,
                            row.sha256, row.error, row.note],
                  (input, picture, output, sha256, error, note) => program._OrlaveViewManifestAdd(
                    input, picture, number(row.mode), number(row.width), number(row.height),
                    number(row.pngWidth), number(row.pngHeight), output, sha256, row.status === 'ok' ? 1 : 0,
                    error, note));
    if (!program._OrlaveViewManifestFinish()) throw new Error('the manifests could not be written');
    files['manifest.csv'] = program.FS.readFile('/manifest/manifest.csv');
    files['manifest.json'] = program.FS.readFile('/manifest/manifest.json');
    return files;
  }

  // A picture's name as a file name: the characters a file name may not hold as _.
  function fileNameOfPicture(name) {
    return name.replace(/[\x00-\x1f\x7f-\xff/\\:*?"<>|]/g, '_') || '_';
  }

  // ---- the zip ---------------------------------------------------------------------------

  async function sha256Hex(bytes) {
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    return [...digest].map((byte) => byte.toString(16).padStart(2, '0')).join('');
  }

  const zipButton = $('zip');
  zipButton.addEventListener('click', () => {
    zipButton.disabled = true;
    queue = queue.then(async () => {
      const program = await programReady;
      view.busy = true;
      statusLine.textContent = 'Converting every picture…';
      try {
        const started = performance.now();
        const files = await convertAll(program);
        const zip = window.fflate.zipSync(files, { level: 0, mtime: new Date() });
        view.convertMs = performance.now() - started;
        const link = document.createElement('a');
        link.href = URL.createObjectURL(new Blob([zip], { type: 'application/zip' }));
        link.download = 'pictures.zip';
        document.body.append(link);
        link.click();
        link.remove();
        setTimeout(() => URL.revokeObjectURL(link.href), 0);
      } finally {
        view.busy = false;
        zipButton.disabled = false;
        showStatus();
      }
    });
  });

  function showStatus() {
    const shown = view.pictures.filter((picture) => picture.image).length;
    const failed = view.pictures.length - shown;
    statusLine.textContent = `${view.pictures.length} picture${view.pictures.length === 1 ? '' : 's'}` +
      (failed ? `, ${failed} of them not shown` : '') + (view.busy ? '…' : '.');
  }

  function sizeText(picture) {
    return picture.mode === null ? '' : `mode ${picture.mode}, ${picture.width} × ${picture.height}`;
  }

  function addToGallery(program, picture) {
    const item = document.createElement('li');
    const index = view.pictures.length - 1;
    picture.item = item;
    const thumb = document.createElement('button');
    thumb.type = 'button';
    thumb.className = 'thumb';
    const canvas = document.createElement('canvas');
    canvas.setAttribute('aria-hidden', 'true');
    thumb.append(canvas);
    thumb.addEventListener('click', () => openLarge(index));
    const name = document.createElement('span');
    name.className = 'name';
    name.textContent = picture.name;
    const details = document.createElement('span');
    details.textContent = sizeText(picture);
    const failure = document.createElement('span');
    failure.className = 'failure';
    const save = document.createElement('button');
    save.type = 'button';
    save.textContent = 'Download PNG';
    save.addEventListener('click', () => savePng(picture));
    item.append(thumb, name, details, failure, save);
    gallery.append(item);
    picture.canvas = canvas;
    picture.failureText = failure;
    picture.thumb = thumb;
    picture.save = save;
    showPicture(program, picture);
  }

  // Shows the picture through the library again, with or without its palette.
  function showPicture(program, picture) {
    let image = null, failure = picture.failure;
    if (picture.renderable) {
      const shown = render(program, picture.file, picture.shownName, picture.entry, paletteBox.checked);
      image = shown.image;
      failure = shown.failure;
    }
    picture.image = failure ? null : image;
    picture.shownFailure = failure;
    picture.failureText.textContent = failure ? `Not shown: ${failure}` : '';
    picture.thumb.disabled = !picture.image;
    picture.save.disabled = !picture.image;
    const what = [picture.name, sizeText(picture)].filter((part) => part).join(', ');
    picture.thumb.setAttribute('aria-label', picture.image ? `View ${what}` : `${what}: not shown`);
    picture.save.setAttribute('aria-label', `Download PNG of ${picture.name}`);
    if (picture.image) {
      picture.canvas.width = picture.image.width;
      picture.canvas.height = picture.image.height;
      picture.canvas.getContext('2d').putImageData(picture.image, 0, 0);
      if (view.firstPictureMs === null) view.firstPictureMs = performance.now();
    }
    picture.shown = true;
  }

  // The colours chosen: every picture shown again with them.
  const showAgain = () => {
    queue = queue.then(async () => {
      const program = await programReady;
      view.busy = true;
      const withPalette = paletteBox.checked, colours = coloursChoice.value;
      for (const picture of view.pictures) showPicture(program, picture);
      view.withPalette = withPalette;
      view.colours = colours;
      view.busy = false;
      showStatus();
      if (viewer.open) showLarge();
    });
  };
  paletteBox.addEventListener('change', showAgain);
  coloursChoice.addEventListener('change', showAgain);

  function pngName(picture) {
    const base = picture.entry ? `${picture.file.replace(/^.*\//, '').replace(/\.[^.]*$/, '')}-${picture.entry}`
                               : picture.file.replace(/^.*\//, '').replace(/\.[^.]*$/, '');
    return `${base.replace(/[^A-Za-z0-9._-]/g, '_')}.png`;
  }

  function savePng(picture) {
    if (!picture.image) return;
    const canvas = document.createElement('canvas');
    canvas.width = picture.image.width;
    canvas.height = picture.image.height;
    canvas.getContext('2d').putImageData(picture.image, 0, 0);
    canvas.toBlob((blob) => {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = pngName(picture);
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 0);
    }, 'image/png');
  }

  // ---- the large view ----------------------------------------------------------------------

  let current = -1;
  const shownPictures = () => view.pictures.map((picture, i) => i).filter((i) => view.pictures[i].image);

  function openLarge(index) {
    current = index;
    if (!viewer.open) viewer.showModal();
    showLarge();
  }

  // At the largest whole scale in device pixels that fits, at 4:3 as a monitor showed it.
  function layoutLarge() {
    const picture = view.pictures[current];
    if (!picture || !picture.image) return;
    const ratio = window.devicePixelRatio || 1;
    const width = Math.floor(largeArea.clientWidth * ratio), height = Math.floor(largeArea.clientHeight * ratio);
    // 320 and 640 wide screens show as 640 x 480, Hercules' 720 x 348 as 720 x 540.
    const screenWidth = Math.max(640, picture.image.width), screenHeight = screenWidth * 3 / 4;
    const scale = Math.max(1, Math.floor(Math.min(width / screenWidth, height / screenHeight)));
    const w = screenWidth * scale, h = screenHeight * scale;
    large.style.width = `${w / ratio}px`;
    large.style.height = `${h / ratio}px`;
    large.style.left = `${Math.max(0, Math.floor((width - w) / 2)) / ratio}px`;
    large.style.top = `${Math.max(0, Math.floor((height - h) / 2)) / ratio}px`;
  }

  function showLarge() {
    const picture = view.pictures[current];
    if (!picture || !picture.image) return;
    large.width = picture.image.width;
    large.height = picture.image.height;
    large.getContext('2d').putImageData(picture.image, 0, 0);
    const position = shownPictures().indexOf(current) + 1;
    largeCaption.textContent = `${picture.name}, ${sizeText(picture)} (${position} of ${shownPictures().length})`;
    large.setAttribute('aria-label', picture.name);
    layoutLarge();
  }

  function step(by) {
    const list = shownPictures();
    const at = list.indexOf(current);
    const next = list[Math.min(list.length - 1, Math.max(0, at + by))];
    if (next !== undefined && next !== current) {
      current = next;
      showLarge();
    }
  }

  $('previous').addEventListener('click', () => step(-1));
  $('next').addEventListener('click', () => step(1));
  $('close').addEventListener('click', () => viewer.close());
  $('large-save').addEventListener('click', () => savePng(view.pictures[current]));
  viewer.addEventListener('close', () => {
    const picture = view.pictures[current];
    if (picture && picture.thumb) picture.thumb.focus();
  });
  viewer.addEventListener('keydown', (event) => {
    const moves = { PageUp: -1, PageDown: 1, ArrowLeft: -1, ArrowRight: 1, Home: -Infinity, End: Infinity };
    if (!(event.key in moves)) return;
    event.preventDefault();
    const by = moves[event.key];
    step(Number.isFinite(by) ? by : by < 0 ? -view.pictures.length : view.pictures.length);
  });
  new ResizeObserver(layoutLarge).observe(largeArea);

  // ---- choosing and dropping ---------------------------------------------------------------

  $('files').addEventListener('change', (event) => { open(event.target.files); event.target.value = ''; });
  $('folder').addEventListener('change', (event) => { open(event.target.files); event.target.value = ''; });

  // The files of a dropped folder, read through its entries.
  async function droppedFiles(items) {
    const files = [];
    async function walk(entry, path) {
      if (entry.isFile) {
        const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
        files.push(path ? new File([file], file.name, { type: file.type }) : file);
        if (path) Object.defineProperty(files[files.length - 1], 'webkitRelativePath', { value: path + file.name });
      } else if (entry.isDirectory) {
        const reader = entry.createReader();
        for (;;) {
          const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
          if (!batch.length) break;
          for (const child of batch) await walk(child, `${path}${entry.name}/`);
        }
      }
    }
    const entries = [...items].map((item) => (item.webkitGetAsEntry ? item.webkitGetAsEntry() : null));
    for (const entry of entries) if (entry) await walk(entry, '');
    return files;
  }

  page.addEventListener('dragover', (event) => {
    event.preventDefault();
    page.classList.add('dropping');
  });
  page.addEventListener('dragleave', (event) => {
    if (event.target === page) page.classList.remove('dropping');
  });
  page.addEventListener('drop', async (event) => {
    event.preventDefault();
    page.classList.remove('dropping');
    const items = event.dataTransfer.items;
    open(items && items.length && items[0].webkitGetAsEntry ? await droppedFiles(items) : event.dataTransfer.files);
  });
})();
