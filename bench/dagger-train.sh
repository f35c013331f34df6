#!/usr/bin/env bash
# DAgger's run, as docs/agents.md describes it: the dataset of the planner's
# games that bench/bc-train.sh uses (seeds 1 to 100,000, made if missing),
# MINUTES of DAgger on PyTorch's 2 threads (evaluations on the first 100
# validation seeds not counted; the network's own games and their labels on
# one thread of the engine beside them), its curve, and the benchmark on
# 1,000 fresh seeds (the figures to report: DAgger beside the planner, and
# beside behaviour cloning when OUT_DIR/bc.npz holds bc-train.sh's weights,
# each on the same seeds, with the losses by cause and floor) and on the
# 1,000 held-out seeds.
#
#   bench/dagger-train.sh [MINUTES] [OUT_DIR] [BUILD_DIR]
#
# Defaults: 60 minutes, /tmp/delve-bc (the dataset is shared with
# bc-train.sh), build-python (cmake --workflow --preset python). Writes
# OUT_DIR/dagger.npz, dagger.png, dagger-train.log (the training's lines:
# updates, samples learned and states labelled a second, loss, accuracy on
# all the batch and on the network's own states, validation wins),
# dagger-fresh.txt (with the fresh seeds, to play them again) and
# dagger-benchmark.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-60}
out=${2:-/tmp/delve-bc}
build=${3:-build-python}
lab=$build/delve-lab
[ -x "$lab" ] && [ -d "$build/python/delve" ] || {
  echo "dagger-train.sh: build first: cmake --workflow --preset python" >&2
  exit 2
}
/usr/bin/python3 -c 'import torch, matplotlib' 2>/dev/null || {
  echo "dagger-train.sh: needs python3-torch and python3-matplotlib (scripts/install-deps.sh)" >&2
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

echo "== DAgger for $minutes minutes (log: $out/dagger-train.log)"
SECONDS=0
/usr/bin/python3 -m delve.baselines.dagger train "$dataset" --minutes "$minutes" \
  --out "$out/dagger.npz" --curve "$out/dagger.png" | tee "$out/dagger-train.log"
echo "training took $SECONDS s with its evaluations"

agents=(--agent dagger --weights "$out/dagger.npz" --agent planner)
[ -f "$out/bc.npz" ] && agents+=(--agent bc --weights "$out/bc.npz")
echo "== the benchmark on 1,000 fresh seeds: ${agents[*]}"
SECONDS=0
/usr/bin/python3 -m delve.benchmark "${agents[@]}" --fresh 1000 --losses |
  tee "$out/dagger-fresh.txt"
echo "played in $SECONDS s"

echo "== the benchmark on the 1,000 held-out seeds"
SECONDS=0
/usr/bin/python3 -m delve.benchmark --agent dagger --weights "$out/dagger.npz" |
  tee "$out/dagger-benchmark.txt"
echo "played in $SECONDS s"
