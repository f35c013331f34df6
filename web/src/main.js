// The page: a terminal of its own (terminal.js) that shows exactly what
// delve prints, the game compiled to WebAssembly behind it (delve.js, loaded
// before this script), the games kept on this device and gone on with, in
// one tab at a time, recordings to download and to replay, today's dungeon,
// and a finished game to share as a link.
//
// The parts: the module and its sessions (sessions.js, module-loader.js,
// session-start.js), the game being played (game-play.js), kept as it goes
// (keeper.js, games.js, game-record.js), the games kept on the page (kept-games.js,
// games-list.js), recordings (recordings.js), sharing and links
// (sharing.js, share.js), the view of the floor on a phone
// (view-choice.js, close-view.js), what a screen reader hears
// (announcer.js), the menu (menu.js), the keypad (keypad.js), the replay's
// bar (replay-controls.js), the offline copy (offline.js), par of the day
// (par-of-day.js, par.js, its table put in by the build); this file wires
// them to the page. The tests' probe (probe.js) is built into the tests'
// copy only.
import './page.css';
import { Announcer } from './announcer.js';
import { GamePlay } from './game-play.js';
import { gameStores } from './games.js';
import { KeptGames } from './kept-games.js';
import { keypad } from './keypad.js';
import { COLUMNS, ROWS, firstFontSize, keepFitted } from './layout.js';
import { foldingMenu } from './menu.js';
import { moduleLoader } from './module-loader.js';
import { keepOffline } from './offline.js';
import { ParOfDay } from './par-of-day.js';
import { installProbe } from './probe.js';
import { Recordings } from './recordings.js';
import { ReplayControls } from './replay-controls.js';
import { chooseSeed, dailySeed } from './seed.js';
import { SessionStarter } from './session-start.js';
import { Sessions } from './sessions.js';
import { versionOf } from './share.js';
import { Sharing } from './sharing.js';
import { Terminal } from './terminal.js';
import { ViewChoice } from './view-choice.js';

// delve.wasm is fetched and compiled first, while the terminal opens.
const sessions = new Sessions(moduleLoader());
// Every element with an id, by its id in camelCase: ui.newGame is #new-game.
const ui = {};
for (const element of document.querySelectorAll('[id]')) ui[element.id.replace(/-(.)/g, (m, c) => c.toUpperCase())] = element;
// The elements a part of the page is given: its own, and no others.
const pick = (...names) => Object.fromEntries(names.map((name) => [name, ui[name]]));

// What the page holds between calls.
const state = {
  seedChoice: { kind: 'clock' }, // what New game plays (seed.js)
  shownSeed: null, // the seed of the game or replay on the terminal, for Copy link
  scale: 1, // the terminal's scale (layout.js)
  refit: () => {},
  offline: false, // the service worker is registered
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
const replayBar = new ReplayControls(pick('replay', 'replayPlay', 'replaySpeed', 'replayTurn', 'replayTurnShown'), () => sessions.running);
const closeMenu = foldingMenu(ui.menuButton, ui.toolbar);
const stores = gameStores();

const starter = new SessionStarter({
  sessions, replayBar, say, heading, clear: clearTerminal,
  hideNotes: () => {
    ui.share.hidden = true;
    parOfDay.hide();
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

const play = new GamePlay(pick('message', 'newGame', 'download'), {
  starter, sessions, stores, say, show, backToGame,
  ended: (game, seed, link) => sharing.ended(game, seed, link, parOfDay.ended(game, versionOf(link.recording))),
  saved: () => kept.refresh(),
  offer: () => kept.offer(),
});

// Bytes a player types: the terminal's own (terminal.js gives a key's bytes
// as a terminal sends them, and the game's decoder takes a sequence as one key).
function type(bytes, options) {
  const s = sessions.running;
  if (s !== null && s.type) s.type(bytes, options);
}
term.onData(type);
keypad(ui.keypad, ui.vibrate, (bytes) => type(bytes));

const parts = { starter, sessions, replayBar, say, show, heading, closeMenu, backToGame };
const recordings = new Recordings(pick('download', 'open'), {
  ...parts, last: () => play.game && { seed: play.game.seed, text: play.game.recording },
});
const sharing = new Sharing(pick('share', 'copyLink'), { ...parts, shownSeed: () => state.shownSeed });
// DELVE_PAR is the table of par the build read (web/par-table.mjs), or null.
const parOfDay = new ParOfDay(pick('par', 'parScore', 'watchPar'), {
  table: DELVE_PAR, // eslint-disable-line no-undef
  sessions, say, backToGame, get: (file) => fetch(file),
  playKeys: (game, words) => sharing.playKeys(game, words),
});
const kept = new KeptGames(pick('games', 'gamesButton', 'gamesSummary', 'gamesList', 'gamesClear', 'gamesClose',
  'resume', 'resumeText', 'resumeButton', 'resumeClose'), { keeper: play.keeper, stores, say, closeMenu, play: (game) => play.play(game), replay: (name, bytes) => recordings.replay(name, bytes, 0, true) });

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
  play.play(chosenGame());
});
ui.today.addEventListener('click', () => {
  closeMenu();
  state.seedChoice = { kind: 'daily', seed: dailySeed(new Date()) };
  play.play(chosenGame());
});

installProbe({
  term, sessions, ui, hooks, keypad: ui.keypad, closeView: view.closeView, keeper: play.keeper, kept,
  state: () => ({ fontSize: term.fontSize, scale: state.scale, grid: [term.columns, term.rows], status: play.status }),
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
  play.play(chosenGame());
}

start();
