#!/usr/bin/env bash
# Builds everything from scratch and runs every test: once in a plain release
# build, once under AddressSanitizer and UndefinedBehaviorSanitizer; then the
# static checks, a bounded fuzzing run, and the Windows build's golden games
# under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --workflow --preset default --fresh
cmake --workflow --preset asan --fresh
scripts/static-checks.sh
scripts/fuzz-smoke.sh 60
scripts/windows-golden.sh
