#!/usr/bin/env bash
# Builds the recording fuzzer with clang and runs it for SECONDS (default 60),
# starting from the seed corpus. New inputs go to build-fuzz/corpus, crashes
# to build-fuzz/ (crash-*), so the stored corpus stays as it is.
#   fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target recording_fuzz
mkdir -p build-fuzz/corpus
./build-fuzz/recording_fuzz -max_total_time="$seconds" -max_len=8192 -timeout=10 \
  -artifact_prefix=build-fuzz/ build-fuzz/corpus fuzz/corpus/recording
