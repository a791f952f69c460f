// The page's side of the web backend (web_backend.cpp), linked into orlave.js. Each function
// hands over to the page's player (player.js), which the page passes in as Module.player.
// orlave_web_wait is the one import through which the program is suspended (Asyncify).
mergeInto(LibraryManager.library, {
  orlave_web_wait: function (timeoutMs, endOnKeyDown) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['player'].sleep(timeoutMs, endOnKeyDown !== 0, wakeUp);
    });
  },
  orlave_web_present: function (rgb, width, height) {
    Module['player'].present(HEAPU8.subarray(rgb, rgb + width * height * 3), width, height);
  },
  orlave_web_bell: function (hz, seconds, rampSeconds, loudness) {
    Module['player'].bell(hz, seconds, rampSeconds, loudness);
  },
  orlave_web_state: function (state, keysTyped) {
    Module['player'].state(state, keysTyped);
  },
  orlave_web_describe: function (description) {
    Module['player'].describe(UTF8ToString(description));
  },
  orlave_web_mirror_text: function (text) {
    Module['player'].mirrorText(UTF8ToString(text));
  },
  orlave_web_key_taken: function (word) {
    Module['player'].keyTaken(UTF8ToString(word));
  },
  orlave_web_log: function (text) {
    Module['player'].log(UTF8ToString(text));
  },
  orlave_web_link_keys: function () {
    const keys = Module['player'].linkKeys;
    if (!keys) return 0;
    const size = lengthBytesUTF8(keys) + 1;
    const copy = _malloc(size);
    stringToUTF8(keys, copy, size);
    return copy;
  },
  orlave_web_link_keys__deps: ['malloc'],
  orlave_web_ended: function (status) {
    Module['player'].ended(status);
  },
});
