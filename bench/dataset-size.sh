#!/usr/bin/env bash
# Bytes per step on disk of delve-lab's datasets, everything in the file
# included: one dataset per bot over the seeds A-B (default 1-100000; the
# solver over SOLVER_SEEDS, default 1-200, for its search takes seconds a
# seed), with the file's size, its games and steps, and the time it took.
#
#   bench/dataset-size.sh [A-B] [BUILD_DIR]
#
# BUILD_DIR defaults to build/ (the release preset, built first when it is
# the default). BOTS (space-separated) picks the bots: default planner
# runner scorer solver.
set -euo pipefail
cd "$(dirname "$0")/.."

seeds=${1:-1-100000}
dir=${2:-}
if [ -z "$dir" ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default --target delve-lab >/dev/null
  dir=build
fi
lab=$dir/delve-lab
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %-14s %8s %11s %12s %10s %8s\n' bot seeds games steps bytes "bytes/step" seconds
for bot in ${BOTS:-planner runner scorer solver}; do
  range=$seeds
  [ "$bot" = solver ] && range=${SOLVER_SEEDS:-1-200}
  start=$(date +%s.%N)
  "$lab" dataset --bot "$bot" --seeds "$range" --out "$scratch/$bot.db" >/dev/null
  end=$(date +%s.%N)
  read -r games steps < <(sqlite3 -separator ' ' "$scratch/$bot.db" \
    "SELECT COUNT(*), SUM(steps) FROM games")
  bytes=$(stat -c %s "$scratch/$bot.db")
  printf '%-8s %-14s %8d %11d %12d %10.3f %8.1f\n' "$bot" "$range" "$games" "$steps" "$bytes" \
    "$(echo "$bytes / $steps" | bc -l)" "$(echo "$end - $start" | bc -l)"
done
