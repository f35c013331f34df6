// The page's parts that need no browser, under Node's own test runner:
//
//   node --test web/test/units.mjs
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const web = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const repo = path.dirname(web);

// --- the files the page's sources name -----------------------------------------

function sourcesOf(dir) {
  const out = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    if (entry.name === 'node_modules' || entry.name.startsWith('.')) continue;
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) out.push(...sourcesOf(full));
    else if (/\.(m?js|css|html|txt)$/.test(entry.name) || entry.name === 'CMakeLists.txt') out.push(full);
  }
  return out;
}

// A path such as web/src/main.js or tests/golden/victory.keys, named in a
// comment or a string; build outputs (build-web/...) are not the repository's.
const NAMED_PATH = /(?<![\w./@*-])((?:web|app|src|tests|bench|scripts|tools|man|completion|test)\/[\w./-]*\w\.(?:m?js|cpp|h|css|html|sh|json|keys|out|rec|svg|png|py|md|webmanifest))\b/g;

test('every file the page\'s sources name exists', () => {
  const files = [
    ...sourcesOf(web),
    path.join(repo, 'bench/web-page.sh'), path.join(repo, 'bench/web-page.mjs'),
    path.join(repo, 'scripts/web-check.sh'),
  ];
  const missing = [];
  for (const file of files) {
    const text = fs.readFileSync(file, 'utf8');
    for (const [, named] of text.matchAll(NAMED_PATH)) {
      // From the repository's root, or from web/ for the page's own files.
      const found = [repo, web].some((root) => fs.existsSync(path.join(root, named)));
      if (!found) missing.push(`${path.relative(repo, file)} names ${named}`);
    }
  }
  assert.deepEqual(missing, []);
});

// --- what the list of games learns from a game -----------------------------------

const { finishedGame, summaryOf } = await import('../src/game-record.js');
const labGolden = path.join(repo, 'tests/lab/golden');

// The lab's golden recordings and what they print: each move follows a
// status line, the ending and the floor are the last ones.
test('a finished game\'s ending, floor, score and moves, from its output and recording', () => {
  const names = fs.readdirSync(labGolden).filter((f) => f.endsWith('.rec')).map((f) => f.slice(0, -4));
  assert.ok(names.length >= 5);
  for (const name of names) {
    const output = fs.readFileSync(path.join(labGolden, `${name}.out`), 'latin1');
    const recording = fs.readFileSync(path.join(labGolden, `${name}.rec`), 'latin1');
    const status = Number(fs.readFileSync(path.join(labGolden, `${name}.status`), 'utf8'));
    const game = finishedGame({ seed: 1, status, output: output.slice(-4096), recording, ended: 0 });
    const statusLines = [...output.matchAll(/(\d+)F L-?\d+ E\**[+-]\n/g)];
    const won = /your score:(\d+)$/.exec(output);
    const died = output.endsWith('you died\n');
    if (!won && !died) {
      assert.equal(game, null, `${name}: no ending, nothing kept`);
      continue;
    }
    assert.deepEqual(game, {
      daily: false, ended: 0, seed: 1, ending: won ? 'won' : 'died', floor: Number(statusLines.at(-1)[1]),
      score: won ? Number(won[1]) : null, turns: statusLines.length, status,
    }, name);
  }
});

test('the summary above the list', () => {
  const won = (score) => ({ ending: 'won', score });
  const died = { ending: 'died', score: null };
  for (const [games, summary] of [
    [[], 'No games kept yet: each game you finish is kept here.'],
    [[died], '1 game, no wins yet.'],
    [[won(0)], '1 game, 1 won, best score 0.'],
    [[won(812), died, won(1530), died, won(977)], '5 games, 3 won, best score 1530.'],
  ]) {
    assert.equal(summaryOf(games), summary);
  }
});

test('the summary counts the games left unfinished apart, and each day\'s best', async () => {
  const { bestOfDays } = await import('../src/game-record.js');
  const left = { ending: 'unfinished', score: null };
  assert.equal(summaryOf([left]), 'No games kept yet: each game you finish is kept here. 1 unfinished: Go on plays on.');
  assert.equal(summaryOf([{ ending: 'won', score: 4 }, left, left]), '1 game, 1 won, best score 4. 2 unfinished: Go on plays on.');
  const day = (id, seed, ending, score, floor, turns) => ({ id, seed, daily: true, ending, score, floor, turns });
  const games = [
    day(1, 20261214, 'died', null, 4, 90), day(2, 20261214, 'won', 31, 25, 412), day(3, 20261214, 'won', 12, 25, 300),
    day(4, 20261215, 'died', null, 2, 50), day(5, 20261215, 'died', null, 3, 40), day(6, 20261215, 'unfinished', null, 9, 99),
    { id: 7, seed: 20261216, daily: false, ending: 'won', score: 99, floor: 25, turns: 1 },
  ];
  assert.deepEqual([...bestOfDays(games)].sort(), [2, 5]);
});

test('a recording\'s seed and keys, to go on with its game', async () => {
  const { keysOf } = await import('../src/game-record.js');
  for (const name of ['death-42', 'odd-keys-5', 'victory-97']) {
    const text = fs.readFileSync(path.join(labGolden, `${name}.rec`), 'latin1');
    const got = keysOf(text);
    assert.equal(got.seed, Number(/seed (\d+)/.exec(text)[1]), name);
    // The keys, written again as the recording writes them, are its key fields.
    const fields = text.split('\n').slice(1).filter((l) => l && !l.startsWith('end ')).map((l) => l.split(' ')[1]).join('');
    const written = [...got.keys].map((b) => (b === 0x5c ? '\\\\' : b > 0x20 && b < 0x7f ? String.fromCharCode(b) : `\\x${b.toString(16).padStart(2, '0')}`)).join('');
    assert.equal(written, fields, name);
  }
  for (const [what, text, keys] of [
    ['a game in progress, its last turn open', 'delve-recording 1 game 1.0.0 seed 7\n1 6 0a0b0c0d\n2 x\\x1b', 'x6x\x1b'.slice(1)],
    ['a backslash and Escape', 'delve-recording 1 game 1.0.0 seed 7\n1 \\\\\\x1b6 0a0b0c0d\nend 0\n', '\\\x1b6'],
  ]) {
    assert.deepEqual(keysOf(text), { seed: 7, keys: Uint8Array.from(keys, (c) => c.charCodeAt(0)) }, what);
  }
  for (const bad of ['', 'hello\n', 'delve-recording 1 game 1.0.0 seed 7\n1 \\q 0a0b0c0d\n', 'delve-recording 1 game 1.0.0 seed 7\nx y\n']) {
    assert.equal(keysOf(bad), null, JSON.stringify(bad));
  }
});

