#!/usr/bin/env bash
# A run split into shards by seed ranges, played side by side with GNU
# parallel, sums up with 'delve-lab summary' to the very summary of one run
# (its speed line aside); and a second bot's shards in the same summary are
# summed on their own, to the summary of that bot's one run.
#
#   summary_shards.sh DELVE_LAB WORK_DIR
set -euo pipefail
lab=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work"

command -v parallel >/dev/null || { echo "FAIL GNU parallel is not installed"; exit 1; }

games=2000
shards=4
per=$((games / shards))
# The summary of sim without its speed line and the blank line before it.
figures() { sed '/^$/N;/\nspeed/d' "$1"; }

for bot in scorer runner; do
  "$lab" sim --bot "$bot" --games "$games" --seed 1000 > "$bot-one.txt"
  # Shard K plays seeds 1000 + K * per on, per games, with its own CSV.
  seq 0 $((shards - 1)) | parallel --halt now,fail=1 \
    "$lab" sim --bot "$bot" --seed '$((1000 + {} * '"$per"'))' --games "$per" --jobs 1 \
    --csv "$bot-{}.csv" '>' /dev/null
done

"$lab" summary scorer-*.csv > scorer-merged.txt
if ! diff <(figures scorer-one.txt) scorer-merged.txt; then
  echo "FAIL the shards' summary differs from the one run's"
  exit 1
fi
# Both bots at once, the files in any order and one of them on standard input.
"$lab" summary runner-3.csv scorer-*.csv - runner-0.csv runner-1.csv < runner-2.csv > both.txt
expected=$( (figures runner-one.txt; echo; figures scorer-one.txt) )
if [ "$(cat both.txt)" != "$expected" ]; then
  echo "FAIL two bots' shards are not summed per bot:"
  diff <(echo "$expected") both.txt || true
  exit 1
fi
# A shard given twice overlaps the others: refused, naming the first seed.
if "$lab" summary scorer-*.csv scorer-2.csv > /dev/null 2> overlap.txt ||
  ! grep -q "seed 2000 of bot scorer is in scorer-2.csv:2 and in scorer-2.csv:2" overlap.txt; then
  echo "FAIL an overlapping shard was not refused as expected: $(cat overlap.txt)"
  exit 1
fi
echo "ok: $shards shards of $per games with parallel sum up to one run of $games, per bot"
