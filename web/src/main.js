// The page: a terminal of its own (terminal.js) that shows exactly what
// delve prints, the game compiled to WebAssembly behind it (delve.js, loaded
// before this script), the games kept on this device and gone on with, in
// one tab at a time, recordings to download and to replay, today's dungeon,
// and a finished game to share as a link.
//
// The parts: the module and its sessions (sessions.js, module-loader.js,
// session-start.js), the game being played kept as it goes (keeper.js,
// games.js, game-record.js), the games kept on the page (kept-games.js,
// games-list.js), recordings (recordings.js), sharing and links
// (sharing.js, share.js), the view of the floor on a phone
// (view-choice.js, close-view.js), what a screen reader hears
// (announcer.js), the menu (menu.js), the keypad (keypad.js), the replay's
// bar (replay-controls.js), the offline copy (offline.js); this file wires
// them to the page. The tests' probe (probe.js) is built into the tests'
// copy only.
import './page.css';
import { Announcer } from './announcer.js';
import { endingWords } from './game-record.js';
import { KEPT_GAMES, gameStores, whyNotKept } from './games.js';
import { Keeper } from './keeper.js';
import { KeptGames } from './kept-games.js';
import { keypad } from './keypad.js';
import { COLUMNS, ROWS, firstFontSize, keepFitted } from './layout.js';
import { foldingMenu } from './menu.js';
import { moduleLoader } from './module-loader.js';
import { keepOffline } from './offline.js';
import { installProbe } from './probe.js';
import { Recordings } from './recordings.js';
import { ReplayControls } from './replay-controls.js';
import { chooseSeed, dailySeed } from './seed.js';
import { SessionStarter } from './session-start.js';
import { GameSession, Sessions } from './sessions.js';
import { Sharing } from './sharing.js';
import { Terminal } from './terminal.js';
import { ViewChoice } from './view-choice.js';

const NOT_BEING_KEPT = 'This game is not being kept';

// delve.wasm is fetched and compiled first, while the terminal opens.
const sessions = new Sessions(moduleLoader());
// Every element with an id, by its id in camelCase: ui.newGame is #new-game.
const ui = {};
for (const element of document.querySelectorAll('[id]')) ui[element.id.replace(/-(.)/g, (m, c) => c.toUpperCase())] = element;

