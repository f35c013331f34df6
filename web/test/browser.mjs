#!/usr/bin/env node
// The page in a real browser: Debian's Chromium, headless, driven by
// puppeteer-core, against the built site served on 127.0.0.1. Keys are typed
// as a player types them and what the terminal shows is compared with
// `delve-lab replay` for the same seed and keys. Every page is also watched
// for console errors, failed requests and Content-Security-Policy violations.
//
// usage: browser.mjs WEB_DIR REPO_DIR DELVE_LAB [ARTIFACT_DIR]
// (CHROMIUM names the browser; /usr/bin/chromium by default)
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import { writeServiceWorker } from '../offline.mjs';
import { serve } from '../serve.mjs';
import { CHROMIUM_OPTIONS } from './chromium.mjs';

const [webDir, repo, lab, artifactArg] = process.argv.slice(2);
if (!webDir || !repo || !lab) {
  console.error('usage: browser.mjs WEB_DIR REPO_DIR DELVE_LAB [ARTIFACT_DIR]');
  process.exit(2);
}
const artifacts = artifactArg || path.join(path.dirname(path.resolve(webDir)), 'artifacts');
fs.mkdirSync(artifacts, { recursive: true });
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'delve-page-'));
const golden = (name) => fs.readFileSync(path.join(repo, 'tests/golden', name));
const labGolden = (name) => path.join(repo, 'tests/lab/golden', name);

// --- what the lab says --------------------------------------------------------

function labPlay(seed, keys) {
  const run = spawnSync(lab, ['replay', '--seed', String(seed)], { input: keys, maxBuffer: 1 << 28 });
  return { out: run.stdout.toString('latin1'), status: run.status };
}

function labReplay(args) {
  const run = spawnSync(lab, ['replay', ...args], { maxBuffer: 1 << 28 });
  return { out: run.stdout.toString('latin1'), status: run.status, err: run.stderr.toString() };
}

// The lines a terminal of ROWS rows and SCROLLBACK lines of scrollback holds
// after `text`: at least a screenful, at most the last ROWS + SCROLLBACK
// lines. The game's output is plain lines. Trailing spaces are left out, as
// a terminal does not tell a written space from an empty cell.
const ROWS = 24;
const SCROLLBACK = 1000;
const trimLine = (l) => l.replace(/ +$/, '');
function terminalLines(text) {
  const lines = text.split('\n').map(trimLine);
  while (lines.length < ROWS) lines.push('');
  return lines.slice(Math.max(0, lines.length - ROWS - SCROLLBACK));
}

// --- checks -----------------------------------------------------------------

let failures = 0;
let checks = 0;
function check(ok, what) {
  checks += 1;
  if (!ok) {
    failures += 1;
    console.log(`  FAIL: ${what}`);
  }
}

function sameText(got, want, what) {
  if (got === want) {
    check(true, what);
    return;
  }
  let at = 0;
  while (at < got.length && at < want.length && got[at] === want[at]) at += 1;
  console.log(`  ${what}: differs at character ${at} of ${want.length} (got ${got.length})`);
  console.log('    expected:', JSON.stringify(want.slice(Math.max(0, at - 60), at + 60)));
  console.log('    got:     ', JSON.stringify(got.slice(Math.max(0, at - 60), at + 60)));
  check(false, what);
}

// --- the browser --------------------------------------------------------------

const server = await serve(webDir);
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await puppeteer.launch(CHROMIUM_OPTIONS);

// Opens the page at `query` and records everything that goes wrong on it.
// Options: `touch` (a touch screen), `viewport` (a device's), `context` (a
// browser context of the test's own) and `origin` (a server of its own),
// `module` (see wrapModule), `refuseStorage` (no IndexedDB for the page),
// `clock` (the page's clock set to that time in ms, and running on from it).
async function openPage(query = '', options = {}) {
  const page = await (options.context || browser).newPage();
  if (options.viewport) {
    await page.setViewport(options.viewport);
  } else if (options.touch) {
    await page.setViewport({ width: 800, height: 1000, hasTouch: true, isMobile: true });
  } else {
    await page.setViewport({ width: 1000, height: 800 });
  }
  page.problems = [];
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warn') page.problems.push(`console ${m.type()}: ${m.text()}`);
  });
  page.on('pageerror', (e) => page.problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => page.problems.push(`request failed: ${r.url()}`));
  page.on('response', (r) => {
    if (r.status() >= 400) page.problems.push(`HTTP ${r.status()}: ${r.url()}`);
  });
  await page.evaluateOnNewDocument(() => {
    window.cspViolations = [];
    document.addEventListener('securitypolicyviolation', (e) => {
      window.cspViolations.push(`${e.violatedDirective} ${e.blockedURI} ${e.sample}`);
    });
  });
  if (options.module) await page.evaluateOnNewDocument(wrapModule, options.module);
  if (options.clock !== undefined) await page.evaluateOnNewDocument(setClock, options.clock);
  if (options.refuseStorage) {
    // As a browser with storage switched off for the site: opening a database throws.
    await page.evaluateOnNewDocument(() => {
      IDBFactory.prototype.open = () => { throw new DOMException('storage is switched off', 'SecurityError'); };
      Object.defineProperty(window, 'localStorage', {
        get: () => { throw new DOMException('storage is switched off', 'SecurityError'); },
      });
    });
  }
  await page.goto(`${options.origin || origin}/${query}`, { waitUntil: 'load' });
  if (options.module !== 'slow') await page.waitForFunction(() => window.delveProbe && window.delveProbe.state().ready);
  return page;
}

async function closePage(page, what) {
  const violations = await page.evaluate(() => window.cspViolations);
  check(violations.length === 0, `${what}: no Content-Security-Policy violations (${violations.join('; ')})`);
  check(page.problems.length === 0, `${what}: no console errors or failed requests (${page.problems.join('; ')})`);
  await page.close();
}

// Runs in the page before its scripts: every module delve.js makes is
// changed as `how` says, to put the page in the trouble a device can be in.
//   'small memory': malloc gives nothing for more than 1 MiB;
//   'failing':      the key read throws, as a WebAssembly trap would, once
//                   window.failNextRead is set;
//   'slow':         a module is made only once window.releaseModules() is
//                   called (as on a slow phone); window.modulesMade counts them.
function wrapModule(how) {
  let real;
  let release;
  const released = new Promise((resolve) => { release = resolve; });
  window.releaseModules = release;
  window.modulesMade = 0;
  const wrapped = (options) => {
    if (how === 'slow') {
      return released.then(() => {
        window.modulesMade += 1;
        return real(options);
      });
    }
    const host = options.delveHost;
    const delveHost = how !== 'failing' ? host : {
      ...host,
      readKey(wakeUp) {
        if (window.failNextRead) {
          window.failNextRead = false;
          throw new WebAssembly.RuntimeError('unreachable');
        }
        host.readKey(wakeUp);
      },
    };
    return real({ ...options, delveHost }).then((module) => {
      if (how === 'small memory') {
        // delve.js puts the export itself in _malloc's place on its first
        // call: the property keeps the wrapper whatever is written to it.
        const malloc = module._malloc;
        const small = (size) => (size > 1 << 20 ? 0 : malloc(size));
        Object.defineProperty(module, '_malloc', { get: () => small, set: () => {} });
      }
      return module;
    });
  };
  Object.defineProperty(window, 'createDelve', {
    configurable: true,
    get: () => real && wrapped,
    set: (f) => { real = f; },
  });
}

// Runs in the page before its scripts: its clock (Date, and Date.now) set
// to `time`, and running on from there.
function setClock(time) {
  const RealDate = Date;
  const offset = time - RealDate.now();
  class SetDate extends RealDate {
    constructor(...args) {
      if (args.length === 0) super(RealDate.now() + offset);
      else super(...args);
    }

    static now() {
      return RealDate.now() + offset;
    }
  }
  window.Date = SetDate;
}

const probe = (page, fn, ...args) => page.evaluate(fn, ...args);
const state = (page) => probe(page, () => window.delveProbe.state());
const transcript = (page) => probe(page, () => window.delveProbe.transcript());
const shownLines = (page) => probe(page, () => window.delveProbe.lines());
const settled = (page) => probe(page, () => window.delveProbe.settled());

async function waitForMessage(page, pattern) {
  try {
    await page.waitForFunction((p) => new RegExp(p).test(window.delveProbe.state().message),
      { timeout: 60000 }, pattern.source);
  } catch (error) {
    throw new Error(`no message like ${pattern} came; the page says ${JSON.stringify((await state(page)).message)}`);
  }
  return (await state(page)).message;
}

// Waits for a game to end (its last key read, not only its ending drawn):
// the page's words for it, and the exit status the probe saw.
async function waitForEnd(page) {
  const message = await waitForMessage(page, /^The game is over: .*Press New game to play again\./);
  return { message, status: (await state(page)).status };
}

// What the page says at a golden game's end, from its transcript.
function endingWords(name) {
  const out = golden(`${name}.out`).toString('latin1');
  const floor = [...out.matchAll(/(\d+)F L-?\d+ E\**[+-]\n/g)].at(-1)[1];
  const won = /your score:(\d+)$/.exec(out);
  return won ? `victory on floor ${floor}, score ${won[1]}` : `died on floor ${floor}`;
}

async function waitForGame(page) {
  await page.waitForFunction(() => window.delveProbe.state().waiting);
}

async function typeKeys(page, keys) {
  for (const byte of keys) await page.keyboard.press(String.fromCharCode(byte));
}

// Types a stored game's keys; when they leave the game waiting for the key
// that closes its ending (a stored game may end with its input instead),
// presses `closing` too. Returns every key typed.
async function typeWholeGame(page, keys, closing) {
  await typeKeys(page, keys);
  await settled(page);
  if ((await state(page)).kind !== 'game') return keys;
  await page.keyboard.press(closing);
  return Buffer.concat([keys, Buffer.from(closing)]);
}

// What the page shows is what the lab prints for that seed and those keys:
// every byte written to the terminal, and the terminal's own lines.
async function compareWithLab(page, seed, keys, what) {
  await settled(page);
  const want = labPlay(seed, keys);
  sameText(await transcript(page), want.out, `${what}: the terminal was sent what delve-lab prints`);
  const lines = (await shownLines(page)).map(trimLine);
  sameText(lines.join('\n'), terminalLines(want.out).join('\n'),
    `${what}: the terminal holds the lab's lines (${lines.length})`);
  return want;
}

const tests = [];
const test = (name, fn) => tests.push({ name, fn });

// --- games ------------------------------------------------------------------

// Whole games typed key by key: a death, a starvation, a victory.
for (const [name, seed, status] of [['fight-death', 3, 0], ['starvation', 2, 0], ['victory', 123, 120]]) {
  test(`a whole game: ${name}`, async () => {
    const page = await openPage(`?seed=${seed}`);
    check((await state(page)).seed === `seed ${seed}`, `${name}: the page shows the seed`);
    await waitForGame(page);
    const keys = await typeWholeGame(page, golden(`${name}.keys`), '5');
    const end = await waitForEnd(page);
    const want = await compareWithLab(page, seed, keys, name);
    check(want.status === status && end.status === status, `${name}: the lab and the page end with ${status} (${end.status})`);
    check(end.message === `The game is over: ${endingWords(name)}. Press New game to play again.`,
      `${name}: the page says how it ended, in words: ${end.message}`);
    sameText((await transcript(page)), golden(`${name}.out`).toString('latin1'), `${name}: the stored transcript`);
    // The scrollback keeps several floors' worth of screens.
    const lines = await shownLines(page);
    check(lines.length >= 5 * 23, `${name}: ${lines.length} lines kept, at least five screens`);
    if (name === 'victory') {
      await page.screenshot({ path: path.join(artifacts, 'page.png') });
    }
    // A new game: the same seed, from its first screen.
    const focused = await probe(page, () => document.activeElement.id);
    check(focused === 'new-game', `${name}: New game is offered (focus on ${focused})`);
    await page.click('#new-game');
    await waitForGame(page);
    await compareWithLab(page, seed, Buffer.alloc(0), `${name}: a new game`);
    await closePage(page, name);
  });
}

