// Par of the day: the best score the lab's solver finds for a day's
// dungeon (`delve-lab solve --best-score --seed YYYYMMDD`, run for every
// day by scripts/par-days.py into web/par/YYYY-MM.txt). The page's script
// holds the scores (web/par-table.mjs makes the table at the build: the
// game's version, the first date, a par a day); par's line, the keys that
// play it, is in the site's par/YYYY-MM.txt, fetched from the page's own
// origin only when the player asks to watch it. No DOM here.

const DAY_MS = 86400000;
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

// The day a seed names as YYYYMMDD ({ year, month, day, time }, time its
// midnight in UTC in ms), or null when the seed is no date.
export function dayOfSeed(seed) {
  const year = Math.floor(seed / 10000);
  const month = Math.floor(seed / 100) % 100;
  const day = seed % 100;
  const time = Date.UTC(year, month - 1, day);
  const d = new Date(time);
  if (d.getUTCFullYear() !== year || d.getUTCMonth() !== month - 1 || d.getUTCDate() !== day) return null;
  return { year, month, day, time };
}

const two = (n) => String(n).padStart(2, '0');
const isoDate = ({ year, month, day }) => `${year}-${two(month)}-${two(day)}`;

// "14 Dec 2026", the day of a seed, as the share text writes dates.
export function dayWords(seed) {
  const d = dayOfSeed(seed);
  return d === null ? String(seed) : `${d.day} ${MONTHS[d.month - 1]} ${d.year}`;
}

// Par of the day of `seed` in `table` ({ version, first, pars }), or null
// when the table has no par for that day (or there is no table).
export function parOf(table, seed) {
  const d = dayOfSeed(seed);
  if (table === null || d === null) return null;
  const at = (d.time - Date.parse(`${table.first}T00:00:00Z`)) / DAY_MS;
  return at >= 0 && at < table.pars.length ? table.pars[at] : null;
}

// Par for a finished game (a record of game-record.js) played with game
// `version`: a victory in the day's dungeon, of a day the table holds, and
// with the game the table was solved with; else null.
export function parAtVictory(table, game, version) {
  if (table === null || !game.daily || game.ending !== 'won' || version !== table.version) return null;
  return parOf(table, game.seed);
}

// The site's file of par's lines for the month of `seed`.
export function parFile(seed) {
  const d = dayOfSeed(seed);
  return `par/${d.year}-${two(d.month)}.txt`;
}

// Par's line for the day of `seed` in a month file's text: { par, keys }
// (the keys as bytes), or null when the file has no line for that day.
export function parLine(text, seed) {
  const d = dayOfSeed(seed);
  if (d === null) return null;
  const line = new RegExp(`^${isoDate(d)} (\\d+) ([1-9]+)$`, 'm').exec(text);
  if (!line) return null;
  return { par: Number(line[1]), keys: Uint8Array.from(line[2], (c) => c.charCodeAt(0)) };
}

// Fetches par's line for the day of `seed` (`get` is fetch, or the tests'
// stand-in). Resolves to { par, keys }; rejects with an Error saying in
// words why there is none.
export async function fetchParLine(seed, get) {
  const file = parFile(seed);
  const offline = new Error(`Par's game could not be fetched (${file}): the page is offline and has not kept it. Try again once online.`);
  let response;
  let text;
  try {
    response = await get(file);
    if (response.ok) text = await response.text();
  } catch {
    throw offline;
  }
  if (!response.ok) throw new Error(`Par's game could not be fetched (${file}): the site answered ${response.status}.`);
  const line = parLine(text, seed);
  if (line === null) throw new Error(`Par's game is not in ${file}: the site holds no line for ${dayWords(seed)}.`);
  return line;
}
