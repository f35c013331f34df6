// A game played on the page, new or gone on with: a session on the module
// (session-start.js), kept as it goes by the keeper (keeper.js), and what
// the page says of it: its ending in words, Share once the ending is drawn,
// and whether it could be kept.
import { endingWords } from './game-record.js';
import { KEPT_GAMES, whyNotKept } from './games.js';
import { Keeper } from './keeper.js';
import { GameSession } from './sessions.js';

const NOT_BEING_KEPT = 'This game is not being kept';

// A turn is kept once the browser is idle after drawing it, within a quarter
// of a second; returns a function that cancels it.
function whenIdle(work) {
  if (!window.requestIdleCallback) {
    const id = setTimeout(work, 0);
    return () => clearTimeout(id);
  }
  const id = window.requestIdleCallback(work, { timeout: 250 });
  return () => window.cancelIdleCallback(id);
}

export class GamePlay {
  // `ui`: message, newGame, download; `page`: starter, sessions, stores(),
  // say(text, kind), show(bytes), backToGame(), ended(game, seed, link)
  // (an ending drawn, to share), saved() (a save done).
  constructor(ui, page) {
    this.ui = ui;
    this.page = page;
    this.game = null; // the game played last (keeper.js's), for Download recording
    this.status = null; // the exit status of the last game that ended, for the tests' probe
    this.persistAsked = false;
    this.keeper = new Keeper({
      stores: page.stores,
      locks: navigator.locks || null,
      later: whenIdle,
      told: {
        ended: (game, link, kept) => this.ended(game, link, kept),
        // Storage that is full or refused only costs the game its place in
        // the list: the page says so once, and plays on.
        notKept: (error, kept, first) => {
          if (first && kept === this.game && kept.status === undefined) page.say(`${NOT_BEING_KEPT}: ${whyNotKept(error)}.`, 'error');
        },
        dropped: (count) => {
          const which = count === 1 ? 'the one played longest ago was' : `the ${count} played longest ago were`;
          const told = `Your games keeps ${KEPT_GAMES.toLocaleString('en')} finished games: ${which} dropped.`;
          page.say(`${ui.message.textContent} ${told}`.trim(), ui.message.className.replace('message', '').trim());
        },
        saved: () => page.saved(),
      },
    });
    this.keeper.watch(window, document);
  }

  ended(game, link, kept) {
    this.page.ended(game, kept.seed, link);
    this.page.say(`The game is over: ${endingWords(game)}. Share it, or press New game to play again.`, 'ended');
    // The browser is asked to keep the site's data even when it runs short
    // of room (Safari otherwise drops it after seven days without a visit).
    if (!this.persistAsked && navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
    this.persistAsked = true;
  }

  // Plays a game: a new one of `seed` (or the clock's), or one gone on with
  // (its keys so far, and the keeper's claim on it). Whatever it reaches is
  // kept as it goes: New game, a replay or a link opened over it leave it
  // unfinished in "Your games", to go on with later.
  async play({ seed = null, keys = null, daily = false, claim = null } = {}) {
    const { page, ui } = this;
    let s = null;
    let game = null;
    const started = await page.starter.start({
      message: keys !== null ? 'Going on with your game.' : '',
      begin: (module) => {
        const chosen = seed !== null ? seed : module._delve_web_clock() >>> 0;
        game = this.keeper.begin({ seed: chosen, daily, claim, show: page.show });
        s = new GameSession({
          write: (bytes) => game.output.write(bytes),
          record: (text) => { if (!s.abandoned) game.recorded(text); },
          waiting: () => game.turnOver(s.read),
        }, keys);
        this.game = game;
        ui.download.disabled = false;
        page.backToGame();
        return {
          session: s, seed: chosen, heading: daily ? `seed ${chosen} (today's dungeon)` : `seed ${chosen}`,
          run: () => module.ccall('delve_web_play', 'number', ['number'], [chosen], { async: true }),
        };
      },
    });
    if (started === null) { // overtaken before it began, or its module failed
      if (game === null && claim !== null) claim.letGo();
      if (game !== null) await game.leave(undefined);
      if (game !== null && s.read.length > 0) page.offer();
      return;
    }
    if (s.abandoned) { // left unfinished: kept as it was at its last turn
      await game.leave(started.value);
      return;
    }
    const current = () => page.sessions.current(s.token);
    if (current()) this.status = started.value;
    const record = game.finish(started.value);
    const endMessage = `${record !== null ? `The game is over: ${endingWords(record)}.` : 'The game is over.'} Press New game to play again.`;
    if (current()) {
      page.say(endMessage, 'ended');
      ui.newGame.focus();
    }
    await game.done;
    const shown = ui.message.textContent;
    if (game.notKept !== null && current() && (shown === endMessage || shown.startsWith(NOT_BEING_KEPT))) {
      page.say(`${endMessage} This game was not kept: ${whyNotKept(game.notKept)}.`, 'ended');
    }
  }
}
