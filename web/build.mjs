#!/usr/bin/env node
// Bundles the page into OUT_DIR: app.js and app.css (the page's script and
// styles with xterm.js's), index.html and the icon. With delve.js and
// delve.wasm from the WebAssembly build beside them, the folder is the whole
// site: nothing is fetched from anywhere else.
//
// usage: node web/build.mjs OUT_DIR      (after `npm ci` in web/)
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const outDir = process.argv[2];
if (!outDir) {
  console.error('usage: node web/build.mjs OUT_DIR');
  process.exit(2);
}
let esbuild;
try {
  esbuild = await import('esbuild');
} catch {
  console.error('web/build.mjs: esbuild is missing: run `npm ci` in web/ first');
  process.exit(1);
}
fs.mkdirSync(outDir, { recursive: true });
await esbuild.build({
  entryPoints: { app: path.join(here, 'src/main.js') },
  bundle: true,
  minify: true,
  format: 'iife',
  target: ['chrome100', 'firefox100', 'safari15'],
  outdir: outDir,
  legalComments: 'eof',
  logLevel: 'warning',
});
for (const file of ['index.html', 'favicon.svg']) {
  fs.copyFileSync(path.join(here, file), path.join(outDir, file));
}
