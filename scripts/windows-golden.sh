#!/usr/bin/env bash
# Cross-compiles delve and delve-lab for Windows with MinGW-w64 (preset
# windows-cross) and plays the golden games with the .exe under Wine,
# comparing byte for byte with the same stored files as the native tests.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset windows-cross --fresh >/dev/null
cmake --build --preset windows-cross

wine=/usr/lib/wine/wine64
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEPREFIX="$PWD/build-windows/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no .NET or browser engine to install
echo "== preparing the Wine prefix"
timeout 300 "$wine" cmd /c exit >/dev/null 2>&1 || true
# One Wine server for all the runs, stopped however this script ends.
"$wineserver" -p 60 || true
trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT

failed=0
games=0
while read -r name seed status; do
  case "$name" in '' | '#'*) continue ;; esac
  games=$((games + 1))
  timeout 300 python3 tests/golden/check_golden.py "$name" build-windows/delve-lab.exe "$wine" ||
    failed=$((failed + 1))
done <tests/golden/games.txt

# delve.exe itself: no keys at all ends the game at once with status 1 after
# the first screen, whose status line is always the same.
status=0
timeout 60 "$wine" build-windows/delve.exe </dev/null >build-windows/delve-devnull.out || status=$?
if [ "$status" -eq 1 ] && [ "$(tail -n 1 build-windows/delve-devnull.out)" = "1F L9 E*********+" ] &&
  [ "$(wc -l <build-windows/delve-devnull.out)" -eq 23 ]; then
  echo "delve.exe < /dev/null: first screen, then status 1"
else
  echo "delve.exe < /dev/null: status $status, or not exactly one screen" >&2
  failed=$((failed + 1))
fi
echo "$((games + 1 - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
