#!/usr/bin/env bash
# The test command. Installs what this machine lacks (scripts/install-deps.sh
# and the browser tests' npm packages), then builds everything from scratch
# and runs every test: once in a release build (preset test), once under
# AddressSanitizer and UndefinedBehaviorSanitizer (preset asan); the lab's
# threaded commands under ThreadSanitizer; then the static checks, a bounded
# fuzzing run, the Windows build's golden games under Wine, the browser build
# (the WebAssembly game's golden games under Node, the page in headless
# Chromium), and the packages built, installed, played and removed
# (scripts/package-check.sh), the Python module: its tests, and pip
# installing it (scripts/python-check.sh), and the examples and links of the
# README and docs/ (scripts/docs-check.sh). Any failure stops the run with a
# non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The browser tests' packages, exactly as web/package-lock.json pins them;
# puppeteer-core drives Debian's chromium and downloads no browser.
(cd web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
export DELVE_NPM_READY=1
cmake --workflow --preset test --fresh
cmake --workflow --preset asan --fresh
scripts/tsan-check.sh
scripts/static-checks.sh
scripts/fuzz-smoke.sh 60
scripts/windows-golden.sh
scripts/web-check.sh
scripts/python-check.sh

# docs-check.sh and package-check.sh print as they go; their last lines give
# the number of their checks.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
scripts/docs-check.sh build-test build-python | tee "$log"
docs=$(sed -n 's/^docs: \([0-9]*\) blocks ran.*/\1/p' "$log")
scripts/package-check.sh | tee "$log"
packages=$(sed -n 's/^package checks: \([0-9]*\) passed.*/\1/p' "$log")

# One closing line for the whole run: every CTest test of both builds, the
# ThreadSanitizer runs, the static checks, the fuzzing run, the Windows games
# with delve.exe, the browser build's two suites, the Python module's tests
# and its pip install, the docs' examples that ran and their links, and the
# package checks.
count() { ctest --test-dir "$1" -N | sed -n 's/^Total Tests: *//p'; }
windows=$(($(grep -c '^[a-z]' tests/golden/games.txt) + 1))
echo "all checks: $(count build-test) release tests, $(count build-asan) sanitizer tests," \
  "ThreadSanitizer runs, static checks, fuzzing, $windows Windows checks, 2 browser suites," \
  "$(count build-python) Python module tests and its pip install, $docs docs examples and" \
  "their links, $packages package checks"
echo "$(($(count build-test) + $(count build-asan) + 3 + windows + 2 + $(count build-python) + 1 +
  docs + 1 + packages)) passed, 0 failed"
