// Sharing on the page: Share at an ending (a line of text and a link that
// replays the game, share.js), Copy link (the seed of the game on the
// screen), and a link opened: when the page loads, or into a tab already
// playing (hashchange). A link is played back at the replay's speed; one
// too long, damaged or made by another version of the game is refused in
// words. Its fragment is cleared once read, so that a reload does not play
// it again unasked.
import { endingWords, finishedGame } from './game-record.js';
import { GameOutput } from './keeper.js';
import { KeysSession } from './sessions.js';
import { LINK_LIMIT, decodeGame, encodeGame, screenCheck, shareText, versionOf, versionRefused } from './share.js';

export class Sharing {
  // `ui`: share, copyLink; `page`: starter (session-start.js), replayBar,
  // say(text, kind), show(bytes), heading(text, seed), shownSeed(),
  // closeMenu(), backToGame().
  constructor(ui, page) {
    this.ui = ui;
    this.page = page;
    this.last = null; // { game, seed, keys, output, recording } of the last game that reached its ending
    ui.share.addEventListener('click', () => this.share());
    ui.copyLink.addEventListener('click', () => this.copyLink());
    window.addEventListener('hashchange', () => this.openLink(false));
  }

  // A game reached its ending: it can be shared (with its par, or null).
  ended(game, seed, { keys, output, recording }, par = null) {
    this.last = { game, seed, keys, output, recording, par };
    this.ui.share.hidden = false;
  }

  // A line of text and a link that replays the game in any browser.
  async share() {
    const { page } = this;
    if (this.last === null) return;
    const { game, seed, keys, output, recording, par } = this.last;
    const text = shareText(game, par);
    const fragment = encodeGame(seed, Uint8Array.from(keys), versionOf(recording), screenCheck(output));
    if (fragment.length > LINK_LIMIT) {
      page.say(`${text}. The game is too long for a link: download its recording to share it.`);
      return;
    }
    const link = new URL(`#${fragment}`, window.location.href);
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
      page.say(`Copied: ${text} ${link.href}`);
    } catch {
      page.say(`${text} ${link.href}`);
    }
  }

  // The address of the game on the terminal, ?seed=N, for another browser or
  // another day; where the clipboard is out of reach, it is shown to copy.
  async copyLink() {
    const { page } = this;
    page.closeMenu();
    const seed = page.shownSeed();
    if (seed === null) return;
    const link = new URL(`?seed=${seed}`, window.location.href).href;
    try {
      await navigator.clipboard.writeText(link);
      page.say(`Copied the link to this game: ${link}`);
    } catch {
      page.say(`The link to this game: ${link}`);
    }
    page.backToGame();
  }

  // The game in the address's fragment: played back, or refused in words
  // (`first`: the page has nothing on its terminal yet, and shows no game).
  // Returns 'played', 'refused', or null when the fragment holds no game.
  openLink(first) {
    const shared = decodeGame(window.location.hash);
    if (shared === null) return null;
    // In a task of its own: the browser takes a while to let go of a long
    // address, and the link is answered first.
    setTimeout(() => window.history.replaceState(window.history.state, '', window.location.pathname + window.location.search), 0);
    if (shared.error) {
      if (first) this.page.heading('no game', null);
      this.page.say(shared.error, 'error');
      return 'refused';
    }
    this.playKeys(shared);
    return 'played';
  }

  // Plays back a game from its seed and keys, a key at the replay's speed;
  // keys typed meanwhile reach no game. The game's recording names its
  // version before it draws anything: another version's link is refused
  // then, and its screens never shown. At its end the page checks the last
  // screen (`screen`'s check) or the score (`score`: par's line, which must
  // win with par), where they are given. `words`: the heading, and the
  // game's name in the message at its end.
  async playKeys({ seed, keys, version, screen, score = null }, words = {}) {
    const { page } = this;
    const { heading = `a shared game: seed ${seed}, ${keys.length} keys`, name = 'The shared game' } = words;
    const output = new GameOutput(page.show);
    let refused = null;
    let headerSeen = false;
    let sameScreen = null;
    const started = await page.starter.start({
      heading,
      seed,
      replay: { total: keys.length, forwardOnly: true },
      begin: (module) => {
        const session = new KeysSession({
          write: (bytes) => { if (refused === null) output.write(bytes); },
          record: (text) => {
            if (headerSeen) return;
            headerSeen = true;
            refused = versionRefused(version, versionOf(text));
            if (refused !== null) session.stop();
          },
          step: (read, total) => page.replayBar.at(read, total, 'key '),
          done: () => {
            if (sameScreen === null) sameScreen = screen === null || screenCheck(output.tail()) === screen;
          },
        }, keys, () => page.replayBar.delay());
        return { session, run: () => module.ccall('delve_web_play', 'number', ['number'], [seed], { async: true }) };
      },
    });
    if (started === null || !page.sessions.current(started.session.token)) return;
    if (refused !== null) {
      page.replayBar.show(null);
      page.heading('no game', null);
      page.say(refused, 'error');
      return;
    }
    if (started.session.abandoned) return;
    const game = finishedGame({ seed, status: started.value, output: output.tail(), recording: '', ended: Date.now() });
    const over = game !== null ? `${name} is over: ${endingWords(game)}.` : `${name} is over.`;
    let otherwise = sameScreen === false ? ' Its last screen is not the one shared: this page plays the game otherwise.' : '';
    if (score !== null && (game === null || game.ending !== 'won' || game.score !== score)) {
      otherwise = ` It does not win with score ${score}: this page plays the game otherwise.`;
    }
    page.say(over + otherwise, otherwise ? 'error' : 'ended');
  }
}
