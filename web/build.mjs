#!/usr/bin/env node
// Finishes the site in OUT_DIR around the WebAssembly build's delve.js and
// delve.wasm (already there): app.js and app.css (the page's script and
// styles, bundled by esbuild), index.html, the icons (drawn by icons.mjs),
// the web app manifest, and the service worker sw.js, which
// names its cache by a hash of every other file. The folder is then the whole
// site: nothing is fetched from anywhere else.
//
// With TESTS_DIR it also writes a copy of the site for the page's tests and
// benchmark, its app.js with the probe they read (src/probe.js), which the
// players' app.js leaves out.
//
// Par of the day: the month files of PAR_DIR (web/par/YYYY-MM.txt, written
// by scripts/par-days.py; none at all is no par) are checked line by line
// (par-table.mjs: a file that is not one fails the build, naming its file
// and line), their scores bundled into app.js, and the files copied into the
// site as par/YYYY-MM.txt, which the page fetches only to watch par.
//
// usage: node web/build.mjs [--par PAR_DIR] OUT_DIR [TESTS_DIR]     (after `npm ci` in web/)
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { ICONS, drawIcon, encodePng } from './icons.mjs';
import { PAR_FOLDER, writeServiceWorker } from './offline.mjs';
import { ParError, readParDir } from './par-table.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
let parDir = path.join(here, 'par');
if (args[0] === '--par') [, parDir] = args.splice(0, 2);
const [outDir, testsDir] = args;
if (!outDir || !parDir || args.length > 2) {
  console.error('usage: node web/build.mjs [--par PAR_DIR] OUT_DIR [TESTS_DIR]');
  process.exit(2);
}
let par;
try {
  par = readParDir(parDir);
} catch (error) {
  if (!(error instanceof ParError)) throw error;
  console.error(`web/build.mjs: par of the day: ${error.message}`);
  process.exit(1);
}
for (const file of ['delve.js', 'delve.wasm']) {
  if (!fs.existsSync(path.join(outDir, file))) {
    console.error(`web/build.mjs: ${path.join(outDir, file)} is missing: build the game first (cmake --build --preset web)`);
    process.exit(1);
  }
}
let esbuild;
try {
  esbuild = await import('esbuild');
} catch {
  console.error('web/build.mjs: esbuild is missing: run `npm ci` in web/ first');
  process.exit(1);
}
fs.mkdirSync(outDir, { recursive: true });
const bundle = (dir, probe) => esbuild.build({
  entryPoints: { app: path.join(here, 'src/main.js') },
  bundle: true,
  minify: true,
  format: 'iife',
  target: ['chrome100', 'firefox100', 'safari15'],
  define: { DELVE_PROBE: String(probe), DELVE_PAR: JSON.stringify(par.table) },
  outdir: dir,
  legalComments: 'eof',
  logLevel: 'warning',
});
await bundle(outDir, false);
for (const file of ['index.html', 'favicon.svg']) {
  fs.copyFileSync(path.join(here, file), path.join(outDir, file));
}
for (const icon of ICONS) {
  fs.writeFileSync(path.join(outDir, icon.file), encodePng(icon.size, drawIcon(icon.size, icon.extent)));
}
// Par's lines, as the month files hold them: the site's par/ is the table's.
fs.rmSync(path.join(outDir, PAR_FOLDER), { recursive: true, force: true });
if (par.files.length > 0) fs.mkdirSync(path.join(outDir, PAR_FOLDER));
for (const file of par.files) fs.writeFileSync(path.join(outDir, PAR_FOLDER, file), fs.readFileSync(path.join(parDir, file)));

// What a phone needs to install the page as an app of its own.
const manifest = {
  id: './',
  name: 'delve',
  short_name: 'delve',
  description: 'A dungeon game for a text console: nine floors down, and out by the stairs of floor 25.',
  start_url: './',
  scope: './',
  display: 'standalone',
  orientation: 'any',
  background_color: '#111111',
  theme_color: '#111111',
  icons: ICONS.filter((icon) => icon.purpose !== null).map((icon) => ({
    src: icon.file, sizes: `${icon.size}x${icon.size}`, type: 'image/png', purpose: icon.purpose,
  })),
};
fs.writeFileSync(path.join(outDir, 'manifest.webmanifest'), `${JSON.stringify(manifest, null, 2)}\n`);

// The service worker, last: it names every other file, and their hash.
writeServiceWorker(outDir);

if (testsDir) {
  fs.rmSync(testsDir, { recursive: true, force: true });
  fs.cpSync(outDir, testsDir, { recursive: true });
  await bundle(testsDir, true);
  writeServiceWorker(testsDir);
}
