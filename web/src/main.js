// The page: a terminal of its own (terminal.js) that shows exactly what
// delve prints, the game compiled to WebAssembly behind it (delve.js, loaded
// before this script), the games kept on this device and gone on with after
// a reload, recordings to download and to replay, today's dungeon, and a
// finished game to share as a link.
//
// The parts: the module and its sessions (sessions.js, module-loader.js),
// the games kept (games.js, games-list.js, game-record.js), the close view
// for a phone (close-view.js), what a screen reader hears (announcer.js),
// the menu (menu.js), the keypad (keypad.js), the choices remembered
// (settings.js), the replay's bar (replay-controls.js), recordings as files
// (recordings.js), links to games (share.js), the offline copy (offline.js);
// this file wires them to the page. The tests' probe (probe.js) is built into the tests' copy only.
import './page.css';
import { Announcer } from './announcer.js';
import { CloseView } from './close-view.js';
import { finishedGame, keysOf, unfinishedGame } from './game-record.js';
import { gameStores, whyNotKept } from './games.js';
import { GamesList, gameName } from './games-list.js';
import { keypad } from './keypad.js';
import { COLUMNS, ROWS, firstFontSize, keepFitted } from './layout.js';
import { foldingMenu } from './menu.js';
import { moduleLoader } from './module-loader.js';
import { keepOffline } from './offline.js';
import { installProbe } from './probe.js';
import { readRecording, saveFile } from './recordings.js';
import { ReplayControls } from './replay-controls.js';
import { chooseSeed, dailySeed } from './seed.js';
import { remember, remembered } from './settings.js';
import { GameSession, KeysSession, ReplaySession, Sessions } from './sessions.js';
import { decodeGame, encodeGame, shareText } from './share.js';
import { Terminal } from './terminal.js';

// What delve_web_replay returns besides an exit status (app/delve_web.cpp).
const REPLAY_STOPPED = -1;
const REPLAY_UNREADABLE = -2;
const REPLAY_OUT_OF_SYNC = -3;
const ENDING_TAIL = 4096; // the end of a game's output that tells its ending
const NOT_BEING_KEPT = 'This game is not being kept';

// delve.wasm is fetched and compiled first, while the terminal opens.
const sessions = new Sessions(moduleLoader());
const $ = (id) => document.getElementById(id);
const ui = {
  seed: $('seed'),
  newGame: $('new-game'),
  today: $('today'),
  menuButton: $('menu-button'),
  toolbar: $('toolbar'),
  download: $('download'),
  open: $('open'),
  gamesButton: $('games-button'),
  copyLink: $('copy-link'),
  help: $('help-button'),
  helpDialog: $('help'),
  helpClose: $('help-close'),
  vibrate: $('vibrate'),
  screenReader: $('screen-reader'),
  replay: $('replay'),
  replayPlay: $('replay-play'),
  replaySpeed: $('replay-speed'),
  replayTurn: $('replay-turn'),
  replayTurnShown: $('replay-turn-shown'),
  screen: $('screen'),
  terminal: $('term'),
  close: $('close'),
  view: $('view-toggle'),
  announce: $('announce'),
  keypad: $('keypad'),
  message: $('message'),
  share: $('share'),
  resume: $('resume'),
  resumeText: $('resume-text'),
  resumeButton: $('resume-button'),
  update: $('update'),
  updateButton: $('update-button'),
  games: $('games'),
  gamesSummary: $('games-summary'),
  gamesList: $('games-list'),
  gamesClear: $('games-clear'),
  gamesClose: $('games-close'),
};

// A touch screen: the keypad shows, and the terminal is not focused for the
// game, which would bring up the device's own keyboard over the page.
const touchScreen = window.matchMedia('(pointer: coarse)');
const upright = window.matchMedia('(pointer: coarse) and (orientation: portrait)');

// Messages are text, whatever they hold: a file's name and the reader's
// account of its damage both come from outside.
function say(text, kind = '') {
  ui.message.textContent = text;
  ui.message.className = `message ${kind}`;
}

// After a toolbar action the keys go to the game again.
function backToGame() {
  if (touchScreen.matches) return;
  term.focus();
}

