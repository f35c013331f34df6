// The games kept on this device, on the page: "Your games" (games-list.js)
// with each game's Replay, Download and Go on, Clear, and the banner that
// offers the game left unfinished after a reload ("You left ... Go on"),
// which can be closed. Going on with a game first takes its lock
// (keeper.js): a game another tab is playing is not offered, and Go on for
// it says where it is, bringing nothing back.
import { keysOf } from './game-record.js';
import { whyNotKept } from './games.js';
import { GamesList, gameName } from './games-list.js';
import { saveFile } from './recordings.js';

export class KeptGames {
  // `ui`: the dialog's parts (games, gamesButton, gamesSummary, gamesList,
  // gamesClear, gamesClose) and the banner's (resume, resumeText,
  // resumeButton, resumeClose); `page`: keeper, stores(), say(text, kind),
  // play({ seed, keys, daily, claim }) (a game gone on with), replay(name,
  // bytes) (recordings.js), closeMenu().
  constructor(ui, page) {
    this.ui = ui;
    this.page = page;
    this.offered = null; // the game the banner offers
    this.offers = 0; // how many times a game was looked for to offer
    this.offering = Promise.resolve(); // resolves once the latest look is over
    this.list = new GamesList(ui, page.stores, (action, game) => this.act(action, game));
    ui.gamesButton.addEventListener('click', async () => {
      page.closeMenu();
      await this.list.show();
    });
    ui.gamesClear.addEventListener('click', async () => {
      if (!window.confirm('Clear every game kept in this browser?')) return;
      try {
        await (await page.stores()).clear();
      } catch (error) {
        page.say(`The games could not be cleared: ${whyNotKept(error)}.`, 'error');
      }
      await this.list.refresh();
    });
    ui.resumeButton.addEventListener('click', () => {
      this.hideOffer();
      if (this.offered !== null) this.goOn(this.offered);
    });
    ui.resumeClose.addEventListener('click', () => this.hideOffer());
  }

  hideOffer() {
    this.ui.resume.hidden = true;
  }

  // The list again, if it is open (a game was just kept).
  async refresh() {
    if (this.list.open) await this.list.refresh();
  }

  async recordingOf(game) {
    try {
      return await (await this.page.stores()).recording(game.id);
    } catch {
      return undefined;
    }
  }

  async act(action, game) {
    if (action === 'resume') {
      this.ui.games.close();
      await this.goOn(game);
      return;
    }
    const text = await this.recordingOf(game);
    if (text === undefined) {
      this.ui.gamesSummary.textContent = 'That game is no longer kept.';
      await this.list.refresh();
      return;
    }
    const name = `delve-${game.seed}.rec`;
    if (action === 'download') {
      saveFile(name, text);
    } else {
      this.ui.games.close();
      this.page.replay(name, new TextEncoder().encode(text));
    }
  }

  // Goes on with a game left unfinished: its keys so far played again to the
  // screen it was at, under the same place in the list, once this tab holds
  // it. Its recording is read after the lock is taken: as the tab that let
  // it go left it.
  async goOn(game) {
    const { page } = this;
    if (page.keeper.plays(game.id)) {
      page.say('That game is the one on the screen: play on.');
      return;
    }
    const claim = await page.keeper.claim(game);
    if (claim === null) {
      page.say(`${upper(gameName(game))} is open in another tab: go on with it there.`, 'error');
      return;
    }
    const text = await this.recordingOf(game);
    const recorded = text === undefined ? undefined : keysOf(text);
    if (!recorded) {
      claim.letGo();
      page.say(recorded === undefined ? 'That game is no longer kept.'
        : 'That game\'s recording cannot be read: it cannot be gone on with.', 'error');
      return;
    }
    page.play({ seed: recorded.seed, keys: recorded.keys, daily: Boolean(game.daily), claim });
  }

  // After a reload, a discarded tab or a crash, the game left unfinished
  // that was played last, and that no tab is playing, is offered.
  offer() {
    this.offers += 1;
    this.offering = this.makeOffer();
    return this.offering;
  }

  async makeOffer() {
    let left;
    try {
      left = await this.page.keeper.offer();
    } catch {
      return;
    }
    if (left === null) return;
    this.offered = left;
    this.ui.resumeText.textContent = `You left ${gameName(left)}.`;
    this.ui.resumeButton.setAttribute('aria-label', `Go on with ${gameName(left)}`);
    this.ui.resume.hidden = false;
  }
}

const upper = (text) => text.charAt(0).toUpperCase() + text.slice(1);
