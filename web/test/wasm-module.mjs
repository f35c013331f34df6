// The WebAssembly build loaded under Node, with a host that feeds it keys and
// collects what it shows: what the page does, without the page.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

// Loads build-web/web/delve.{js,wasm}. The .wasm is read here and handed over,
// so the loader never fetches it (Node's fetch cannot read a file path).
export async function loadDelve(webDir) {
  const require = createRequire(import.meta.url);
  const createDelve = require(path.resolve(webDir, 'delve.js'));
  const host = {};
  const module = await createDelve({
    wasmBinary: fs.readFileSync(path.join(webDir, 'delve.wasm')),
    delveHost: host,
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
  });
  return { module, host };
}

function resetHost(host) {
  const state = { output: [], recording: '', messages: [], size: 0 };
  Object.assign(host, {
    write: (bytes) => { state.output.push(bytes); },
    record: (text) => { state.recording += text; },
    message: (text) => { state.messages.push(text); },
    replayStarted: () => {},
    replayStep: (turns, wakeUp) => wakeUp(1),
    readKey: (wakeUp) => wakeUp(-1),
  });
  return state;
}

// Plays a game with `keys` (bytes). `waiting`: every key arrives after the
// game has suspended in its read, as a player's do in the page; otherwise
// every key is there as soon as the game asks.
export async function playGame({ module, host }, seed, keys, waiting) {
  const state = resetHost(host);
  let at = 0;
  host.readKey = (wakeUp) => {
    const key = at < keys.length ? keys[at++] : -1;
    if (waiting) setImmediate(() => wakeUp(key));
    else wakeUp(key);
  };
  const status = await module.ccall('delve_web_play', 'number', ['number'], [seed], { async: true });
  return { status, output: Buffer.concat(state.output), recording: state.recording };
}

// Replays a recording (bytes); `waiting` as for playGame, for each turn.
export async function replayRecording({ module, host }, bytes, waiting) {
  const state = resetHost(host);
  host.replayStep = (turns, wakeUp) => {
    if (waiting) setImmediate(() => wakeUp(1));
    else wakeUp(1);
  };
  const data = module._malloc(Math.max(1, bytes.length));
  module.HEAPU8.set(bytes, data);
  const code = await module.ccall('delve_web_replay', 'number', ['number', 'number'],
    [data, bytes.length], { async: true });
  module._free(data);
  return { code, output: Buffer.concat(state.output), messages: state.messages };
}
