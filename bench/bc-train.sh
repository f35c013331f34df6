#!/usr/bin/env bash
# The learning baseline's run, as docs/agents.md reports it: a dataset of
# the planner's games (seeds 1 to 100,000, made if missing), MINUTES of
# behaviour cloning on PyTorch's 2 threads (evaluations on the first 100
# validation seeds not counted), its curve, and the benchmark on 200 fresh
# seeds (the figures to report) and on the 1,000 held-out seeds.
#
#   bench/bc-train.sh [MINUTES] [OUT_DIR] [BUILD_DIR]
#
# Defaults: 60 minutes, /tmp/delve-bc, build-python (cmake --workflow
# --preset python). Writes OUT_DIR/planner-1-100000.db (kept for the next
# run), bc.npz, bc.png, train.log (the training's lines: updates, samples a
# second, loss, accuracy, validation wins), fresh.txt (with the fresh seeds,
# to play them again) and benchmark.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-60}
out=${2:-/tmp/delve-bc}
build=${3:-build-python}
lab=$build/delve-lab
[ -x "$lab" ] && [ -d "$build/python/delve" ] || {
  echo "bc-train.sh: build first: cmake --workflow --preset python" >&2
  exit 2
}
/usr/bin/python3 -c 'import torch, matplotlib' 2>/dev/null || {
  echo "bc-train.sh: needs python3-torch and python3-matplotlib (scripts/install-deps.sh)" >&2
  exit 2
}
mkdir -p "$out"
export PYTHONPATH=$(cd "$build/python" && pwd)

dataset=$out/planner-1-100000.db
if [ ! -f "$dataset" ]; then
  echo "== $lab dataset --bot planner --seeds 1-100000"
  SECONDS=0
  "$lab" dataset --bot planner --seeds 1-100000 --jobs 2 --out "$dataset"
  echo "made in $SECONDS s: $(stat -c %s "$dataset") bytes"
fi

echo "== training for $minutes minutes (log: $out/train.log)"
SECONDS=0
/usr/bin/python3 -m delve.baselines.bc train "$dataset" --minutes "$minutes" \
  --out "$out/bc.npz" --curve "$out/bc.png" | tee "$out/train.log"
echo "training took $SECONDS s with its evaluations"

echo "== the benchmark on 200 fresh seeds"
SECONDS=0
/usr/bin/python3 -m delve.baselines.bc play "$out/bc.npz" --fresh 200 | tee "$out/fresh.txt"
echo "played in $SECONDS s"

echo "== the benchmark on the 1,000 held-out seeds"
SECONDS=0
/usr/bin/python3 -m delve.baselines.bc play "$out/bc.npz" | tee "$out/benchmark.txt"
echo "played in $SECONDS s"
