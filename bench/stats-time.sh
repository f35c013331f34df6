#!/usr/bin/env bash
# Seconds that `delve-lab stats` takes for many seeds (nine floors each), with
# one thread and with JOBS threads; median of RUNS runs each.
#
#   bench/stats-time.sh [COUNT] [RUNS] [BUILD_DIR...]
#
# COUNT defaults to 100000 seeds, RUNS to 5. With no BUILD_DIR, builds the
# release preset and times build/; give several build directories (each
# holding a delve-lab) to time versions side by side, such as the build of
# an older commit. JOBS is every core (nproc). The machine's load is printed
# first: other work on the cores slows the runs down.
set -euo pipefail
cd "$(dirname "$0")/.."

count=${1:-100000}
runs=${2:-5}
shift $(($# < 2 ? $# : 2))
dirs=("$@")
if [ ${#dirs[@]} -eq 0 ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default --target delve-lab >/dev/null
  dirs=(build)
fi
jobs=$(nproc)

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)  cores: $jobs  seeds: $count  runs: $runs"
printf '%-40s %6s %12s %12s\n' binary jobs "seconds" "cpu seconds"
for dir in "${dirs[@]}"; do
  lab="$dir/delve-lab"
  # A binary from before --jobs runs on one thread only.
  job_counts=(1 "$jobs")
  "$lab" stats --help | grep -q -- --jobs || job_counts=(1)
  for j in "${job_counts[@]}"; do
    walls=()
    cpus=()
    for _ in $(seq "$runs"); do
      args=(stats --count "$count")
      [ ${#job_counts[@]} -gt 1 ] && args+=(--jobs "$j")
      t=$( { /usr/bin/time -f '%e %U %S' "$lab" "${args[@]}" >/dev/null; } 2>&1 | tail -1)
      walls+=("$(awk '{print $1}' <<<"$t")")
      cpus+=("$(awk '{print $2 + $3}' <<<"$t")")
    done
    printf '%-40s %6s %12s %12s\n' "$lab" "$j" \
      "$(printf '%s\n' "${walls[@]}" | median)" "$(printf '%s\n' "${cpus[@]}" | median)"
  done
done