// Escape closes either ending at once, as any key does: its code is a
// victory's exit status, and nothing waits for a byte after it.
for (const [name, seed, status] of [['fight-death', 3, 0], ['victory', 123, 27]]) {
  test(`Escape closes the ending: ${name}`, async () => {
    const page = await openPage(`?seed=${seed}`);
    await waitForGame(page);
    // The stored victory ends with the key that closed it; the death, with the fatal move.
    const stored = golden(`${name}.keys`);
    const keys = name === 'victory' ? stored.subarray(0, stored.length - 1) : stored;
    await typeKeys(page, keys);
    await settled(page);
    check((await state(page)).kind === 'game', `${name}: the ending waits for its key`);
    await page.keyboard.press('Escape');
    const end = await waitForEnd(page);
    check(end.status === status && !/exit status/.test(end.message),
      `${name}: the game ends with ${status} (${end.status}), which the page does not tell players: ${end.message}`);
    const want = await compareWithLab(page, seed, Buffer.concat([keys, Buffer.from([0x1b])]),
      `${name} closed by Escape`);
    check(want.status === status, `${name}: the lab ends with ${status} too`);
    const focused = await probe(page, () => document.activeElement.id);
    check(focused === 'new-game', `${name}: New game is offered (focus on ${focused})`);
    await closePage(page, `${name} closed by Escape`);
  });
}

// The numeric keypad moves with Num Lock off as with it on; the arrows and the
// other keys reach the game as a terminal's bytes, and do not move.
const NUMPAD_OFF = {
  1: ['End', 35], 2: ['ArrowDown', 40], 3: ['PageDown', 34], 4: ['ArrowLeft', 37], 5: ['Clear', 12],
  6: ['ArrowRight', 39], 7: ['Home', 36], 8: ['ArrowUp', 38], 9: ['PageUp', 33],
};
test('the numeric keypad, Num Lock off and on', async () => {
  const page = await openPage('?seed=7');
  await waitForGame(page);
  const cdp = await page.createCDPSession();
  const press = async (key, code, keyCode, text) => {
    for (const type of text ? ['keyDown', 'keyUp'] : ['rawKeyDown', 'keyUp']) {
      await cdp.send('Input.dispatchKeyEvent', {
        type, key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode,
        ...(text && type === 'keyDown' ? { text, unmodifiedText: text } : {}),
        location: 3,
      });
    }
  };
  const moves = '6632147896';
  for (const digit of moves) {
    const [key, keyCode] = NUMPAD_OFF[digit];
    await press(key, `Numpad${digit}`, keyCode);
  }
  for (const digit of '3214') await press(digit, `Numpad${digit}`, 96 + Number(digit), digit);
  // The arrows, Page Up and Home of the main keys: sequences the game ignores.
  for (const key of ['ArrowUp', 'PageUp', 'Home', 'F5', 'Escape']) await page.keyboard.press(key);
  await page.keyboard.press('6');
  const keys = Buffer.from(`${moves}3214\x1b[A\x1b[5~\x1b[H\x1b[15~\x1b6`, 'latin1');
  await compareWithLab(page, 7, keys, 'keypad');
  await closePage(page, 'keypad');
});

test('the on-screen keypad on a touch screen', async () => {
  const page = await openPage('?seed=3', { touch: true });
  await waitForGame(page);
  const layout = await probe(page, () => [...document.querySelectorAll('#keypad button')].map((b) => {
    const r = b.getBoundingClientRect();
    return { key: b.dataset.key, x: Math.round(r.x), y: Math.round(r.y) };
  }));
  const visible = layout.every((b) => b.x > 0 || b.y > 0);
  check(visible, 'the keypad is shown on a touch screen');
  // Laid out as the keys are: rows 7 8 9 / 4 5 6 / 1 2 3, left to right.
  const rows = [...new Set(layout.map((b) => b.y))].sort((a, b) => a - b)
    .map((y) => layout.filter((b) => b.y === y).sort((a, b) => a.x - b.x).map((b) => b.key).join(''));
  check(rows.join('/') === '789/456/123', `the keypad's rows are 789/456/123 (${rows.join('/')})`);
  const keys = Buffer.concat([golden('fight-death.keys'), Buffer.from('9')]);
  for (const byte of keys) await page.tap(`#keypad button[data-key="${String.fromCharCode(byte)}"]`);
  check((await waitForEnd(page)).status === 0, 'the tapped game ends with 0');
  await compareWithLab(page, 3, keys, 'on-screen keypad');
  await closePage(page, 'on-screen keypad');
});

test('the keypad is not shown without a touch screen', async () => {
  const page = await openPage('?seed=3');
  const shown = await probe(page, () => getComputedStyle(document.getElementById('keypad')).display);
  check(shown === 'none', `no on-screen keypad with a mouse (display ${shown})`);
  await checkLegend(page, 'a desktop');
  await closePage(page, 'no keypad');
});

// New game tapped twice while the module loads, or a recording dropped on
// a new game loading: one module, and the last start goes ahead.
test('New game tapped twice during loading, then a game played', async () => {
  const page = await openPage('?seed=3', { module: 'slow' });
  await page.waitForFunction(() => window.delveProbe);
  await page.click('#new-game');
  await page.click('#new-game');
  await probe(page, () => window.releaseModules());
  await waitForGame(page);
  await page.focus('#term');
  await typeKeys(page, Buffer.from('66'));
  await compareWithLab(page, 3, Buffer.from('66'), 'New game twice during loading');
  check(await probe(page, () => window.modulesMade) === 1, 'one module was made');
  await closePage(page, 'new game during loading');
});

test('a recording dropped while a new game is loading', async () => {
  const page = await openPage('?seed=3', { module: 'slow' });
  await page.waitForFunction(() => window.delveProbe);
  await page.select('#replay-speed', '10');
  await page.click('#new-game');
  const text = fs.readFileSync(labGolden('odd-keys-5.rec'), 'latin1');
  await probe(page, (content) => {
    const data = new DataTransfer();
    data.items.add(new File([content], 'dropped.rec', { type: 'text/plain' }));
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  }, text);
  await probe(page, () => window.releaseModules());
  await waitForMessage(page, /the replay is over/);
  sameText(await transcript(page), labReplay([labGolden('odd-keys-5.rec')]).out, 'the dropped recording replays, alone');
  check((await state(page)).seed.startsWith('replay of dropped.rec'), `the header names the replay: ${(await state(page)).seed}`);
  await page.click('#new-game');
  await waitForGame(page);
  await page.focus('#term');
  await typeKeys(page, Buffer.from('6'));
  await compareWithLab(page, 3, Buffer.from('6'), 'a new game after it');
  check(await probe(page, () => window.modulesMade) === 1, 'one module was made');
  await closePage(page, 'drop during loading');
});

test('New game pressed again and again at once plays one game', async () => {
  const page = await openPage('?seed=3');
  await waitForGame(page);
  await page.keyboard.press('6');
  await probe(page, () => {
    for (let i = 0; i < 3; i += 1) document.getElementById('new-game').click();
  });
  await waitForGame(page);
  await page.focus('#term');
  await typeKeys(page, Buffer.from('66'));
  await compareWithLab(page, 3, Buffer.from('66'), 'after three clicks');
  await closePage(page, 'new game clicks');
});

// --- phones -------------------------------------------------------------------

// Four phones as Chromium emulates them: the page's viewport in CSS pixels,
// upright or sideways, the device's pixels per CSS pixel, and a golden game
// to tap on each. The screenshot is the README's.
const PHONES = [
  { name: '360x640', width: 360, height: 640, scale: 2, game: 'fight-death' },
  { name: 'iPhone 13', width: 390, height: 664, scale: 3, game: 'starvation' },
  { name: 'Pixel 7', width: 412, height: 839, scale: 2.625, game: 'victory', screenshot: 'phone.png' },
  { name: 'iPhone 13 sideways', width: 750, height: 342, scale: 3, game: 'fight-death' },
];
const GOLDEN_SEEDS = { 'fight-death': 3, starvation: 2, victory: 123 };

// Where the terminal and the keypad are, and what the page would scroll.
function phoneLayout(page) {
  return probe(page, () => {
    const box = (e) => {
      const r = e.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    };
    const keys = [...document.querySelectorAll('#keypad button')];
    return {
      view: { width: window.innerWidth, height: window.innerHeight },
      terminal: box(document.querySelector('#term')),
      closeShown: document.body.classList.contains('close-view'),
      gestures: ['#term', '#close', 'body'].map((q) => getComputedStyle(document.querySelector(q)).touchAction),
      close: box(document.querySelector('#close')),
      closeLine: document.querySelector('#close .rows > div')?.getBoundingClientRect().height,
      keys: keys.map(box),
      keyStyles: [...new Set(keys.map((b) => {
        const style = getComputedStyle(b);
        return `${style.touchAction} ${style.userSelect}`;
      }))],
      page: { width: document.scrollingElement.scrollWidth, height: document.scrollingElement.scrollHeight },
      grid: window.delveProbe.state().grid,
      zoom: window.visualViewport.scale,
    };
  });
}

function checkPhoneLayout(layout, phone, when) {
  const what = `${phone.name}, ${when}`;
  const { view, keys } = layout;
  const sideways = phone.width > phone.height;
  // Upright, and sideways on a phone under 480 px high, the close view shows
  // the floor around @ in the terminal's place, in lines at least 14 CSS px high.
  const close = !sideways || view.height <= 480;
  check(layout.closeShown === close, `${what}: the close view is ${close ? '' : 'not '}shown`);
  const terminal = layout.closeShown ? layout.close : layout.terminal;
  if (layout.closeShown) check(layout.closeLine >= 14, `${what}: the close view's lines are ${layout.closeLine} px high`);
  const inside = (b) => b.left >= -0.5 && b.top >= -0.5 && b.right <= view.width + 0.5 && b.bottom <= view.height + 0.5;
  check(layout.grid.join('x') === '78x24', `${what}: the terminal is 78 by 24 (${layout.grid.join('x')})`);
  check(inside(terminal), `${what}: the whole terminal is on screen (${JSON.stringify(terminal)} in ${view.width}x${view.height})`);
  check(keys.length === 9 && keys.every(inside), `${what}: the nine keys are on screen`);
  const small = keys.filter((b) => b.right - b.left < 44 || b.bottom - b.top < 44);
  check(small.length === 0, `${what}: every key is at least 44 by 44 (${JSON.stringify(small)})`);
  const placed = sideways ? keys.every((b) => b.left >= terminal.right) : keys.every((b) => b.top >= terminal.bottom);
  check(placed, `${what}: the keypad is ${sideways ? 'beside' : 'below'} the terminal`);
  // As large as the room allows: upright the width limits it, sideways the height.
  const taken = sideways ? (terminal.bottom - terminal.top) / view.height : (terminal.right - terminal.left) / view.width;
  check(taken >= 0.9, `${what}: the terminal takes ${Math.round(taken * 100)}% of the screen's ${sideways ? 'height' : 'width'}`);
  check(layout.page.width <= view.width && layout.page.height <= view.height,
    `${what}: the page does not scroll (${layout.page.width}x${layout.page.height} in ${view.width}x${view.height})`);
  check(layout.zoom === 1, `${what}: the page is not zoomed (${layout.zoom})`);
  // Pinch-zoom wherever nothing else needs the gesture: the map and the page.
  check(layout.gestures.every((g) => g === 'manipulation' || g.includes('pinch-zoom')),
    `${what}: pinch-zoom works over the map and the page (${layout.gestures})`);
}

