#!/usr/bin/env bash
# Builds everything from scratch and runs every test: once in a plain release
# build, once under AddressSanitizer and UndefinedBehaviorSanitizer; the
# lab's threaded commands under ThreadSanitizer; then the static checks, a
# bounded fuzzing run, the Windows build's golden games under Wine, and the
# browser build: the WebAssembly game's golden games under Node and the page
# in headless Chromium. Any failure stops the run with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
# The browser tests' packages, exactly as web/package-lock.json pins them;
# puppeteer-core drives Debian's chromium and downloads no browser.
(cd web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
export DELVE_NPM_READY=1
cmake --workflow --preset default --fresh
cmake --workflow --preset asan --fresh
scripts/tsan-check.sh
scripts/static-checks.sh
scripts/fuzz-smoke.sh 60
scripts/windows-golden.sh
scripts/web-check.sh

# One closing line for the whole run: every CTest test of both builds, the
# static checks, the fuzzing run, the Windows games with delve.exe, and the
# browser build's two suites (WebAssembly under Node, the page in Chromium).
count() { ctest --test-dir "$1" -N | sed -n 's/^Total Tests: *//p'; }
windows=$(($(grep -c '^[a-z]' tests/golden/games.txt) + 1))
echo "all checks: $(count build) release tests, $(count build-asan) sanitizer tests," \
  "ThreadSanitizer runs, static checks, fuzzing, $windows Windows checks, 2 browser suites"
echo "$(($(count build) + $(count build-asan) + 3 + windows + 2)) passed, 0 failed"