// What the page holds between calls.
const state = {
  seedChoice: { kind: 'clock' }, // what New game plays (seed.js)
  shownSeed: null, // the seed of the game or replay on the terminal, for Copy link
  game: null, // the game played last (keeper.js), for Download recording
  status: null, // the exit status of the last game that ended, for the tests' probe
  scale: 1, // the terminal's scale (layout.js)
  refit: () => {},
  offline: false, // the service worker is registered
  persistAsked: false,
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

// After a toolbar action the keys go to the game again.
function backToGame() {
  if (!touchScreen.matches) term.focus();
}

function heading(text, seed) {
  ui.seed.textContent = text;
  state.shownSeed = seed;
  ui.copyLink.disabled = seed === null;
}

// The game's 78 columns, a screen of 22 floor rows and the status line with
// room for the cursor, and the screens of several floors to scroll back,
// sized to fit its box (layout.js).
const term = new Terminal(ui.term, { columns: COLUMNS, rows: ROWS, scrollback: 1000, fontSize: firstFontSize(ui.screen, ui.terminal) });
// The hooks the tests' probe listens on: every byte written, and each clear.
const hooks = { written: () => {}, cleared: () => {} };
function show(bytes) {
  hooks.written(bytes);
  term.write(bytes);
}
const announcer = new Announcer(term, ui.announce, () => ui.screenReader.checked);
function clearTerminal() {
  term.clear();
  announcer.reset();
  hooks.cleared();
}

const view = new ViewChoice({ toggle: ui.viewToggle, close: ui.close }, term, () => state.refit());
const replayBar = new ReplayControls(ui, () => sessions.running);
const closeMenu = foldingMenu(ui.menuButton, ui.toolbar);
const stores = gameStores();

// A turn is kept once the browser is idle after drawing it (within a
// quarter of a second); an ending at once.
const later = window.requestIdleCallback
  ? (work) => { const id = window.requestIdleCallback(work, { timeout: 250 }); return () => window.cancelIdleCallback(id); }
  : (work) => { const id = setTimeout(work, 0); return () => clearTimeout(id); };
const keeper = new Keeper({
  stores, locks: navigator.locks || null, later, told: {
    ended(game, link, kept) {
      sharing.ended(game, kept.seed, link);
      say(`The game is over: ${endingWords(game)}. Share it, or press New game to play again.`, 'ended');
      // The browser is asked to keep the site's data even when it runs short
      // of room (Safari otherwise drops it after seven days without a visit).
      if (!state.persistAsked && navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
      state.persistAsked = true;
    },
    // Storage that is full or refused only costs the game its place in the
    // list: the page says so once, and plays on.
    notKept(error, kept, first) {
      if (first && kept === state.game && kept.status === undefined) say(`${NOT_BEING_KEPT}: ${whyNotKept(error)}.`, 'error');
    },
    dropped(count) {
      const which = count === 1 ? 'the one played longest ago was' : `the ${count} played longest ago were`;
      say(`${ui.message.textContent} Your games keeps ${KEPT_GAMES.toLocaleString('en')} finished games: ${which} dropped.`.trim(), ui.message.className.slice(8));
    },
    saved: () => kept.refresh(),
  },
});
keeper.watch(window, document);

const starter = new SessionStarter({
  sessions, replayBar, say, heading, clear: clearTerminal,
  hideNotes: () => {
    ui.share.hidden = true;
    kept.hideOffer();
  },
  // The module failed under a game or a replay (a WebAssembly trap, an
  // abort, memory it could not get): the next game gets a new one, and a
  // game is left where it can be gone on with.
  failed: (error, s) => {
    ui.seed.textContent = 'no game';
    const goOn = s.kind === 'game' && s.read.length > 0;
    say(`The game stopped on an error: ${error}. ${goOn ? 'Go on with it from Your games, or press' : 'Press'} ` +
      'New game to play again.', 'error');
    ui.newGame.focus();
  },
});

// Plays a game: a new one of `seed` (or the clock's), or one gone on with
// (its keys so far, and the claim on it the keeper gave). Whatever it
// reaches is kept as it goes: New game, a replay or a link opened over it
// leave it unfinished in "Your games", to go on with later.
async function playGame({ seed = null, keys = null, daily = false, claim = null } = {}) {
  let s = null;
  let game = null;
  const started = await starter.start({
    message: keys !== null ? 'Going on with your game.' : '',
    begin: (module) => {
      const chosen = seed !== null ? seed : module._delve_web_clock() >>> 0;
      game = keeper.begin({ seed: chosen, daily, claim, show });
      s = new GameSession({
        write: (bytes) => game.output.write(bytes),
        record: (text) => { if (!s.abandoned) game.recorded(text); },
        waiting: () => game.turnOver(s.read),
      }, keys);
      state.game = game;
      ui.download.disabled = false;
      backToGame();
      return {
        session: s, seed: chosen, heading: daily ? `seed ${chosen} (today's dungeon)` : `seed ${chosen}`,
        run: () => module.ccall('delve_web_play', 'number', ['number'], [chosen], { async: true }),
      };
    },
  });
  if (started === null) { // overtaken before it began, or failed
    if (game === null && claim !== null) claim.letGo();
    if (game !== null) await game.leave(undefined);
    if (game !== null && s.read.length > 0) kept.offer();
    return;
  }
  if (s.abandoned) { // left unfinished: kept as it was at its last turn
    await game.leave(started.value);
    return;
  }
  if (sessions.current(s.token)) state.status = started.value;
  const record = game.finish(started.value);
  const endMessage = `${record !== null ? `The game is over: ${endingWords(record)}.` : 'The game is over.'} Press New game to play again.`;
  if (sessions.current(s.token)) {
    say(endMessage, 'ended');
    ui.newGame.focus();
  }
  await game.done;
  const shown = ui.message.textContent;
  if (game.notKept !== null && sessions.current(s.token) && (shown === endMessage || shown.startsWith(NOT_BEING_KEPT))) {
    say(`${endMessage} This game was not kept: ${whyNotKept(game.notKept)}.`, 'ended');
  }
}

// Bytes a player types: the terminal's own (terminal.js gives a key's bytes
// as a terminal sends them, and the game's decoder takes a sequence as one key).
function type(bytes, options) {
  const s = sessions.running;
  if (s !== null && s.type) s.type(bytes, options);
}
term.onData(type);
keypad(ui.keypad, ui.vibrate, (bytes) => type(bytes));

const parts = { starter, sessions, replayBar, say, show, heading, closeMenu, backToGame };
const recordings = new Recordings({ download: ui.download, open: ui.open }, {
  ...parts, last: () => state.game && { seed: state.game.seed, text: state.game.recording },
});
const sharing = new Sharing({ share: ui.share, copyLink: ui.copyLink }, { ...parts, shownSeed: () => state.shownSeed });
const kept = new KeptGames({
  games: ui.games, gamesButton: ui.gamesButton, gamesSummary: ui.gamesSummary, gamesList: ui.gamesList,
  gamesClear: ui.gamesClear, gamesClose: ui.gamesClose,
  resume: ui.resume, resumeText: ui.resumeText, resumeButton: ui.resumeButton, resumeClose: ui.resumeClose,
}, { keeper, stores, say, closeMenu, play: playGame, replay: (name, bytes) => recordings.replay(name, bytes, 0, true) });

ui.helpButton.addEventListener('click', () => {
  closeMenu();
  ui.help.showModal();
});
ui.helpClose.addEventListener('click', () => ui.help.close());
ui.help.addEventListener('close', backToGame);
ui.games.addEventListener('close', backToGame);
ui.screenReader.addEventListener('change', () => {
  announcer.clear();
  backToGame();
});
// New game plays the seed the address chose (the day's of today, for
// ?seed=daily), or one from the clock.
const chosenGame = () => ({ seed: state.seedChoice.kind === 'clock' ? null : state.seedChoice.seed, daily: state.seedChoice.kind === 'daily' });
ui.newGame.addEventListener('click', () => {
  closeMenu();
  if (state.seedChoice.kind === 'daily') state.seedChoice = { kind: 'daily', seed: dailySeed(new Date()) };
  playGame(chosenGame());
});
ui.today.addEventListener('click', () => {
  closeMenu();
  state.seedChoice = { kind: 'daily', seed: dailySeed(new Date()) };
  playGame(chosenGame());
});

installProbe({
  term, sessions, ui, hooks, keypad: ui.keypad, closeView: view.closeView, keeper,
  state: () => ({ fontSize: term.fontSize, scale: state.scale, grid: [term.columns, term.rows], status: state.status }),
});

// The service worker is registered once the game's first screen is drawn (or
// the page has said why there is none), so that its fetching the site again
// does not compete with the page's own loading.
function workOffline() {
  if (state.offline) return;
  state.offline = true;
  keepOffline(ui.update, ui.updateButton);
}

// The page starts in steps, each a short task, so that it answers and paints
// between them: the terminal is fitted to its box, and the game starts once
// delve.wasm (fetched and compiled meanwhile) is there.
async function start() {
  await new Promise((resolve) => { setTimeout(resolve, 0); });
  state.refit = keepFitted(term, ui.screen, (scale) => { state.scale = scale; });
  view.show();
  const chosen = chooseSeed(window.location.search, new Date());
  state.seedChoice = chosen.kind === 'error' ? { kind: 'clock' } : chosen; // New game plays with a seed from the clock
  const before = sessions.token;
  try {
    await sessions.module();
  } catch (error) {
    say(`The game could not be loaded: ${error}`, 'error');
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
      kept.offer();
    }, 0);
  });
  // A player who started a game or a replay meanwhile has chosen.
  if (sessions.token !== before) return;
  const link = sharing.openLink(true);
  if (link === 'played') return;
  if (link === 'refused' || chosen.kind === 'error') {
    clearTerminal();
    ui.seed.textContent = 'no game';
    if (link !== 'refused') say(chosen.message, 'error');
    setTimeout(workOffline, 0);
    if (link !== 'refused') kept.offer();
    return;
  }
  playGame(chosenGame());
}

start();