// --- the terminal, and the close view ----------------------------------------

// The game's 78 columns, a screen of 22 floor rows and the status line with
// room for the cursor, and the screens of several floors to scroll back,
// sized to fit its box (layout.js).
const term = new Terminal(ui.terminal, {
  columns: COLUMNS,
  rows: ROWS,
  scrollback: 1000,
  fontSize: firstFontSize(ui.screen, $('terminal')),
});
let termScale = 1;
// The hooks the tests' probe listens on: every byte written, and each clear.
const hooks = { written: () => {}, cleared: () => {} };

function show(bytes) {
  hooks.written(bytes);
  term.write(bytes);
}

// The end of what a game wrote, enough to tell its ending and its floor:
// chunks, the oldest dropped beyond twice ENDING_TAIL. Each game keeps its
// own, so that one left for another is told by what it wrote.
function outputKeeper() {
  const kept = { chunks: [], length: 0 };
  kept.write = (bytes) => {
    kept.chunks.push(bytes);
    kept.length += bytes.length;
    while (kept.chunks.length > 1 && kept.length - kept.chunks[0].length >= 2 * ENDING_TAIL) {
      kept.length -= kept.chunks.shift().length;
    }
    show(bytes);
  };
  kept.tail = () => kept.chunks.map((b) => String.fromCharCode(...b)).join('').slice(-ENDING_TAIL);
  return kept;
}
const announcer = new Announcer(term, ui.announce, () => ui.screenReader.checked);
function clearTerminal() {
  term.clear();
  announcer.reset();
  hooks.cleared();
}

// Upright on a phone the close view shows the floor around @, unless the
// player asked for the whole floor.
let wholeFloor = remembered('view') === 'whole';
const closeShown = () => upright.matches && !wholeFloor;
const closeView = new CloseView(ui.close, term, closeShown);
let refitTerminal = () => {};
function showView() {
  const close = closeShown();
  document.body.classList.toggle('close-view', close);
  ui.view.textContent = close ? 'Whole floor' : 'Close view';
  ui.view.setAttribute('aria-pressed', String(!close));
  if (close) closeView.draw();
  else refitTerminal();
}
ui.view.addEventListener('click', () => {
  wholeFloor = !wholeFloor;
  remember('view', wholeFloor ? 'whole' : 'close');
  showView();
});
upright.addEventListener('change', showView);

// --- games ------------------------------------------------------------------

const stores = gameStores();
let seedChoice = { kind: 'clock' };
let lastRecording = null; // { seed, text } of the game played last
let shownSeed = null; // the seed of the game or replay on the terminal
let ended = null; // { game, seed, keys } of the last game that reached its ending
let persistAsked = false;
let lastStatus = null; // the exit status of the last game that ended, for the tests' probe

function showSeed(seed) {
  shownSeed = seed;
  ui.copyLink.disabled = seed === null;
}

function endedInWords(game) {
  return game.ending === 'won'
    ? `victory on floor ${game.floor}, score ${game.score}`
    : `you died on floor ${game.floor}`;
}

const replayBar = new ReplayControls(ui, () => sessions.running);

