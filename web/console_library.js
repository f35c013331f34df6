// The JavaScript side of the WebAssembly build's console
// (src/platform/platform/console_web.cpp) and of the page's entry points
// (app/delve_web.cpp). Each function hands over to the object the page, or a
// test, gives the module as `delveHost`: readKey(wakeUp), write(bytes),
// record(text), message(text), replayStarted(seed, turns) and
// replayStep(turns, wakeUp). The page's host is in web/src/main.js, the Node
// tests' in web/test/wasm-module.mjs.
//
// A key read and a replay's step wait for the page through Asyncify: the
// game's stack is saved, the browser goes on running, and the game resumes
// where it was when the host calls wakeUp. A host that already has a key
// calls wakeUp at once, and the game goes on without being suspended.

mergeInto(LibraryManager.library, {
  $delveText: function (data, size) {
    return new TextDecoder().decode(HEAPU8.subarray(data, data + size));
  },

  delve_web_read_key__sig: 'i',
  delve_web_read_key: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['delveHost'].readKey(wakeUp);
    });
  },

  delve_web_write__sig: 'vii',
  delve_web_write: function (data, size) {
    Module['delveHost'].write(HEAPU8.slice(data, data + size));
  },

  delve_web_record__sig: 'vii',
  delve_web_record__deps: ['$delveText'],
  delve_web_record: function (data, size) {
    Module['delveHost'].record(delveText(data, size));
  },

  delve_web_message__sig: 'vii',
  delve_web_message__deps: ['$delveText'],
  delve_web_message: function (data, size) {
    Module['delveHost'].message(delveText(data, size));
  },

  delve_web_replay_started__sig: 'vii',
  delve_web_replay_started: function (seed, turns) {
    Module['delveHost'].replayStarted(seed >>> 0, turns);
  },

  delve_web_replay_step__sig: 'ii',
  delve_web_replay_step: function (turns) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['delveHost'].replayStep(turns, wakeUp);
    });
  },
});
