// Par of the day on the page (par.js): at a victory in the day's dungeon,
// "par N" beside the game's own score, and Watch par, which fetches par's
// line from the site (only then) and plays it back as a shared link is
// played (sharing.js). A line that cannot be fetched is told in words, and
// the game on the screen is left as it was.
import { dayWords, fetchParLine, parAtVictory } from './par.js';

export class ParOfDay {
  // `ui`: par (the note, hidden until a victory with par), parScore (its
  // text), watchPar (the button); `page`: table (par.js's, or null),
  // sessions (sessions.js: a start made while the line is fetched wins),
  // say(text, kind), playKeys(game, words) (sharing.js), backToGame(),
  // get (fetch).
  constructor(ui, page) {
    this.ui = ui;
    this.page = page;
    this.seed = null; // the day shown, once a victory has par
    this.par = null; // and its par
    ui.watchPar.addEventListener('click', () => this.watch());
  }

  // A game reached its ending (a record of game-record.js) with game
  // `version`: par shown beside its score when it has one. Returns par, or null.
  ended(game, version) {
    const par = parAtVictory(this.page.table, game, version);
    this.seed = par === null ? null : game.seed;
    this.par = par;
    this.ui.parScore.textContent = par === null ? '' : `par ${par}`;
    this.ui.par.hidden = par === null;
    return par;
  }

  hide() {
    this.ui.par.hidden = true;
  }

  // Plays par's line of the day shown back, once it is fetched; a start
  // made meanwhile (New game, a link, a replay) goes ahead instead.
  async watch() {
    const { page } = this;
    const { seed, par } = this;
    if (seed === null) return;
    const before = page.sessions.token;
    let line;
    try {
      line = await fetchParLine(seed, page.get);
    } catch (error) {
      if (page.sessions.token === before) page.say(`${error.message} Your game is kept as it is.`, 'error');
      page.backToGame();
      return;
    }
    if (page.sessions.token !== before) return;
    await page.playKeys({ seed, keys: line.keys, version: page.table.version, screen: null, score: par }, {
      heading: `par of ${dayWords(seed)}: seed ${seed}, ${line.keys.length} keys`,
      name: 'Par\'s game',
    });
  }
}
