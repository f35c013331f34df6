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
