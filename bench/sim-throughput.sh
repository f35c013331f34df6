#!/usr/bin/env bash
# Whole simulator runs: games per second of `delve-lab sim` for each bot.
#
#   bench/sim-throughput.sh [GAMES] [JOBS] [BUILD_DIR...]
#
# GAMES defaults to 1000000 for every bot, JOBS to every core; BOTS (a
# space-separated list in the environment) picks the bots, by default every
# bot the first build lists. With no
# BUILD_DIR, builds the release preset first and runs build/; give several
# build directories (each holding a delve-lab) to run versions side by side,
# such as the build of an older commit. Prints each run's summary and a
# closing table with the wall-clock rate and, as a figure that other load on
# the machine disturbs less, games per CPU second times JOBS.
set -euo pipefail
cd "$(dirname "$0")/.."

games=${1:-1000000}
jobs=${2:-$(nproc)}
shift $(($# < 2 ? $# : 2))
dirs=("$@")
if [ ${#dirs[@]} -eq 0 ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default --target delve-lab >/dev/null
  dirs=(build)
fi
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ -z "${BOTS:-}" ]; then
  BOTS=$("${dirs[0]}/delve-lab" sim --help | awk '/^Bots:/ {on = 1; next} on && NF == 0 {exit} on {print $1}' | xargs)
fi

cpu_file=$(mktemp)
trap 'rm -f "$cpu_file"' EXIT
table=""
for dir in "${dirs[@]}"; do
for bot in $BOTS; do
  echo "== $dir/delve-lab sim --bot $bot --games $games --jobs $jobs"
  if [ -x /usr/bin/time ]; then
    out=$(/usr/bin/time -f '%U %S' -o "$cpu_file" "$dir/delve-lab" sim --bot "$bot" --games "$games" --jobs "$jobs")
    cpu=$(awk '{print $1 + $2}' "$cpu_file")
  else
    out=$("$dir/delve-lab" sim --bot "$bot" --games "$games" --jobs "$jobs")
    cpu=0
  fi
  echo "$out"
  echo
  wins=$(awk '/^wins/ {print $3}' <<<"$out")
  rate=$(awk '/^speed/ {print $2}' <<<"$out")
  mean=$(awk '/^score  / {print $3}' <<<"$out")
  median=$(awk '/^score  / {print $9}' <<<"$out")
  per_cpu=$(awk -v g="$games" -v c="$cpu" -v j="$jobs" 'BEGIN {if (c > 0) print int(g / c * j); else print "-"}')
  table+=$(printf '%-24s %-8s %8s %10s %16s %10s %7s' "$dir" "$bot" "$wins" "$rate" "$per_cpu" "$mean" "$median")$'\n'
done
done
printf '%-24s %-8s %8s %10s %16s %10s %7s\n' build bot wins games/s "games/cpu-s x J" "mean score" median
printf '%s' "$table"