// Plays a game: a new one of `seed`, or one gone on with (its keys so far
// and the id it is kept under). Whatever it reaches is kept at once, turn by
// turn, so that a reload or a crash loses nothing: New game, a replay or a
// recording opened over it leave it unfinished in "Your games", to go on
// with later.
async function playGame({ seed = null, keys = null, id = null, daily = false } = {}) {
  let s = null;
  const begun = sessions.start((module) => {
    const chosen = seed !== null ? seed : module._delve_web_clock() >>> 0;
    const output = outputKeeper();
    s = new GameSession({
      write: output.write,
      record: (text) => { if (!s.abandoned) s.recording.text += text; },
      waiting: () => afterTurn(s),
    }, keys);
    Object.assign(s, {
      output, seed: chosen, daily, keptId: id, recording: { seed: chosen, text: '' }, savedAt: 0,
      saving: Promise.resolve(), keeping: false, next: null, notKept: null, game: null, turnPending: null,
    });
    lastRecording = s.recording;
    replayBar.show(null);
    ui.download.disabled = false;
    ui.seed.textContent = daily ? `seed ${chosen} (today's dungeon)` : `seed ${chosen}`;
    showSeed(chosen);
    ui.share.hidden = true;
    ui.resume.hidden = true;
    say(keys !== null ? 'Going on with your game.' : '');
    clearTerminal();
    backToGame();
    return { session: s, run: () => module.ccall('delve_web_play', 'number', ['number'], [chosen], { async: true }) };
  });
  let result;
  try {
    result = await begun;
  } catch (error) {
    if (s === null) loadFailed(error);
    else moduleFailed(error, s);
    return;
  }
  if (result === null) return; // a newer start took over
  s.status = result.value;
  if (s.abandoned) turnDone(s); // whatever its last turn was, kept now
  if (s.abandoned) return; // left unfinished: kept as it was at its last turn
  if (sessions.current(s.token)) lastStatus = s.status;
  const game = finishedGame({
    seed: s.seed, status: s.status, output: s.output.tail(), recording: s.recording.text, ended: Date.now(), daily: s.daily,
  });
  const words = game !== null ? `The game is over: ${endedInWords(game)}.` : 'The game is over.';
  const endMessage = `${words} Press New game to play again.`;
  if (sessions.current(s.token)) {
    say(endMessage, 'ended');
    ui.newGame.focus();
  }
  if (game !== null) keep(s, { ...game, ended: s.game ? s.game.ended : game.ended });
  await s.saving;
  const shown = ui.message.textContent;
  if (s.notKept !== null && sessions.current(s.token) && (shown === endMessage || shown.startsWith(NOT_BEING_KEPT))) {
    say(`${endMessage} This game was not kept: ${s.notKept}.`, 'ended');
  }
}

// A turn is over (the game waits for a key): once the browser has drawn its
// screen and is idle (within a quarter of a second), the game so far is
// kept, and an ending reached is kept finished.
const whenIdle = window.requestIdleCallback
  ? (work) => window.requestIdleCallback(work, { timeout: 250 })
  : (work) => setTimeout(work, 0);
function afterTurn(s) {
  if (s.turnPending !== null) return;
  s.turnPending = new Promise((resolve) => {
    whenIdle(() => {
      s.turnPending = null;
      turnDone(s);
      resolve();
    });
  });
}

function turnDone(s) {
  // A game that ended is kept whole when it returns; one left keeps its keys.
  if (s.status !== undefined && !s.abandoned) return;
  if (s.read.length === s.savedAt) return;
  s.savedAt = s.read.length;
  const output = s.output.tail();
  const now = Date.now();
  const finished = finishedGame({
    seed: s.seed, status: null, output, recording: s.recording.text, ended: now, daily: s.daily,
  });
  if (finished !== null && s.game !== null) finished.ended = s.game.ended;
  if (finished !== null && s.game === null) {
    s.game = finished;
    ended = { game: finished, seed: s.seed, keys: s.read };
    ui.share.hidden = false;
    say(`The game is over: ${endedInWords(finished)}. Share it, or press New game to play again.`, 'ended');
  }
  keep(s, finished || unfinishedGame({ seed: s.seed, output, recording: s.recording.text, ended: now, daily: s.daily }));
}

// Keeps the game's record and its recording as they are now. One write at
// a time, and only the latest waits behind it (a fast player's turns never
// pile up writes that a closed tab would lose). Storage that is full or
// refused only costs the game its place in the list: the page says so once,
// and plays on.
function keep(s, game) {
  s.next = { game, text: s.recording.text };
  if (s.keeping) return;
  s.keeping = true;
  s.saving = (async () => {
    while (s.next) {
      const { game: record, text } = s.next;
      s.next = null;
      try {
        const store = await stores();
        s.keptId = await store.save(s.keptId, record, text);
        s.notKept = null;
        if (record.ending !== 'unfinished') askToPersist();
      } catch (error) {
        const first = s.notKept === null;
        s.notKept = whyNotKept(error);
        if (first && s.status === undefined && sessions.current(s.token)) {
          say(`${NOT_BEING_KEPT}: ${s.notKept}.`, 'error');
        }
      }
    }
    s.keeping = false;
    if (gamesList.open) await gamesList.refresh();
  })();
}

