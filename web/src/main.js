// The page: a terminal of its own (terminal.js) that shows exactly what
// delve prints, the game compiled to WebAssembly behind it (delve.js, loaded
// before this script), its recordings to download, recordings to replay, and
// the games finished on this device.
import './page.css';
import { finishedGame, shownDate, summaryOf } from './game-record.js';
import { GameStore, whyNotKept } from './games.js';
import { KeyQueue } from './key-queue.js';
import { COLUMNS, ROWS, firstFontSize, keepFitted } from './layout.js';
import { RecentTimes } from './recent-times.js';
import { chooseSeed } from './seed.js';
import { Terminal } from './terminal.js';

const KEY_END = -1;
const RECORDING_SIZE_LIMIT = 64 * 1024 * 1024; // the lab's: larger files are refused
// What delve_web_replay returns besides an exit status (app/delve_web.cpp).
const REPLAY_STOPPED = -1;
const REPLAY_UNREADABLE = -2;
const REPLAY_OUT_OF_SYNC = -3;
// And what the page makes of a replay that could not run.
const REPLAY_TOO_LARGE = -100;
const REPLAY_FAILED = -101;
const TIMINGS_KEPT = 4096; // the probe's key and screen times: the latest this many
const ENDING_TAIL = 4096; // the end of a game's output that tells its ending

// delve.wasm is fetched and compiled first, while the terminal opens.
let wasmModule = compileGame(); // a promise of the WebAssembly.Module, or null after a failure
const $ = (id) => document.getElementById(id);
const ui = {
  seed: $('seed'),
  newGame: $('new-game'),
  menuButton: $('menu-button'),
  toolbar: $('toolbar'),
  download: $('download'),
  open: $('open'),
  gamesButton: $('games-button'),
  copyLink: $('copy-link'),
  screenReader: $('screen-reader'),
  replay: $('replay'),
  replayPlay: $('replay-play'),
  replaySpeed: $('replay-speed'),
  replayTurn: $('replay-turn'),
  replayTurnShown: $('replay-turn-shown'),
  screen: $('screen'),
  terminal: $('term'),
  announce: $('announce'),
  keypad: $('keypad'),
  message: $('message'),
  games: $('games'),
  gamesSummary: $('games-summary'),
  gamesList: $('games-list'),
  gamesClear: $('games-clear'),
  gamesClose: $('games-close'),
};

// A touch screen: the keypad shows, and the terminal is not focused for the
// game, which would bring up the device's own keyboard over the page.
const touchScreen = window.matchMedia('(pointer: coarse)');

// Messages are text, whatever they hold: a file's name and the reader's
// account of its damage both come from outside.
function say(text, kind = '') {
  ui.message.textContent = text;
  ui.message.className = `message ${kind}`;
}

// The terminal: the game's 78 columns, a screen of 22 floor rows and the
// status line with room for the cursor, and the screens of several floors
// to scroll back. Its text is sized to fit that grid in the page (layout.js),
// from a first guess before anything is drawn in it.
const term = new Terminal(ui.terminal, {
  columns: COLUMNS,
  rows: ROWS,
  scrollback: 1000,
  fontSize: firstFontSize(ui.screen, $('terminal')),
});
let termScale = 1;

// What was written to the terminal since it was last cleared, and when the
// latest keys went down and screens were drawn (performance.now() times): for
// the page's tests and benchmark (window.delveProbe).
let transcript = [];
const timings = { keys: new RecentTimes(TIMINGS_KEPT), screens: new RecentTimes(TIMINGS_KEPT) };
// A screen is timed when the frame that shows it begins.
term.onFrame(() => timings.screens.push(performance.now()));
function show(bytes) {
  transcript.push(bytes);
  term.write(bytes);
}
// Clears the screen and the lines kept to scroll back: the terminal as it
// opened.
function clearTerminal() {
  term.clear();
  transcript = [];
  announced = term.buffer.first;
}

