#!/usr/bin/env bash
# How winnable is the dungeon: a bot plays a range of seeds, and the solver
# takes every seed the bot loses. Prints the bot's summary, then how many of
# its losses the solver won, proved unwinnable or left open, and the bounds
# on the share of seeds that can be won.
#
#   bench/winnable.sh [FIRST_SEED] [GAMES] [BOT] [BUILD_DIR]
#
# Defaults: seeds 1 to 20000, the planner, build/. The solver runs with its
# default limits, one process per seed, as many at once as there are cores.
# Files are left in a fresh directory under /tmp, named at the end:
# the bot's CSV, the solver's CSV and the winning recordings.
set -euo pipefail
cd "$(dirname "$0")/.."

first=${1:-1}
games=${2:-20000}
bot=${3:-planner}
build=${4:-build}
lab=$build/delve-lab
[ -x "$lab" ] || {
  echo "winnable.sh: build first: cmake --preset default && cmake --build --preset default" >&2
  exit 2
}

out=$(mktemp -d /tmp/delve-winnable.XXXXXX)
echo "== $lab sim --bot $bot --seed $first --games $games"
"$lab" sim --bot "$bot" --seed "$first" --games "$games" --csv "$out/$bot.csv"
awk -F, 'NR > 1 && $3 != "won" {print $1}' "$out/$bot.csv" >"$out/lost.txt"
lost=$(wc -l <"$out/lost.txt")

echo
echo "== $lab solve on the $lost seeds $bot lost"
mkdir -p "$out/wins"
"$lab" solve --seed "$first" --csv --out /dev/null 2>/dev/null | head -n 1 >"$out/solve.csv"
SECONDS=0
# One line per seed, in seed order; a seed's line is written whole.
xargs -P "$(nproc)" -I{} sh -c \
  '"$1" solve --seed {} --csv --out "$2/wins/{}.rec" 2>/dev/null | tail -n 1 >"$2/wins/{}.csv"' \
  _ "$lab" "$out" <"$out/lost.txt"
while read -r seed; do cat "$out/wins/$seed.csv"; done <"$out/lost.txt" >>"$out/solve.csv"
elapsed=$SECONDS

awk -F, -v games="$games" -v lost="$lost" -v bot="$bot" -v elapsed="$elapsed" '
  NR == 1 { next }
  { n[$2]++; t += $7; if ($7 > slowest) slowest = $7 }
  END {
    won = n["won"] + 0; proven = n["no-win"] + 0; open = n["open"] + 0
    printf "seeds %d, lost by %s %d: the solver won %d, proved %d unwinnable, left %d open\n",
           games, bot, lost, won, proven, open
    printf "solver time: %.1f s in all, %.3f s the slowest seed, %d s wall clock\n",
           t, slowest, elapsed
    printf "winnable: at least %.3f%% (the bot'"'"'s wins and the solver'"'"'s), ", \
           100 * (games - lost + won) / games
    printf "at most %.3f%% (all but the proven losses)\n", 100 * (games - proven) / games
  }' "$out/solve.csv"
grep -E ',(no-win|open),' "$out/solve.csv" | sed 's/^/  /' || true
echo "files: $out"
