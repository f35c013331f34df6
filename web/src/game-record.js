// What the list of games keeps of a finished game, learnt as a player would:
// from what the game printed last (its ending, and the floor on its last
// status line) and from its recording (how many moves it took). The score
// is what the victory prints; a death shows none, so none is kept.

// The status line, "4F L12 E*******+": the floor, the life, the energy's
// tens and its last mark. The one pattern for it: the close view finds the
// last screen by it, the announcer reads it in words, the list its floor.
export const STATUS_LINE = /^(\d+)F L(-?\d+) E(\**)([+-])$/;
const STATUS_LINES = new RegExp(`(?:^|\n)${STATUS_LINE.source.slice(1, -1)}\n`, 'g');
// A turn of a recording with its check value: "12 x2 a3b93675".
const TURN_LINE = /^(\d+) \S+ [0-9a-f]{8}$/gm;

// The ending of a game from the end of what it printed: 'won' with the
// score, 'died', or null when the game did not reach an ending.
export function endingOf(output) {
  const won = /your score:(-?\d+)$/.exec(output);
  if (won) return { ending: 'won', score: Number(won[1]) };
  if (/you died\n$/.test(output)) return { ending: 'died', score: null };
  return null;
}

// The floor of the last status line in `output`, or null.
export function lastFloor(output) {
  let floor = null;
  for (const match of output.matchAll(STATUS_LINES)) floor = Number(match[1]);
  return floor;
}

// How a game ended, or where it was left, in the words every part of the
// page uses (the message at its end, the list, the share text):
// "victory on floor 25, score 31", "died on floor 4", "left on floor 4
// after 60 turns".
export function endingWords(game) {
  const where = game.floor === null || game.floor === undefined ? '' : ` on floor ${game.floor}`;
  if (game.ending === 'won') return `victory${where}, score ${game.score}`;
  if (game.ending === 'died') return `died${where}`;
  return `left${where} after ${game.turns} ${game.turns === 1 ? 'turn' : 'turns'}`;
}

// The moves of a recorded game, the last one included: its resolved turns,
// and for a death the move that killed (which never resolved).
export function movesOf(recording, ending) {
  let turns = 0;
  for (const match of recording.matchAll(TURN_LINE)) turns = Number(match[1]);
  return ending === 'died' ? turns + 1 : turns;
}

// The seed and the keys of a recording's text (the lab's format: a header
// with the seed, then per turn its number, its keys and maybe a check
// value, and maybe "end N"), to play the game again from them; null when the
// text is not such a recording. Keys are written as themselves, "\\" for a
// backslash and "\xHH" for any other byte.
export function keysOf(recording) {
  const lines = recording.split('\n');
  const header = /^delve-recording 1 game \S+ seed (\d+)$/.exec(lines[0]);
  if (!header) return null;
  const keys = [];
  for (const line of lines.slice(1)) {
    if (line === '' || line.startsWith('end ')) continue;
    const turn = /^\d+ (\S*)(?: [0-9a-f]{8})?$/.exec(line);
    if (!turn) return null;
    const text = turn[1];
    for (let i = 0; i < text.length; i += 1) {
      if (text[i] !== '\\') {
        keys.push(text.charCodeAt(i));
      } else if (text[i + 1] === '\\') {
        keys.push(0x5c);
        i += 1;
      } else if (text[i + 1] === 'x' && /^[0-9a-fA-F]{2}$/.test(text.slice(i + 2, i + 4))) {
        keys.push(parseInt(text.slice(i + 2, i + 4), 16));
        i += 3;
      } else {
        return null;
      }
    }
  }
  return { seed: Number(header[1]), keys: Uint8Array.from(keys) };
}

// The record of a finished game, or null for one that did not finish.
// `output` is the end of what it printed (its last screen at least).
export function finishedGame({ seed, status, output, recording, ended, daily = false }) {
  const end = endingOf(output);
  if (end === null) return null;
  return {
    daily, // the day's dungeon (its seed is the date)
    ended, // when it ended, in milliseconds since 1970
    seed,
    ending: end.ending,
    floor: lastFloor(output),
    score: end.score,
    turns: movesOf(recording, end.ending),
    status,
  };
}

// A game in progress, kept turn by turn so that it can be gone on with:
// its record in the list, from what it printed last and its recording.
export function unfinishedGame({ seed, output, recording, ended, daily }) {
  return {
    ended, seed, ending: 'unfinished', floor: lastFloor(output), score: null,
    turns: movesOf(recording, 'unfinished'), status: null, daily,
  };
}

// The ids of the best game of each day's dungeon: a win with the highest
// score, else the deepest floor, else the most turns.
export function bestOfDays(games) {
  const best = new Map();
  const rank = (g) => [g.ending === 'won' ? 1 : 0, g.score ?? 0, g.floor ?? 0, g.turns];
  const better = (a, b) => {
    const [x, y] = [rank(a), rank(b)];
    for (let i = 0; i < x.length; i += 1) if (x[i] !== y[i]) return x[i] > y[i];
    return false;
  };
  for (const g of games) {
    if (!g.daily || g.ending === 'unfinished') continue;
    const held = best.get(g.seed);
    if (held === undefined || better(g, held)) best.set(g.seed, g);
  }
  return new Set([...best.values()].map((g) => g.id));
}

// The line above the list: how many games, how many won, the best score,
// and the games left unfinished.
export function summaryOf(all) {
  const games = all.filter((g) => g.ending !== 'unfinished');
  const left = all.length - games.length;
  const unfinished = left === 0 ? '' : ` ${left} unfinished: Go on plays on.`;
  return summaryOfFinished(games) + unfinished;
}

function summaryOfFinished(games) {
  if (games.length === 0) return 'No games kept yet: each game you finish is kept here.';
  const wins = games.filter((g) => g.ending === 'won');
  const played = `${games.length} ${games.length === 1 ? 'game' : 'games'}`;
  if (wins.length === 0) return `${played}, no wins yet.`;
  const best = Math.max(...wins.map((g) => g.score));
  return `${played}, ${wins.length} won, best score ${best}.`;
}

// A time as the list shows it: the local date and time to the minute,
// 2025-03-07 14:02.
export function shownDate(time) {
  const d = new Date(time);
  const two = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ` +
    `${two(d.getHours())}:${two(d.getMinutes())}`;
}
