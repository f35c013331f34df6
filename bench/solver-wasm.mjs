// Times the solver built to WebAssembly (see solver-wasm.sh) on one seed:
// under Node, and in headless Chromium on the page's main thread, as it is
// and with the CPU slowed 4 times as Lighthouse's phone is; prints the size
// of the .wasm and its glue, raw and gzipped.
// usage: node bench/solver-wasm.mjs DIR SEED   (DIR holds solver.js and solver.wasm)
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { serve } from '../web/serve.mjs';
import { CHROMIUM_OPTIONS } from '../web/test/chromium.mjs';

const require = createRequire(new URL('../web/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');
const [dir, seedArg] = process.argv.slice(2);
const seed = Number(seedArg);
const kb = (v) => `${(v / 1024).toFixed(1)} KB`;

for (const name of ['solver.wasm', 'solver.js']) {
  const raw = fs.readFileSync(path.join(dir, name));
  console.log(`  ${name.padEnd(12)} ${kb(raw.length).padStart(9)} raw ${kb(zlib.gzipSync(raw, { level: 9 }).length).padStart(9)} gzipped`);
}

// Node: the module made, then the one call timed.
const createSolver = createRequire(path.resolve(dir, 'solver.js'))(path.resolve(dir, 'solver.js'));
const module = await createSolver({ wasmBinary: fs.readFileSync(path.join(dir, 'solver.wasm')), print: (line) => console.log(`  ${line}`) });
let started = performance.now();
const cpu = process.cpuUsage();
module.ccall('delve_bench_par', 'number', ['number'], [seed]);
const { user } = process.cpuUsage(cpu);
console.log(`== Node ${process.version}: ${((performance.now() - started) / 1000).toFixed(2)} s of wall time,` +
  ` ${(user / 1e6).toFixed(2)} s of user time`);

// Chromium: a page of the module alone, the call timed on its main thread
// (which the CPU throttling slows; a worker would run as fast at best).
fs.writeFileSync(path.join(dir, 'index.html'), '<!doctype html><title>solver</title><script src="solver.js"></script>\n');
const server = await serve(dir);
const browser = await puppeteer.launch({ ...CHROMIUM_OPTIONS, protocolTimeout: 600000 });
for (const rate of [1, 4]) {
  const page = await browser.newPage();
  page.on('console', (m) => { if (m.text().startsWith('seed ')) console.log(`  ${m.text()}`); });
  await page.goto(`http://127.0.0.1:${server.address().port}/`, { waitUntil: 'load' });
  const cdp = await page.createCDPSession();
  await cdp.send('Emulation.setCPUThrottlingRate', { rate });
  started = performance.now();
  const times = await page.evaluate(async (s) => {
    const t0 = performance.now();
    const m = await window.createSolver();
    const t1 = performance.now();
    m.ccall('delve_bench_par', 'number', ['number'], [s]);
    return { made: t1 - t0, solved: performance.now() - t1 };
  }, seed);
  console.log(`== Chromium, CPU ${rate === 1 ? 'as it is' : `${rate}x slower`}: ${(times.solved / 1000).toFixed(2)} s` +
    ` (the module fetched and compiled before it: ${(times.made / 1000).toFixed(2)} s)`);
  await page.close();
}
await browser.close();
server.close();
console.log(`load average at the end: ${os.loadavg().map((l) => l.toFixed(2)).join(', ')} on ${os.cpus().length} cores`);
