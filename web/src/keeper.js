// The keeper of the games played in this tab: each game is kept as it goes,
// so that a reload, a closed tab or a crash loses nothing, and a game is
// played by one tab at a time. No DOM here: the page gives it the store,
// the browser's locks and a way to wait for an idle moment, and the tests
// give it stand-ins (web/test/units.mjs).
//
// - A game is held by a Web Lock while a tab plays it: another tab never
//   offers it, and cannot go on with it until this one lets go.
// - A turn is kept once the browser is idle after drawing it; an ending is
//   kept the moment it is drawn, before the key that closes it.
// - A turn still waiting to be kept is kept at once when the tab is hidden
//   or closed (visibilitychange, pagehide).
// - The store drops the finished games played longest ago, never a game
//   left unfinished nor the game just played (games.js), and the keeper
//   tells the page how many went.
import { endingOf, finishedGame, unfinishedGame } from './game-record.js';

export const ENDING_TAIL = 4096; // the end of a game's output that tells its ending
const ENDING_WORDS = 64; // enough of it to tell whether an ending is drawn
const LOCK_PREFIX = 'delve game ';

// The end of what a game wrote, enough to tell its ending and its floor:
// chunks, the oldest dropped beyond twice ENDING_TAIL. `show(bytes)` gets
// every chunk as it comes.
export class GameOutput {
  constructor(show = () => {}) {
    this.show = show;
    this.chunks = [];
    this.length = 0;
  }

  write(bytes) {
    this.chunks.push(bytes);
    this.length += bytes.length;
    while (this.chunks.length > 1 && this.length - this.chunks[0].length >= 2 * ENDING_TAIL) {
      this.length -= this.chunks.shift().length;
    }
    this.show(bytes);
  }

  // The last `size` characters written (bytes as Latin-1).
  tail(size = ENDING_TAIL) {
    const parts = [];
    let taken = 0;
    for (let i = this.chunks.length - 1; i >= 0 && taken < size; i -= 1) {
      const chunk = this.chunks[i];
      const part = chunk.length > size - taken ? chunk.subarray(chunk.length - (size - taken)) : chunk;
      parts.push(String.fromCharCode(...part));
      taken += part.length;
    }
    return parts.reverse().join('');
  }
}

// The name of a kept game's lock: its own key, or for a game kept before
// games had one, its id.
export function lockName(game) {
  return LOCK_PREFIX + (game.lock !== undefined ? game.lock : `#${game.id}`);
}

function newLockKey() {
  const c = globalThis.crypto;
  if (c && c.randomUUID) return c.randomUUID();
  return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
}

export class Keeper {
  // `stores()` gives the store's promise (games.js's GameStore or a
  // stand-in); `locks` is navigator.locks or null where there is none;
  // `later(work)` runs work once the browser is idle, and returns a function
  // that cancels it; `told` hears what the page says:
  //   ended(game, { keys, output, recording }, kept)  an ending was drawn: its
  //                     record, what a link to it needs, and the kept game
  //   notKept(error, game, first)               a save failed (first: after one that did not)
  //   dropped(count)                            finished games were dropped
  //   saved()                                   the saves asked for are done
  constructor({ stores, locks = null, now = Date.now, later, told = {} }) {
    this.stores = stores;
    this.locks = locks;
    this.now = now;
    this.later = later;
    this.told = { ended: () => {}, notKept: () => {}, dropped: () => {}, saved: () => {}, ...told };
    this.games = new Set(); // the games of this tab not yet let go
  }

  // Holds the lock `name` for as long as the tab wants it: resolves to a
  // function that lets it go, or to null when another tab holds it. Without
  // Web Locks (an old browser), every game is this tab's.
  hold(name) {
    const free = () => {};
    if (this.locks === null) return Promise.resolve(free);
    return new Promise((resolve) => {
      let request;
      try {
        request = this.locks.request(name, { ifAvailable: true }, (lock) => {
          if (lock === null) {
            resolve(null);
            return undefined;
          }
          return new Promise((letGo) => resolve(letGo));
        });
      } catch {
        resolve(free); // locks refused to this page: it plays as without them
        return;
      }
      Promise.resolve(request).catch(() => resolve(free));
    });
  }

  // The names of the locks any tab holds or waits for.
  async heldNames() {
    if (this.locks === null || !this.locks.query) return new Set();
    try {
      const { held = [], pending = [] } = await this.locks.query();
      return new Set([...held, ...pending].map((l) => l.name));
    } catch {
      return new Set();
    }
  }

  // Claims a kept game to go on with: its lock, or null when another tab
  // plays it.
  async claim(game) {
    const letGo = await this.hold(lockName(game));
    return letGo === null ? null : { game, letGo };
  }

  // A game begins: a new one of `seed`, or one gone on with under its `claim`.
  begin({ seed, daily = false, claim = null, show }) {
    const game = new KeptGame(this, { seed, daily, claim, show });
    this.games.add(game);
    return game;
  }

  // Whether this tab plays the kept game `id` now.
  plays(id) {
    return [...this.games].some((g) => g.id === id && g.done === null);
  }

  // The game left unfinished to offer after a reload: the one played last
  // that no tab plays now. Rejects when the store cannot be read.
  async offer() {
    const [games, held] = await Promise.all([(await this.stores()).list(), this.heldNames()]);
    const playing = new Set([...this.games].map((g) => g.id));
    return games.find((g) => g.ending === 'unfinished' && !playing.has(g.id) && !held.has(lockName(g))) || null;
  }

