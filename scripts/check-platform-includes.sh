#!/usr/bin/env bash
# Only src/platform/ talks to the operating system: the game, the executables
# and the lab are portable C++ and build for every platform unchanged. This
# fails, naming each file and line, when a source file under src/ (outside
# src/platform/), app/, lab/ or python/ includes a POSIX or Windows header. tests/,
# fuzz/ and bench/ may: they drive real terminals and processes.
#
# Usage: check-platform-includes.sh [REPOSITORY]   (this one by default)
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

headers='unistd|termios|poll|signal|fcntl|windows|conio|io|sys/[^>"]+'
pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($headers)\\.h[>\"]"

# Tracked files and new ones not yet added, as the other static checks see them.
files=()
while IFS= read -r file; do
  [ -f "$file" ] && files+=("$file")
done < <(git ls-files --cached --others --exclude-standard -- src app lab python |
  grep -v '^src/platform/' | grep -E '\.(c|cc|cpp|cxx|h|hh|hpp|hxx|inl|ipp|in)$' | sort -u)

if [ ${#files[@]} -eq 0 ]; then
  echo "platform includes: no sources found" >&2
  exit 1
fi
# grep: 0 found some, 1 found none, 2 could not read.
status=0
found=$(grep -nHiE "$pattern" -- "${files[@]}") || status=$?
if [ "$status" -gt 1 ]; then
  exit "$status"
fi
if [ -n "$found" ]; then
  printf '%s\n' "$found" | sed -E 's/^([^:]+:[0-9]+):[[:space:]]*/\1: /'
  echo "platform includes: only src/platform/ may include POSIX or Windows headers" >&2
  exit 1
fi
echo "platform includes: clean (${#files[@]} files)"
