// The games played on this device, kept in the browser's IndexedDB: every
// game left unfinished, and the KEPT_GAMES finished ones played last, each
// with its recording. Nothing leaves the device.
//
// Two object stores under the same keys: `games` holds each game's record
// (small, read whole for the list) and `recordings` its recording's text
// (read one at a time, to replay or download it). A game and its recording
// are kept in one transaction, both or neither, and the games beyond the
// limit dropped with their recordings in another.
// A game's `ended` is when it was last played (its ending, or its last turn
// kept): the list is in that order, and so is trimming.

export const KEPT_GAMES = 1000;
const DATABASE = 'delve';

// Newest first: last played, then the later id.
const newestFirst = (a, b) => b.ended - a.ended || b.id - a.id;

// The ids to drop so that at most `limit` finished games are kept: the ones
// played longest ago. A game left unfinished is never dropped (it is the
// only copy of a game in progress), nor the game `keep` (the one just saved).
export function gamesToDrop(games, keep, limit = KEPT_GAMES) {
  const others = games.filter((g) => g.ending !== 'unfinished' && g.id !== keep).sort(newestFirst);
  const room = limit - (games.some((g) => g.id === keep && g.ending !== 'unfinished') ? 1 : 0);
  return others.slice(Math.max(0, room)).map((g) => g.id);
}

function done(request) {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

function finished(transaction) {
  return new Promise((resolve, reject) => {
    transaction.oncomplete = () => resolve();
    transaction.onabort = () => reject(transaction.error || new DOMException('aborted', 'AbortError'));
    transaction.onerror = () => {}; // onabort follows with the same error
  });
}

export class GameStore {
  constructor(db) {
    this.db = db;
    this.closed = false; // closed for another tab's newer page: open it again
  }

  // Opens the store; rejects when the browser refuses storage (a private
  // window, storage switched off) or has none.
  static async open() {
    if (typeof indexedDB === 'undefined' || indexedDB === null) {
      throw new DOMException('this browser keeps no data for pages', 'NotSupportedError');
    }
    // No version asked: the database as it is, so that this page still finds
    // its games after a newer page changed its version; a new one is made at
    // version 1.
    const request = indexedDB.open(DATABASE);
    request.onupgradeneeded = () => {
      const db = request.result;
      if (!db.objectStoreNames.contains('games')) db.createObjectStore('games', { keyPath: 'id', autoIncrement: true });
      if (!db.objectStoreNames.contains('recordings')) db.createObjectStore('recordings');
    };
    const db = await done(request);
    const store = new GameStore(db);
    // Another tab with a newer page wants to change the database: let it,
    // and open it again for the next use (gameStores below).
    db.onversionchange = () => {
      db.close();
      store.closed = true;
    };
    return store;
  }

  // Keeps a game and its recording under its id, or as a new game when `id`
  // is null, in one transaction, committed at once: a tab closed right after
  // still keeps the turn. Then drops the finished games played longest ago
  // beyond KEPT_GAMES (gamesToDrop), in a transaction of its own (one left
  // undone is done at the next save). Resolves to { id, dropped } (how many
  // were dropped); rejects, keeping nothing, when storage is full.
  async save(id, game, recording) {
    const t = this.db.transaction(['games', 'recordings'], 'readwrite');
    const games = t.objectStore('games');
    const result = finished(t);
    result.catch(() => {}); // a failed request below is the error to report
    let kept = id;
    if (id === null) {
      kept = await done(games.add(game));
    } else {
      games.put({ ...game, id });
    }
    t.objectStore('recordings').put(recording, kept);
    if (t.commit) t.commit();
    await result;
    const dropped = id === null || game.ending !== 'unfinished' ? await this.trim(kept) : 0;
    return { id: kept, dropped };
  }

  // Drops the finished games beyond KEPT_GAMES, never `keep`; resolves to
  // how many.
  async trim(keep) {
    const t = this.db.transaction(['games', 'recordings'], 'readwrite');
    const result = finished(t);
    result.catch(() => {});
    const games = t.objectStore('games');
    const drop = gamesToDrop(await done(games.getAll()), keep);
    for (const gone of drop) {
      games.delete(gone);
      t.objectStore('recordings').delete(gone);
    }
    await result;
    return drop.length;
  }

  // Every game kept, the one played last first.
  async list() {
    const t = this.db.transaction('games', 'readonly');
    const all = await done(t.objectStore('games').getAll());
    return all.sort(newestFirst);
  }

  // A kept game's recording, or undefined.
  recording(id) {
    return done(this.db.transaction('recordings', 'readonly').objectStore('recordings').get(id));
  }

  async clear() {
    const t = this.db.transaction(['games', 'recordings'], 'readwrite');
    const result = finished(t);
    t.objectStore('games').clear();
    t.objectStore('recordings').clear();
    await result;
  }
}

// Why a game could not be kept, in a few words.
export function whyNotKept(error) {
  const name = error && error.name;
  if (name === 'QuotaExceededError') return 'the browser\'s storage for this page is full';
  const detail = error && error.message ? `: ${error.message}` : '';
  return `the browser refused to store it (${name || 'error'}${detail})`;
}

// The store, opened once and opened again after it was closed for a newer
// page, or after it could not be opened (the browser may allow it later).
export function gameStores() {
  let opening = null;
  return async () => {
    if (opening !== null) {
      const store = await opening.catch(() => null);
      if (store !== null && !store.closed) return store;
    }
    opening = GameStore.open();
    return opening;
  };
}
