// What par of the day costs the site (docs/browser.md): the bytes its table
// of scores adds to app.js, raw and gzipped, and the bytes of the month
// files of par's lines the page fetches to watch par, per day.
//
//   node bench/par-table.mjs [PAR_DIR] [--fill FIRST LAST]
//
// PAR_DIR is web/par by default. With --fill, every day from FIRST to LAST
// (YYYY-MM-DD) that PAR_DIR lacks is given a par drawn at random from 1,900
// to 3,100 (the range of the solver's pars, docs/lab.md) before app.js is
// measured, to see the whole table's cost before it is computed; par's lines
// are measured on the days PAR_DIR holds only.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';
import { readMonth, readParDir } from '../web/par-table.mjs';

const repo = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const args = process.argv.slice(2);
const fillAt = args.indexOf('--fill');
const fill = fillAt >= 0 ? args.splice(fillAt, 3).slice(1) : null;
const parDir = path.resolve(args[0] || path.join(repo, 'web/par'));
const gz = (bytes) => zlib.gzipSync(bytes, { level: 9 }).length;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'delve-par-bench-'));

// The app.js of a site built with the table of `dir`.
function appWith(dir) {
  const site = path.join(scratch, 'site');
  fs.rmSync(site, { recursive: true, force: true });
  fs.mkdirSync(site);
  fs.writeFileSync(path.join(site, 'delve.js'), 'var createDelve;\n');
  fs.writeFileSync(path.join(site, 'delve.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]));
  execFileSync(process.execPath, [path.join(repo, 'web/build.mjs'), '--par', dir, site]);
  return fs.readFileSync(path.join(site, 'app.js'));
}

// The table to measure app.js with: PAR_DIR's, or filled from FIRST to LAST.
let tableDir = parDir;
if (fill) {
  tableDir = path.join(scratch, 'filled');
  fs.mkdirSync(tableDir);
  const held = readParDir(parDir).table;
  const version = held ? held.version : '1.2.0';
  const months = new Map();
  for (let t = Date.parse(`${fill[0]}T00:00:00Z`); t <= Date.parse(`${fill[1]}T00:00:00Z`); t += 86400000) {
    const day = new Date(t).toISOString().slice(0, 10);
    const at = held ? (t - Date.parse(`${held.first}T00:00:00Z`)) / 86400000 : -1;
    const par = at >= 0 && at < held.pars.length && held.pars[at] !== null ? held.pars[at] : 1900 + Math.floor(Math.random() * 1201);
    const month = day.slice(0, 7);
    if (!months.has(month)) months.set(month, `# game ${version}, filled in by bench/par-table.mjs\n`);
    months.set(month, `${months.get(month)}${day} ${par} 5\n`);
  }
  for (const [month, text] of months) fs.writeFileSync(path.join(tableDir, `${month}.txt`), text);
}

const { table } = readParDir(tableDir);
const without = appWith(path.join(scratch, 'none'));
const withTable = appWith(tableDir);
const days = table ? table.pars.length : 0;
const held = table ? table.pars.filter((p) => p !== null).length : 0;
const per = (n, d) => (d > 0 ? (n / d).toFixed(2) : '-');
console.log(`the table: ${days} days from ${table ? table.first : '-'} (${held} with par)${fill ? `, filled from ${fill[0]} to ${fill[1]}` : ''}`);
const raw = withTable.length - without.length;
const zipped = gz(withTable) - gz(without);
console.log(`  app.js: ${without.length} bytes without it, ${withTable.length} with it: +${raw} raw, +${zipped} gzipped` +
  ` (${per(raw, days)} and ${per(zipped, days)} a day)`);

// Par's lines: the month files as the site serves them, and each day's line alone.
let fileRaw = 0;
let fileZipped = 0;
const lines = [];
for (const name of fs.existsSync(parDir) ? fs.readdirSync(parDir).filter((f) => /^\d{4}-\d\d\.txt$/.test(f)).sort() : []) {
  const bytes = fs.readFileSync(path.join(parDir, name));
  const month = readMonth(name, bytes.toString('latin1'));
  fileRaw += bytes.length;
  fileZipped += gz(bytes);
  for (const day of month.days) lines.push(day.keys.length);
  console.log(`  par/${name}: ${month.days.length} days, ${bytes.length} bytes raw, ${gz(bytes)} gzipped`);
}
const keys = lines.reduce((a, b) => a + b, 0);
console.log(`  par's lines: ${lines.length} days, ${keys} keys (${per(keys, lines.length)} a day), month files` +
  ` ${fileRaw} bytes raw and ${fileZipped} gzipped: ${per(fileRaw, lines.length)} and ${per(fileZipped, lines.length)} a day`);
fs.rmSync(scratch, { recursive: true, force: true });