// With Screen reader on, each screen's lines that are not the floor's (the
// status line, "you gain level", the ending) are read out as they come; the
// floor itself is text in the page for a screen reader to read at will.
let announced = 0; // the number of the first line not read out yet
term.onDrawn(() => {
  const buffer = term.buffer;
  if (!ui.screenReader.checked) {
    announced = buffer.last;
    return;
  }
  const said = [];
  for (let n = Math.max(announced, buffer.first); n <= buffer.last; n += 1) {
    const line = buffer.line(n);
    if (line.trim() !== '' && line.length < COLUMNS) said.push(line.trim());
  }
  // The cursor's line is read out when it holds text ("your score:N", which
  // ends the game with no line end), and not again.
  announced = buffer.line(buffer.last) === '' ? buffer.last : buffer.last + 1;
  if (said.length > 0) ui.announce.textContent = said.join('. ');
});
// The last `size` characters or more written since the terminal was cleared.
function shownTail(size) {
  let at = transcript.length;
  let length = 0;
  while (at > 0 && length < size) {
    at -= 1;
    length += transcript[at].length;
  }
  return transcript.slice(at).map((b) => String.fromCharCode(...b)).join('');
}

// --- the session: one game or one replay at a time --------------------------

let delve = null; // the WebAssembly module; null while it loads or after it failed
let session = null; // { kind: 'game' | 'replay', ... }
let lastRecording = null; // { seed, text } of the game played last
let shownSeed = null; // the seed of the game or replay on the terminal
let finished = Promise.resolve();

// The module's host: how the game's waits, output and recording reach the page.
const host = {
  readKey(wakeUp) {
    const s = session;
    if (s === null || s.kind !== 'game' || s.abandoned) {
      wakeUp(KEY_END);
    } else if (!s.keys.empty) {
      wakeUp(s.keys.shift());
    } else {
      s.waiting = wakeUp;
    }
  },
  write(bytes) {
    show(bytes);
  },
  record(text) {
    if (session !== null && session.kind === 'game') session.recording.text += text;
  },
  message(text) {
    if (session !== null) session.messages.push(text);
  },
  replayStarted(seed, turns) {
    ui.seed.textContent = `replay of ${session.name}: seed ${seed}, ${turns} turns`;
    showSeed(seed);
    session.total = turns;
    ui.replayTurn.max = String(turns);
  },
  replayStep(turns, wakeUp) {
    const s = session;
    s.turn = turns;
    ui.replayTurn.value = String(turns);
    ui.replayTurnShown.textContent = `${turns} of ${s.total}`;
    if (s.stopping) {
      wakeUp(0);
    } else if (s.target !== null && turns < s.target) {
      wakeUp(1);
    } else {
      s.target = null;
      s.waiting = wakeUp;
      if (s.playing) schedule(s);
    }
  },
};

function showSeed(seed) {
  shownSeed = seed;
  ui.copyLink.disabled = seed === null;
}

// Takes the game or replay away and waits until it has let go. The module
// runs one game or replay at a time, so of several starts at once (a double
// click) only the last goes ahead: takeOver resolves to false for the others.
let starts = 0;
async function takeOver() {
  const mine = ++starts;
  while (session !== null) await stopSession();
  await finished;
  return mine === starts && session === null;
}

async function stopSession() {
  const s = session;
  if (s !== null) {
    if (s.kind === 'game') {
      s.abandoned = true;
      s.keys.clear();
      wake(s, KEY_END);
    } else {
      s.stopping = true;
      wake(s, 0);
    }
  }
  await finished;
}

function wake(s, value) {
  clearTimeout(s.timer);
  s.timer = undefined;
  const wakeUp = s.waiting;
  if (wakeUp) {
    s.waiting = null;
    wakeUp(value);
  }
}

// --- games ------------------------------------------------------------------

let seedChoice = { kind: 'clock' };

