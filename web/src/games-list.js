// "Your games": the games kept on this device, in a dialog. Each row's
// buttons name their game for a screen reader ("Replay the game of seed 3,
// died on floor 1"); a game left unfinished has Go on instead of Replay.
import { bestOfDays, endingWords, shownDate, summaryOf } from './game-record.js';
import { whyNotKept } from './games.js';

const ENDINGS = { won: 'won', died: 'died', unfinished: 'unfinished' };

// What a row's buttons say of their game.
export function gameName(g) {
  return `the game of seed ${g.seed}, ${endingWords(g)}`;
}

function cell(row, text, tag = 'td') {
  const element = document.createElement(tag);
  element.textContent = text;
  if (tag === 'th') element.scope = 'row';
  row.append(element);
  return element;
}

export class GamesList {
  // `ui` the dialog's parts, `stores()` the store's promise, `act(action,
  // game)` what a row's button does ('replay', 'download', 'resume').
  constructor(ui, stores, act) {
    this.ui = ui;
    this.stores = stores;
    ui.gamesList.addEventListener('click', async (event) => {
      const button = event.target.closest('button[data-action]');
      if (!button) return;
      const game = this.shown.get(Number(button.dataset.id));
      if (game) await act(button.dataset.action, game);
    });
    ui.gamesClose.addEventListener('click', () => ui.games.close());
    this.shown = new Map();
  }

  get open() {
    return this.ui.games.open;
  }

  async show() {
    this.ui.gamesSummary.textContent = '';
    if (!this.ui.games.open) this.ui.games.showModal();
    await this.refresh();
  }

  async refresh() {
    const ui = this.ui;
    let games;
    try {
      games = await (await this.stores()).list();
    } catch (error) {
      ui.gamesSummary.textContent = `No games can be kept: ${whyNotKept(error)}.`;
      ui.gamesList.replaceChildren();
      ui.gamesClear.disabled = true;
      return;
    }
    ui.gamesSummary.textContent = summaryOf(games);
    ui.gamesClear.disabled = games.length === 0;
    const best = bestOfDays(games);
    this.shown = new Map(games.map((g) => [g.id, g]));
    const rows = games.map((g) => {
      const row = document.createElement('tr');
      cell(row, shownDate(g.ended), 'th');
      cell(row, g.daily ? `${g.seed} (the day's${best.has(g.id) ? ', best' : ''})` : String(g.seed));
      cell(row, ENDINGS[g.ending] || g.ending);
      cell(row, g.floor === null ? '' : String(g.floor));
      cell(row, g.score === null ? '' : String(g.score));
      cell(row, String(g.turns));
      const actions = cell(row, '');
      const first = g.ending === 'unfinished' ? ['resume', 'Go on', 'Go on with'] : ['replay', 'Replay', 'Replay'];
      for (const [action, label, verb] of [first, ['download', 'Download', 'Download the recording of']]) {
        const button = document.createElement('button');
        button.type = 'button';
        button.textContent = label;
        button.dataset.action = action;
        button.dataset.id = String(g.id);
        button.setAttribute('aria-label', `${verb} ${gameName(g)}`);
        actions.append(button);
      }
      return row;
    });
    ui.gamesList.replaceChildren(...rows);
  }
}