// --- seeds, the day's dungeon, and links to games -----------------------------------

const { chooseSeed, dailySeed } = await import('../src/seed.js');

test('the seed in the address', () => {
  const now = new Date(Date.UTC(2026, 11, 14, 23, 59));
  const seedError = (text) => ({
    kind: 'error',
    message: `The seed "${text}" in the address is not a whole number from 0 to 4294967295, nor "daily". ` +
      'Play with ?seed=123, ?seed=daily, or no seed for one from the clock.',
  });
  for (const [query, want] of [
    ['', { kind: 'clock' }],
    ['?other=1', { kind: 'clock' }],
    ['?seed=0', { kind: 'fixed', seed: 0 }],
    ['?seed=4294967295', { kind: 'fixed', seed: 4294967295 }],
    ['?seed=00123', { kind: 'fixed', seed: 123 }],
    ['?seed=daily', { kind: 'daily', seed: 20261214 }],
    ['?seed=4294967296', seedError('4294967296')],
    ['?seed=-1', seedError('-1')],
    ['?seed=1e3', seedError('1e3')],
    ['?seed=12.0', seedError('12.0')],
    ['?seed=', seedError('')],
    ['?seed=%3Cb%3Ex%3C/b%3E', seedError('<b>x</b>')],
    [`?seed=${'9'.repeat(50)}`, seedError(`${'9'.repeat(40)}...`)],
    ['?seed=1&seed=2', { kind: 'error', message: 'The address gives the seed more than once: give it once.' }],
  ]) {
    assert.deepEqual(chooseSeed(query, now), want, query);
  }
});

// The same table as delve-lab's (tests/lab/cli_cases.py): the date in UTC as YYYYMMDD.
test('the day\'s seed, as delve-lab play --daily computes it', () => {
  for (const [time, seed] of [
    ['2026-12-14T00:00:00Z', 20261214], ['2026-12-14T23:59:59Z', 20261214],
    ['2026-12-14T23:30:00-05:00', 20261215], // already the 15th in UTC
    ['2000-02-29T12:00:00Z', 20000229], ['1970-01-01T00:00:00Z', 19700101], ['9999-12-31T12:00:00Z', 99991231],
  ]) {
    assert.equal(dailySeed(new Date(time)), seed, time);
  }
});

const { LINK_LIMIT, decodeGame, encodeGame, shareText, versionRefused } = await import('../src/share.js');

test('a game\'s link: seed, keys, version and last screen there and back, and links that do not decode', () => {
  const victory = fs.readFileSync(path.join(repo, 'tests/golden/victory.keys'));
  for (const [seed, keys, version, screen] of [
    [123, victory, '1.0.0', 0], [0, Buffer.alloc(0), '1.0.0', 4294967295], [4294967295, Buffer.from('6'), '2.13.1', 7],
    [7, Buffer.from('\x1b[A\x00\xff\\x'), '1.0.0-rc.1+b&c', 0x12345678], [3, Buffer.from('123456789'), '1.0.0', 1],
  ]) {
    const fragment = encodeGame(seed, keys, version, screen);
    assert.match(fragment, /^play=2\.\d+\.[A-Za-z0-9_-]*&game=\S+$/);
    assert.deepEqual(decodeGame(`#${fragment}`), { seed, keys: Uint8Array.from(keys), version, screen });
  }
  // Two keys to a byte: the 459 keys of a whole game in a short link.
  assert.ok(encodeGame(123, victory, '1.0.0', 0).length < 345, `${encodeGame(123, victory, '1.0.0', 0).length} characters`);
  // A link of the first format (no version, no screen) still plays.
  assert.deepEqual(decodeGame('#play=1.3.ZjIf6djX5g'), { seed: 3, keys: Uint8Array.from(Buffer.from('66321')), version: null, screen: null });
  assert.equal(decodeGame(''), null);
  assert.equal(decodeGame('#top'), null);
  const good = encodeGame(3, Buffer.from('66321'), '1.0.0', 99);
  const damaged = 'This link does not hold a game this page can replay: it is cut short or has been changed.';
  const long = `play=2.3.${'A'.repeat(LINK_LIMIT)}&game=1.0.0`;
  for (const [what, fragment, error] of [
    ['cut short', good.slice(0, good.indexOf('&') - 3) + good.slice(good.indexOf('&')), damaged],
    ['a key changed', good.replace(/\.(.)/g, (m, c) => (m === '.3' ? '.3' : `.${c === 'A' ? 'B' : 'A'}`)), damaged],
    ['another seed', good.replace('.3.', '.4.'), damaged],
    ['another version written in', good.replace('game=1.0.0', 'game=1.0.1'), damaged],
    ['no version', good.replace('&game=1.0.0', ''), damaged],
    ['not base64', good.replace('&', '!&'), damaged],
    ['a part missing', 'play=2.3&game=1.0.0', damaged],
    ['a seed too large', 'play=2.4294967296.AAAAAAAAAAA&game=1.0.0', damaged],
    ['a newer format', good.replace('play=2.', 'play=3.'), 'This link does not hold a game this page can replay: it was made by a newer page (format 3).'],
    ['too long', long, `This link does not hold a game this page can replay: it is ${long.length} characters long, and a link to a game is at most 100000.`],
  ]) {
    assert.deepEqual(decodeGame(`#${fragment}`), { error }, what);
  }
  for (const [version, ours, refused] of [
    [null, '1.0.0', null], ['1.0.0', '1.0.0', null],
    ['0.9.0', '1.0.0', 'This link does not hold a game this page can replay: it was played with game 0.9.0, and this page plays game 1.0.0, which would play another game from its keys.'],
  ]) {
    assert.equal(versionRefused(version, ours), refused, `${version} on ${ours}`);
  }
});

test('the text shared at an ending, dated in UTC as the day\'s seed is', () => {
  // 23:30 on the 14th in UTC is the 15th in Tokyo and the 14th in Los Angeles.
  const at = Date.UTC(2026, 11, 14, 23, 30);
  assert.equal(shareText({ ended: at, ending: 'won', floor: 25, score: 31, turns: 412 }),
    'delve, 14 Dec 2026: victory on floor 25, score 31, 412 turns');
  assert.equal(shareText({ ended: Date.UTC(2026, 11, 15, 0, 30), ending: 'died', floor: 3, score: null, turns: 1, daily: true }),
    'delve, 15 Dec 2026 (today\'s dungeon): died on floor 3, 1 turn');
  // A victory of the day's dungeon with par; par is never told of a death.
  const day = { ended: at, floor: 25, turns: 2920, daily: true };
  assert.equal(shareText({ ...day, ending: 'won', score: 2275 }, 2275),
    'delve, 14 Dec 2026 (today\'s dungeon): victory on floor 25, score 2275 of par 2275, 2920 turns');
  assert.equal(shareText({ ...day, ending: 'died', floor: 7, score: null }, 2275),
    'delve, 14 Dec 2026 (today\'s dungeon): died on floor 7, 2920 turns');
});