// A golden game's expected line in the list of games, from its transcript:
// each move follows a status line, the ending and the floor are the last.
function expectedListing(name, seed) {
  const out = golden(`${name}.out`).toString('latin1');
  const statusLines = [...out.matchAll(/(\d+)F L-?\d+ E\**[+-]\n/g)];
  const won = /your score:(\d+)$/.exec(out);
  return [String(seed), won ? 'won' : 'died', statusLines.at(-1)[1], won ? won[1] : '', String(statusLines.length)];
}

async function tapKeys(page, keys) {
  for (const byte of keys) await page.tap(`#keypad button[data-key="${String.fromCharCode(byte)}"]`);
}

// Taps a golden game's keys on the keypad, with '5' for a last key the
// keypad does not have; when they leave the game waiting for the key that
// closes its ending, taps '5' for it. Returns the keys tapped.
async function tapWholeGame(page, name, afterEach = null) {
  const keys = Buffer.from(golden(`${name}.keys`).toString('latin1').replace(/[^1-9]$/, '5'), 'latin1');
  check(/^[1-9]*$/.test(keys.toString('latin1')), `${name}: its keys are on the keypad`);
  if (afterEach === null) {
    await tapKeys(page, keys);
  } else {
    for (let n = 0; n < keys.length; n += 1) {
      await tapKeys(page, keys.subarray(n, n + 1));
      await settled(page);
      await afterEach(n + 1);
    }
  }
  await settled(page);
  if ((await state(page)).kind !== 'game') return keys;
  await tapKeys(page, Buffer.from('5'));
  return Buffer.concat([keys, Buffer.from('5')]);
}

// The legend names every glyph, . and # too, and tells the status line: on
// the page where there is room, else under Menu, Help.
async function checkLegend(page, what) {
  const inline = await probe(page, () => {
    const legend = document.getElementById('touch-hint');
    return getComputedStyle(legend).display !== 'none' ? legend.textContent : null;
  });
  let text = inline;
  if (text === null) {
    const touch = await probe(page, () => getComputedStyle(document.getElementById('menu-button')).display !== 'none');
    if (touch) await page.tap('#menu-button');
    await page.click('#help-button');
    await page.waitForFunction(() => document.getElementById('help').open);
    text = await probe(page, () => document.getElementById('help').innerText);
    await page.click('#help-close');
  }
  const named = ['@', '. is floor', '# corridor', '%', 'A to Z', '!', ')', '&', ':', 'F', 'life', 'energy']
    .filter((part) => !text.includes(part) && !text.replace(/\n/g, ' ').includes(part.replace(' is ', ' ')));
  check(named.length === 0, `${what}: the legend ${inline === null ? '(Menu, Help)' : '(on the page)'} names everything (missing ${named})`);
}

async function listedGames(page) {
  await page.tap('#menu-button');
  await page.tap('#games-button');
  await page.waitForFunction(() => document.getElementById('games-summary').textContent !== '');
  const listed = await probe(page, () => ({
    summary: document.getElementById('games-summary').textContent,
    rows: [...document.querySelectorAll('#games-list tr')].map((row) => [...row.cells].slice(0, 6).map((c) => c.textContent)),
  }));
  await page.tap('#games-close');
  return listed;
}

for (const phone of PHONES) {
  test(`a phone: ${phone.name}`, async () => {
    // A browser context and a server of its own: its own storage and service
    // worker, and a network to take away.
    const context = await browser.createBrowserContext();
    const server = await serve(webDir);
    const site = `http://127.0.0.1:${server.address().port}`;
    const viewport = {
      width: phone.width, height: phone.height, deviceScaleFactor: phone.scale,
      isMobile: true, hasTouch: true, isLandscape: phone.width > phone.height,
    };
    const seed = GOLDEN_SEEDS[phone.game];
    let page = await openPage(`?seed=${seed}`, { context, origin: site, viewport });
    await waitForGame(page);
    checkPhoneLayout(await phoneLayout(page), phone, 'the first screen');

    const names = await probe(page, () => [...document.querySelectorAll('#keypad button')]
      .map((b) => [b.textContent, b.getAttribute('aria-label')]));
    check(names.every(([digit, name]) => new RegExp(`^${digit}, [a-z-]+$`).test(name)),
      `${phone.name}: each key's accessible name starts with its digit (${names.map((n) => n[1]).join('; ')})`);
    check((await phoneLayout(page)).keyStyles.join() === 'manipulation none',
      `${phone.name}: the keys take taps without zoom or selection`);

    await checkLegend(page, phone.name);
    const upright = phone.width < phone.height;
    if (upright) {
      // The whole floor is one tap away, and back.
      await page.tap('#view-toggle');
      const whole = await phoneLayout(page);
      const t = whole.terminal;
      check(!whole.closeShown && t.right - t.left >= 0.9 * phone.width && t.left >= -0.5 && t.right <= phone.width + 0.5 &&
        whole.keys.every((k) => k.top >= t.bottom),
      `${phone.name}: one tap shows the whole floor above the keypad (${JSON.stringify(t)})`);
      await page.tap('#view-toggle');
      check((await phoneLayout(page)).closeShown, `${phone.name}: and one more the close view`);
    }

    // A golden game, tap by tap; the Pixel 7's first 120 moves are left for a
    // new game, to go on with later.
    let unfinished = 0;
    if (phone.screenshot) {
      const keys = golden(`${phone.game}.keys`);
      await tapKeys(page, keys.subarray(0, 120));
      await settled(page);
      await page.screenshot({ path: path.join(artifacts, phone.screenshot), clip: { x: 0, y: 0, width: phone.width, height: phone.height, scale: 1.5 / phone.scale } });
      await page.click('#new-game');
      await waitForGame(page);
      unfinished = 1;
    }
    // Upright, @ is in the close view after every move, and the view has
    // followed it to both sides of the floor.
    const seen = upright ? { lefts: new Set(), missing: [], columns: 0 } : null;
    const keys = await tapWholeGame(page, phone.game, seen && (async (n) => {
      const view = await probe(page, () => window.delveProbe.closeView());
      const screen = (await shownLines(page)).slice(-26).join('\n');
      seen.columns = view.window.columns;
      seen.lefts.add(view.window.left);
      if (screen.includes('@') && !view.lines.join('\n').includes('@')) seen.missing.push(n);
    }));
    if (seen) {
      check(seen.missing.length === 0, `${phone.name}: @ is in the close view after every move (not after ${seen.missing.slice(0, 5)})`);
      if (phone.game === 'victory') {
        check(seen.lefts.has(0) && seen.lefts.has(78 - seen.columns),
          `${phone.name}: the close view followed @ to both sides of the floor (${[...seen.lefts].sort((a, b) => a - b)})`);
      }
    }
    await waitForEnd(page);
    await compareWithLab(page, seed, keys, `${phone.name}: ${phone.game} tapped`);
    sameText(await transcript(page), golden(`${phone.game}.out`).toString('latin1'), `${phone.name}: the stored transcript`);
    checkPhoneLayout(await phoneLayout(page), phone, 'the game over');

    // The game is in the list, and stays there.
    const want = expectedListing(phone.game, seed);
    for (const when of ['after the game', 'after a reload']) {
      if (when === 'after a reload') {
        await page.reload({ waitUntil: 'load' });
        await waitForGame(page);
      }
      const listed = await listedGames(page);
      const done = listed.rows.filter((row) => row[2] !== 'unfinished');
      check(done.length === 1 && /^\d{4}-\d\d-\d\d \d\d:\d\d$/.test(done[0][0]) &&
        done[0].slice(1).join() === want.join() && listed.rows.length === 1 + unfinished,
      `${phone.name}, ${when}: the list holds the game, ${want.join(', ')}, and ${unfinished} unfinished (${JSON.stringify(listed.rows)})`);
      check(/^1 game, /.test(listed.summary), `${phone.name}, ${when}: the summary: ${listed.summary}`);
    }

    // No network: the page loads from the service worker's cache and plays.
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    server.close();
    server.closeAllConnections();
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => window.delveProbe && window.delveProbe.state().waiting);
    await tapKeys(page, Buffer.from('66'));
    await compareWithLab(page, seed, Buffer.from('66'), `${phone.name}: offline`);
    checkPhoneLayout(await phoneLayout(page), phone, 'offline');
    await closePage(page, `${phone.name}, offline`);

    // Storage full (from the start: the browser holds to what it found when
    // the page first stored something): the game plays to its end all the
    // same, and the page says it was not kept.
    const full = await browser.createBrowserContext();
    const fullServer = await serve(webDir);
    const fullSite = `http://127.0.0.1:${fullServer.address().port}`;
    const blank = await full.newPage();
    const cdp = await blank.createCDPSession();
    await cdp.send('Storage.overrideQuotaForOrigin', { origin: fullSite, quotaSize: 1 }); // 0 would lift it
    page = await openPage('?seed=3', { context: full, origin: fullSite, viewport });
    await waitForGame(page);
    const fullKeys = await tapWholeGame(page, 'fight-death');
    const message = await waitForMessage(page, /not kept/);
    check(message === `The game is over: ${endingWords('fight-death')}. Press New game to play again. ` +
      'This game was not kept: the browser\'s storage for this page is full.', `${phone.name}: storage full: ${message}`);
    await compareWithLab(page, 3, fullKeys, `${phone.name}: storage full`);
    await page.click('#new-game');
    await waitForGame(page);
    await tapKeys(page, Buffer.from('66'));
    await compareWithLab(page, 3, Buffer.from('66'), `${phone.name}: storage full: a new game`);
    check((await listedGames(page)).rows.length === 0, `${phone.name}: storage full: the list is empty`);
    await closePage(page, `${phone.name}, storage full`);
    await full.close();
    await context.close();
    fullServer.close();
  });
}

test('a phone turned mid-game fits the page again and the game goes on', async () => {
  const [upright, sideways] = [PHONES[1], PHONES[3]];
  // Sideways first: the terminal then has to shrink to fit upright.
  const viewport = (phone) => ({
    width: phone.width, height: phone.height, deviceScaleFactor: phone.scale,
    isMobile: true, hasTouch: true, isLandscape: phone.width > phone.height,
  });
  const page = await openPage('?seed=3', { viewport: viewport(sideways) });
  await waitForGame(page);
  const keys = [];
  for (const [phone, tapped] of [[sideways, '21'], [upright, '43'], [sideways, '22']]) {
    await page.setViewport(viewport(phone));
    await page.waitForFunction((w) => window.innerWidth === w, {}, phone.width);
    await tapKeys(page, Buffer.from(tapped));
    keys.push(tapped);
    await settled(page);
    checkPhoneLayout(await phoneLayout(page), phone, `turned, after ${keys.join('')}`);
  }
  await compareWithLab(page, 3, Buffer.from(keys.join('')), 'turned mid-game');
  await closePage(page, 'turned');
});