async function newGame() {
  if (!(await takeOver())) return;
  if (delve === null && !(await loadGame())) return;
  const seed = seedChoice.kind === 'clock' ? delve._delve_web_clock() >>> 0 : seedChoice.seed;
  const s = {
    kind: 'game', seed, keys: new KeyQueue(), waiting: null, abandoned: false, messages: [],
    recording: { seed, text: '' }, over: false, status: null,
  };
  session = s;
  lastRecording = s.recording;
  ui.replay.hidden = true;
  document.body.classList.remove('replaying');
  ui.download.disabled = false;
  ui.seed.textContent = seedChoice.kind === 'daily' ? `seed ${seed} (the day's)` : `seed ${seed}`;
  showSeed(seed);
  say('');
  clearTerminal();
  if (!touchScreen.matches) term.focus();
  let done;
  finished = new Promise((resolve) => { done = resolve; });
  try {
    const status = await delve.ccall('delve_web_play', 'number', ['number'], [seed], { async: true });
    s.over = true;
    s.status = status;
    if (!s.abandoned) {
      say(`The game is over: exit status ${status}. Press New game to play again.`, 'ended');
      ui.newGame.focus();
      keepGame(s, ui.message.textContent);
    }
  } catch (error) {
    gameFailed(error);
  } finally {
    if (session === s) session = null;
    done();
  }
}

// Bytes a player types: the terminal's own (terminal.js gives a key's bytes
// as a terminal sends them, and the game's decoder takes a sequence as one key).
function type(bytes) {
  const s = session;
  if (s === null || s.kind !== 'game' || s.abandoned) return; // no game to reach
  s.keys.push(bytes);
  if (s.waiting) {
    const wakeUp = s.waiting;
    s.waiting = null;
    wakeUp(s.keys.shift());
  }
}

const encoder = new TextEncoder();
term.onData(type);
// Every key pressed on the terminal is timed, whether it is sent or not.
ui.terminal.addEventListener('keydown', (event) => timings.keys.push(event.timeStamp), { capture: true });

// The on-screen keypad: a tap (or a click, or Enter on a focused key) is one
// move; a long press selects nothing and opens no menu.
ui.keypad.addEventListener('click', (event) => {
  const button = event.target.closest('button[data-key]');
  if (button) {
    timings.keys.push(event.timeStamp);
    type(Uint8Array.of(button.dataset.key.charCodeAt(0)));
  }
});
ui.keypad.addEventListener('contextmenu', (event) => event.preventDefault());

// --- the games kept on this device ---------------------------------------------

let storeOpening = null;
function gameStore() {
  if (storeOpening === null) {
    storeOpening = GameStore.open();
    storeOpening.catch(() => { storeOpening = null; }); // ask again next time
  }
  return storeOpening;
}

// Keeps a game that reached its ending. Storage that is full or refused only
// costs the game its place in the list: the page says so, and plays on.
async function keepGame(s, endMessage) {
  const game = finishedGame({
    seed: s.seed, status: s.status, output: shownTail(ENDING_TAIL), recording: s.recording.text, ended: Date.now(),
  });
  if (game === null) return;
  try {
    const store = await gameStore();
    await store.add(game, s.recording.text);
    if (ui.games.open) await showGames();
  } catch (error) {
    const note = `This game was not kept: ${whyNotKept(error)}.`;
    if (ui.message.textContent === endMessage) say(`${endMessage} ${note}`, 'ended');
    else say(note, 'error');
  }
}

function cell(row, text, tag = 'td') {
  const element = document.createElement(tag);
  element.textContent = text;
  if (tag === 'th') element.scope = 'row';
  row.append(element);
  return element;
}

