#!/usr/bin/env bash
# The lab's threaded commands under ThreadSanitizer (preset tsan): sim with
# both bots, the recordings kept and a CSV; stats on several threads; summary
# of the CSVs; the progress display of sim and stats, which appears only
# when standard error is a terminal, on a pseudo-terminal; and the thread
# pool (tests/base/) and the environments' batches of games (tests/env/). Any report
# fails.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset tsan >/dev/null
cmake --build --preset tsan --target delve-lab delve_env_tests delve_base_tests
lab=$PWD/build-tsan/delve-lab
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1"

failures=0
# Runs a command; fails when it fails or ThreadSanitizer says anything, and
# then shows why: what it printed on standard error, and the end of its
# standard output (where a test script reports).
check() {
  local name=$1
  shift
  local status=0
  "$@" > "$work/out" 2> "$work/err" || status=$?
  if [ "$status" -ne 0 ] || grep -q ThreadSanitizer "$work/err"; then
    echo "FAIL $name (exit status $status)"
    head -60 "$work/err"
    tail -20 "$work/out"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

check "sim runner, 4 threads, kept recordings and a CSV" \
  "$lab" sim --bot runner --games 400 --jobs 4 --keep "$work/kept" --keep-only won \
  --csv "$work/runner.csv"
check "sim scorer, 3 threads" "$lab" sim --bot scorer --games 200 --seed 77 --jobs 3 \
  --csv "$work/scorer.csv"
check "stats, 3 threads" "$lab" stats --count 300 --jobs 3
check "stats one floor, 2 threads, CSV" "$lab" stats --count 500 --floor 25 --jobs 2 --csv
check "summary of two bots" "$lab" summary "$work/runner.csv" "$work/scorer.csv"
check "the thread pool, up to 5 threads" build-tsan/tests/base/delve_base_tests
check "the environments' batches, up to 5 threads" \
  build-tsan/tests/env/delve_env_tests --gtest_filter='VectorEnv.*'
# The progress bar of sim and stats: stderr on a pseudo-terminal, where a
# report would show among the bars.
check "sim's and stats' progress bar on a terminal" python3 tests/lab/progress_on_a_pty.py "$lab"
check "stats' progress on a terminal" \
  script -qec "$lab stats --count 3000 --jobs 2 > $work/stats.txt" "$work/typescript"
if ! grep -q '[0-9]*% [0-9]*/27000 floors' "$work/typescript"; then
  echo "FAIL stats showed no progress on the terminal"
  failures=$((failures + 1))
fi
if grep -q ThreadSanitizer "$work/typescript"; then
  echo "FAIL ThreadSanitizer reported on the terminal:"
  head -60 "$work/typescript"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] || { echo "tsan: $failures failed"; exit 1; }
echo "tsan: clean"
