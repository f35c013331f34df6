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
      ended: 0, seed: 1, ending: won ? 'won' : 'died', floor: Number(statusLines.at(-1)[1]),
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

const { cacheName } = await import('../offline.mjs');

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
    const build = () => execFileSync(process.execPath, [path.join(web, 'build.mjs'), site]);
    build();

    const manifest = JSON.parse(fs.readFileSync(path.join(site, 'manifest.webmanifest'), 'utf8'));
    for (const field of ['name', 'short_name', 'start_url', 'theme_color', 'background_color']) {
      assert.ok(manifest[field], `the manifest has ${field}`);
    }
    assert.equal(manifest.display, 'standalone');
    for (const icon of manifest.icons) assert.equal(pngSize(path.join(site, icon.src)), icon.sizes, icon.src);
    const purposes = manifest.icons.map((i) => `${i.sizes} ${i.purpose}`).sort();
    assert.deepEqual(purposes, ['192x192 any', '512x512 any', '512x512 maskable']);

    // sw.js names every other file of the site, and the hash of all of them.
    const worker = fs.readFileSync(path.join(site, 'sw.js'), 'utf8');
    const { cache, files } = JSON.parse(/^const BUILD = (.*);$/m.exec(worker)[1]);
    const onDisk = fs.readdirSync(site).filter((f) => f !== 'sw.js').sort();
    assert.deepEqual([...files].sort(), onDisk);
    assert.equal(cache, cacheName(site));
    // Any file changed is another cache.
    fs.appendFileSync(path.join(site, 'delve.wasm'), Buffer.from([0]));
    build();
    const next = /"cache":"([^"]+)"/.exec(fs.readFileSync(path.join(site, 'sw.js'), 'utf8'))[1];
    assert.notEqual(next, cache);
  } finally {
    fs.rmSync(site, { recursive: true, force: true });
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