// --- par of the day ------------------------------------------------------------------

const { ParError, readMonth, readParDir } = await import('../par-table.mjs');
const { fetchParLine, parAtVictory, parFile, parLine, parOf } = await import('../src/par.js');

const PAR_HEAD = '# delve par of the day: date, par, keys (one a turn) of par\'s line\n' +
  '# game 1.2.0, delve-lab solve --best-score --seed YYYYMMDD\n';

test('par\'s month files, read line by line, and a line that is not par named by file and line', () => {
  assert.deepEqual(readMonth('web/par/2026-12.txt', `${PAR_HEAD}2026-12-14 2275 6993\n2026-12-31 0 5\n`), {
    version: '1.2.0',
    days: [{ time: Date.UTC(2026, 11, 14), par: 2275, keys: '6993' }, { time: Date.UTC(2026, 11, 31), par: 0, keys: '5' }],
  });
  const line3 = (text) => `${PAR_HEAD}2026-12-13 10 66\n${text}\n`;
  for (const [what, name, text, error] of [
    ['a key that is no move', '2026-12.txt', line3('2026-12-14 2275 6990'), /^2026-12\.txt:4: not "YYYY-MM-DD PAR KEYS" .*"2026-12-14 2275 6990"$/],
    ['no keys', '2026-12.txt', line3('2026-12-14 2275'), /^2026-12\.txt:4: not /],
    ['a negative par', '2026-12.txt', line3('2026-12-14 -5 66'), /^2026-12\.txt:4: not /],
    ['a par with a leading zero', '2026-12.txt', line3('2026-12-14 0275 66'), /^2026-12\.txt:4: not /],
    ['a tab for a space', '2026-12.txt', line3('2026-12-14\t2275 66'), /^2026-12\.txt:4: not /],
    ['a line ending CR LF', '2026-12.txt', line3('2026-12-14 2275 66\r'), /^2026-12\.txt:4: not /],
    ['a blank line', '2026-12.txt', line3(''), /^2026-12\.txt:4: not /],
    ['no such day', '2026-12.txt', line3('2026-12-32 2275 66'), /^2026-12\.txt:4: 2026-12-32 is not a day of 2026-12$/],
    ['another month', '2026-11.txt', `${PAR_HEAD}2026-12-14 2275 66\n`, /^2026-11\.txt:3: 2026-12-14 is not a day of 2026-11$/],
    ['a day twice', '2026-12.txt', line3('2026-12-13 11 66'), /^2026-12\.txt:4: 2026-12-13 is not after 2026-12-13, the line before/],
    ['days out of order', '2026-12.txt', line3('2026-12-12 11 66'), /^2026-12\.txt:4: 2026-12-12 is not after 2026-12-13/],
    ['no version', '2026-12.txt', '2026-12-14 2275 66\n', /^2026-12\.txt: no "# game VERSION, \.\.\." line/],
    ['two versions', '2026-12.txt', `${PAR_HEAD}# game 1.3.0, again\n`, /^2026-12\.txt:3: a second game version, 1\.3\.0$/],
    ['a file not named by its month', 'par.txt', PAR_HEAD, /^par\.txt: a file of par is named by its month/],
    ['month 13', '2026-13.txt', PAR_HEAD, /^2026-13\.txt: a file of par is named by its month/],
  ]) {
    assert.throws(() => readMonth(name, text), (e) => e instanceof ParError && error.test(e.message), what);
  }
});

