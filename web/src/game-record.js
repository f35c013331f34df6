// What the list of games keeps of a finished game, learnt as a player would:
// from what the game printed last (its ending, and the floor on its last
// status line) and from its recording (how many moves it took). The score
// is what the victory prints; a death shows none, so none is kept.

// The status line, "4F L12 E*******+": its floor.
const STATUS_LINE = /(?:^|\n)(\d+)F L-?\d+ E\**[+-]\n/g;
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
  for (const match of output.matchAll(STATUS_LINE)) floor = Number(match[1]);
  return floor;
}

// The moves of a recorded game, the last one included: its resolved turns,
// and for a death the move that killed (which never resolved).
export function movesOf(recording, ending) {
  let turns = 0;
  for (const match of recording.matchAll(TURN_LINE)) turns = Number(match[1]);
  return ending === 'died' ? turns + 1 : turns;
}

// The record of a finished game, or null for one that did not finish.
// `output` is the end of what it printed (its last screen at least).
export function finishedGame({ seed, status, output, recording, ended }) {
  const end = endingOf(output);
  if (end === null) return null;
  return {
    ended, // when it ended, in milliseconds since 1970
    seed,
    ending: end.ending,
    floor: lastFloor(output),
    score: end.score,
    turns: movesOf(recording, end.ending),
    status,
  };
}

// The line above the list: how many games, how many won, the best score.
export function summaryOf(games) {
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
