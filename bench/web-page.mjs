// Measures the page (see web-page.sh): bytes, first screen, key to screen.
// usage: node bench/web-page.mjs WEB_DIR LOADS KEYS_FILE SEED
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import zlib from 'node:zlib';
import { serve } from '../web/serve.mjs';
import { CHROMIUM_OPTIONS } from '../web/test/chromium.mjs';

const require = createRequire(new URL('../web/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');
const [webDir, loadsArg, keysFile, seedArg] = process.argv.slice(2);
const loads = Number(loadsArg);

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}
const ms = (v) => `${v.toFixed(1)} ms`;
const kb = (v) => `${(v / 1024).toFixed(1)} KB`;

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
  const file = path.join(webDir, name === '/' ? 'index.html' : name);
  const raw = fs.readFileSync(file);
  const gz = zlib.gzipSync(raw, { level: 9 }).length;
  total += gz;
  if (/^\/delve\.(js|wasm)$/.test(name)) game += gz;
  console.log(`  ${name.padEnd(14)} ${kb(raw.length).padStart(10)} ${kb(gz).padStart(10)} gzipped`);
}
console.log(`  the game (delve.wasm and delve.js): ${kb(game)}   goal 60 KB`);
console.log(`  the whole page:                     ${kb(total)}   goal 250 KB`);
await page.close();

// Loading to the first screen drawn, from the navigation's start.
const firstScreens = [];
for (let i = 0; i < loads; i += 1) {
  const p = await browser.newPage();
  await p.goto(`${origin}/?seed=${seedArg}`);
  await p.waitForFunction(() => window.delveProbe && window.delveProbe.timings.screens.count > 0 &&
    window.delveProbe.state().waiting);
  firstScreens.push(await p.evaluate(() => window.delveProbe.timings.screens.values()[0]));
  await p.close();
}
console.log(`== page load to first screen, ${loads} loads`);
console.log(`  median ${ms(percentile(firstScreens, 50))}  p90 ${ms(percentile(firstScreens, 90))}` +
  `  min ${ms(Math.min(...firstScreens))}  max ${ms(Math.max(...firstScreens))}`);

// Key press to the next screen drawn: each key pressed once the previous
// screen is on the terminal.
const keys = fs.readFileSync(keysFile);
const p = await browser.newPage();
await p.goto(`${origin}/?seed=${seedArg}`);
await p.waitForFunction(() => window.delveProbe && window.delveProbe.state().waiting &&
  window.delveProbe.timings.screens.count > 0);
const latencies = [];
for (const byte of keys) {
  const before = await p.evaluate(() => window.delveProbe.timings.screens.count);
  await p.keyboard.press(String.fromCharCode(byte));
  const playing = await p.evaluate(() => window.delveProbe.state().kind === 'game');
  if (!playing) break; // the last key closes the game: no screen follows
  const drawn = await p.waitForFunction((n) => window.delveProbe.timings.screens.count > n, { timeout: 5000 }, before)
    .then(() => true, () => false); // a key the game ignores draws nothing
  if (!drawn) continue;
  const [down, screen] = await p.evaluate(() => {
    const t = window.delveProbe.timings;
    return [t.keys.last, t.screens.last];
  });
  latencies.push(screen - down);
}
console.log(`== key press to next screen, ${latencies.length} keys of ${keys.length} (seed ${seedArg})`);
console.log(`  median ${ms(percentile(latencies, 50))}  p90 ${ms(percentile(latencies, 90))}` +
  `  p99 ${ms(percentile(latencies, 99))}  max ${ms(Math.max(...latencies))}   goal: median 16 ms`);
await browser.close();
server.close();