test('par\'s table: the months of a folder, a day a par, null for a day without', async () => {
  const os = await import('node:os');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'delve-par-'));
  try {
    assert.deepEqual(readParDir(path.join(dir, 'none')), { table: null, files: [] });
    fs.writeFileSync(path.join(dir, '2027-01.txt'), `${PAR_HEAD}2027-01-02 31 66\n`);
    fs.writeFileSync(path.join(dir, '2026-12.txt'), `${PAR_HEAD}2026-12-30 2275 6993\n`);
    fs.writeFileSync(path.join(dir, '.par-x1y2.txt'), 'a month being written by scripts/par-days.py\n');
    fs.writeFileSync(path.join(dir, 'notes.md'), 'not a month\n');
    assert.deepEqual(readParDir(dir), {
      table: { version: '1.2.0', first: '2026-12-30', pars: [2275, null, null, 31] },
      files: ['2026-12.txt', '2027-01.txt'],
    });
    fs.writeFileSync(path.join(dir, '2027-02.txt'), PAR_HEAD.replace('1.2.0', '1.3.0'));
    assert.throws(() => readParDir(dir), /2027-02\.txt: par of game 1\.3\.0, and .*2026-12\.txt of game 1\.2\.0/);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('par of a day, and at a victory only of the day\'s dungeon, with the table\'s game', () => {
  const table = { version: '1.2.0', first: '2026-12-30', pars: [2275, null, 0, 31] };
  for (const [seed, par] of [
    [20261230, 2275], [20261231, null], [20270101, 0], [20270102, 31], // across a year, a day without, a par of 0
    [20261229, null], [20270103, null], [20261232, null], [20270229, null], [0, null], [4294967295, null],
  ]) {
    assert.equal(parOf(table, seed), par, seed);
    assert.equal(parOf(null, seed), null, `no table: ${seed}`);
  }
  const won = { daily: true, seed: 20261230, ending: 'won', score: 2301 };
  for (const [what, game, version, par] of [
    ['a victory of the day', won, '1.2.0', 2275],
    ['a death', { ...won, ending: 'died', score: null }, '1.2.0', null],
    ['the same seed, not played as the day\'s', { ...won, daily: false }, '1.2.0', null],
    ['a day without par', { ...won, seed: 20261231 }, '1.2.0', null],
    ['another game than the table\'s', won, '1.3.0', null],
  ]) {
    assert.equal(parAtVictory(table, game, version), par, what);
  }
  assert.equal(parAtVictory(null, won, '1.2.0'), null, 'no table');
  assert.equal(parFile(20261230), 'par/2026-12.txt');
  assert.equal(parFile(20270102), 'par/2027-01.txt');
});

test('par\'s line fetched for Watch par, and told in words when it cannot be', async () => {
  const text = `${PAR_HEAD}2026-12-13 10 66\n2026-12-14 2275 69939\n2026-12-15 7 1\n`;
  assert.deepEqual(parLine(text, 20261214), { par: 2275, keys: Uint8Array.from(Buffer.from('69939')) });
  assert.equal(parLine(text, 20261216), null);
  const asked = [];
  const answer = (body, status = 200) => async (file) => {
    asked.push(file);
    return { ok: status === 200, status, text: async () => body };
  };
  assert.deepEqual(await fetchParLine(20261215, answer(text)), { par: 7, keys: Uint8Array.from([0x31]) });
  assert.deepEqual(asked, ['par/2026-12.txt']);
  for (const [what, get, error] of [
    ['offline', async () => { throw new TypeError('Failed to fetch'); },
      'Par\'s game could not be fetched (par/2026-12.txt): the page is offline and has not kept it. Try again once online.'],
    ['cut off while read', async () => ({ ok: true, status: 200, text: async () => { throw new TypeError('network error'); } }),
      'Par\'s game could not be fetched (par/2026-12.txt): the page is offline and has not kept it. Try again once online.'],
    ['not on the site', answer('not found\n', 404), 'Par\'s game could not be fetched (par/2026-12.txt): the site answered 404.'],
    ['no line for the day', answer(text), 'Par\'s game is not in par/2026-12.txt: the site holds no line for 16 Dec 2026.'],
  ]) {
    await assert.rejects(fetchParLine(20261216, get), { message: error }, what);
  }
});

// --- what a screen reader hears -----------------------------------------------------

test('the status line in words', async () => {
  const { spokenLine } = await import('../src/announcer.js');
  for (const [line, words] of [
    ['4F L9 E*********+', 'floor 4, life 9, energy over 95'],
    ['1F L12 E*****-', 'floor 1, life 12, energy 50 to 55'],
    ['25F L-1 E-', 'floor 25, life -1, energy 5 or less'],
    ['7F L3 E+', 'floor 7, life 3, energy over 5'],
    ['you gain level', 'you gain level'],
  ]) {
    assert.equal(spokenLine(line), words, line);
  }
});

// --- the close view -------------------------------------------------------------------

test('the close view keeps @ inside it, as near its middle as the floor allows', async () => {
  const { closeLines } = await import('../src/close-view.js');
  const floor = (row, column) => {
    const map = [];
    for (let r = 0; r < 22; r += 1) {
      const line = [...'.'.repeat(78)].map((c, i) => String.fromCharCode(48 + (i % 10)));
      if (r === row) line[column] = '@';
      map.push(line.join(''));
    }
    return [...map, '3F L9 E***+', 'you gain level', ''];
  };
  for (const [row, column, left, top] of [
    [10, 40, 15, 1], [0, 0, 0, 0], [21, 77, 28, 4], [5, 30, 5, 0], [20, 60, 28, 4],
  ]) {
    const { lines, left: l, top: t } = closeLines(floor(row, column), 50, 18);
    assert.deepEqual([l, t], [left, top], `@ at ${row},${column}`);
    assert.equal(lines.length, 18 + 2);
    assert.equal(lines[row - top][column - left], '@', `@ at ${row},${column} is shown`);
    assert.ok(lines.slice(0, 18).every((line) => line.length === 50));
    assert.deepEqual(lines.slice(18), ['3F L9 E***+', 'you gain level']);
  }
  // Before the first screen: what there is.
  assert.deepEqual(closeLines(['loading'], 50, 18).lines, ['loading']);
});

// --- the terminal: its lines, and the bytes of its keys --------------------------------

const { TerminalBuffer } = await import('../src/terminal-buffer.js');
const { keyText } = await import('../src/terminal-keys.js');

test('the terminal\'s lines and cursor after what is written', () => {
  const row = (c) => c.repeat(10);
  // A terminal of 10 columns keeping 4 lines; each write is a chunk of bytes.
  for (const [what, writes, lines, column, first] of [
    ['lines', ['ab\ncd\n'], ['ab', 'cd', ''], 0, 0],
    ['a line as wide as the terminal, then its end: no empty line', [`${row('x')}\ny`], [row('x'), 'y'], 1, 0],
    ['a character past the last column wraps', [`${row('x')}yz`], [row('x'), 'yz'], 2, 0],
    ['a line with no end, the cursor after it', ['score:12'], ['score:12'], 8, 0],
    ['a carriage return writes over the line', ['abcdef\rXY'], ['XYcdef'], 2, 0],
    ['a backspace, a tab', ['abc\bZ\tT'], ['abZ     T'], 9, 0],
    ['control characters and ESC are dropped', ['a\x1b\x00\x07b\x7fc'], ['abc'], 3, 0],
    ['a character split across writes', [[0x61, 0xc3], [0xa9, 0x62]], ['aéb'], 3, 0],
    ['the oldest lines are dropped beyond those kept', ['1\n2\n3\n4\n5\n6'], ['3', '4', '5', '6'], 1, 2],
    ['writes in pieces are one text', ['ab', 'c\nd', 'e\n'], ['abc', 'de', ''], 0, 0],
  ]) {
    const buffer = new TerminalBuffer(10, 4);
    for (const w of writes) buffer.write(typeof w === 'string' ? new TextEncoder().encode(w) : Uint8Array.from(w));
    const kept = [];
    for (let n = buffer.first; n <= buffer.last; n += 1) kept.push(buffer.line(n));
    assert.deepEqual(kept, lines, what);
    assert.equal(buffer.column, column, `${what}: the cursor's column`);
    assert.equal(buffer.first, first, `${what}: the first line's number`);
  }
});

test('the terminal tells the drawing which lines changed, and clears', () => {
  const buffer = new TerminalBuffer(10, 100);
  buffer.writeText('a\nb\nc');
  assert.equal(buffer.changedFrom, 0);
  buffer.markDrawn();
  assert.equal(buffer.changedFrom, 3);
  buffer.writeText('d\ne\n'); // the cursor's line, 2, is written on, and two more
  assert.equal(buffer.changedFrom, 2);
  assert.equal(buffer.last, 4);
  buffer.markDrawn();
  buffer.clear();
  assert.equal(buffer.first, 5, 'a cleared terminal numbers its lines on');
  assert.equal(buffer.line(5), '');
  assert.equal(buffer.line(4), undefined);
  assert.equal(buffer.changedFrom, 5);
  assert.equal(buffer.column, 0);
});

test('the bytes each key sends, as a terminal sends them', () => {
  const key = (k, code = '', mods = {}) => ({
    key: k, code, shiftKey: false, altKey: false, ctrlKey: false, metaKey: false, ...mods,
  });
  for (const [what, event, text, options] of [
    ['a digit', key('6', 'Digit6'), '6'],
    ['a letter', key('q', 'KeyQ'), 'q'],
    ['a capital', key('Q', 'KeyQ', { shiftKey: true }), 'Q'],
    ['a character beyond ASCII', key('é', 'Digit2'), 'é'],
    ['Enter', key('Enter', 'Enter'), '\r'],
    ['Backspace', key('Backspace', 'Backspace'), '\x7f'],
    ['Tab', key('Tab', 'Tab'), '\t'],
    ['Shift+Tab leaves the terminal', key('Tab', 'Tab', { shiftKey: true }), null],
    ['Escape', key('Escape', 'Escape'), '\x1b'],
    ['up', key('ArrowUp', 'ArrowUp'), '\x1b[A'],
    ['down', key('ArrowDown', 'ArrowDown'), '\x1b[B'],
    ['right', key('ArrowRight', 'ArrowRight'), '\x1b[C'],
    ['left', key('ArrowLeft', 'ArrowLeft'), '\x1b[D'],
    ['Shift+up', key('ArrowUp', 'ArrowUp', { shiftKey: true }), '\x1b[1;2A'],
    ['Ctrl+left', key('ArrowLeft', 'ArrowLeft', { ctrlKey: true }), '\x1b[1;5D'],
    ['Home', key('Home', 'Home'), '\x1b[H'],
    ['End', key('End', 'End'), '\x1b[F'],
    ['Page Up', key('PageUp', 'PageUp'), '\x1b[5~'],
    ['Page Down', key('PageDown', 'PageDown'), '\x1b[6~'],
    ['Insert', key('Insert', 'Insert'), '\x1b[2~'],
    ['Delete', key('Delete', 'Delete'), '\x1b[3~'],
    ['Ctrl+Delete', key('Delete', 'Delete', { ctrlKey: true }), '\x1b[3;5~'],
    ['F1', key('F1', 'F1'), '\x1bOP'],
    ['F2', key('F2', 'F2'), '\x1bOQ'],
    ['F3', key('F3', 'F3'), '\x1bOR'],
    ['F4', key('F4', 'F4'), '\x1bOS'],
    ...[15, 17, 18, 19, 20, 21, 23, 24].map((n, i) => [`F${i + 5}`, key(`F${i + 5}`, `F${i + 5}`), `\x1b[${n}~`]),
    ['F13 is not sent', key('F13', 'F13'), null],
    ['Ctrl+A', key('a', 'KeyA', { ctrlKey: true }), '\x01'],
    ['Ctrl+Z', key('z', 'KeyZ', { ctrlKey: true }), '\x1a'],
    ['Ctrl+[', key('[', 'BracketLeft', { ctrlKey: true }), '\x1b'],
    ['Ctrl+Space', key(' ', 'Space', { ctrlKey: true }), '\x00'],
    ['Ctrl+Shift+V is the browser\'s paste', key('V', 'KeyV', { ctrlKey: true, shiftKey: true }), null],
    ['Ctrl+digit is not sent', key('5', 'Digit5', { ctrlKey: true }), null],
    ['Alt+a', key('a', 'KeyA', { altKey: true }), '\x1ba'],
    ['Alt+Enter', key('Enter', 'Enter', { altKey: true }), '\x1b\r'],
    ['Ctrl+Alt+x', key('x', 'KeyX', { ctrlKey: true, altKey: true }), '\x1b\x18'],
    ['AltGr types its character', key('@', 'KeyQ', { ctrlKey: true, altKey: true, getModifierState: (m) => m === 'AltGraph' }), '@'],
    ['AltGr as Ctrl+Alt on Windows', key('€', 'KeyE', { ctrlKey: true, altKey: true }), '€'],
    ['Option on a Mac types its character', key('ø', 'KeyO', { altKey: true }), 'ø', { mac: true }],
    ['Cmd is the system\'s', key('c', 'KeyC', { metaKey: true }), null],
    ['a modifier alone', key('Shift', 'ShiftLeft', { shiftKey: true }), null],
    ['a dead key composes', key('Dead', 'BracketLeft'), null],
    ['keypad 8, Num Lock on', key('8', 'Numpad8'), '8'],
    ['keypad 8, Num Lock off', key('ArrowUp', 'Numpad8'), '8'],
    ['keypad 5, Num Lock off', key('Clear', 'Numpad5'), '5'],
    ['keypad 3, Num Lock off', key('PageDown', 'Numpad3'), '3'],
    ['keypad Enter', key('Enter', 'NumpadEnter'), '\r'],
    ['Ctrl+keypad up is the arrow\'s', key('ArrowUp', 'Numpad8', { ctrlKey: true }), '\x1b[1;5A'],
  ]) {
    assert.equal(keyText(event, options), text, what);
  }
});

// --- the built site -------------------------------------------------------------------

const { buildHash } = await import('../offline.mjs');
const crypto = await import('node:crypto');

function pngSize(file) {
  const bytes = fs.readFileSync(file);
  assert.equal(bytes.toString('latin1', 1, 4), 'PNG', `${file} is a PNG`);
  return `${bytes.readUInt32BE(16)}x${bytes.readUInt32BE(20)}`;
}

test('the build: the manifest\'s icons, and a service worker that keeps every file', async () => {
  const { execFileSync } = await import('node:child_process');
  const os = await import('node:os');
  const site = fs.mkdtempSync(path.join(os.tmpdir(), 'delve-site-'));
  try {
    // Stand-ins for the WebAssembly build: the page's build only hashes them.
    fs.writeFileSync(path.join(site, 'delve.js'), 'var createDelve;\n');
    fs.writeFileSync(path.join(site, 'delve.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]));
    // A table of par of two months, with a line of par's keys the page's script must not hold.
    const par = `${site}-par`;
    fs.mkdirSync(par);
    const keys = '69939636112667781117477147471223666663222132213333266669996369992333393445644444445';
    fs.writeFileSync(path.join(par, '2026-12.txt'), `${PAR_HEAD}2026-12-14 2275 ${keys}\n2026-12-16 1990 66\n`);
    fs.writeFileSync(path.join(par, '2027-01.txt'), `${PAR_HEAD}2027-01-01 31 5\n`);
    const build = () => execFileSync(process.execPath, [path.join(web, 'build.mjs'), '--par', par, site]);
    build();

    const manifest = JSON.parse(fs.readFileSync(path.join(site, 'manifest.webmanifest'), 'utf8'));
    for (const field of ['name', 'short_name', 'start_url', 'theme_color', 'background_color']) {
      assert.ok(manifest[field], `the manifest has ${field}`);
    }
    assert.equal(manifest.display, 'standalone');
    for (const icon of manifest.icons) assert.equal(pngSize(path.join(site, icon.src)), icon.sizes, icon.src);
    const purposes = manifest.icons.map((i) => `${i.sizes} ${i.purpose}`).sort();
    assert.deepEqual(purposes, ['192x192 any', '512x512 any', '512x512 maskable']);

    // sw.js names every other file of the site, each with the integrity its
    // install checks (sha384 of the file, as a browser computes it), and the
    // hash of all of them.
    const worker = fs.readFileSync(path.join(site, 'sw.js'), 'utf8');
    const { hash, files } = JSON.parse(/^const BUILD = (.*);$/m.exec(worker)[1]);
    const onDisk = fs.readdirSync(site).filter((f) => f !== 'sw.js' && f !== 'par').sort();
    assert.deepEqual(files.map((f) => f.name).sort(), onDisk);
    // Par: the months' files in the site as they are, kept only once fetched
    // (not at install); the scores alone in app.js, a day each to the last.
    assert.deepEqual(fs.readdirSync(path.join(site, 'par')), ['2026-12.txt', '2027-01.txt']);
    assert.equal(fs.readFileSync(path.join(site, 'par/2026-12.txt'), 'utf8'), fs.readFileSync(path.join(par, '2026-12.txt'), 'utf8'));
    const app = fs.readFileSync(path.join(site, 'app.js'), 'utf8');
    assert.ok(app.includes('{version:"1.2.0",first:"2026-12-14",pars:[2275,null,1990,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,31]}'));
    assert.ok(!app.includes(keys.slice(0, 20)), 'no keys of par in app.js');
    for (const { name, integrity } of files) {
      const digest = crypto.createHash('sha384').update(fs.readFileSync(path.join(site, name))).digest('base64');
      assert.equal(integrity, `sha384-${digest}`, name);
    }
    assert.equal(hash, buildHash(site));
    // Any file changed is another cache, a file of par's lines too.
    const hashNow = () => /"hash":"([^"]+)"/.exec(fs.readFileSync(path.join(site, 'sw.js'), 'utf8'))[1];
    fs.appendFileSync(path.join(site, 'delve.wasm'), Buffer.from([0]));
    build();
    const next = hashNow();
    assert.notEqual(next, hash);
    fs.writeFileSync(path.join(par, '2027-01.txt'), `${PAR_HEAD}2027-01-01 31 6\n`);
    build();
    assert.notEqual(hashNow(), next);
    // A table that is not par fails the build, naming its file and line, and none at all is no par.
    fs.writeFileSync(path.join(par, '2027-01.txt'), `${PAR_HEAD}2027-01-01 31 6\n2027-01-02 4O 6\n`);
    assert.throws(build, (e) => e.status === 1 &&
      e.stderr.toString() === `web/build.mjs: par of the day: ${path.join(par, '2027-01.txt')}:4: not "YYYY-MM-DD PAR KEYS" (par a whole number, keys the digits 1 to 9): "2027-01-02 4O 6"\n`);
    fs.rmSync(par, { recursive: true });
    build();
    assert.ok(!fs.existsSync(path.join(site, 'par')) && !fs.readFileSync(path.join(site, 'app.js'), 'utf8').includes('pars:['));
    // The players' app.js has no probe for the tests; the tests' copy has.
    const tests = `${site}-tests`;
    execFileSync(process.execPath, [path.join(web, 'build.mjs'), site, tests]);
    assert.ok(!fs.readFileSync(path.join(site, 'app.js'), 'utf8').includes('delveProbe'));
    assert.ok(fs.readFileSync(path.join(tests, 'app.js'), 'utf8').includes('delveProbe'));
    fs.rmSync(tests, { recursive: true, force: true });
  } finally {
    fs.rmSync(site, { recursive: true, force: true });
    fs.rmSync(`${site}-par`, { recursive: true, force: true });
  }
});

// --- the server -----------------------------------------------------------------------

test('the server: types, compression, revalidation, and nothing outside its folder', async () => {
  const os = await import('node:os');
  const { serve } = await import('../serve.mjs');
  const site = fs.mkdtempSync(path.join(os.tmpdir(), 'delve-serve-'));
  const script = 'console.log("delve");\n'.repeat(200);
  fs.writeFileSync(path.join(site, 'app.js'), script);
  fs.writeFileSync(path.join(site, 'index.html'), '<!doctype html><title>delve</title>\n');
  fs.writeFileSync(path.join(site, 'icon.png'), Buffer.from([0x89, 0x50, 0x4e, 0x47]));
  const server = await serve(site);
  const base = `http://127.0.0.1:${server.address().port}`;
  const get = async (file, headers = {}) => {
    const response = await fetch(`${base}${file}`, { headers });
    return { response, body: Buffer.from(await response.arrayBuffer()) };
  };
  try {
    // fetch() decodes what it is sent: the encoding is read from the headers,
    // and what it decodes is the file.
    for (const encoding of ['br', 'gzip']) {
      const raw = await fetch(`${base}/app.js`, { headers: { 'accept-encoding': encoding } });
      assert.equal(raw.headers.get('content-encoding'), encoding);
      assert.equal(raw.headers.get('content-type'), 'text/javascript; charset=utf-8');
      assert.equal(raw.headers.get('vary'), 'Accept-Encoding');
      assert.ok(Number(raw.headers.get('content-length')) < script.length / 4, `${encoding} is smaller`);
      assert.equal(await raw.text(), script);
    }
    const { response: page } = await get('/');
    assert.equal(page.headers.get('content-type'), 'text/html; charset=utf-8');
    assert.equal(page.headers.get('cache-control'), 'no-cache');
    // Checked again, unchanged: 304 and no body.
    const again = await fetch(`${base}/`, { headers: { 'if-none-match': page.headers.get('etag') } });
    assert.equal(again.status, 304);
    // PNG is sent as it is.
    const { response: icon } = await get('/icon.png', { 'accept-encoding': 'br, gzip' });
    assert.equal(icon.headers.get('content-encoding'), null);
    assert.equal(icon.headers.get('content-type'), 'image/png');
    for (const outside of ['/../etc/passwd', '/%2e%2e/%2e%2e/etc/passwd', '/missing.js', '/%00']) {
      assert.equal((await get(outside)).response.status, 404, outside);
    }
    assert.equal((await fetch(`${base}/`, { method: 'POST' })).status, 405);
  } finally {
    server.close();
    fs.rmSync(site, { recursive: true, force: true });
  }
});

// --- sessions: one at a time, the last start goes ahead ---------------------------------

const { GameSession, KEY_END, Sessions } = await import('../src/sessions.js');

// A stand-in for the game module: each call of delve_web_play writes the
// seed, then echoes each key it reads until 'q' (status 0) or the end of
// input (status 1). Loading waits until `release()`; `failLoads` loads fail.
function fakeModules({ failLoads = 0 } = {}) {
  const made = [];
  let release;
  let released = new Promise((resolve) => { release = resolve; });
  const load = async (host) => {
    await released;
    if (made.length < failLoads) {
      made.push(null);
      throw new Error('no module');
    }
    const module = {
      _delve_web_clock: () => 42,
      async ccall(name, type, types, [seed]) {
        host.write(`seed ${seed}\n`);
        for (;;) {
          const key = await new Promise((resolve) => host.readKey(resolve));
          if (key === KEY_END) return 1;
          host.write(String.fromCharCode(key));
          if (key === 0x71) return 0;
        }
      },
    };
    made.push(module);
    return module;
  };
  return { load, made, release: () => release(), hold: () => { released = new Promise((resolve) => { release = resolve; }); } };
}

// A game on `sessions`: its output collected, and the start's promise.
function startGame(sessions, seed) {
  const game = { out: '', session: null };
  game.done = sessions.start((module) => {
    game.session = new GameSession({ write: (text) => { game.out += text; } });
    return { session: game.session, run: () => module.ccall('delve_web_play', 'number', ['number'], [seed]) };
  });
  return game;
}

const turn = () => new Promise((resolve) => { setTimeout(resolve, 0); });
const typed = (session, text, options) => session.type(new TextEncoder().encode(text), options);

test('sessions: starts during loading make one module, and only the last start plays', async () => {
  const modules = fakeModules();
  const sessions = new Sessions(modules.load);
  const first = startGame(sessions, 1);
  const second = startGame(sessions, 2);
  const third = startGame(sessions, 3);
  modules.release();
  assert.equal(await first.done, null);
  assert.equal(await second.done, null);
  await turn();
  assert.equal(first.session, null, 'an overtaken start never begins');
  assert.equal(second.session, null);
  assert.equal(modules.made.length, 1, 'one module');
  assert.equal(sessions.running, third.session);
  typed(third.session, '66q');
  assert.deepEqual((await third.done).value, 0);
  assert.equal(third.out, 'seed 3\n66q');
  assert.equal(sessions.running, null);
});

test('sessions: a newer start stops the game, and the old one reaches nothing after', async () => {
  const modules = fakeModules();
  modules.release();
  const sessions = new Sessions(modules.load);
  const old = startGame(sessions, 1);
  await turn();
  typed(old.session, '6');
  const late = old.session;
  const next = startGame(sessions, 2);
  assert.equal((await old.done).value, 1, 'the old game read the end of its input');
  assert.ok(late.abandoned);
  assert.equal(typed(late, '7'), false, 'keys for the old game go nowhere');
  await turn();
  typed(next.session, '4q');
  assert.equal((await next.done).value, 0);
  assert.equal(old.out, 'seed 1\n6');
  assert.equal(next.out, 'seed 2\n4q');
  assert.equal(modules.made.length, 1);
  // A host call with no session running: the end of input, not a crash.
  let read = null;
  sessions.host.readKey((key) => { read = key; });
  assert.equal(read, KEY_END);
});

test('sessions: a failed load is tried again, a failed module made anew', async () => {
  const modules = fakeModules({ failLoads: 1 });
  modules.release();
  const sessions = new Sessions(modules.load);
  await assert.rejects(startGame(sessions, 1).done, /no module/);
  assert.equal(sessions.ready, false);
  const game = startGame(sessions, 2);
  await turn();
  assert.equal(sessions.ready, true);
  typed(game.session, 'q');
  await game.done;
  sessions.discardModule();
  const again = startGame(sessions, 3);
  await turn();
  typed(again.session, 'q');
  await again.done;
  assert.equal(modules.made.length, 3, 'a failed load, a module, and a new one after it failed');
});

test('a key held down moves only while the game keeps up', async () => {
  const keys = [];
  const s = new GameSession({ write: () => {} });
  const readNext = () => new Promise((resolve) => s.readKey(resolve)).then((k) => keys.push(k));
  assert.equal(typed(s, '6', { repeat: true }), false, 'a repeat while the game is busy is dropped');
  let next = readNext(); // the game waits
  assert.equal(typed(s, '6', { repeat: true }), true, 'a repeat the game waits for is taken');
  await next;
  assert.equal(typed(s, '4'), true, 'a key pressed is queued, busy or not');
  assert.equal(typed(s, '4', { repeat: true }), false, 'a repeat behind it is not');
  next = readNext();
  await next;
  assert.deepEqual(keys, [0x36, 0x34]);
  assert.ok(s.keys.empty);
});

// --- the keeper: one tab per game, nothing played lost ------------------------------------

const { Keeper, lockName } = await import('../src/keeper.js');
const { gamesToDrop } = await import('../src/games.js');

test('the finished games dropped to make room: played longest ago, never one unfinished or the one just saved', () => {
  const g = (id, ended, ending = 'died') => ({ id, ended, ending });
  for (const [what, games, keep, limit, dropped] of [
    ['room for all', [g(1, 10), g(2, 20)], 2, 2, []],
    ['the one played longest ago, not the lowest id', [g(1, 50), g(2, 10), g(3, 30), g(4, 60)], 4, 3, [2]],
    ['a game gone on with is played last', [g(1, 90), g(2, 20), g(3, 30), g(4, 95, 'unfinished')], 1, 2, [2]],
    ['never a game left unfinished', [g(1, 1, 'unfinished'), g(2, 2, 'unfinished'), g(3, 3), g(4, 4)], 4, 1, [3]],
    ['unfinished games take no room', [g(1, 1, 'unfinished'), g(2, 2), g(3, 3)], 1, 2, []],
    ['not the game just saved, however old its ending', [g(1, 1), g(2, 2), g(3, 3)], 1, 2, [2]],
    ['several at once, the oldest', [g(1, 1), g(2, 2), g(3, 3), g(4, 4), g(5, 5)], 5, 2, [3, 2, 1]],
  ]) {
    assert.deepEqual(gamesToDrop(games, keep, limit), dropped, what);
  }
});

// The browser's parts, stood in for: IndexedDB (a store of records and
// recordings that keeps at most `limit` finished games, as games.js does),
// Web Locks (one holder per name; `ifAvailable` refused when held), the
// idle callbacks (run only when the test says), and a tab's window and
// document for pagehide and visibilitychange.
class StandInStore {
  constructor(limit = 1000) {
    this.limit = limit;
    this.games = new Map();
    this.recordings = new Map();
    this.next = 1;
  }

  async save(id, game, recording) {
    const kept = id === null ? this.next++ : id;
    this.games.set(kept, { ...game, id: kept });
    this.recordings.set(kept, recording);
    const drop = gamesToDrop([...this.games.values()], kept, this.limit);
    for (const gone of drop) this.games.delete(gone);
    return { id: kept, dropped: drop.length };
  }

  async list() {
    return [...this.games.values()].sort((a, b) => b.ended - a.ended);
  }

  async recording(id) {
    return this.recordings.get(id);
  }
}

class StandInLocks {
  constructor() {
    this.held = new Set();
  }

  async request(name, options, granted) {
    assert.equal(options.ifAvailable, true);
    if (this.held.has(name)) return granted(null);
    this.held.add(name);
    try {
      return await granted({ name });
    } finally {
      this.held.delete(name);
    }
  }

  async query() {
    return { held: [...this.held].map((name) => ({ name })), pending: [] };
  }
}

// A tab: its keeper on the shared store and locks, what it was told, and
// its idle work waiting.
function tab(store, locks, clock) {
  const told = { ended: [], dropped: [], notKept: [] };
  const idle = [];
  const keeper = new Keeper({
    stores: async () => store,
    locks,
    now: () => { clock.now += 1; return clock.now; },
    later: (work) => {
      idle.push(work);
      return () => idle.splice(idle.indexOf(work), 1);
    },
    told: {
      ended: (game) => told.ended.push(game.ending),
      dropped: (count) => told.dropped.push(count),
      notKept: (error) => told.notKept.push(error.message),
    },
  });
  const page = new EventTarget();
  const doc = Object.assign(new EventTarget(), { visibilityState: 'visible' });
  keeper.watch(page, doc);
  return { keeper, told, idle, page, doc, runIdle: () => idle.splice(0).forEach((work) => work()) };
}

// A game played on a keeper: a screen written and a key read per turn, as a
// session calls it, and death when asked.
function playOn(keeper, seed, { claim = null } = {}) {
  const game = keeper.begin({ seed, claim });
  const read = claim ? [...keysOf(claim.text).keys] : [];
  if (!claim) game.recorded(`delve-recording 1 game 1.0.0 seed ${seed}\n`);
  else game.recorded(claim.text);
  const bytes = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));
  return {
    game,
    read,
    turn(key = '6', { dies = false } = {}) {
      read.push(key.charCodeAt(0));
      game.recorded(dies ? `${read.length} ${key}` : `${read.length} ${key} 0a0b0c0d\n`); // a fatal move never resolves
      game.output.write(bytes(`.@.\n1F L9 E*********+\n${dies ? 'you died\n' : ''}`));
      game.turnOver(read);
    },
  };
}
const { keysOf } = await import('../src/game-record.js');
const settle = () => new Promise((resolve) => { setImmediate(resolve); });