// --- the games kept, installing, offline ----------------------------------------

// A device that has kept 1,000 games already: the oldest first, each with a
// recording of its own.
function keepOldGames(count) {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open('delve', 1);
    open.onupgradeneeded = () => {
      open.result.createObjectStore('games', { keyPath: 'id', autoIncrement: true });
      open.result.createObjectStore('recordings');
    };
    open.onsuccess = () => {
      const db = open.result;
      const t = db.transaction(['games', 'recordings'], 'readwrite');
      for (let i = 1; i <= count; i += 1) {
        t.objectStore('games').add({ ended: i * 60000, seed: 1000 + i, ending: 'died', floor: 1, score: null, turns: i, status: 0 });
        t.objectStore('recordings').put(`old game ${i}`, i);
      }
      t.oncomplete = () => { db.close(); resolve(); };
      t.onabort = () => reject(t.error);
    };
    open.onerror = () => reject(open.error);
  });
}

function storedKeys() {
  return new Promise((resolve) => {
    indexedDB.open('delve', 1).onsuccess = (event) => {
      const t = event.target.result.transaction(['games', 'recordings']);
      const games = t.objectStore('games').getAllKeys();
      const recordings = t.objectStore('recordings').getAllKeys();
      t.oncomplete = () => resolve({ games: games.result, recordings: recordings.result });
    };
  });
}

test('the games kept: the newest 1,000, each replayed, downloaded, and cleared', async () => {
  const context = await browser.createBrowserContext();
  const page = await openPage('?seed=3', { context });
  await probe(page, keepOldGames, 1000);
  await waitForGame(page);
  const keys = await typeWholeGame(page, golden('fight-death.keys'), '9');
  await waitForEnd(page);
  await page.waitForFunction(() => new Promise((resolve) => {
    indexedDB.open('delve', 1).onsuccess = (e) => {
      e.target.result.transaction('games').objectStore('games').count().onsuccess = (c) => resolve(c.target.result === 1000);
    };
  }).then((full) => full && true));
  const stored = await probe(page, storedKeys);
  check(stored.games.length === 1000 && stored.games[0] === 2 && stored.games.at(-1) === 1001 &&
    stored.recordings.join() === stored.games.join(),
  `the oldest game and its recording made room (${stored.games.length} games, ${stored.games[0]} to ${stored.games.at(-1)}; ${stored.recordings.length} recordings)`);

  await page.click('#games-button');
  await page.waitForFunction(() => document.getElementById('games-summary').textContent !== '');
  const listed = await probe(page, () => ({
    summary: document.getElementById('games-summary').textContent,
    rows: [...document.querySelectorAll('#games-list tr')].map((row) => [...row.cells].slice(1, 6).map((c) => c.textContent).join()),
  }));
  check(listed.summary === '1000 games, no wins yet.', `the summary: ${listed.summary}`);
  check(listed.rows.length === 1000 && listed.rows[0] === expectedListing('fight-death', 3).join() &&
    listed.rows.at(-1) === '1002,died,1,,2', `the newest first, the oldest kept last (${listed.rows[0]} ... ${listed.rows.at(-1)})`);

  // Downloaded: what delve-lab replays.
  const downloads = path.join(tmp, 'kept');
  fs.mkdirSync(downloads, { recursive: true });
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, browserContextId: context.id });
  await page.click('#games-list tr:first-child button[data-action="download"]');
  const file = path.join(downloads, 'delve-3.rec');
  for (let i = 0; i < 100 && !fs.existsSync(file); i += 1) await new Promise((r) => setTimeout(r, 100));
  const back = labReplay([file]);
  sameText(back.out, labPlay(3, keys).out, 'the kept recording, downloaded, replays in delve-lab');

  // Replayed on the page.
  await page.select('#replay-speed', '10');
  await page.click('#games-list tr:first-child button[data-action="replay"]');
  const message = await waitForMessage(page, /the replay is over/);
  check(message === 'delve-3.rec: the replay is over.', `the kept game replays: ${message}`);
  sameText(await transcript(page), back.out, 'the kept game\'s replay shows what delve-lab shows');

  // Cleared, once confirmed.
  page.once('dialog', (dialog) => dialog.accept());
  await page.click('#games-button');
  await page.click('#games-clear');
  await page.waitForFunction(() => document.getElementById('games-list').rows.length === 0);
  const cleared = await probe(page, storedKeys);
  check(cleared.games.length === 0 && cleared.recordings.length === 0, 'Clear leaves nothing kept');
  await closePage(page, 'games kept');
  await context.close();
});

test('storage refused: the game plays, and the page says it was not kept', async () => {
  const page = await openPage('?seed=3', { refuseStorage: true });
  await waitForGame(page);
  const keys = await typeWholeGame(page, golden('fight-death.keys'), '9');
  const message = await waitForMessage(page, /not kept/);
  check(message === `The game is over: ${endingWords('fight-death')}. Press New game to play again. This game was not kept: ` +
    'the browser refused to store it (SecurityError: storage is switched off).', `storage refused: ${message}`);
  await compareWithLab(page, 3, keys, 'storage refused');
  await page.click('#games-button');
  await page.waitForFunction(() => document.getElementById('games-summary').textContent !== '');
  const summary = await probe(page, () => document.getElementById('games-summary').textContent);
  check(summary === 'No games can be kept: the browser refused to store it (SecurityError: storage is switched off).',
    `the list says why it is empty: ${summary}`);
  await closePage(page, 'storage refused');
});

test('Copy link: the address of the game on screen', async () => {
  const context = await browser.createBrowserContext();
  await context.overridePermissions(origin, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  const page = await openPage('', { context });
  await waitForGame(page);
  const clockSeed = (await state(page)).seed.replace('seed ', '');
  const copied = async () => {
    await page.click('#copy-link');
    await waitForMessage(page, /link/);
    return probe(page, () => navigator.clipboard.readText());
  };
  check(await copied() === `${origin}/?seed=${clockSeed}`, 'the clock\'s seed, as an address');
  await openRecording(page, labGolden('victory-97.rec'));
  await page.waitForFunction(() => window.delveProbe.state().kind === 'replay');
  check(await copied() === `${origin}/?seed=97`, 'a replay: its seed');
  const message = (await state(page)).message;
  check(message === `Copied the link to this game: ${origin}/?seed=97`, `the page says so: ${message}`);
  await closePage(page, 'copy link');
  await context.close();
});

test('the page can be installed', async () => {
  const page = await openPage('?seed=3', { touch: true });
  const cdp = await page.createCDPSession();
  const manifest = await cdp.send('Page.getAppManifest');
  check(manifest.errors.length === 0 && JSON.parse(manifest.data).display === 'standalone',
    `the manifest is read without errors (${JSON.stringify(manifest.errors)})`);
  const installable = await cdp.send('Page.getInstallabilityErrors');
  check(installable.installabilityErrors.length === 0,
    `Chromium finds nothing against installing it (${JSON.stringify(installable.installabilityErrors)})`);
  await closePage(page, 'installable');
});

// The offline copy: each scope of a host its own, a new build waiting for the
// player, and a file that is not the build's refused.
async function servedSites(names) {
  const root = fs.mkdtempSync(path.join(tmp, 'sites-'));
  for (const name of names) fs.cpSync(webDir, path.join(root, name), { recursive: true });
  const server = await serve(root);
  return { root, server, address: `http://127.0.0.1:${server.address().port}` };
}

// The next build of a site: its favicon changed, and its service worker.
function nextBuild(site) {
  const icon = fs.readFileSync(path.join(site, 'favicon.svg'), 'utf8').replace('#fff', '#ffd75f');
  fs.writeFileSync(path.join(site, 'favicon.svg'), icon);
  writeServiceWorker(site);
  return icon;
}

const controlled = (page) => page.waitForFunction(() => navigator.serviceWorker.controller !== null);

test('two copies of the site under one host each play offline after the other\'s visit', async () => {
  const { root, server, address } = await servedSites(['a', 'b']);
  nextBuild(path.join(root, 'b')); // another build, as two copies often are
  const context = await browser.createBrowserContext();
  const pages = {};
  for (const scope of ['a', 'b']) {
    pages[scope] = await openPage('?seed=3', { context, origin: `${address}/${scope}` });
    await controlled(pages[scope]);
  }
  const names = await probe(pages.a, () => caches.keys());
  check(names.length === 2 && names.some((n) => n.includes(`${address}/a/`)) && names.some((n) => n.includes(`${address}/b/`)),
    `a cache for each scope (${names})`);
  server.close();
  server.closeAllConnections();
  for (const scope of ['a', 'b']) {
    const page = pages[scope];
    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => window.delveProbe && window.delveProbe.state().waiting);
    await page.focus('#term');
    await typeKeys(page, Buffer.from('6'));
    await compareWithLab(page, 3, Buffer.from('6'), `/${scope}/ offline`);
    await closePage(page, `/${scope}/ offline`);
  }
  await context.close();
});

test('a new build waits for the player: "a new version is ready", and no file of it before', async () => {
  const { root, server, address } = await servedSites(['site']);
  const site = path.join(root, 'site');
  const context = await browser.createBrowserContext();
  const page = await openPage('?seed=3', { context, origin: `${address}/site` });
  await controlled(page);
  const oldIcon = fs.readFileSync(path.join(site, 'favicon.svg'), 'utf8');
  const icon = nextBuild(site);
  await probe(page, async () => (await navigator.serviceWorker.getRegistration()).update());
  await page.waitForFunction(() => !document.getElementById('update').hidden, { timeout: 30000 });
  const notice = await probe(page, () => document.getElementById('update').textContent);
  check(/^A new version is ready\. Reload$/.test(notice.trim()), `the notice: ${notice}`);
  // Until the player reloads, the page is served the build it started with.
  check(await probe(page, async () => (await fetch('favicon.svg')).text()) === oldIcon,
    'the running page still gets its own build\'s files');
  await page.focus('#term');
  await typeKeys(page, Buffer.from('6'));
  await compareWithLab(page, 3, Buffer.from('6'), 'a game with a new version waiting');
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#update-button')]);
  await page.waitForFunction(() => window.delveProbe && window.delveProbe.state().waiting);
  check(await probe(page, async () => (await fetch('favicon.svg')).text()) === icon, 'after Reload, the new build');
  const names = await probe(page, () => caches.keys());
  check(names.length === 1, `the old build's cache is gone (${names})`);
  await closePage(page, 'new build');
  await context.close();
  server.close();
});

