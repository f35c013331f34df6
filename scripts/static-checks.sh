#!/usr/bin/env bash
# Static checks on our own code: the operating system's headers only in
# src/platform/platform/ (scripts/check-platform-includes.sh), clang-format (the
# layout), clang-tidy (.clang-tidy) and cppcheck (options here, suppressions
# in scripts/cppcheck-suppressions.txt). Exits non-zero on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."

# Our sources: everything tracked or new under these folders, except the
# Windows console, which needs the Windows headers (the MinGW build checks it).
# The browser's files (the web console and its entry points) are built by
# Emscripten only, so they are checked below with flags of their own.
mapfile -t sources < <(git ls-files --cached --others --exclude-standard \
  'src/*.cpp' 'src/*.h' 'app/*.cpp' 'lab/*.cpp' 'lab/*.h' 'tests/*.cpp' 'tests/*.h' \
  'fuzz/*.cpp' 'bench/*.cpp' 'python/*.cpp' | grep -v 'console_windows' | sort -u)
web_units=(src/platform/platform/console_web.cpp app/delve_web.cpp)
mapfile -t units < <(printf '%s\n' "${sources[@]}" | grep '\.cpp$' | grep -v '^bench/' |
  grep -vxF -f <(printf '%s\n' "${web_units[@]}"))
web_flags=(-std=c++20 -fexceptions -Isrc/game -Isrc/platform -Isrc/recording -Ibuild-check/src/game/include)

echo "== platform includes"
scripts/check-platform-includes.sh

echo "== clang-format (${#sources[@]} files)"
clang-format --dry-run -Werror "${sources[@]}"

# A compile database from clang, with every optional target that is ours.
echo "== configure build-check"
cmake -S . -B build-check -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DDELVE_FUZZ=ON -DDELVE_SANITIZE=ON -DDELVE_TESTS=ON -DDELVE_PYTHON=ON \
  -DPython3_EXECUTABLE=/usr/bin/python3 --fresh >/dev/null

echo "== clang-tidy (${#units[@]} files)"
printf '%s\n' "${units[@]}" | xargs -P 2 -n 4 clang-tidy -p build-check --quiet 2>/dev/null
echo "== clang-tidy, the browser's files (${#web_units[@]})"
clang-tidy --quiet "${web_units[@]}" -- "${web_flags[@]}" 2>/dev/null

echo "== cppcheck"
cppcheck --project=build-check/compile_commands.json --std=c++20 \
  --enable=warning,style,performance,portability \
  --library=posix --library=googletest \
  --suppressions-list=scripts/cppcheck-suppressions.txt --inline-suppr \
  --error-exitcode=1 --quiet \
  --template='{file}:{line}: {severity} ({id}): {message}'
cppcheck --std=c++20 -Isrc/game -Isrc/platform -Isrc/recording -Ibuild-check/src/game/include --enable=warning,style,performance,portability \
  --suppressions-list=scripts/cppcheck-suppressions.txt --inline-suppr \
  --error-exitcode=1 --quiet \
  --template='{file}:{line}: {severity} ({id}): {message}' "${web_units[@]}"
echo "static checks: clean"
