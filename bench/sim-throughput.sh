#!/usr/bin/env bash
# Whole simulator runs: games per second of `delve-lab sim` for each bot.
#
#   bench/sim-throughput.sh [GAMES] [JOBS]
#
# GAMES defaults to 1000000 for both bots, JOBS to every core. Builds the
# release preset first. Prints each run's summary and a closing table.
set -euo pipefail
cd "$(dirname "$0")/.."

games=${1:-1000000}
jobs=${2:-$(nproc)}

cmake --preset default >/dev/null
cmake --build --preset default --target delve-lab >/dev/null

table=""
for bot in runner scorer; do
  echo "== delve-lab sim --bot $bot --games $games --jobs $jobs"
  out=$(./build/delve-lab sim --bot "$bot" --games "$games" --jobs "$jobs")
  echo "$out"
  echo
  wins=$(awk '/^wins/ {print $3}' <<<"$out")
  rate=$(awk '/^speed/ {print $2}' <<<"$out")
  mean=$(awk '/^score / {print $3}' <<<"$out")
  median=$(awk '/^score / {print $9}' <<<"$out")
  table+=$(printf '%-8s %10s %12s %10s %8s' "$bot" "$wins" "$rate" "$mean" "$median")$'\n'
done
printf '%-8s %10s %12s %10s %8s\n' bot wins games/s "mean score" median
printf '%s' "$table"