test('a file that is not the build\'s is refused at install, and nothing is kept', async () => {
  const { root, server, address } = await servedSites(['site']);
  // The build's sw.js, then app.css changed behind its back.
  fs.appendFileSync(path.join(root, 'site', 'app.css'), '\n/* changed */\n');
  const context = await browser.createBrowserContext();
  const page = await openPage('?seed=3', { context, origin: `${address}/site` });
  const outcome = await probe(page, async () => {
    const registration = await navigator.serviceWorker.register('sw.js');
    const worker = registration.installing || registration.waiting || registration.active;
    await new Promise((resolve) => {
      if (worker.state === 'redundant' || worker.state === 'activated') resolve();
      worker.addEventListener('statechange', () => {
        if (worker.state === 'redundant' || worker.state === 'activated') resolve();
      });
    });
    return { state: worker.state, caches: await caches.keys(), controlled: navigator.serviceWorker.controller !== null };
  });
  check(outcome.state === 'redundant' && outcome.caches.length === 0 && !outcome.controlled,
    `the install failed whole (${JSON.stringify(outcome)})`);
  await waitForGame(page);
  await closePage(page, 'wrong file');
  await context.close();
  server.close();
});

// --- games never lost -----------------------------------------------------------

const listRows = (page) => probe(page, () => [...document.querySelectorAll('#games-list tr')]
  .map((row) => [...row.cells].slice(1, 6).map((c) => c.textContent).join()));

async function openList(page) {
  await page.click('#games-button');
  await page.waitForFunction(() => document.getElementById('games-summary').textContent !== '');
}

// The fatal move of the golden death, and the ending drawn: kept at once.
async function dieUnclosed(page) {
  await waitForGame(page);
  await page.focus('#term');
  await typeKeys(page, golden('fight-death.keys'));
  await waitForMessage(page, /^The game is over: died on floor 1\. Share it/);
}

test('a death is kept when its ending is drawn: New game, or a reload, loses nothing', async () => {
  const context = await browser.createBrowserContext();
  const want = expectedListing('fight-death', 3).join();
  let page = await openPage('?seed=3', { context });
  await dieUnclosed(page);
  await page.click('#new-game');
  await waitForGame(page);
  await openList(page);
  let rows = await listRows(page);
  check(rows.length === 1 && rows[0] === want, `after New game, the death is listed: ${rows}`);
  // Each row's buttons name their game.
  const labels = await probe(page, () => [...document.querySelectorAll('#games-list tr:first-child button')].map((b) => b.getAttribute('aria-label')));
  check(labels.join('; ') === 'Replay the game of seed 3, died on floor 1; Download the recording of the game of seed 3, died on floor 1',
    `the buttons say which game: ${labels.join('; ')}`);
  await page.click('#games-close');
  await closePage(page, 'death then New game');

  page = await openPage('?seed=3', { context });
  await dieUnclosed(page);
  await page.reload({ waitUntil: 'load' });
  await waitForGame(page);
  await openList(page);
  rows = await listRows(page);
  check(rows.length === 2 && rows.every((row) => row === want), `after a reload on "you died", it is listed: ${rows}`);
  await closePage(page, 'death then reload');
  await context.close();
});

test('the games store opens again after another page changed its version', async () => {
  const context = await browser.createBrowserContext();
  const page = await openPage('?seed=3', { context });
  await waitForGame(page);
  await openList(page); // the page has the database open
  await page.click('#games-close');
  // A newer page takes the database to version 2: this page lets go of it.
  await probe(page, () => new Promise((resolve, reject) => {
    const open = indexedDB.open('delve', 2);
    open.onsuccess = () => { open.result.close(); resolve(); };
    open.onerror = () => reject(open.error);
  }));
  await dieUnclosed(page);
  await probe(page, () => window.delveProbe.kept());
  await openList(page);
  const rows = await listRows(page);
  check(rows.includes(expectedListing('fight-death', 3).join()), `the game after the change is kept: ${rows}`);
  await closePage(page, 'version change');
  await context.close();
});

test('a game reloaded mid-game goes on from the same screen', async () => {
  const context = await browser.createBrowserContext();
  const page = await openPage('?seed=123', { context });
  await waitForGame(page);
  await page.focus('#term');
  const keys = golden('victory.keys').subarray(0, 60);
  await typeKeys(page, keys);
  await settled(page);
  await page.waitForFunction((n) => window.delveProbe.state().keysRead === n, {}, keys.length);
  await probe(page, () => window.delveProbe.kept());
  await page.reload({ waitUntil: 'load' });
  await waitForGame(page);
  await page.waitForFunction(() => !document.getElementById('resume').hidden);
  const offer = await probe(page, () => document.getElementById('resume').textContent.trim());
  check(/^You left the game of seed 123, left on floor \d+ after \d+ turns\. Go on Not now$/.test(offer), `the page offers to go on: ${offer}`);
  await page.click('#resume-button');
  await page.waitForFunction((n) => window.delveProbe.state().keysRead === n && window.delveProbe.state().waiting, {}, keys.length);
  await compareWithLab(page, 123, keys, 'gone on with after a reload');
  // On from there, and kept under the same row.
  const more = golden('victory.keys').subarray(60, 70);
  await page.focus('#term');
  await typeKeys(page, more);
  await compareWithLab(page, 123, Buffer.concat([keys, more]), 'played on');
  await probe(page, () => window.delveProbe.kept());
  await openList(page);
  const rows = await listRows(page);
  check(rows.length === 1 && /^123,unfinished,\d+,,\d+$/.test(rows[0]), `one game, unfinished: ${rows}`);
  await closePage(page, 'reload mid-game');
  await context.close();
});

// --- sharing, and today's dungeon ---------------------------------------------------

