// The games finished on this device, kept in the browser's IndexedDB: the
// newest KEPT_GAMES, each with its recording. Nothing leaves the device.
//
// Two object stores under the same keys: `games` holds each game's record
// (small, read whole for the list) and `recordings` its recording's text
// (read one at a time, to replay or download it). A game and its recording
// are added, and the oldest dropped, in one transaction: all of it or none.

export const KEPT_GAMES = 1000;
const DATABASE = 'delve';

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

  // Keeps a finished game and its recording, dropping the oldest games
  // beyond KEPT_GAMES. Rejects, keeping nothing, when storage is full.
  async add(game, recording) {
    const t = this.db.transaction(['games', 'recordings'], 'readwrite');
    const games = t.objectStore('games');
    const recordings = t.objectStore('recordings');
    const result = finished(t);
    result.catch(() => {}); // a failed request below is the error to report
    const id = await done(games.add(game));
    recordings.put(recording, id);
    let extra = (await done(games.count())) - KEPT_GAMES;
    if (extra > 0) {
      const cursor = games.openCursor(); // the oldest first: keys only grow
      cursor.onsuccess = () => {
        const at = cursor.result;
        if (at === null || extra <= 0) return;
        recordings.delete(at.primaryKey);
        at.delete();
        extra -= 1;
        at.continue();
      };
    }
    await result;
    return id;
  }

  // Keeps a game again under its id (a game in progress, each turn, then
  // finished), or as a new one when `id` is null; resolves to its id.
  async save(id, game, recording) {
    if (id === null) return this.add(game, recording);
    const t = this.db.transaction(['games', 'recordings'], 'readwrite');
    const result = finished(t);
    t.objectStore('games').put({ ...game, id });
    t.objectStore('recordings').put(recording, id);
    await result;
    return id;
  }

  // Every game kept, the newest first.
  async list() {
    const t = this.db.transaction('games', 'readonly');
    const all = await done(t.objectStore('games').getAll());
    return all.reverse();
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