async function showGames() {
  let games;
  try {
    games = await (await gameStore()).list();
  } catch (error) {
    ui.gamesSummary.textContent = `No games can be kept: ${whyNotKept(error)}.`;
    ui.gamesList.replaceChildren();
    ui.gamesClear.disabled = true;
    return;
  }
  ui.gamesSummary.textContent = summaryOf(games);
  ui.gamesClear.disabled = games.length === 0;
  const rows = games.map((g) => {
    const row = document.createElement('tr');
    cell(row, shownDate(g.ended), 'th');
    cell(row, String(g.seed));
    cell(row, g.ending);
    cell(row, g.floor === null ? '' : String(g.floor));
    cell(row, g.score === null ? '' : String(g.score));
    cell(row, String(g.turns));
    const actions = cell(row, '');
    for (const [action, label] of [['replay', 'Replay'], ['download', 'Download']]) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = label;
      button.dataset.action = action;
      button.dataset.id = String(g.id);
      button.dataset.seed = String(g.seed);
      actions.append(button);
    }
    return row;
  });
  ui.gamesList.replaceChildren(...rows);
}

ui.gamesButton.addEventListener('click', async () => {
  closeMenu();
  ui.gamesSummary.textContent = '';
  ui.games.showModal();
  await showGames();
});
ui.gamesClose.addEventListener('click', () => ui.games.close());
ui.gamesClear.addEventListener('click', async () => {
  if (!window.confirm('Clear every game kept in this browser?')) return;
  try {
    await (await gameStore()).clear();
  } catch (error) {
    say(`The games could not be cleared: ${whyNotKept(error)}.`, 'error');
  }
  await showGames();
});
ui.gamesList.addEventListener('click', async (event) => {
  const button = event.target.closest('button[data-action]');
  if (!button) return;
  const name = `delve-${button.dataset.seed}.rec`;
  let text;
  try {
    text = await (await gameStore()).recording(Number(button.dataset.id));
  } catch (error) {
    text = undefined;
  }
  if (text === undefined) {
    ui.gamesSummary.textContent = 'That game is no longer kept.';
    await showGames();
    return;
  }
  if (button.dataset.action === 'download') {
    saveFile(name, text);
  } else {
    ui.games.close();
    replay(name, encoder.encode(text), 0, true);
  }
});

// --- recordings ---------------------------------------------------------------

