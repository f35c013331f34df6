#!/usr/bin/env bash
# The game in a browser: builds the WebAssembly game and its page (preset
# web, into build-web/web/), plays every golden game and recording through the
# WebAssembly build under Node, runs the page in headless Chromium against
# delve-lab (on a desktop and on four phones), and Lighthouse on it. Needs
# Emscripten, Chromium and Node (installed by .ci/run) and a native
# delve-lab (build/delve-lab, brought up to date here). The page's npm
# packages (the browser tests' and Lighthouse) come from
# web/package-lock.json, and no browser is downloaded.
# Screenshots of the page and Lighthouse's figures are left in
# build-web/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DELVE_NPM_READY:-}" ]; then  # the test command has just run it
  echo "== npm ci (web/)"
  (cd web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi

echo "== build (preset web)"
cmake --preset web --fresh >/dev/null
cmake --build --preset web

# Always built: a delve-lab left from an older checkout would judge the page
# by an older lab.
cmake --preset default >/dev/null
cmake --build --preset default --target delve-lab

echo "== the page's parts under Node"
node --test web/test/units.mjs

echo "== the WebAssembly build under Node: golden games and recordings"
node web/test/wasm-games.mjs build-web/web . build/delve-lab

echo "== the page in headless Chromium"
node web/test/browser.mjs build-web/web-tests . build/delve-lab build-web/artifacts

echo "== Lighthouse, the mobile preset"
node web/test/lighthouse.mjs build-web/web --runs 3 --check --json build-web/artifacts/lighthouse.json
echo "web checks: passed"
