#!/usr/bin/env bash
# Instructions, which no load on the machine disturbs, of the two figures a
# change to the engine's plumbing must keep (callgrind, whole processes):
#
#   per game of `delve-lab sim --jobs 1`: the planner's games on seeds 1 to
#     GAMES (default 50), the whole process less the same run of one game,
#     divided by GAMES - 1;
#   per step of `VectorEnv(256, threads=1)`: 2,000 steps of random actions,
#     the whole process less the same script with no steps, over 512,000.
#
# Usage: bench/instructions.sh [DELVE_LAB] [PYTHONPATH]
#   (defaults: build-test/delve-lab and build-python/python; give "-" to
#   skip one of them). Prints one line per figure.
set -euo pipefail
cd "$(dirname "$0")/.."
lab=${1:-build-test/delve-lab}
module=${2:-build-python/python}
games=${GAMES:-50}
python=/usr/bin/python3

if ! command -v valgrind >/dev/null; then
  echo "instructions: valgrind is needed (apt-get install valgrind)" >&2
  exit 1
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The instructions of one command, from callgrind's totals.
count() {
  valgrind --tool=callgrind --callgrind-out-file="$scratch/out" "$@" >/dev/null 2>"$scratch/err" ||
    { cat "$scratch/err" >&2; exit 1; }
  sed -n 's/^summary: *//p' "$scratch/out"
}

if [ "$lab" != "-" ]; then
  whole=$(count "$lab" sim --bot planner --games "$games" --seed 1 --jobs 1)
  one=$(count "$lab" sim --bot planner --games 1 --seed 1 --jobs 1)
  echo "sim --jobs 1, planner, seeds 2-$games: $(((whole - one) / (games - 1))) instructions a game"
fi

if [ "$module" != "-" ]; then
  cat >"$scratch/steps.py" <<'EOF'
import sys
import numpy as np
import delve
steps = int(sys.argv[1])
env = delve.VectorEnv(256, threads=1)
env.reset(seed=1)
actions = np.random.default_rng(7).integers(0, 9, size=(max(steps, 1), 256), dtype=np.int64)
for i in range(steps):
    env.step(actions[i])
env.close()
EOF
  with=$(PYTHONPATH=$module count "$python" "$scratch/steps.py" 2000)
  without=$(PYTHONPATH=$module count "$python" "$scratch/steps.py" 0)
  echo "VectorEnv(256, threads=1), 2000 random steps: $(((with - without) / 512000)) instructions a step"
fi