// Once a game is kept, the browser is asked to keep the site's data even
// when it runs short of room (Safari otherwise drops it after seven days
// without a visit).
function askToPersist() {
  if (persistAsked || !navigator.storage || !navigator.storage.persist) return;
  persistAsked = true;
  navigator.storage.persist().catch(() => {});
}

// Bytes a player types: the terminal's own (terminal.js gives a key's bytes
// as a terminal sends them, and the game's decoder takes a sequence as one key).
function type(bytes, options) {
  const s = sessions.running;
  if (s !== null && s.type) s.type(bytes, options);
}
term.onData(type);

keypad(ui.keypad, ui.vibrate, (bytes) => type(bytes));

// The module failed under a game or a replay (a WebAssembly trap, an abort,
// memory it could not get): it is not used again, the next game gets a new
// one, and a game is left where it can be gone on with.
function moduleFailed(error, s) {
  sessions.discardModule();
  if (!sessions.current(s.token)) return;
  ui.seed.textContent = 'no game';
  const goOn = s.kind === 'game' && s.read.length > 0;
  say(`The game stopped on an error: ${error}. ${goOn ? 'Go on with it from Your games, or press' : 'Press'} ` +
    'New game to play again.', 'error');
  ui.newGame.focus();
  if (goOn) s.saving.then(offerToGoOn);
}

function loadFailed(error) {
  say(`The game could not be loaded: ${error}`, 'error');
}

// --- the games kept on this device ---------------------------------------------

const gamesList = new GamesList(ui, stores, async (action, game) => {
  let text;
  try {
    text = await (await stores()).recording(game.id);
  } catch {
    text = undefined;
  }
  if (text === undefined) {
    ui.gamesSummary.textContent = 'That game is no longer kept.';
    await gamesList.refresh();
    return;
  }
  const name = `delve-${game.seed}.rec`;
  if (action === 'download') {
    saveFile(name, text);
  } else if (action === 'resume') {
    ui.games.close();
    goOn(game, text);
  } else {
    ui.games.close();
    replay(name, new TextEncoder().encode(text), 0, true);
  }
});

// Goes on with a game left unfinished: its keys so far played again to the
// screen it was at, under the same place in the list.
function goOn(game, text) {
  const recorded = keysOf(text);
  if (recorded === null) {
    say('That game\'s recording cannot be read: it cannot be gone on with.', 'error');
    return;
  }
  playGame({ seed: recorded.seed, keys: recorded.keys, id: game.id, daily: Boolean(game.daily) });
}

// After a reload, a discarded tab or a crash, the newest game left
// unfinished is offered to go on with.
async function offerToGoOn() {
  let games;
  try {
    games = await (await stores()).list();
  } catch {
    return;
  }
  const playing = sessions.running !== null ? sessions.running.keptId : undefined;
  const left = games.find((g) => g.ending === 'unfinished' && g.id !== playing);
  if (!left) return;
  ui.resumeText.textContent = `You left ${gameName(left)}.`;
  ui.resumeButton.setAttribute('aria-label', `Go on with ${gameName(left)}`);
  ui.resumeButton.dataset.id = String(left.id);
  ui.resume.hidden = false;
}
ui.resumeButton.addEventListener('click', async () => {
  ui.resume.hidden = true;
  const id = Number(ui.resumeButton.dataset.id);
  try {
    const store = await stores();
    const game = (await store.list()).find((g) => g.id === id);
    const text = await store.recording(id);
    if (game && text !== undefined) {
      goOn(game, text);
      return;
    }
  } catch {
    // said below
  }
  say('That game is no longer kept.', 'error');
});

ui.gamesButton.addEventListener('click', async () => {
  closeMenu();
  await gamesList.show();
});
ui.gamesClear.addEventListener('click', async () => {
  if (!window.confirm('Clear every game kept in this browser?')) return;
  try {
    await (await stores()).clear();
  } catch (error) {
    say(`The games could not be cleared: ${whyNotKept(error)}.`, 'error');
  }
  await gamesList.refresh();
});

// --- recordings ---------------------------------------------------------------

