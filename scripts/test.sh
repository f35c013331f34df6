#!/usr/bin/env bash
# Builds everything from scratch and runs every test: once in a plain release
# build, once under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --workflow --preset default --fresh
cmake --workflow --preset asan --fresh