function saveFile(name, text) {
  const url = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

ui.download.addEventListener('click', () => {
  closeMenu();
  if (lastRecording !== null) saveFile(`delve-${lastRecording.seed}.rec`, lastRecording.text);
});

async function openRecording(file) {
  // As the lab, a file over the limit is refused; reading one byte past the
  // limit is enough for the reader to say so.
  let bytes;
  try {
    bytes = new Uint8Array(await file.slice(0, RECORDING_SIZE_LIMIT + 1).arrayBuffer());
  } catch (error) {
    say(`${file.name}: the file could not be read: ${error.message || error}`, 'error');
    return;
  }
  await replay(file.name, bytes, 0, true);
}

async function replay(name, bytes, target, playing) {
  if (!(await takeOver())) return;
  if (delve === null && !(await loadGame())) return;
  const s = {
    kind: 'replay', name, bytes, target, playing, waiting: null, stopping: false,
    restart: null, turn: 0, total: 0, messages: [], timer: undefined,
  };
  session = s;
  ui.replay.hidden = false;
  document.body.classList.add('replaying');
  ui.replayPlay.textContent = playing ? 'Pause' : 'Play';
  ui.seed.textContent = `replay of ${name}`;
  showSeed(null);
  say('');
  clearTerminal();
  let done;
  finished = new Promise((resolve) => { done = resolve; });
  let code = REPLAY_FAILED;
  try {
    // The module's memory may not grow as far as a large file needs.
    const data = delve._malloc(Math.max(1, bytes.length));
    if (data === 0) {
      code = REPLAY_TOO_LARGE;
    } else {
      try {
        delve.HEAPU8.set(bytes, data);
        code = await delve.ccall('delve_web_replay', 'number', ['number', 'number'],
          [data, bytes.length], { async: true });
      } finally {
        if (code !== REPLAY_FAILED) delve._free(data);
      }
    }
  } catch (error) {
    gameFailed(error);
  } finally {
    if (session === s) session = null;
    done();
  }
  const note = s.messages.join(' ');
  if (code === REPLAY_FAILED || code === REPLAY_TOO_LARGE || code === REPLAY_UNREADABLE) {
    ui.replay.hidden = true;
    document.body.classList.remove('replaying');
  }
  if (code === REPLAY_TOO_LARGE) {
    say(`${name}: the file is too large to open here: the page could not get ` +
      `${(bytes.length / 1048576).toFixed(1)} MB of memory for it.`, 'error');
  } else if (code === REPLAY_STOPPED) {
    if (s.restart !== null) replay(name, bytes, s.restart, s.playing);
  } else if (code === REPLAY_UNREADABLE || code === REPLAY_OUT_OF_SYNC) {
    say(`${name}: ${note}`, 'error');
  } else if (code !== REPLAY_FAILED) {
    ui.replayTurn.value = String(s.turn);
    say(`${name}: the replay is over: exit status ${code}.${note ? ` ${name}: ${note}` : ''}`, 'ended');
  }
}

function schedule(s) {
  clearTimeout(s.timer);
  s.timer = setTimeout(() => wake(s, 1), Number(ui.replaySpeed.value));
}

ui.replayPlay.addEventListener('click', () => {
  const s = session;
  if (s === null || s.kind !== 'replay') return;
  s.playing = !s.playing;
  ui.replayPlay.textContent = s.playing ? 'Pause' : 'Play';
  if (s.playing && s.waiting) schedule(s);
  if (!s.playing) clearTimeout(s.timer);
});

ui.replaySpeed.addEventListener('change', () => {
  const s = session;
  if (s !== null && s.kind === 'replay' && s.playing && s.waiting) schedule(s);
});

ui.replayTurn.addEventListener('input', () => {
  const s = session;
  if (s === null || s.kind !== 'replay') return;
  const target = Number(ui.replayTurn.value);
  if (target > s.turn) {
    s.target = target;
    wake(s, 1);
  } else if (target < s.turn) {
    // Turns only go forward: play again from the start up to the turn.
    s.restart = target;
    s.stopping = true;
    wake(s, 0);
  }
});

ui.open.addEventListener('change', () => {
  closeMenu();
  const file = ui.open.files[0];
  ui.open.value = '';
  if (file) openRecording(file);
});

document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dragging');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dragging');
  const file = event.dataTransfer.files[0];
  if (file) openRecording(file);
});

// --- the menu and the rest ---------------------------------------------------

// On a touch screen the toolbar folds into a menu under the Menu button.
function closeMenu() {
  ui.toolbar.classList.remove('open');
  ui.menuButton.setAttribute('aria-expanded', 'false');
}
ui.menuButton.addEventListener('click', () => {
  const open = !ui.toolbar.classList.contains('open');
  ui.toolbar.classList.toggle('open', open);
  ui.menuButton.setAttribute('aria-expanded', String(open));
});
document.addEventListener('click', (event) => {
  if (!ui.toolbar.contains(event.target) && event.target !== ui.menuButton) closeMenu();
});
document.addEventListener('keydown', (event) => {
  if (event.key === 'Escape' && ui.toolbar.classList.contains('open')) {
    closeMenu();
    ui.menuButton.focus();
  }
});

// The address of the game on the terminal, ?seed=N, for another browser or
// another day; where the clipboard is out of reach, it is shown to copy.
ui.copyLink.addEventListener('click', async () => {
  closeMenu();
  if (shownSeed === null) return;
  const link = new URL(`?seed=${shownSeed}`, window.location.href).href;
  try {
    await navigator.clipboard.writeText(link);
    say(`Copied the link to this game: ${link}`);
  } catch {
    say(`The link to this game: ${link}`);
  }
});

ui.screenReader.addEventListener('change', () => {
  ui.announce.textContent = '';
});
ui.newGame.addEventListener('click', () => {
  closeMenu();
  newGame();
});