ui.download.addEventListener('click', () => {
  closeMenu();
  if (lastRecording !== null) saveFile(`delve-${lastRecording.seed}.rec`, lastRecording.text);
  backToGame();
});

async function openRecording(file) {
  let bytes;
  try {
    bytes = await readRecording(file);
  } catch (error) {
    say(`${file.name}: the file could not be read: ${error.message || error}`, 'error');
    return;
  }
  await replay(file.name, bytes, 0, true);
}


// Replays a recording's bytes, from its start up to `target` at once, then
// on while `playing`.
async function replay(name, bytes, target, playing) {
  let s = null;
  let data = 0;
  let module = null;
  const begun = sessions.start((m) => {
    module = m;
    s = new ReplaySession({
      write: show,
      started: (seed, turns) => {
        ui.seed.textContent = `replay of ${name}: seed ${seed}, ${turns} turns`;
        showSeed(seed);
        replayBar.show(turns, { playing });
      },
      step: (turn, total) => replayBar.at(turn, total),
    }, { target, playing, delay: () => replayBar.delay() });
    replayBar.show(0, { playing });
    ui.seed.textContent = `replay of ${name}`;
    showSeed(null);
    ui.share.hidden = true;
    say('');
    clearTerminal();
    // The module's memory may not grow as far as a large file needs.
    data = m._malloc(Math.max(1, bytes.length));
    if (data === 0) return { session: s, run: async () => ({ tooLarge: true }) };
    m.HEAPU8.set(bytes, data);
    return {
      session: s,
      run: () => m.ccall('delve_web_replay', 'number', ['number', 'number'], [data, bytes.length], { async: true })
        .then((code) => ({ code })),
    };
  });
  let result;
  try {
    result = await begun;
  } catch (error) {
    if (s === null) {
      loadFailed(error);
    } else {
      replayBar.show(null);
      moduleFailed(error, s);
    }
    return;
  }
  if (result === null) return;
  if (data !== 0) module._free(data);
  if (!sessions.current(s.token)) return;
  const { code, tooLarge } = result.value;
  const note = s.messages.join(' ');
  if (tooLarge || code === REPLAY_UNREADABLE) replayBar.show(null);
  if (tooLarge) {
    say(`${name}: the file is too large to open here: the page could not get ` +
      `${(bytes.length / 1048576).toFixed(1)} MB of memory for it.`, 'error');
  } else if (code === REPLAY_STOPPED) {
    if (s.restart !== null) replay(name, bytes, s.restart, s.playing);
  } else if (code === REPLAY_UNREADABLE || code === REPLAY_OUT_OF_SYNC) {
    say(`${name}: ${note}`, 'error');
  } else {
    replayBar.at(s.turn, s.total);
    say(`${name}: the replay is over.${note ? ` ${name}: ${note}` : ''}`, 'ended');
  }
}

// Plays back a game from its seed and keys (a shared link), a key at the
// replay's speed; keys typed meanwhile reach no game.
async function playKeys(seed, keys) {
  let s = null;
  const output = outputKeeper();
  const begun = sessions.start((module) => {
    s = new KeysSession({
      write: output.write,
      step: (read, total) => replayBar.at(read, total, 'key '),
    }, keys, () => replayBar.delay());
    replayBar.show(keys.length, { forwardOnly: true });
    ui.seed.textContent = `a shared game: seed ${seed}, ${keys.length} keys`;
    showSeed(seed);
    ui.share.hidden = true;
    say('');
    clearTerminal();
    return { session: s, run: () => module.ccall('delve_web_play', 'number', ['number'], [seed], { async: true }) };
  });
  let result;
  try {
    result = await begun;
  } catch (error) {
    if (s === null) loadFailed(error);
    else moduleFailed(error, s);
    return;
  }
  if (result === null || s.abandoned || !sessions.current(s.token)) return;
  const game = finishedGame({ seed, status: result.value, output: output.tail(), recording: '', ended: Date.now() });
  say(game !== null ? `The shared game is over: ${endedInWords(game)}.` : 'The shared game is over.', 'ended');
}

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

// --- sharing --------------------------------------------------------------------

