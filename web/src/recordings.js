// Recordings as files: the game played last downloaded, a file opened or
// dropped on the page and replayed, with the replay's bar; a kept game's
// recording replayed the same way (kept-games.js).
import { ReplaySession } from './sessions.js';

export const RECORDING_SIZE_LIMIT = 64 * 1024 * 1024; // the lab's: larger files are refused
// A file this large grows the module's memory, which never shrinks: the
// module is let go once its replay is over, and the next game gets a new one.
const LARGE_FILE = 8 * 1024 * 1024;

// What delve_web_replay returns besides an exit status (app/delve_web.cpp).
const REPLAY_STOPPED = -1;
const REPLAY_UNREADABLE = -2;
const REPLAY_OUT_OF_SYNC = -3;

export function saveFile(name, text) {
  const url = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// Why a file cannot be a recording, before a byte of it is read, or null:
// as the lab, one over the limit is refused.
export function tooLarge(size) {
  if (size <= RECORDING_SIZE_LIMIT) return null;
  return `the file is too large to be a recording (over ${RECORDING_SIZE_LIMIT >> 20} MiB)`;
}

export class Recordings {
  // `ui`: download (the button), open (the file input); `page`: starter
  // (session-start.js), replayBar, say(text, kind), show(bytes) (the
  // terminal), heading(text, seed), last() (the recording { seed, text } of
  // the game played last, or null), closeMenu(), backToGame().
  constructor(ui, page) {
    this.page = page;
    ui.download.addEventListener('click', () => {
      page.closeMenu();
      const last = page.last();
      if (last !== null) saveFile(`delve-${last.seed}.rec`, last.text);
      page.backToGame();
    });
    ui.open.addEventListener('change', () => {
      page.closeMenu();
      const file = ui.open.files[0];
      ui.open.value = '';
      if (file) this.open(file);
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
      if (file) this.open(file);
    });
  }

  // A file chosen or dropped: refused in words when too large, else read
  // and replayed.
  async open(file) {
    const refused = tooLarge(file.size);
    if (refused !== null) {
      this.page.say(`${file.name}: ${refused}`, 'error');
      return;
    }
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      this.page.say(`${file.name}: the file could not be read: ${error.message || error}`, 'error');
      return;
    }
    await this.replay(file.name, bytes, 0, true);
  }

  // Replays a recording's bytes, from its start up to `target` at once, then
  // on while `playing`.
  async replay(name, bytes, target, playing) {
    const { page } = this;
    let data = 0;
    let module = null;
    const started = await page.starter.start({
      heading: `replay of ${name}`,
      replay: { total: 0, playing },
      begin: (m) => {
        module = m;
        const session = new ReplaySession({
          write: page.show,
          started: (seed, turns) => {
            page.heading(`replay of ${name}: seed ${seed}, ${turns} turns`, seed);
            page.replayBar.show(turns, { playing });
          },
          step: (turn, total) => page.replayBar.at(turn, total),
        }, { target, playing, delay: () => page.replayBar.delay() });
        // The module's memory may not grow as far as a large file needs.
        data = m._malloc(Math.max(1, bytes.length));
        if (data === 0) return { session, run: async () => ({ noMemory: true }) };
        m.HEAPU8.set(bytes, data);
        return {
          session,
          run: () => m.ccall('delve_web_replay', 'number', ['number', 'number'], [data, bytes.length], { async: true })
            .then((code) => ({ code })),
        };
      },
    });
    if (started === null) return;
    if (data !== 0) module._free(data);
    const s = started.session;
    if (bytes.length > LARGE_FILE && s.restart === null) page.sessions.discardModule();
    if (!page.sessions.current(s.token)) return;
    const { code, noMemory } = started.value;
    const note = s.messages.join(' ');
    if (noMemory || code === REPLAY_UNREADABLE) page.replayBar.show(null);
    if (noMemory) {
      page.say(`${name}: the file is too large to open here: the page could not get ` +
        `${(bytes.length / 1048576).toFixed(1)} MB of memory for it.`, 'error');
    } else if (code === REPLAY_STOPPED) {
      if (s.restart !== null) this.replay(name, bytes, s.restart, s.playing);
    } else if (code === REPLAY_UNREADABLE || code === REPLAY_OUT_OF_SYNC) {
      page.say(`${name}: ${note}`, 'error');
    } else {
      page.replayBar.at(s.turn, s.total);
      page.say(`${name}: the replay is over.${note ? ` ${name}: ${note}` : ''}`, 'ended');
    }
  }
}