// For the page's tests and benchmark: what the terminal shows, read only.
window.delveProbe = {
  // Every line of the terminal, from the oldest kept to the last, right-trimmed.
  lines() {
    return term.text();
  },
  // Every byte written to the terminal since it was last cleared, as text.
  transcript() {
    return transcript.map((b) => String.fromCharCode(...b)).join('');
  },
  state() {
    const s = session;
    return {
      ready: delve !== null,
      kind: s === null ? null : s.kind,
      waiting: s !== null && Boolean(s.waiting),
      turn: s !== null && s.kind === 'replay' ? s.turn : null,
      message: ui.message.textContent,
      seed: ui.seed.textContent,
      fontSize: term.fontSize,
      scale: termScale,
      grid: [term.columns, term.rows],
    };
  },
  timings,
  // Resolves once the terminal has drawn everything written so far.
  settled: () => {
    term.draw();
    return Promise.resolve();
  },
};

// --- the module -----------------------------------------------------------------

// delve.wasm is fetched and compiled once; each module made from it (the
// first, and a fresh one after a failure) is an instance of the same code, so
// the page never mixes a delve.js with another build's delve.wasm. (With
// XMLHttpRequest: its request starts at once where fetch() was seen to keep
// the page's thread waiting.)
async function compileGame() {
  const bytes = await new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open('GET', 'delve.wasm');
    request.responseType = 'arraybuffer';
    request.onload = () => {
      if (request.status === 200) resolve(request.response);
      else reject(new Error(`delve.wasm: HTTP ${request.status}`));
    };
    request.onerror = () => reject(new Error('delve.wasm could not be fetched'));
    request.send();
  });
  return WebAssembly.compile(bytes);
}

function instantiateGame() {
  if (wasmModule === null) wasmModule = compileGame();
  return wasmModule.then((compiled) => new Promise((resolve, reject) => {
    window.createDelve({
      delveHost: host,
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled), reject);
        return {};
      },
    }).then(resolve, reject);
  }));
}

async function loadGame() {
  try {
    delve = await instantiateGame();
    return true;
  } catch (error) {
    wasmModule = null; // try again from the start next time
    say(`The game could not be loaded: ${error}`, 'error');
    return false;
  }
}

// The module failed under a game or a replay (a WebAssembly trap, an abort,
// memory it could not get): it is not used again, the next game gets a new one.
function gameFailed(error) {
  delve = null;
  ui.seed.textContent = 'no game';
  say(`The game stopped on an error: ${error}. Press New game to play again.`, 'error');
  ui.newGame.focus();
}

// Once visited, the page and the game load and play with no network: the
// service worker (sw.js, made by the build) keeps every file of the site.
// It is registered once the game's first screen is drawn, so that its
// fetching the site again does not compete with the page's own loading.
function workOffline() {
  if (!('serviceWorker' in navigator)) return;
  navigator.serviceWorker.register('sw.js').catch((error) => {
    console.info(`delve: the page will not play offline: ${error}`);
  });
}

// A task of its own for the browser to run, paint and take input between.
const nextTask = () => new Promise((resolve) => { setTimeout(resolve, 0); });

// The page starts in steps, each a short task, so that it answers and paints
// between them: the terminal is fitted to its box, and the game starts once
// delve.wasm (fetched and compiled meanwhile) is there.
async function start() {
  await nextTask();
  keepFitted(term, ui.screen, (scale) => { termScale = scale; });
  if (!(await loadGame())) {
    clearTerminal();
    return;
  }
  seedChoice = chooseSeed(window.location.search, new Date());
  if (seedChoice.kind === 'error') {
    clearTerminal();
    ui.seed.textContent = 'no game';
    say(seedChoice.message, 'error');
    seedChoice = { kind: 'clock' }; // New game plays with a seed from the clock
    workOffline();
    return;
  }
  let offline = false;
  term.onFrame(() => {
    if (offline) return;
    offline = true;
    setTimeout(workOffline, 0);
  });
  newGame();
}

start();