// A line of text and a link that replays the game in any browser.
ui.share.addEventListener('click', async () => {
  if (ended === null) return;
  const text = shareText(ended.game);
  const link = new URL(`#${encodeGame(ended.seed, Uint8Array.from(ended.keys))}`, window.location.href);
  link.search = '';
  if (navigator.share) {
    try {
      await navigator.share({ title: 'delve', text, url: link.href });
      return;
    } catch (error) {
      if (error && error.name === 'AbortError') return; // the player changed their mind
    }
  }
  try {
    await navigator.clipboard.writeText(`${text}\n${link.href}`);
    say(`Copied: ${text} ${link.href}`);
  } catch {
    say(`${text} ${link.href}`);
  }
});

// --- the menu and the rest ---------------------------------------------------

const closeMenu = foldingMenu(ui.menuButton, ui.toolbar);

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
  backToGame();
});
ui.help.addEventListener('click', () => {
  closeMenu();
  ui.helpDialog.showModal();
});
ui.helpClose.addEventListener('click', () => ui.helpDialog.close());
ui.helpDialog.addEventListener('close', backToGame);
ui.games.addEventListener('close', backToGame);
ui.screenReader.addEventListener('change', () => {
  announcer.clear();
  backToGame();
});
// New game plays the seed the address chose (the day's of today, for
// ?seed=daily), or one from the clock.
ui.newGame.addEventListener('click', () => {
  closeMenu();
  if (seedChoice.kind === 'daily') seedChoice = { kind: 'daily', seed: dailySeed(new Date()) };
  playGame({ seed: seedChoice.kind === 'clock' ? null : seedChoice.seed, daily: seedChoice.kind === 'daily' });
});
ui.today.addEventListener('click', () => {
  closeMenu();
  seedChoice = { kind: 'daily', seed: dailySeed(new Date()) };
  playGame({ seed: seedChoice.seed, daily: true });
});

installProbe({
  term, sessions, ui, hooks, keypad: ui.keypad, closeView,
  state: () => ({ fontSize: term.fontSize, scale: termScale, grid: [term.columns, term.rows], status: lastStatus }),
});

// The page starts in steps, each a short task, so that it answers and paints
// between them: the terminal is fitted to its box, and the game starts once
// delve.wasm (fetched and compiled meanwhile) is there.
const nextTask = () => new Promise((resolve) => { setTimeout(resolve, 0); });

// The service worker is registered once the game's first screen is drawn (or
// the page has said why there is none), so that its fetching the site again
// does not compete with the page's own loading.
let offline = false;
function workOffline() {
  if (offline) return;
  offline = true;
  keepOffline(ui.update, ui.updateButton);
}

async function start() {
  await nextTask();
  refitTerminal = keepFitted(term, ui.screen, (scale) => { termScale = scale; });
  showView();
  seedChoice = chooseSeed(window.location.search, new Date());
  const chosen = seedChoice;
  if (chosen.kind === 'error') seedChoice = { kind: 'clock' }; // New game plays with a seed from the clock
  const before = sessions.token;
  try {
    await sessions.module();
  } catch (error) {
    loadFailed(error);
    clearTerminal();
    return;
  }
  // Once the first screen is drawn: the offline copy, and a game left
  // unfinished to go on with.
  let drawn = false;
  term.onFrame(() => {
    if (drawn) return;
    drawn = true;
    setTimeout(() => {
      workOffline();
      offerToGoOn();
    }, 0);
  });
  // A player who started a game or a replay meanwhile has chosen.
  if (sessions.token !== before) return;
  const shared = decodeGame(window.location.hash);
  if (shared !== null) {
    if (shared.error) {
      say(shared.error, 'error');
      ui.seed.textContent = 'no game';
      clearTerminal();
      setTimeout(workOffline, 0);
      return;
    }
    playKeys(shared.seed, shared.keys);
    return;
  }
  if (chosen.kind === 'error') {
    clearTerminal();
    ui.seed.textContent = 'no game';
    say(chosen.message, 'error');
    setTimeout(workOffline, 0);
    offerToGoOn();
    return;
  }
  playGame({ seed: seedChoice.kind === 'clock' ? null : seedChoice.seed, daily: seedChoice.kind === 'daily' });
}

start();
