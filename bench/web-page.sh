#!/usr/bin/env bash
# The page in a browser, measured: the bytes it transfers (gzipped); the time
# from loading it to the game's first screen, on a desktop and on a Pixel 7
# (412 by 839 CSS px) with the CPU slowed four times, each a first visit;
# and the time from a key press to the next screen on the desktop page, in
# headless Chromium. Figures only, no pass or fail; the goals are printed
# beside them (first screen on the phone 1 s, key to screen p99 16 ms).
#
#   bench/web-page.sh [LOADS] [KEYS_FILE SEED]
#
# LOADS page loads are timed each way (default 20); the keys (default: the
# 459-key winning game for seed 123, tests/golden/victory.keys) are pressed
# one at a time, each after the previous screen was drawn. Builds the web
# preset first (scripts/web-check.sh installs what it needs). The timings
# are taken on the tests' copy of the site (build-web/web-tests/, whose
# app.js has the probe they read), the bytes counted on the players'
# (build-web/web/). WEB_DIR measures another built site instead (an older
# build, say), bytes and all.
set -euo pipefail
cd "$(dirname "$0")/.."
(cd web && [ -d node_modules ] || PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
cmake --preset web >/dev/null
cmake --build --preset web >/dev/null
node bench/web-page.mjs "${WEB_DIR:-build-web/web-tests}" "${1:-20}" "${2:-tests/golden/victory.keys}" "${3:-123}" \
  "${WEB_DIR:-build-web/web}"
