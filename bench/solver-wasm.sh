#!/usr/bin/env bash
# Par of the day computed in the page instead of read from its table: the
# solver library (src/solver, with the game library it searches) built to
# WebAssembly by emcc around bench/solver_wasm.cpp, and one day's par timed
# as the lab's table computes it (solve_seed at SCORE_STATES): natively
# with the same harness and flags, for scale; under Node; and in headless
# Chromium, as it is and with the CPU slowed 4 times (Lighthouse's phone);
# with the size of the .wasm and its glue, raw and gzipped. Figures only:
# the page does not ship it (docs/browser.md, par of the day).
#
#   bench/solver-wasm.sh [SEED]    (default 20261214; needs emcc, node, chromium,
#                                   and `npm ci` in web/ for puppeteer-core)
set -euo pipefail
cd "$(dirname "$0")/.."
seed=${1:-20261214}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

version=$(sed -n 's/^project(delve VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
mkdir -p "$out/include/game"
sed "s/@PROJECT_VERSION@/$version/" src/game/game/version.h.in >"$out/include/game/version.h"
sources=(src/game/game/*.cpp src/game/dungeon/*.cpp src/game/input/*.cpp src/game/rules/*.cpp
  src/grid/grid/*.cpp src/solver/solver/*.cpp bench/solver_wasm.cpp)
includes=(-Isrc/game -Isrc/base -Isrc/grid -Isrc/solver -I"$out/include")
flags=(-std=c++20 -O3 -DNDEBUG)

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
echo "== native: g++ ${flags[*]}"
g++ "${flags[@]}" "${includes[@]}" "${sources[@]}" -o "$out/solver"
/usr/bin/time -f "  %e s of wall time, %U s of user time, %M KB at most" "$out/solver" "$seed"

# The game ends a death by throwing GameOver, which the solver catches: in
# WebAssembly, as WebAssembly's own exceptions (EH=-fexceptions for
# Emscripten's older ones, through JavaScript, as the page's game has them).
eh=("${EH:--fwasm-exceptions}")
if [ "${eh[0]}" = -fexceptions ]; then eh+=(-sDISABLE_EXCEPTION_CATCHING=0); fi
echo "== WebAssembly: emcc ${flags[*]} ${eh[*]}"
# Debian's emcc minifies its JavaScript with Debian's acorn, which a Node of
# another origin does not look for.
NODE_PATH=${NODE_PATH:-/usr/share/nodejs} emcc "${flags[@]}" "${eh[@]}" "${includes[@]}" "${sources[@]}" -o "$out/solver.js" \
  -sMODULARIZE -sEXPORT_NAME=createSolver -sENVIRONMENT=web,worker,node -sALLOW_MEMORY_GROWTH \
  -sINVOKE_RUN=0 -sEXPORTED_FUNCTIONS=_main,_delve_bench_par -sEXPORTED_RUNTIME_METHODS=ccall
node bench/solver-wasm.mjs "$out" "$seed"
