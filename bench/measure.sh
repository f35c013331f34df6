#!/usr/bin/env bash
# Measures a whole game, process start-up included: the instructions executed
# (callgrind) and the system calls made (strace), for `delve-lab replay` and
# for `delve` itself with its clock fixed to the seed.
#
# usage: bench/measure.sh [BUILD_DIR] [KEYS SEED]
# default: build/, the 459-key winning script for seed 123.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
keys=${2:-$here/../tests/golden/victory.keys}
seed=${3:-123}
budget=3400000

for tool in valgrind strace cc; do
  command -v $tool >/dev/null || { echo "measure.sh: $tool is needed" >&2; exit 2; }
done
[ -x "$build/delve" ] && [ -x "$build/delve-lab" ] || {
  echo "measure.sh: build first: cmake --preset default && cmake --build --preset default" >&2; exit 2; }
[ -r "$keys" ] || { echo "measure.sh: cannot read $keys" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -shared -fPIC -o "$work/fixed_clock.so" "$here/fixed_clock.c"

# The two ways to play the same game; both must print the same transcript.
lab=("$build/delve-lab" replay --seed "$seed")
game=("$build/delve")
fixed_clock=(env LD_PRELOAD="$work/fixed_clock.so" FIXED_CLOCK="$seed")
"${lab[@]}" <"$keys" >"$work/lab.out" || true
"${fixed_clock[@]}" "${game[@]}" <"$keys" >"$work/game.out" || true
cmp -s "$work/lab.out" "$work/game.out" || { echo "measure.sh: delve and delve-lab differ" >&2; exit 1; }
screens=$(grep -c 'F L' "$work/lab.out")
nkeys=$(wc -c <"$keys")

instructions() {  # the game's exit status is not ours: keep only the count
  { "${wrap[@]}" valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" <"$keys" 2>&1 >/dev/null || true; } |
    sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
}
trace() {  # the reads and writes of one run, in $work/trace
  "${wrap[@]}" strace -f -e trace=read,write -o "$work/trace" "$@" <"$keys" >/dev/null 2>&1 || true
}
calls() {  # how many times the traced run called $1 on descriptor $2
  grep -c "^[0-9]* *$1($2," "$work/trace" || true
}

status=0
printf '%-10s %14s %8s %8s   (%s keys, %s screens, budget %s instructions)\n' \
  program instructions writes reads "$nkeys" "$screens" "$budget"
for name in delve-lab delve; do
  if [ $name = delve ]; then cmd=("${game[@]}") wrap=("${fixed_clock[@]}"); else cmd=("${lab[@]}") wrap=(env); fi
  n=$(instructions "${cmd[@]}")
  trace "${cmd[@]}"
  w=$(calls write 1)
  r=$(calls read 0)
  printf '%-10s %14s %8s %8s\n' $name "$n" "$w" "$r"
  [ "$n" -le $budget ] || { echo "  over the budget" >&2; status=1; }
done
exit $status