  // Keeps at once every turn waiting for an idle moment.
  flush() {
    for (const game of this.games) game.flush();
  }

  // Resolves once every turn played so far is kept (for the tests' probe).
  async settled() {
    this.flush();
    await Promise.all([...this.games].map((g) => g.saving));
  }

  // Flushes when the page is hidden (a tab switched, a phone locked, an app
  // left: the browser may end it unseen) or put away (pagehide).
  watch(page, doc) {
    page.addEventListener('pagehide', () => this.flush());
    doc.addEventListener('visibilitychange', () => {
      if (doc.visibilityState === 'hidden') this.flush();
    });
  }
}

// A game as it is kept: its record and recording saved turn by turn, one
// write at a time, and only the latest waiting behind it (a fast player's
// turns never pile up writes that a closed tab would lose).
class KeptGame {
  constructor(keeper, { seed, daily, claim, show }) {
    this.keeper = keeper;
    this.seed = seed;
    this.daily = daily;
    this.id = claim ? claim.game.id : null;
    this.key = claim ? claim.game.lock : newLockKey();
    this.letGo = claim ? Promise.resolve(claim.letGo) : keeper.hold(LOCK_PREFIX + this.key);
    this.output = new GameOutput(show);
    this.recording = ''; // the recording so far, in the lab's format
    this.read = []; // the keys the game has read (the session's)
    this.savedAt = 0; // how many of them the kept record has
    this.ending = null; // the record of the ending drawn, once it is
    this.status = undefined; // the exit status, once the game returned
    this.left = false; // left unfinished for another game
    this.cancel = null; // cancels the turn waiting for an idle moment
    this.next = null; // the save waiting behind the one being written
    this.saving = Promise.resolve(); // resolves once every save asked for is done
    this.writing = false;
    this.notKept = null; // the error the last save failed with, or null
    this.done = null; // once finished or left: resolves when it is kept and let go
  }

  recorded(text) {
    if (!this.left) this.recording += text;
  }

  // The game waits for a key: its turn is over. An ending on the screen is
  // kept now; any other turn once the browser is idle.
  turnOver(read) {
    this.read = read;
    if (this.ending === null && endingOf(this.output.tail(ENDING_WORDS)) !== null) {
      this.stopWaiting();
      this.turnDone();
      return;
    }
    if (this.cancel !== null) return;
    this.cancel = this.keeper.later(() => {
      this.cancel = null;
      this.turnDone();
    });
  }

  // Keeps the turn waiting for an idle moment, at once.
  flush() {
    if (this.cancel === null) return;
    this.cancel();
    this.cancel = null;
    this.turnDone();
  }

  turnDone() {
    // A game that returned is kept whole by finish(); one left keeps its keys.
    if (this.status !== undefined && !this.left) return;
    if (this.read.length === this.savedAt) return;
    this.savedAt = this.read.length;
    const output = this.output.tail();
    const now = this.keeper.now();
    const at = { seed: this.seed, output, recording: this.recording, ended: now, daily: this.daily };
    const finished = finishedGame({ ...at, status: null });
    if (finished !== null && this.ending !== null) finished.ended = this.ending.ended;
    if (finished !== null && this.ending === null) {
      this.ending = finished;
      this.keeper.told.ended(finished, { keys: this.read.slice(), output, recording: this.recording }, this);
    }
    this.keep(finished || unfinishedGame(at));
  }

  // The game returned with `status`: kept whole, then let go (`done`
  // resolves once it is). Returns its record, or null for a game that
  // reached no ending.
  finish(status) {
    this.status = status;
    this.stopWaiting();
    const game = finishedGame({
      seed: this.seed, status, output: this.output.tail(), recording: this.recording, ended: this.keeper.now(), daily: this.daily,
    });
    if (game !== null) this.keep({ ...game, ended: this.ending ? this.ending.ended : game.ended });
    this.done = this.release();
    return game;
  }

  // The game was left for another, or its module failed: its last turn
  // kept, then let go (`done` resolves once it is).
  leave(status) {
    this.left = true;
    this.status = status;
    this.stopWaiting();
    this.turnDone();
    this.done = this.release();
    return this.done;
  }

  stopWaiting() {
    if (this.cancel !== null) this.cancel();
    this.cancel = null;
  }

  async release() {
    await this.saving;
    this.keeper.games.delete(this);
    const letGo = await this.letGo;
    if (letGo) letGo();
  }

  keep(record) {
    this.next = { record: { ...record, lock: this.key }, text: this.recording };
    if (this.writing) return;
    this.writing = true;
    this.saving = (async () => {
      while (this.next) {
        const { record: game, text } = this.next;
        this.next = null;
        try {
          const saved = await (await this.keeper.stores()).save(this.id, game, text);
          this.id = saved.id;
          this.notKept = null;
          if (saved.dropped > 0) this.keeper.told.dropped(saved.dropped);
        } catch (error) {
          const first = this.notKept === null;
          this.notKept = error;
          this.keeper.told.notKept(error, this, first);
        }
      }
      this.writing = false;
      this.keeper.told.saved();
    })();
  }
}
