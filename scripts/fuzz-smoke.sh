#!/usr/bin/env bash
# Builds the libFuzzer harness (preset fuzz: clang, ASan, UBSan) and fuzzes
# whole games for a bounded time: scripts/fuzz-smoke.sh [SECONDS] (default 60).
# New inputs go to a scratch folder; the corpus in fuzz/corpus/game is only read.
# A failing input is kept in build-fuzz/artifacts/; replay it with
#   build-fuzz/delve_fuzzer build-fuzz/artifacts/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz --fresh >/dev/null
cmake --build --preset fuzz --target delve_fuzzer
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p build-fuzz/artifacts
status=0
build-fuzz/delve_fuzzer -max_total_time="$seconds" -max_len=1024 -print_final_stats=1 \
  -artifact_prefix=build-fuzz/artifacts/ "$scratch" fuzz/corpus/game >build-fuzz/fuzz.log 2>&1 ||
  status=$?
# The progress lines are many; keep the summary and any report.
grep -Ev '^#[0-9]+ *(NEW|REDUCE)' build-fuzz/fuzz.log | tail -n 60
if [ "$status" -ne 0 ]; then
  echo "fuzzing found a fault (status $status): see above and build-fuzz/artifacts/" >&2
  exit 1
fi
