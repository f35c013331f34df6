#!/usr/bin/env bash
# The page in a browser, measured: the bytes it transfers (gzipped), the time
# from loading it to the game's first screen, and the time from a key press
# to the next screen, in headless Chromium. Figures only, no pass or fail.
#
#   bench/web-page.sh [LOADS] [KEYS_FILE SEED]
#
# LOADS page loads are timed (default 20); the keys (default: the 459-key
# winning game for seed 123, tests/golden/victory.keys) are pressed one at a
# time, each after the previous screen was drawn. Builds the web preset
# first (scripts/web-check.sh installs what it needs).
set -euo pipefail
cd "$(dirname "$0")/.."
(cd web && [ -d node_modules ] || PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
cmake --preset web >/dev/null
cmake --build --preset web >/dev/null
node bench/web-page.mjs build-web/web "${1:-20}" "${2:-tests/golden/victory.keys}" "${3:-123}"
