// The service worker of a built site (web/service-worker.js, filled in): the
// files it keeps, each with its hash (the integrity its install checks), and
// the build's hash of all of them, so that any change to any of them makes a
// new cache. The files of par's lines (par/) are in the hash but not kept at
// install: the worker keeps each one the page fetches.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { ICONS } from './icons.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

// Every file of the site but the worker itself.
export const SITE_FILES = [
  'index.html', 'app.js', 'app.css', 'delve.js', 'delve.wasm', 'favicon.svg', 'manifest.webmanifest',
  ...ICONS.map((icon) => icon.file),
];

// The folder of par's lines in the site (web/build.mjs).
export const PAR_FOLDER = 'par';

// The files of par's lines in a built site: par/YYYY-MM.txt, in order.
export function parFiles(siteDir) {
  const dir = path.join(siteDir, PAR_FOLDER);
  if (!fs.existsSync(dir)) return [];
  return fs.readdirSync(dir).sort().map((name) => `${PAR_FOLDER}/${name}`);
}

export function integrityOf(file) {
  return `sha384-${crypto.createHash('sha384').update(fs.readFileSync(file)).digest('base64')}`;
}

export function buildHash(siteDir) {
  const hash = crypto.createHash('sha256');
  for (const file of [...SITE_FILES, ...parFiles(siteDir)]) {
    hash.update(`${file}\0`);
    hash.update(fs.readFileSync(path.join(siteDir, file)));
  }
  return hash.digest('hex').slice(0, 16);
}

// Writes siteDir/sw.js for the files now in siteDir.
export function writeServiceWorker(siteDir) {
  const build = {
    hash: buildHash(siteDir),
    files: SITE_FILES.map((name) => ({ name, integrity: integrityOf(path.join(siteDir, name)) })),
  };
  const worker = fs.readFileSync(path.join(here, 'service-worker.js'), 'utf8');
  const template = /^const BUILD = .*; \/\/ replaced by the build$/m;
  if (!template.test(worker)) throw new Error('web/service-worker.js has no BUILD line to fill in');
  fs.writeFileSync(path.join(siteDir, 'sw.js'), worker.replace(template, `const BUILD = ${JSON.stringify(build)};`));
  return build;
}
