// For the page's tests and benchmark, in the tests' copy of the site only
// (web/build.mjs builds the players' app.js without it): what the terminal
// shows and what the page is doing, read only, as window.delveProbe.
import { RecentTimes } from './recent-times.js';

const TIMINGS_KEPT = 4096; // the latest key and screen times

// DELVE_PROBE is set by the build: false in the players' app.js, where the
// whole probe is then left out.
export function installProbe(page) {
  if (DELVE_PROBE) install(page); // eslint-disable-line no-undef
}

function install(page) {
  const { term, sessions, ui, hooks, keypad, closeView, keeper, kept } = page;
  // Every byte written to the terminal since it was last cleared.
  let transcript = [];
  hooks.written = (bytes) => transcript.push(bytes);
  hooks.cleared = () => { transcript = []; };
  // When the latest keys went down and screens were drawn (performance.now()
  // times); a screen is timed when the frame that shows it begins.
  const timings = { keys: new RecentTimes(TIMINGS_KEPT), screens: new RecentTimes(TIMINGS_KEPT) };
  term.onFrame(() => timings.screens.push(performance.now()));
  ui.terminal.addEventListener('keydown', (event) => timings.keys.push(event.timeStamp), { capture: true });
  keypad.addEventListener('click', (event) => {
    if (event.target.closest('button[data-key]')) timings.keys.push(event.timeStamp);
  }, { capture: true });
  window.delveProbe = {
    // Every line of the terminal, from the oldest kept to the last, right-trimmed.
    lines: () => term.text(),
    transcript: () => transcript.map((b) => String.fromCharCode(...b)).join(''),
    // The close view's lines and where its window is on the floor.
    closeView: () => ({
      lines: [...ui.close.querySelectorAll('.rows > div')].map((d) => d.textContent),
      window: closeView.window,
      shown: document.body.classList.contains('close-view'),
    }),
    state() {
      const s = sessions.running;
      return {
        ready: sessions.ready,
        kind: s === null ? null : s.kind,
        waiting: s !== null && Boolean(s.waiting),
        turn: s !== null && s.kind === 'replay' ? s.turn : null,
        keysRead: s !== null && s.read ? s.read.length : null,
        message: ui.message.textContent,
        seed: ui.seed.textContent,
        ...page.state(),
      };
    },
    // Resolves once the game running has kept what it has played so far.
    kept: () => keeper.settled(),
    // Resolves once the page has offered a game to go on with, or found none
    // to offer (it looks once the first screen is drawn).
    offered: async () => {
      while (kept.offers === 0) await new Promise((resolve) => { setTimeout(resolve, 20); });
      await kept.offering;
    },
    // The bytes of memory the module the next session runs on has now.
    memory: async () => (await sessions.module()).HEAPU8.length,
    // The recording of the game this tab plays, as far as it has gone.
    recording: () => {
      const games = [...keeper.games];
      return games.length === 0 ? null : games[games.length - 1].recording;
    },
    timings,
    // Resolves once the terminal has drawn everything written so far.
    settled: () => {
      term.draw();
      return Promise.resolve();
    },
  };
}