test('Share at an ending: a text and a link that replays the game; a damaged link is refused', async () => {
  const context = await browser.createBrowserContext();
  await context.overridePermissions(origin, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  const page = await openPage('?seed=3', { context });
  await dieUnclosed(page);
  const keys = golden('fight-death.keys');
  await page.click('#share');
  await waitForMessage(page, /^Copied/);
  const [text, link] = (await probe(page, () => navigator.clipboard.readText())).split('\n');
  const day = new Date(); // the date in UTC, as the day's seed's
  const month = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'][day.getUTCMonth()];
  const turns = expectedListing('fight-death', 3)[4];
  check(text === `delve, ${day.getUTCDate()} ${month} ${day.getUTCFullYear()}: died on floor 1, ${turns} turns`, `the text: ${text}`);
  check(link.startsWith(`${origin}/#play=2.3.`) && /&game=\d+\.\d+\.\d+$/.test(link) && link.length < 140, `the link: ${link}`);
  await closePage(page, 'share');

  // The link in another browser: the game played back, the same screens.
  const other = await browser.createBrowserContext();
  const watch = await other.newPage();
  await watch.evaluateOnNewDocument(() => { window.cspViolations = []; });
  await watch.goto(link, { waitUntil: 'load' });
  await watch.select('#replay-speed', '10');
  await watch.evaluate(() => document.getElementById('replay-speed').dispatchEvent(new Event('change')));
  await waitForMessage(watch, /^The shared game is over/);
  sameText(await transcript(watch), labPlay(3, keys).out, 'the link replays the game as the lab plays it');
  const said = (await state(watch)).message;
  check(said === 'The shared game is over: died on floor 1.', `the page says: ${said}`);

  // Where the Web Share API exists, it is used.
  const shared = await other.newPage();
  await shared.evaluateOnNewDocument(() => {
    window.sharedData = null;
    navigator.share = async (data) => { window.sharedData = data; };
  });
  await shared.goto(`${origin}/?seed=3`, { waitUntil: 'load' });
  await dieUnclosed(shared);
  await shared.click('#share');
  await shared.waitForFunction(() => window.sharedData !== null);
  const data = await shared.evaluate(() => window.sharedData);
  check(data.text === text && data.url === link, `navigator.share got the text and link (${JSON.stringify(data)})`);

  // A link that does not decode: refused in words, and New game plays.
  const bad = await other.newPage();
  await bad.goto(link.replace('/#', '/?from=a-link#').slice(0, -4), { waitUntil: 'load' });
  await bad.waitForFunction(() => window.delveProbe && window.delveProbe.state().message !== '');
  const refused = (await state(bad)).message;
  check(refused === 'This link does not hold a game this page can replay: it is cut short or has been changed.' &&
    (await state(bad)).kind === null, `a damaged link is refused: ${refused}`);
  await bad.click('#new-game');
  await waitForGame(bad);
  await other.close();
  await context.close();
});

test('Today\'s dungeon: the day\'s seed, marked in Your games', async () => {
  const context = await browser.createBrowserContext();
  const page = await openPage('?seed=3', { context });
  await waitForGame(page);
  const day = (d) => d.getUTCFullYear() * 10000 + (d.getUTCMonth() + 1) * 100 + d.getUTCDate();
  const today = day(new Date());
  await page.click('#today');
  await page.waitForFunction((t) => window.delveProbe.state().seed === `seed ${t} (today's dungeon)` && window.delveProbe.state().waiting, {}, today);
  check(await probe(page, () => document.activeElement.id) === 'term', 'the keys go to the game after the toolbar');
  await typeKeys(page, Buffer.from('6'));
  await compareWithLab(page, today, Buffer.from('6'), 'today\'s dungeon');
  await probe(page, () => window.delveProbe.kept());
  await openList(page);
  const seedCell = await probe(page, () => document.querySelector('#games-list tr td').textContent);
  check(seedCell === `${today} (the day's)`, `the game is marked as the day's: ${seedCell}`);
  await closePage(page, 'today');
  await context.close();
});

// Par of the day: on 14 December 2026 (the page's clock set to it), today's
// dungeon won with par's own line, typed key by key as a player types.
const PAR_DAY = { seed: 20261214, time: Date.UTC(2026, 11, 14, 12) };
function parLineOf(seed) {
  const file = path.join(repo, 'web/par', `${String(seed).slice(0, 4)}-${String(seed).slice(4, 6)}.txt`);
  const day = `${String(seed).slice(0, 4)}-${String(seed).slice(4, 6)}-${String(seed).slice(6)}`;
  const line = fs.existsSync(file) ? new RegExp(`^${day} (\\d+) ([1-9]+)$`, 'm').exec(fs.readFileSync(file, 'latin1')) : null;
  if (!line) throw new Error(`${file} has no par for ${day}: write it with scripts/par-days.py, and build the page again`);
  return { par: Number(line[1]), keys: Buffer.from(line[2]) };
}

test('par of the day: shown at a victory of today\'s dungeon, shared, and Watch par plays it back', async () => {
  const { par, keys } = parLineOf(PAR_DAY.seed);
  const { root, server, address } = await servedSites(['site']);
  const context = await browser.createBrowserContext();
  await context.overridePermissions(address, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  const page = await openPage('?seed=daily', { context, origin: `${address}/site`, clock: PAR_DAY.time });
  await waitForGame(page);
  check((await state(page)).seed === `seed ${PAR_DAY.seed} (today's dungeon)`, `the day's dungeon: ${(await state(page)).seed}`);
  const parShown = () => probe(page, () => ({
    hidden: document.getElementById('par').hidden,
    text: document.getElementById('par-score').textContent,
    button: document.getElementById('watch-par').textContent,
    share: !document.getElementById('share').hidden,
  }));
  check((await parShown()).hidden, 'no par before the game is won');
  await page.focus('#term');
  await typeKeys(page, keys);
  await compareWithLab(page, PAR_DAY.seed, keys, 'par\'s line typed');
  const lastLine = (await shownLines(page)).map(trimLine).filter((l) => l !== '').at(-1);
  const shown = await parShown();
  check(lastLine === `your score:${par}` && (await state(page)).kind === 'game',
    `the game's own screen ends "your score:${par}", waiting for its key (${lastLine})`);
  check(!shown.hidden && shown.text === `par ${par}` && shown.button === 'Watch par' && shown.share,
    `beside it, "par ${par}" and Watch par (${JSON.stringify(shown)})`);
  await page.screenshot({ path: path.join(artifacts, 'par-of-the-day.png') });
  await page.click('#share');
  await waitForMessage(page, /^Copied/);
  const text = (await probe(page, () => navigator.clipboard.readText())).split('\n')[0];
  check(text === `delve, 14 Dec 2026 (today's dungeon): victory on floor 25, score ${par} of par ${par}, ${keys.length} turns`,
    `the shared text: ${text}`);

  // Offline, with par's line never fetched: told in words, and the game
  // on the screen, its par and Share stay as they were.
  await controlled(page);
  const { port } = server.address();
  server.close();
  server.closeAllConnections();
  const before = await transcript(page);
  await page.click('#watch-par');
  const said = await waitForMessage(page, /^Par's game could not be fetched/);
  check(said === 'Par\'s game could not be fetched (par/2026-12.txt): the page is offline and has not kept it. Try again once online. Your game is kept as it is.',
    `offline, Watch par says so: ${said}`);
  const after = await parShown();
  check((await state(page)).kind === 'game' && (await transcript(page)) === before && !after.hidden && after.share,
    'offline, the game on the screen, its par and Share are left as they were');
  // The failed fetch is the one problem on the page, and an expected one.
  page.problems = page.problems.filter((p) => !p.includes('par/2026-12.txt') && !/Failed to load resource|FetchEvent/.test(p));

  // Online again: par's line is fetched once, kept by the service worker,
  // and played back as a shared game is, to par's own victory.
  const again = await serve(root, port);
  await page.select('#replay-speed', '10');
  await page.click('#watch-par');
  await page.waitForFunction(() => /^Par's game is over/.test(window.delveProbe.state().message), { timeout: 300000 });
  const end = await state(page);
  check(end.message === `Par's game is over: victory on floor 25, score ${par}.` &&
    end.seed === `par of 14 Dec 2026: seed ${PAR_DAY.seed}, ${keys.length} keys`, `Watch par: ${end.seed}; ${end.message}`);
  sameText(await transcript(page), labPlay(PAR_DAY.seed, keys).out, 'Watch par plays par\'s line as the lab plays it');
  check(await probe(page, async () => Boolean(await caches.match('par/2026-12.txt'))), 'par\'s month is kept for offline once fetched');
  // The player's victory is kept, the day's.
  await openList(page);
  const rows = await listRows(page);
  check(rows[0] === `${PAR_DAY.seed} (the day's, best),won,25,${par},${keys.length}`, `the victory is kept: ${rows[0]}`);
  await closePage(page, 'par of the day');
  await context.close();
  again.close();
});

test('a tap on the keypad shows a press and vibrates, unless switched off', async () => {
  const page = await openPage('?seed=3', { touch: true, viewport: { width: 412, height: 839, isMobile: true, hasTouch: true } });
  await page.evaluate(() => {
    window.vibrations = [];
    navigator.vibrate = (ms) => { window.vibrations.push(ms); return true; };
  });
  await waitForGame(page);
  const pressed = await probe(page, () => {
    const key = document.querySelector('#keypad button[data-key="6"]');
    const before = getComputedStyle(key).backgroundColor;
    key.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    const during = getComputedStyle(key).backgroundColor;
    key.dispatchEvent(new PointerEvent('pointerup', { bubbles: true }));
    return { before, during };
  });
  check(pressed.before !== pressed.during, `a press shows (${pressed.before} then ${pressed.during})`);
  await page.tap('#keypad button[data-key="6"]');
  check((await probe(page, () => window.vibrations)).join() === '10,10', 'each tap vibrates 10 ms');
  await page.tap('#menu-button');
  await page.tap('#vibrate');
  await page.tap('#menu-button');
  await page.tap('#keypad button[data-key="4"]');
  check((await probe(page, () => window.vibrations)).length === 2, 'switched off, no vibration');
  await compareWithLab(page, 3, Buffer.from('64'), 'keys tapped');
  await closePage(page, 'keypad feel');
});

// --- seeds --------------------------------------------------------------------

const SEED_ERROR = /is not a whole number from 0 to 4294967295/;
// The parser's cases are units (web/test/units.mjs); here, that the page
// plays the seed it reads, and shows a refusal as text.
for (const [query, expect] of [
  ['?seed=00123', 'seed 123'],
  ['?seed=%3Cb%3Ex%3C/b%3E', SEED_ERROR],
]) {
  test(`the seed in the address: ${query}`, async () => {
    const page = await openPage(query);
    if (typeof expect === 'string') {
      await waitForGame(page);
      const s = await state(page);
      check(s.seed === expect, `${query}: shows ${expect} (${s.seed})`);
      const seed = Number(expect.split(' ')[1]);
      await compareWithLab(page, seed, Buffer.alloc(0), `${query}: the first screen`);
    } else {
      const s = await state(page);
      check(expect.test(s.message) && s.kind === null, `${query}: refused with a message (${s.message})`);
      // The message is text, whatever the address holds.
      check(await probe(page, () => document.getElementById('message').childElementCount === 0),
        `${query}: the message holds no markup`);
      await page.click('#new-game');
      await waitForGame(page);
      check(/^seed \d+$/.test((await state(page)).seed), `${query}: New game plays with a seed from the clock`);
    }
    await closePage(page, query);
  });
}

// The page and the lab compute the day's seed alike, for a table of dates.
test('the day\'s seed: the page\'s and delve-lab play --daily agree', async () => {
  const { dailySeed } = await import('../src/seed.js');
  for (const [date, seed] of [['2026-12-14', 20261214], ['2000-02-29', 20000229], ['1970-01-01', 19700101], ['9999-12-31', 99991231]]) {
    const run = spawnSync(lab, ['play', '--daily', date], { input: '' });
    const labSeed = Number(/delve-lab play: seed (\d+)/.exec(run.stderr.toString())?.[1]);
    const pageSeed = dailySeed(new Date(`${date}T12:00:00Z`));
    check(labSeed === seed && pageSeed === seed, `${date}: the lab's ${labSeed}, the page's ${pageSeed}, ${seed}`);
  }
});

test('the seed from the clock, and the day\'s seed', async () => {
  const before = Math.floor(Date.now() / 1000);
  let page = await openPage('');
  await waitForGame(page);
  const after = Math.floor(Date.now() / 1000);
  const seed = Number((await state(page)).seed.replace('seed ', ''));
  check(seed >= before && seed <= after, `the clock's seed ${seed} is the time, ${before} to ${after}`);
  await compareWithLab(page, seed, Buffer.alloc(0), 'clock seed');
  await closePage(page, 'clock seed');

  const day = (d) => d.getUTCFullYear() * 10000 + (d.getUTCMonth() + 1) * 100 + d.getUTCDate();
  const dayBefore = day(new Date());
  page = await openPage('?seed=daily');
  await waitForGame(page);
  const daily = Number((await state(page)).seed.match(/^seed (\d+) \(today's dungeon\)$/)?.[1]);
  check(daily === dayBefore || daily === day(new Date()), `the day's seed ${daily} is today's date, ${dayBefore}`);
  await compareWithLab(page, daily, Buffer.alloc(0), 'daily seed');
  await closePage(page, 'daily seed');
});

// --- recordings ---------------------------------------------------------------

test('a game\'s recording, downloaded, replays in delve-lab', async () => {
  const page = await openPage('?seed=2');
  const downloads = path.join(tmp, 'downloads');
  fs.mkdirSync(downloads, { recursive: true });
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await waitForGame(page);
  const keys = await typeWholeGame(page, golden('starvation.keys'), '1');
  await waitForEnd(page);
  await page.click('#download');
  const file = path.join(downloads, 'delve-2.rec');
  for (let i = 0; i < 100 && !fs.existsSync(file); i += 1) await new Promise((r) => setTimeout(r, 100));
  check(fs.existsSync(file), 'the recording was downloaded as delve-2.rec');
  const text = fs.readFileSync(file, 'latin1');
  check(/^delve-recording 1 game \S+ seed 2\n/.test(text) && text.endsWith('end 0\n'),
    'the recording has the lab\'s first line and its end');
  const back = labReplay([file]);
  sameText(back.out, golden('starvation.out').toString('latin1'), 'delve-lab replay of the download');
  check(back.status === 0 && back.err === '', `delve-lab replay ends with 0 (${back.status}, ${back.err})`);
  await closePage(page, 'download');
});

async function openRecording(page, file) {
  const input = await page.$('#open');
  await input.uploadFile(file);
}

test('a recording opened in the page replays as the lab replays it', async () => {
  const page = await openPage('?seed=3');
  await waitForGame(page);
  await page.select('#replay-speed', '10');
  const file = labGolden('victory-97.rec');
  await openRecording(page, file);
  const message = await waitForMessage(page, /the replay is over/);
  await settled(page);
  const want = labReplay([file]);
  sameText(await transcript(page), want.out, 'the replay shows what delve-lab replay prints');
  check(message === 'victory-97.rec: the replay is over.',
    `the replay's ending: ${message}`);
  await page.screenshot({ path: path.join(artifacts, 'replay.png') });
  await closePage(page, 'replay');
});

test('a replay paused, moved along its turns and played on', async () => {
  const page = await openPage('?seed=3');
  await waitForGame(page);
  const file = labGolden('death-42.rec');
  await openRecording(page, file);
  await page.waitForFunction(() => window.delveProbe.state().kind === 'replay');
  await page.click('#replay-play'); // pause
  // Keys typed now reach no game.
  await page.focus('#term');
  await page.keyboard.type('666');
  for (const turn of [40, 12, 0, 75]) {
    await probe(page, (t) => {
      const slider = document.getElementById('replay-turn');
      slider.value = String(t);
      slider.dispatchEvent(new Event('input'));
    }, turn);
    await page.waitForFunction((t) => {
      const s = window.delveProbe.state();
      return s.kind === 'replay' && s.turn === t && s.waiting;
    }, {}, turn);
    await settled(page);
    const want = labReplay([file, '--turn', String(turn)]);
    sameText(await transcript(page), want.out, `moved to turn ${turn}: the lab's --turn ${turn}`);
  }
  await page.select('#replay-speed', '10');
  await page.click('#replay-play'); // play on
  await waitForMessage(page, /the replay is over/);
  sameText(await transcript(page), labReplay([file]).out, 'played on to the end');
  check((await state(page)).kind === null, 'no game runs after the replay');
  await closePage(page, 'replay controls');
});

test('a recording dropped on the page', async () => {
  const page = await openPage('?seed=3');
  await waitForGame(page);
  const text = fs.readFileSync(labGolden('odd-keys-5.rec'), 'latin1');
  await probe(page, (content) => {
    const data = new DataTransfer();
    data.items.add(new File([content], 'dropped.rec', { type: 'text/plain' }));
    document.getElementById('terminal').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  }, text);
  await page.select('#replay-speed', '10');
  await page.evaluate(() => document.getElementById('replay-speed').dispatchEvent(new Event('change')));
  await waitForMessage(page, /the replay is over/);
  sameText(await transcript(page), labReplay([labGolden('odd-keys-5.rec')]).out, 'the dropped recording replays');
  await closePage(page, 'drop');
});

// Damaged, foreign and out-of-sync recordings: the lab's message, as text.
const victory = fs.readFileSync(labGolden('victory-97.rec'), 'latin1');
for (const [name, text] of [
  ['foreign.rec', '<img src=x onerror="document.title=1"><b>bold</b>\n'],
  ['cut.rec', victory.slice(0, victory.indexOf('\n', 200) - 3)],
  ['newer.rec', victory.replace('delve-recording 1 ', 'delve-recording 2 ')],
  ['<i>markup</i>.rec', victory.replace(/^(9 \S+ )\S{8}$/m, '$1deadbeef')],
  ['empty.rec', ''],
]) {
  test(`a bad recording: ${name}`, async () => {
    const page = await openPage('?seed=3');
    await waitForGame(page);
    const file = path.join(tmp, name.replace(/[<>/]/g, '_'));
    fs.writeFileSync(file, text, 'latin1');
    const native = labReplay([file]);
    const labMessage = native.err.trim().replace(`delve-lab replay: ${file}: `, '');
    check(native.status === 2 || native.status === 6, `${name}: the lab refuses it (${native.status})`);
    const shownName = path.basename(file);
    await probe(page, (content, n) => {
      const data = new DataTransfer();
      data.items.add(new File([content], n));
      document.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, text, name);
    await page.select('#replay-speed', '10');
    await page.evaluate(() => document.getElementById('replay-speed').dispatchEvent(new Event('change')));
    const message = await waitForMessage(page, /: /);
    check(message === `${name}: ${labMessage}`, `${name}: the page says ${JSON.stringify(message)}, the lab ${JSON.stringify(labMessage)}`);
    check(await probe(page, () => document.getElementById('message').childElementCount === 0 &&
      document.title === 'delve' && document.querySelectorAll('img, b, i').length === 0),
    `${name}: nothing in the file became markup`);
    sameText(await transcript(page), native.out, `${name}: the screens shown are the lab's`);
    // The page goes on working: a new game plays.
    await page.click('#new-game');
    await waitForGame(page);
    await page.keyboard.press('6');
    await compareWithLab(page, 3, Buffer.from('6'), `${name}: a new game after it`);
    await closePage(page, `bad recording ${shownName}`);
  });
}

// --- when things go wrong -------------------------------------------------------

test('a paste of a megabyte reaches the game, every byte in order', async () => {
  const page = await openPage('?seed=123');
  await waitForGame(page);
  const keys = golden('victory.keys'); // it ends with the key that closes the game
  const padding = 1 << 20; // '0's, which the game ignores
  await probe(page, (n, text) => {
    const data = new DataTransfer();
    data.setData('text/plain', '0'.repeat(n) + text);
    document.querySelector('#term').dispatchEvent(
      new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, padding, keys.toString('latin1'));
  const end = await waitForEnd(page);
  check(end.status === 120, `the pasted game ends as the keys say: ${end.status}, ${end.message}`);
  sameText(await transcript(page), golden('victory.out').toString('latin1'), 'the pasted game prints the stored transcript');
  await closePage(page, 'paste');
});

test('the probe keeps the latest key times, not all of them', async () => {
  const page = await openPage('?seed=3');
  await waitForGame(page);
  const presses = 20000;
  const kept = await probe(page, (n) => {
    const textarea = document.querySelector('#term');
    let last = 0;
    for (let i = 0; i < n; i += 1) {
      const event = new KeyboardEvent('keydown', { key: 'F13', code: 'F13', bubbles: true, cancelable: true });
      textarea.dispatchEvent(event);
      last = event.timeStamp;
    }
    const times = window.delveProbe.timings.keys;
    return { count: times.count, values: times.values().length, newest: times.last === last };
  }, presses);
  check(kept.count >= presses && kept.values <= 5000 && kept.newest,
    `${kept.count} key times seen, ${kept.values} kept, the newest among them: ${kept.newest}`);
  await closePage(page, 'timings');
});

test('a recording larger than the memory the module can get', async () => {
  const page = await openPage('?seed=3', { module: 'small memory' });
  await waitForGame(page);
  const file = path.join(tmp, 'large.rec');
  fs.writeFileSync(file, Buffer.concat([fs.readFileSync(labGolden('victory-97.rec')), Buffer.alloc(2 << 20, 0x20)]));
  await openRecording(page, file);
  const message = await waitForMessage(page, /large/);
  check(message === 'large.rec: the file is too large to open here: the page could not get 2.0 MB of memory for it.',
    `the page says the file is too large: ${message}`);
  await page.click('#new-game');
  await waitForGame(page);
  await page.keyboard.press('6');
  await compareWithLab(page, 3, Buffer.from('6'), 'a new game after the large file');
  await closePage(page, 'large recording');
});

test('the module failing mid-game: a message, and New game plays again', async () => {
  const page = await openPage('?seed=3', { module: 'failing' });
  await waitForGame(page);
  await page.keyboard.press('6');
  await probe(page, () => { window.failNextRead = true; });
  await page.keyboard.press('6');
  const message = await waitForMessage(page, /error/);
  check(message === 'The game stopped on an error: RuntimeError: unreachable. ' +
    'Go on with it from Your games, or press New game to play again.',
    `the page says the game stopped: ${message}`);
  const focused = await probe(page, () => document.activeElement.id);
  check(focused === 'new-game', `New game is offered (focus on ${focused})`);
  await page.keyboard.press('Enter');
  await waitForGame(page);
  await page.focus('#term');
  await typeKeys(page, Buffer.from('66'));
  await compareWithLab(page, 3, Buffer.from('66'), 'the game after the failure');
  await closePage(page, 'module failure');
});

// The terminal's lines are text in the page, for a screen reader to read
// as any text; with Screen reader on, each turn's status line and messages
// are read out as they come (a live region), and the floor's rows are not.
test('the screen as text, and the screen reader\'s announcements', async () => {
  const page = await openPage('?seed=3');
  await waitForGame(page);
  const shown = () => probe(page, () => document.getElementById('term').innerText.split('\n')
    .map((l) => l.replace(/ +$/, '')));
  const onScreen = await shown();
  sameText(onScreen.join('\n'), (await shownLines(page)).join('\n'), 'the page\'s text is the terminal\'s lines');
  const spoken = () => probe(page, () => document.getElementById('announce').textContent);
  await page.keyboard.press('6');
  check(await spoken() === '', `nothing is read out with Screen reader off (${await spoken()})`);
  await page.click('#screen-reader');
  await page.focus('#term');
  await page.keyboard.press('6');
  await settled(page);
  const said = await spoken();
  // The lab's last status line is "1F L9 E*********+".
  check(labPlay(3, Buffer.from('66')).out.includes('\n1F L9 E*********+\n') &&
    said === 'floor 1, life 9, energy over 95',
  `the live region reads out the status line in words, not the floor (${JSON.stringify(said)})`);
  check(await probe(page, () => document.getElementById('announce').getAttribute('aria-live')) === 'polite',
    'the announcements are a polite live region');
  await closePage(page, 'screen reader');
});

test('the policy is in force: an inline style is refused and reported', async () => {
  const page = await openPage('?seed=3');
  await probe(page, () => {
    const style = document.createElement('style');
    style.textContent = 'body { background: red; }';
    document.head.append(style);
  });
  await page.waitForFunction(() => window.cspViolations.length > 0, { timeout: 5000 }).catch(() => {});
  const violations = await probe(page, () => window.cspViolations.splice(0));
  check(violations.length === 1 && violations[0].startsWith('style-src'), `the policy refused the style (${violations})`);
  page.problems = page.problems.filter((p) => !p.includes('Content Security Policy'));
  await closePage(page, 'policy');
});

// --- one tab per game; links and files bounded --------------------------------------

// The games and recordings kept in the page's database, by seed.
function storedGames() {
  return new Promise((resolve) => {
    indexedDB.open('delve').onsuccess = (event) => {
      const t = event.target.result.transaction(['games', 'recordings']);
      const games = t.objectStore('games').getAll();
      const recordings = t.objectStore('recordings').getAll();
      const keys = t.objectStore('recordings').getAllKeys();
      t.oncomplete = () => {
        const text = new Map(keys.result.map((k, i) => [k, recordings.result[i]]));
        resolve(games.result.map((g) => ({ ...g, recording: text.get(g.id) })));
      };
    };
  });
}

test('two tabs: the game one plays is never offered in the other, and no turn is lost', async () => {
  const context = await browser.createBrowserContext();
  const keys = golden('victory.keys');
  const a = await openPage('?seed=123', { context });
  await waitForGame(a);
  await a.focus('#term');
  await typeKeys(a, keys.subarray(0, 10));
  await probe(a, () => window.delveProbe.kept());
  const b = await openPage('?seed=7', { context });
  await waitForGame(b);
  await probe(b, () => window.delveProbe.offered());
  check(await probe(b, () => document.getElementById('resume').hidden), 'the second tab does not offer the first tab\'s game');
  await openList(b);
  await b.click('#games-list button[data-action="resume"]');
  const refused = await waitForMessage(b, /another tab/);
  check(/^The game of seed 123, left on floor 1 after \d+ turns is open in another tab: go on with it there\.$/.test(refused) &&
    (await state(b)).seed === 'seed 7', `Go on in the second tab says where the game is, and brings nothing back: ${refused}`);
  // Both play on: each keeps its own game, whichever saves last.
  await a.bringToFront();
  await a.focus('#term');
  await typeKeys(a, keys.subarray(10, 40));
  await probe(a, () => window.delveProbe.kept());
  await b.bringToFront();
  await b.focus('#term');
  await typeKeys(b, Buffer.from('66'));
  await probe(b, () => window.delveProbe.kept());
  const recordingA = await probe(a, () => window.delveProbe.recording());
  const stored = await probe(b, storedGames);
  const of = (seed) => stored.filter((g) => g.seed === seed);
  check(of(123).length === 1 && of(123)[0].recording === recordingA && of(7).length === 1,
    `the first tab's 40 keys are kept whole, beside the second tab's game (${stored.map((g) => `${g.seed} ${g.turns}`)})`);
  // Once the first tab is closed, its game is offered, and goes on where it was.
  await a.close();
  await b.reload({ waitUntil: 'load' });
  await waitForGame(b);
  await openList(b);
  await probe(b, () => [...document.querySelectorAll('#games-list tr')].find((row) => row.cells[1].textContent === '123')
    .querySelector('button[data-action="resume"]').click());
  await b.waitForFunction((n) => window.delveProbe.state().keysRead === n && window.delveProbe.state().waiting, {}, 40);
  await compareWithLab(b, 123, keys.subarray(0, 40), 'the first tab\'s game gone on with in the second');
  await closePage(b, 'two tabs');
  await context.close();
});

test('the fatal key and a reload in the same task: the game is kept as died', async () => {
  const context = await browser.createBrowserContext();
  const page = await openPage('?seed=3', { context });
  await waitForGame(page);
  await page.focus('#term');
  const keys = golden('fight-death.keys'); // its last key is the fatal move
  await typeKeys(page, keys.subarray(0, keys.length - 1));
  await probe(page, () => window.delveProbe.kept());
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), probe(page, (key) => {
    document.getElementById('term').dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    window.location.reload();
  }, String.fromCharCode(keys.at(-1))).catch(() => {})]); // the page may be gone before it answers
  await waitForGame(page);
  const stored = await probe(page, storedGames);
  check(stored.length === 1 && stored[0].ending === 'died' && stored[0].turns === Number(expectedListing('fight-death', 3)[4]),
    `the death is kept (${stored.map((g) => `${g.seed} ${g.ending} ${g.turns}`)})`);
  await probe(page, () => window.delveProbe.offered());
  check(await probe(page, () => document.getElementById('resume').hidden), 'no game is offered to go on with');
  await closePage(page, 'fatal key and reload');
  await context.close();
});

test('1,000 games kept, then one gone on with: it is kept, listed first, and the page says what it drops', async () => {
  const context = await browser.createBrowserContext();
  const full = fs.readFileSync(labGolden('death-42.rec'), 'latin1');
  const lines = full.split('\n');
  const left = `${lines.slice(0, 51).join('\n')}\n`; // 50 turns of a game that dies at turn 101
  const page = await openPage('?seed=3', { context });
  await probe(page, keepOldGames, 1000);
  await probe(page, (text) => new Promise((resolve) => {
    indexedDB.open('delve').onsuccess = (event) => {
      const t = event.target.result.transaction(['games', 'recordings'], 'readwrite');
      t.objectStore('games').put({ id: 1, ended: 60000, seed: 42, ending: 'unfinished', floor: 1, score: null, turns: 50, status: null });
      t.objectStore('recordings').put(text, 1);
      t.oncomplete = resolve;
    };
  }), left);
  await page.reload({ waitUntil: 'load' });
  await waitForGame(page);
  await page.waitForFunction(() => !document.getElementById('resume').hidden);
  await page.click('#resume-button');
  await page.waitForFunction(() => window.delveProbe.state().seed === 'seed 42' && window.delveProbe.state().waiting);
  await page.focus('#term');
  const rest = lines.slice(51).filter((l) => /^\d+ /.test(l)).map((l) => l.split(' ')[1]).join('');
  await typeKeys(page, Buffer.from(rest, 'latin1'));
  await waitForMessage(page, /^The game is over: died/);
  await probe(page, () => window.delveProbe.kept());
  await openList(page);
  let rows = await listRows(page);
  check(rows.length === 1000 && /^42,died,/.test(rows[0]), `the game gone on with is kept, listed first (${rows.length} rows: ${rows[0]})`);
  await page.click('#games-close');
  // A new game to its death: the finished game played longest ago makes room, and the page says so.
  await page.click('#new-game');
  await dieUnclosed(page);
  const said = await waitForMessage(page, /dropped/);
  check(said === 'The game is over: died on floor 1. Share it, or press New game to play again. ' +
    'Your games keeps 1,000 finished games: the one played longest ago was dropped.', `the page says so: ${said}`);
  const stored = await probe(page, storedKeys);
  check(stored.games.length === 1000 && stored.games.includes(1) && !stored.games.includes(2),
    `the game gone on with stays, the oldest other goes (${stored.games.slice(0, 3)}...)`);
  await closePage(page, '1,000 games and one gone on with');
  await context.close();
});

test('a shared link opened into a tab that plays: replayed, its fragment cleared; another screen told', async () => {
  const context = await browser.createBrowserContext();
  await context.overridePermissions(origin, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  const maker = await openPage('?seed=3', { context });
  await dieUnclosed(maker);
  await maker.click('#share');
  await waitForMessage(maker, /^Copied/);
  const link = (await probe(maker, () => navigator.clipboard.readText())).split('\n')[1];
  await closePage(maker, 'the link made');
  const page = await openPage('?seed=7', { context });
  await waitForGame(page);
  await page.focus('#term');
  await typeKeys(page, Buffer.from('66'));
  await page.select('#replay-speed', '10');
  await probe(page, (l) => { window.location.hash = new URL(l).hash; }, link);
  await waitForMessage(page, /^The shared game is over/);
  sameText(await transcript(page), labPlay(3, golden('fight-death.keys')).out, 'the link replays in the playing tab');
  check(await probe(page, () => window.location.hash === '' && window.location.search === '?seed=7'),
    `the fragment is cleared (${await probe(page, () => window.location.href)})`);
  // The game left for it is kept, to go on with.
  const stored = await probe(page, storedGames);
  check(stored.some((g) => g.seed === 7 && g.ending === 'unfinished'), 'the game left is kept unfinished');
  // A link whose last screen is not this page's: played, and told.
  const { decodeGame, encodeGame } = await import('../src/share.js');
  const shared = decodeGame(new URL(link).hash);
  await probe(page, (f) => { window.location.hash = f; }, encodeGame(shared.seed, shared.keys, shared.version, (shared.screen + 1) >>> 0));
  const otherwise = await waitForMessage(page, /^The shared game is over.*shared/);
  check(otherwise === 'The shared game is over: died on floor 1. Its last screen is not the one shared: this page plays the game otherwise.',
    `another last screen is told: ${otherwise}`);
  await closePage(page, 'link into a playing tab');
  await context.close();
});

// Long tasks (over 50 ms) on the page from now on.
const watchLongTasks = (page) => probe(page, () => {
  window.longTasks = [];
  new PerformanceObserver((list) => window.longTasks.push(...list.getEntries().map((e) => Math.round(e.duration))))
    .observe({ type: 'longtask' });
});

test('a huge link and a huge file are refused in words, in short tasks; so is a link of another version', async () => {
  const page = await openPage('?seed=3');
  await waitForGame(page);
  await page.focus('#term');
  await typeKeys(page, Buffer.from('6'));
  // The address is made long first (the browser's own work on a long address
  // is not the page's: reading a million characters of it alone can take
  // 50 ms), then the page is told: its answer is one short task.
  await probe(page, () => { window.history.replaceState(null, '', `#play=2.3.${'A'.repeat(200000)}&game=1.0.0`); });
  const answered = await probe(page, () => {
    const start = performance.now();
    window.dispatchEvent(new HashChangeEvent('hashchange'));
    return performance.now() - start;
  });
  const link = await waitForMessage(page, /characters long/);
  check(link === 'This link does not hold a game this page can replay: it is 200020 characters long, and a link to a game is at most 100000.',
    `the huge link is refused: ${link}`);
  check(answered < 50, `the page answers the huge link in ${Math.round(answered)} ms`);
  await page.waitForFunction(() => window.location.hash === '');
  check((await state(page)).kind === 'game', 'the game plays on, the fragment cleared');
  await watchLongTasks(page);
  // A file over the lab's limit: refused before it is read, in the lab's words.
  const limit = 64 * 1024 * 1024;
  const file = path.join(tmp, 'huge.rec');
  fs.writeFileSync(file, Buffer.alloc(limit + 1, 0x20));
  const lab = labReplay([file]).err.trim().replace(`delve-lab replay: ${file}: `, '');
  await openRecording(page, file);
  const message = await waitForMessage(page, /huge\.rec/);
  check(message === `huge.rec: ${lab}`, `the huge file is refused as the lab refuses it: ${message} (the lab: ${lab})`);
  fs.rmSync(file);
  const long = await probe(page, () => window.longTasks);
  check(long.length === 0, `no long task while the file is refused (${long} ms)`);
  check((await state(page)).kind === 'game', 'the game plays on');
  // A large file under the limit grows the module's memory: the next game
  // gets a module of its own, as small as the first.
  const first = await probe(page, () => window.delveProbe.memory());
  const large = path.join(tmp, 'large.rec');
  fs.writeFileSync(large, Buffer.concat([fs.readFileSync(labGolden('victory-97.rec')), Buffer.alloc(24 << 20, 0x20)]));
  await openRecording(page, large);
  await waitForMessage(page, /^large\.rec: /);
  fs.rmSync(large);
  await page.click('#new-game');
  await waitForGame(page);
  const after = await probe(page, () => window.delveProbe.memory());
  check(after <= first, `the module's memory after a 24 MiB file: ${after >> 20} MiB, as at first (${first >> 20} MiB)`);
  await closePage(page, 'huge link and file');

  // A link made by another version of the game: refused, nothing replayed.
  const { encodeGame } = await import('../src/share.js');
  const other = await openPage(`#${encodeGame(3, golden('fight-death.keys'), '0.9.0', 0)}`);
  await other.waitForFunction(() => window.delveProbe.state().message !== '');
  const said = (await state(other)).message;
  check(/^This link does not hold a game this page can replay: it was played with game 0\.9\.0, and this page plays game \d+\.\d+\.\d+, which would play another game from its keys\.$/.test(said) &&
    (await state(other)).kind === null && (await transcript(other)) === '', `another version's link is refused, nothing shown: ${said}`);
  await closePage(other, 'another version');
});

// Every button of the keypad, the view's toggle and the replay's bar is
// what a tap at its centre reaches, on small phones either way up.
const TAPPED = ['#keypad button', '#view-toggle', '#replay-play', '#replay-speed', '#replay-turn', '#new-game', '#menu-button'];
for (const [width, height] of [[320, 568], [360, 640], [640, 360]]) {
  test(`nothing lies over a button at ${width}x${height}`, async () => {
    const viewport = { width, height, deviceScaleFactor: 2, isMobile: true, hasTouch: true, isLandscape: width > height };
    const context = await browser.createBrowserContext();
    const page = await openPage('?seed=3', { viewport, context });
    await waitForGame(page);
    await page.tap('#keypad button[data-key="6"]');
    const covered = () => probe(page, (selectors) => selectors.flatMap((q) => [...document.querySelectorAll(q)])
      .filter((e) => e.getClientRects().length > 0)
      .map((e) => {
        const r = e.getBoundingClientRect();
        const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        return { name: e.id || e.textContent, ok: hit === e || e.contains(hit), hit: hit && (hit.id || hit.className || hit.tagName) };
      }), TAPPED);
    let seen = await covered();
    check(seen.length === 12 && seen.every((b) => b.ok), `${width}x${height}, a game: ${JSON.stringify(seen.filter((b) => !b.ok))} (${seen.length} shown)`);
    await openRecording(page, labGolden('death-42.rec'));
    await page.waitForFunction(() => window.delveProbe.state().kind === 'replay');
    seen = await covered();
    check(seen.length === 6 && seen.every((b) => b.ok), `${width}x${height}, a replay: ${JSON.stringify(seen.filter((b) => !b.ok))} (${seen.length} shown)`);
    await page.screenshot({ path: path.join(artifacts, `replay-${width}x${height}.png`) });
    // The offer to go on (the game left for the replay) can be put away.
    await page.reload({ waitUntil: 'load' });
    await waitForGame(page);
    await page.waitForFunction(() => !document.getElementById('resume').hidden);
    await page.tap('#resume-close');
    check(await probe(page, () => document.getElementById('resume').hidden), `${width}x${height}: the offer to go on is closed`);
    await closePage(page, `${width}x${height}`);
    await context.close();
  });
}

// --- run ----------------------------------------------------------------------

const only = process.env.DELVE_PAGE_TESTS ? new RegExp(process.env.DELVE_PAGE_TESTS) : null;
for (const { name, fn } of tests) {
  if (only && !only.test(name)) continue;
  const before = failures;
  try {
    await fn();
  } catch (error) {
    failures += 1;
    console.log(`  FAIL: ${error.stack || error}`);
  }
  console.log(`${failures === before ? 'ok  ' : 'FAIL'} ${name}`);
}
await browser.close();
server.close();
fs.rmSync(tmp, { recursive: true, force: true });
console.log(`page tests: ${checks - failures} of ${checks} checks passed; screenshots in ${artifacts}`);
process.exit(failures === 0 ? 0 : 1);
