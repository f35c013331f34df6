// The game module and what runs on it, one session at a time: a game, a
// replay of a recording, or a game played back from its keys (a shared
// link). No DOM here: the page gives each session its callbacks, and the
// tests run these under Node with a module of their own.
//
// The module is loaded once (one promise, shared by every start), and made
// anew only after it failed. Each start takes a token; a start that finds a
// newer token after any wait (for the module to load, for the session before
// it to let go) does nothing, so of several starts at once only the last
// goes ahead, whatever resolves in between. The module calls its host, and
// the host hands each call to the session that runs on it, and to no other.
import { KeyQueue } from './key-queue.js';

export const KEY_END = -1; // what a key read gets when the game is to end

export class Sessions {
  // `load()` makes a module (a promise), given the host it is to call.
  constructor(load) {
    this.load = load;
    this.loading = null; // the promise of the module, while it is good
    this.ready = false; // a module is loaded and good
    this.token = 0;
    this.running = null; // the session the module runs now
    this.finished = Promise.resolve(); // resolves once the running session has let go
    const forward = (name) => (...args) => {
      const s = this.running;
      if (s !== null && s[name]) return s[name](...args);
      if (name === 'readKey') args[0](KEY_END);
      if (name === 'replayStep') args[1](0);
      return undefined;
    };
    this.host = {
      readKey: forward('readKey'),
      write: forward('write'),
      record: forward('record'),
      message: forward('message'),
      replayStarted: forward('replayStarted'),
      replayStep: forward('replayStep'),
    };
  }

  // The module, loaded once for every caller; a failed load is tried again
  // by the next caller.
  module() {
    if (this.loading === null) {
      const loading = this.load(this.host);
      this.loading = loading;
      loading.then(() => { if (this.loading === loading) this.ready = true; }, () => {
        if (this.loading === loading) this.loading = null;
      });
    }
    return this.loading;
  }

  // The module failed under a session: the next one gets a new one.
  discardModule() {
    this.loading = null;
    this.ready = false;
  }

  // Ends the session running, and resolves once it has let go.
  async stop() {
    if (this.running !== null) this.running.stop();
    await this.finished;
  }

  // Starts a session: stops the one before, waits for the module, then calls
  // `begin(module, token)` and runs what it returns: { session, run }, run()
  // giving the promise of the module's call. Resolves to what that call
  // gives, or to null for a start that a newer one overtook (then `begin` is
  // never called). A load that fails rejects.
  async start(begin) {
    const token = ++this.token;
    await this.stop();
    if (token !== this.token) return null;
    const module = await this.module();
    if (token !== this.token) return null;
    while (this.running !== null) { // another session began meanwhile
      await this.stop();
      if (token !== this.token) return null;
    }
    const { session, run } = begin(module, token);
    session.token = token;
    this.running = session;
    let letGo;
    this.finished = new Promise((resolve) => { letGo = resolve; });
    try {
      return { value: await run(), session };
    } finally {
      if (this.running === session) this.running = null;
      letGo();
    }
  }

  // Whether `token` is still the newest start.
  current(token) {
    return token === this.token;
  }
}

// A game's side of the module: keys typed go in a queue the game reads from.
// `on` holds the page's callbacks: write(bytes), record(text),
// message(text), waiting() (the game waits for a key: a turn is over).
export class GameSession {
  constructor(on, keys = null) {
    this.kind = 'game';
    this.on = on;
    this.keys = new KeyQueue();
    if (keys !== null) this.keys.push(keys);
    this.waiting = null;
    this.abandoned = false;
    this.read = []; // every key the game has read
  }

  readKey(wakeUp) {
    if (this.abandoned) {
      wakeUp(KEY_END);
    } else if (!this.keys.empty) {
      wakeUp(this.take());
    } else {
      this.waiting = wakeUp;
      if (this.on.waiting) this.on.waiting();
    }
  }

  take() {
    const byte = this.keys.shift();
    this.read.push(byte);
    return byte;
  }

  write(bytes) {
    this.on.write(bytes);
  }

  record(text) {
    if (this.on.record) this.on.record(text);
  }

  message(text) {
    if (this.on.message) this.on.message(text);
  }

