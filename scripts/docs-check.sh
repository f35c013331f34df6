#!/usr/bin/env bash
# The examples of README.md and docs/*.md, run as a reader would run them,
# and their links (tests/docs/docs_check.py; how blocks are marked:
# docs/testing.md, "Marking a block"). Needs delve and delve-lab (preset
# test) and the Python module (preset python):
#   scripts/docs-check.sh                        builds them first (only those targets)
#   scripts/docs-check.sh BUILD_TEST BUILD_PYTHON   uses these builds as they are
# A failing example is named by file and line; the run ends with the blocks
# each file ran and skipped, and "docs: N blocks ran, ...". Exits non-zero on
# any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -eq 0 ]; then
  cmake --preset test >/dev/null
  cmake --build --preset test --target delve delve-lab
  cmake --preset python >/dev/null
  cmake --build --preset python --target _delve
  set -- build-test build-python
elif [ $# -ne 2 ]; then
  echo "usage: scripts/docs-check.sh [BUILD_TEST BUILD_PYTHON]" >&2
  exit 2
fi
echo "== the docs' examples and links"
/usr/bin/python3 tests/docs/docs_check.py --build "$1" --build-python "$2"
