// Measures the page (see web-page.sh): bytes, first screen (on a desktop,
// and on a phone with a slow CPU), and key to screen.
// usage: node bench/web-page.mjs WEB_DIR LOADS KEYS_FILE SEED [PLAYERS_DIR]
// WEB_DIR is served (a site whose app.js has the tests' probe, which the
// timings read); the bytes are those of the same files in PLAYERS_DIR, the
// players' site, when given.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import zlib from 'node:zlib';
import { serve } from '../web/serve.mjs';
import { CHROMIUM_OPTIONS } from '../web/test/chromium.mjs';

const require = createRequire(new URL('../web/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');
const [webDir, loadsArg, keysFile, seedArg, playersArg] = process.argv.slice(2);
const playersDir = playersArg || webDir;
const loads = Number(loadsArg);

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}
const ms = (v) => `${v.toFixed(1)} ms`;
const kb = (v) => `${(v / 1024).toFixed(1)} KB`;
const spread = (values) => `median ${ms(percentile(values, 50))}  p90 ${ms(percentile(values, 90))}` +
  `  min ${ms(Math.min(...values))}  max ${ms(Math.max(...values))}`;

// The probe's times, from this page or an older one (plain arrays).
const PROBE = `
  window.benchProbe = {
    screens: () => { const s = window.delveProbe.timings.screens; return Array.isArray(s) ? s.length : s.count; },
    firstScreen: () => { const s = window.delveProbe.timings.screens; return Array.isArray(s) ? s[0] : s.values()[0]; },
    lastKey: () => { const k = window.delveProbe.timings.keys; return Array.isArray(k) ? k[k.length - 1] : k.last; },
    lastScreen: () => { const s = window.delveProbe.timings.screens; return Array.isArray(s) ? s[s.length - 1] : s.last; },
  };`;
const firstScreenDrawn = (page) => page.waitForFunction(() => window.delveProbe && window.benchProbe &&
  window.benchProbe.screens() > 0 && window.delveProbe.state().waiting, { timeout: 60000 });

const server = await serve(webDir);
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await puppeteer.launch(CHROMIUM_OPTIONS);

// The files one load of the page fetches, each gzipped as a server would send it.
const page = await browser.newPage();
const fetched = new Set();
page.on('requestfinished', (r) => fetched.add(new URL(r.url()).pathname));
await page.goto(`${origin}/?seed=${seedArg}`, { waitUntil: 'networkidle0' });
console.log('== bytes transferred, gzipped (gzip -9)');
let game = 0;
let total = 0;
for (const name of [...fetched].sort()) {
  const file = path.join(playersDir, name === '/' ? 'index.html' : name);
  if (!fs.existsSync(file)) continue;
  const raw = fs.readFileSync(file);
  const gz = zlib.gzipSync(raw, { level: 9 }).length;
  total += gz;
  if (/^\/delve\.(js|wasm)$/.test(name)) game += gz;
  console.log(`  ${name.padEnd(22)} ${kb(raw.length).padStart(10)} ${kb(gz).padStart(10)} gzipped`);
}
console.log(`  the game (delve.wasm and delve.js): ${kb(game)}   goal 60 KB`);
console.log(`  the whole page:                     ${kb(total)}   goal 250 KB`);
await page.close();

// Loading to the first screen drawn, from the navigation's start, each load
// in a browser context of its own: a first visit, nothing cached.
async function firstScreens(setUp) {
  const times = [];
  for (let i = 0; i < loads; i += 1) {
    const context = await browser.createBrowserContext();
    const p = await context.newPage();
    await setUp(p);
    await p.evaluateOnNewDocument(PROBE);
    await p.goto(`${origin}/?seed=${seedArg}`);
    await firstScreenDrawn(p);
    times.push(await p.evaluate(() => window.benchProbe.firstScreen()));
    await context.close();
  }
  return times;
}

console.log(`== page load to first screen, a desktop, ${loads} first visits`);
console.log(`  ${spread(await firstScreens((p) => p.setViewport({ width: 1000, height: 800 })))}`);

// A Pixel 7 held upright (412 by 839 CSS px), its CPU four times slower.
const phone = await firstScreens(async (p) => {
  await p.setViewport({ width: 412, height: 839, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true });
  await p.emulateCPUThrottling(4);
});
console.log(`== page load to first screen, a Pixel 7 with the CPU slowed 4x, ${loads} first visits`);
console.log(`  ${spread(phone)}   goal 1 s`);

// Key press to the next screen drawn, on the desktop page: each key pressed
// once the previous screen is on the terminal.
const keys = fs.readFileSync(keysFile);
const p = await browser.newPage();
await p.setViewport({ width: 1000, height: 800 });
await p.evaluateOnNewDocument(PROBE);
await p.goto(`${origin}/?seed=${seedArg}`);
await firstScreenDrawn(p);
const latencies = [];
for (const byte of keys) {
  const before = await p.evaluate(() => window.benchProbe.screens());
  await p.keyboard.press(String.fromCharCode(byte));
  const playing = await p.evaluate(() => window.delveProbe.state().kind === 'game');
  if (!playing) break; // the last key closes the game: no screen follows
  const drawn = await p.waitForFunction((n) => window.benchProbe.screens() > n, { timeout: 5000 }, before)
    .then(() => true, () => false); // a key the game ignores draws nothing
  if (!drawn) continue;
  const [down, screen] = await p.evaluate(() => [window.benchProbe.lastKey(), window.benchProbe.lastScreen()]);
  latencies.push(screen - down);
}
console.log(`== key press to next screen, the desktop page, ${latencies.length} keys of ${keys.length} (seed ${seedArg})`);
console.log(`  median ${ms(percentile(latencies, 50))}  p90 ${ms(percentile(latencies, 90))}` +
  `  p99 ${ms(percentile(latencies, 99))}  max ${ms(Math.max(...latencies))}   goal: p99 16 ms (a frame)`);
await browser.close();
server.close();