  // Bytes a player types. A key held down repeats only while the game keeps
  // up: a repeat that comes while the game is still busy with a turn is
  // dropped, so that no queue of repeats moves on after the key is let go.
  // Returns whether the bytes went to the game.
  type(bytes, { repeat = false } = {}) {
    if (this.abandoned) return false;
    if (repeat && (this.waiting === null || !this.keys.empty)) return false;
    this.keys.push(bytes);
    if (this.waiting !== null && !this.keys.empty) {
      const wakeUp = this.waiting;
      this.waiting = null;
      wakeUp(this.take());
    }
    return true;
  }

  stop() {
    this.abandoned = true;
    this.keys.clear();
    const wakeUp = this.waiting;
    this.waiting = null;
    if (wakeUp) wakeUp(KEY_END);
  }
}

// A game played back from its keys (a shared link), one key every `delay()`
// ms while playing; when the keys run out the game ends as a game whose
// input ended. `on` as GameSession's, step(read, total) after each key, and
// done() when every key has been read (the screen is the one shared).
export class KeysSession extends GameSession {
  constructor(on, keys, delay) {
    super(on);
    this.kind = 'keys';
    this.all = keys;
    this.next = 0;
    this.delay = delay;
    this.playing = true;
    this.timer = undefined;
  }

  readKey(wakeUp) {
    if (!this.abandoned && this.next >= this.all.length && this.on.done) this.on.done();
    if (this.abandoned || this.next >= this.all.length) {
      wakeUp(KEY_END);
      return;
    }
    this.waiting = wakeUp;
    if (this.on.waiting) this.on.waiting();
    if (this.playing) this.schedule();
  }

  schedule() {
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.step(), this.delay());
  }

  step() {
    const wakeUp = this.waiting;
    if (wakeUp === null || this.abandoned) return;
    this.waiting = null;
    const byte = this.all[this.next];
    this.next += 1;
    this.read.push(byte);
    if (this.on.step) this.on.step(this.next, this.all.length);
    wakeUp(byte);
  }

  // Play or pause; a change of speed takes effect at once.
  setPlaying(playing) {
    this.playing = playing;
    clearTimeout(this.timer);
    if (playing && this.waiting !== null) this.schedule();
  }

  type() {
    return false; // keys typed reach no game
  }

  stop() {
    clearTimeout(this.timer);
    super.stop();
  }
}

// A replay of a recording's side of the module: its turns go on one every
// `delay()` ms while playing, or straight on to a chosen turn. `on`:
// write(bytes), message(text), started(seed, turns), step(turn, total).
export class ReplaySession {
  constructor(on, { target = null, playing = true, delay }) {
    this.kind = 'replay';
    this.on = on;
    this.target = target;
    this.playing = playing;
    this.delay = delay;
    this.waiting = null;
    this.stopping = false;
    this.restart = null; // a turn to play again up to, from the start
    this.turn = 0;
    this.total = 0;
    this.messages = [];
    this.timer = undefined;
  }

  write(bytes) {
    this.on.write(bytes);
  }

  message(text) {
    this.messages.push(text);
  }

  replayStarted(seed, turns) {
    this.total = turns;
    this.on.started(seed, turns);
  }

  replayStep(turns, wakeUp) {
    this.turn = turns;
    this.on.step(turns, this.total);
    if (this.stopping) {
      wakeUp(0);
    } else if (this.target !== null && turns < this.target) {
      wakeUp(1);
    } else {
      this.target = null;
      this.waiting = wakeUp;
      if (this.playing) this.schedule();
    }
  }

  schedule() {
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.wake(1), this.delay());
  }

  wake(value) {
    clearTimeout(this.timer);
    this.timer = undefined;
    const wakeUp = this.waiting;
    if (wakeUp) {
      this.waiting = null;
      wakeUp(value);
    }
  }

  setPlaying(playing) {
    this.playing = playing;
    clearTimeout(this.timer);
    if (playing && this.waiting !== null) this.schedule();
  }

  // Forward to `turn`, or back: turns only go forward, so back is the
  // replay stopped and started again up to the turn.
  moveTo(turn) {
    if (turn > this.turn) {
      this.target = turn;
      this.wake(1);
    } else if (turn < this.turn) {
      this.restart = turn;
      this.stopping = true;
      this.wake(0);
    }
  }

  stop() {
    this.stopping = true;
    this.wake(0);
  }
}