test('the keeper: one tab per game, endings kept at once, turns kept when the tab is hidden, drops told', async () => {
  for (const [what, run] of [
    ['a game held by one tab is neither offered to nor claimed by another', async ({ store, a, b }) => {
      const left = playOn(b.keeper, 5);
      left.turn();
      await b.keeper.settled();
      await left.game.leave(undefined); // a game left unfinished earlier, held by no tab
      const playing = playOn(a.keeper, 7);
      playing.turn();
      await a.keeper.settled();
      const [record] = await store.list();
      assert.equal(record.seed, 7);
      assert.equal((await b.keeper.offer()).seed, 5, 'the game no tab holds is offered');
      assert.equal(await b.keeper.claim(record), null, 'the game another tab plays cannot be claimed');
      assert.equal((await a.keeper.offer()).seed, 5, 'nor offered in the tab that plays it');
      assert.deepEqual([a.keeper.plays(record.id), b.keeper.plays(record.id)], [true, false], 'which tab plays it');
    }],
    ['a game let go is gone on with in another tab, under its id', async ({ store, a, b }) => {
      const first = playOn(a.keeper, 7);
      first.turn();
      first.turn('4');
      await first.game.leave(undefined);
      const [record] = await store.list();
      assert.equal((await b.keeper.offer()).id, record.id);
      const claim = await b.keeper.claim(record);
      assert.notEqual(claim, null);
      claim.text = await store.recording(record.id);
      const again = playOn(b.keeper, 7, { claim });
      again.turn('1', { dies: true });
      await b.keeper.settled();
      const games = await store.list();
      assert.deepEqual(games.map((g) => [g.id, g.ending, g.turns]), [[record.id, 'died', 3]]);
      assert.equal(await a.keeper.claim(games[0]), null, 'held by the tab that went on with it');
    }],
    ['an ending is kept the moment it is drawn; other turns once idle', async ({ store, a }) => {
      const playing = playOn(a.keeper, 7);
      playing.turn();
      await settle();
      assert.equal(store.games.size, 0, 'a turn waits for an idle moment');
      playing.turn('6', { dies: true });
      await settle();
      assert.deepEqual([...store.games.values()].map((g) => g.ending), ['died']);
      assert.deepEqual(a.told.ended, ['died']);
      assert.equal(a.idle.length, 0, 'the turn waiting was kept with it');
    }],
    ['a turn waiting is kept when the tab is hidden or put away, not when shown', async ({ store, a }) => {
      const playing = playOn(a.keeper, 7);
      for (const [event, visibility, kept] of [
        ['visibilitychange', 'visible', 0], ['visibilitychange', 'hidden', 2], ['pagehide', 'visible', 3],
      ]) {
        playing.turn();
        a.doc.visibilityState = visibility;
        (event === 'pagehide' ? a.page : a.doc).dispatchEvent(new Event(event));
        await settle();
        const saved = [...store.games.values()];
        assert.equal(saved.length === 0 ? 0 : saved[0].turns, kept, `${event}, ${visibility}`);
        a.runIdle(); // the turn kept, whenever it was
      }
    }],
    ['a game played to its ending is let go, and the finished games dropped are told', async ({ store, a, b }) => {
      store.limit = 2;
      for (const seed of [1, 2, 3]) {
        const playing = playOn(a.keeper, seed);
        playing.turn('6', { dies: true });
        a.keeper.settled();
        await playing.game.finish(0).done;
        await playing.game.done;
      }
      assert.deepEqual([...store.games.values()].map((g) => g.seed), [2, 3]);
      assert.deepEqual(a.told.dropped, [1]);
      assert.notEqual(await b.keeper.claim((await store.list())[0]), null, 'let go');
    }],
    ['storage refused: the game plays on, told once per failure', async ({ store, a }) => {
      store.save = async () => { throw new Error('the storage is full'); };
      const playing = playOn(a.keeper, 7);
      playing.turn();
      a.runIdle();
      await a.keeper.settled();
      assert.deepEqual(a.told.notKept, ['the storage is full']);
      assert.equal(playing.game.notKept.message, 'the storage is full');
    }],
  ]) {
    const store = new StandInStore();
    const locks = new StandInLocks();
    const clock = { now: 1000 };
    const a = tab(store, locks, clock);
    const b = tab(store, locks, clock);
    await run({ store, a, b, clock }).catch((error) => {
      error.message = `${what}: ${error.message}`;
      throw error;
    });
  }
});
