// Par of the day, as the build reads it: the month files scripts/par-days.py
// writes (web/par/YYYY-MM.txt), one line a day,
//
//   # delve par of the day: date, par, keys (one a turn) of par's line
//   # game 1.2.0, delve-lab solve --best-score --seed YYYYMMDD
//   2026-12-14 2275 6993963611266...
//
// checked line by line, and made into the table the page's script holds
// (the scores: the game's version, the first date, and one par a day to the
// last, null for a day without one). Par's lines stay in the month files,
// which the site serves as they are (par/YYYY-MM.txt) for Watch par.
import fs from 'node:fs';
import path from 'node:path';

const MONTH_FILE = /^(\d{4})-(\d{2})\.txt$/;
const VERSION_LINE = /^# game (\S+), /;
const DAY_LINE = /^(\d{4})-(\d{2})-(\d{2}) (0|[1-9]\d{0,8}) ([1-9]+)$/;
const DAY_MS = 86400000;

// A failure that names its file (and line): the build prints it and stops.
export class ParError extends Error {}

const two = (n) => String(n).padStart(2, '0');
// A day in UTC as YYYY-MM-DD, from its time in ms.
export const isoDay = (time) => {
  const d = new Date(time);
  return `${d.getUTCFullYear()}-${two(d.getUTCMonth() + 1)}-${two(d.getUTCDate())}`;
};

// The entries of one month's text: { version, days: [{ time, par, keys }] },
// the days in order. `name` is the file's (YYYY-MM.txt), and names it in errors.
export function readMonth(name, text) {
  const month = MONTH_FILE.exec(path.basename(name));
  if (!month || Number(month[2]) < 1 || Number(month[2]) > 12) {
    throw new ParError(`${name}: a file of par is named by its month, YYYY-MM.txt`);
  }
  const lines = text.split('\n');
  if (lines.at(-1) === '') lines.pop();
  let version = null;
  const days = [];
  lines.forEach((line, i) => {
    const where = `${name}:${i + 1}`;
    if (line.startsWith('#')) {
      const named = VERSION_LINE.exec(line);
      if (named && version !== null && named[1] !== version) throw new ParError(`${where}: a second game version, ${named[1]}`);
      if (named) version = named[1];
      return;
    }
    const day = DAY_LINE.exec(line);
    const shown = line.length > 40 ? `${line.slice(0, 40)}...` : line;
    if (!day) {
      throw new ParError(`${where}: not "YYYY-MM-DD PAR KEYS" (par a whole number, keys the digits 1 to 9): ${JSON.stringify(shown)}`);
    }
    const [, year, mon, date, par, keys] = day;
    const time = Date.UTC(Number(year), Number(mon) - 1, Number(date));
    if (isoDay(time) !== `${year}-${mon}-${date}` || `${year}-${mon}` !== `${month[1]}-${month[2]}`) {
      throw new ParError(`${where}: ${year}-${mon}-${date} is not a day of ${month[1]}-${month[2]}`);
    }
    if (days.length > 0 && days.at(-1).time >= time) {
      throw new ParError(`${where}: ${year}-${mon}-${date} is not after ${isoDay(days.at(-1).time)}, the line before: the days go in order, once each`);
    }
    days.push({ time, par: Number(par), keys });
  });
  if (version === null) throw new ParError(`${name}: no "# game VERSION, ..." line names the game its par is of`);
  return { version, days };
}

// The table of the month files in `dir` (every *.txt there, none missing
// nor any other): { table, files }, the table null when there is no day.
// table: { version, first: 'YYYY-MM-DD', pars: [par or null, a day each] }.
export function readParDir(dir) {
  const names = fs.existsSync(dir) ? fs.readdirSync(dir).filter((f) => f.endsWith('.txt') && !f.startsWith('.')).sort() : [];
  const days = [];
  let version = null;
  for (const name of names) {
    const file = path.join(dir, name);
    const month = readMonth(file, fs.readFileSync(file, 'latin1'));
    if (version !== null && month.version !== version) {
      throw new ParError(`${file}: par of game ${month.version}, and ${path.join(dir, names[0])} of game ${version}: one table is of one game`);
    }
    version = month.version;
    days.push(...month.days);
  }
  if (days.length === 0) return { table: null, files: names };
  const first = days[0].time;
  const pars = new Array((days.at(-1).time - first) / DAY_MS + 1).fill(null);
  for (const { time, par } of days) pars[(time - first) / DAY_MS] = par;
  return { table: { version, first: isoDay(first), pars }, files: names };
}
