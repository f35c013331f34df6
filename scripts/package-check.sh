#!/usr/bin/env bash
# Builds what a player downloads and checks each one as a player gets it:
#   - `cmake --install` of the play build: the files, where they belong;
#   - the .tar.gz (preset tgz): its files, and a golden game from it;
#   - the .deb (preset deb): its files and fields, lintian with no error or
#     warning, then installed with dpkg -i, the golden games played through
#     /usr/games/delve-lab and /usr/games/delve, the manual pages and the
#     bash completion found where they belong, and removed with dpkg -r;
#   - the Windows .zip (preset windows-zip): its files.
# Needs root, or sudo, for dpkg -i and dpkg -r; leaves nothing installed.
# Ends with "package checks: N passed, 0 failed"; any failure stops it with
# a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
passed=0
ok() {
  echo "ok: $*"
  passed=$((passed + 1))
}
fail() {
  echo "package-check.sh: $*" >&2
  exit 1
}
# same_files WHAT EXPECTED_FILE ACTUAL_FILE: both lists, sorted, are equal.
same_files() {
  if diff -u <(sort "$2") <(sort "$3"); then
    ok "$1: $(wc -l <"$3") files, as expected"
  else
    fail "$1: not the expected files (- expected, + found)"
  fi
}

scratch=$(mktemp -d)
installed=""
as_root=()
cleanup() {
  if [ -n "$installed" ]; then "${as_root[@]}" dpkg -r delve >/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# --- cmake --install, and the .tar.gz -------------------------------------
echo "== the play build, installed and packed (preset tgz)"
cmake --workflow --preset tgz --fresh >"$scratch/tgz.log" 2>&1 || {
  cat "$scratch/tgz.log"
  fail "cmake --workflow --preset tgz failed"
}
version=$(build/delve-lab --version | awk '{print $2}')
cat >"$scratch/unix-files" <<END
bin/delve
bin/delve-lab
share/bash-completion/completions/delve-lab
share/doc/delve/LICENSE
share/doc/delve/README.md
share/man/man6/delve-lab.6
share/man/man6/delve.6
END
cmake --install build --prefix "$scratch/prefix" >/dev/null
(cd "$scratch/prefix" && find . -type f | sed 's|^\./||') >"$scratch/found"
same_files "cmake --install --prefix" "$scratch/unix-files" "$scratch/found"
cmp -s man/delve-lab.6 "$scratch/prefix/share/man/man6/delve-lab.6" &&
  cmp -s completion/delve-lab.bash "$scratch/prefix/share/bash-completion/completions/delve-lab" ||
  fail "cmake --install: the manual page or the completion is not the repository's"

tgz=build/delve-$version-Linux.tar.gz
[ -f "$tgz" ] || fail "no $tgz"
sed "s|^|delve-$version-Linux/|" "$scratch/unix-files" >"$scratch/want"
cmake -E tar tf "$tgz" | grep -v '/$' >"$scratch/found"
same_files "$tgz" "$scratch/want" "$scratch/found"
(cd "$scratch" && cmake -E tar xf "$root/$tgz")
python3 tests/golden/check_golden.py victory "$scratch/delve-$version-Linux/bin/delve-lab" >/dev/null ||
  fail "$tgz: its delve-lab does not play the golden victory"
ok "$tgz: its delve-lab plays the golden victory"

# --- the .deb ---------------------------------------------------------------
echo "== the Debian package (preset deb)"
cmake --workflow --preset deb --fresh >"$scratch/deb.log" 2>&1 || {
  cat "$scratch/deb.log"
  fail "cmake --workflow --preset deb failed"
}
arch=$(dpkg --print-architecture)
deb=build-deb/delve_${version}_$arch.deb
[ -f "$deb" ] || fail "no $deb"
cat >"$scratch/want" <<END
./usr/games/delve
./usr/games/delve-lab
./usr/share/bash-completion/completions/delve-lab
./usr/share/doc/delve/README.md.gz
./usr/share/doc/delve/changelog.gz
./usr/share/doc/delve/copyright
./usr/share/man/man6/delve-lab.6.gz
./usr/share/man/man6/delve.6.gz
END
dpkg-deb -c "$deb" | awk '$1 ~ /^-/ {print $6}' >"$scratch/found"
same_files "$deb" "$scratch/want" "$scratch/found"
for field in Package=delve Version="$version" Architecture="$arch" Section=games; do
  [ "$(dpkg-deb -f "$deb" "${field%%=*}")" = "${field#*=}" ] || fail "$deb: $field expected"
done
depends=$(dpkg-deb -f "$deb" Depends)
# The C library, and Debian's SQLite for delve-lab's datasets.
[[ $depends =~ ^libc6\ \(\>=\ [0-9.]+\),\ libsqlite3-0\ \(\>=\ [0-9.]+\)$ ]] ||
  fail "$deb: depends on '$depends', not on libc6 and libsqlite3-0 alone"
ok "$deb: package delve $version, $arch, section games, depends on $depends"

echo "== lintian $deb"
lintian --fail-on error,warning --info "$deb" || fail "lintian reports errors or warnings"
ok "lintian: no error, no warning"

# --- installed ----------------------------------------------------------------
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || fail "dpkg -i needs root: run as root, or install sudo"
  as_root=(sudo)
fi
if dpkg -s delve >/dev/null 2>&1; then
  fail "a package delve is installed already; remove it first (dpkg -r delve)"
fi
echo "== dpkg -i $deb"
installed=yes
"${as_root[@]}" dpkg -i "$deb" >/dev/null
[ "$(/usr/games/delve-lab --version)" = "delve-lab $version" ] || fail "/usr/games/delve-lab --version"
ok "installed: /usr/games/delve-lab --version says $version"

cc -O2 -shared -fPIC -o "$scratch/fixed_clock.so" bench/fixed_clock.c
while read -r name seed status; do
  case "$name" in '' | '#'*) continue ;; esac
  python3 tests/golden/check_golden.py "$name" /usr/games/delve-lab >/dev/null ||
    fail "/usr/games/delve-lab: golden game $name"
  # delve itself, its clock fixed to the seed: the same game.
  got=0
  env LD_PRELOAD="$scratch/fixed_clock.so" FIXED_CLOCK="$seed" /usr/games/delve \
    <"tests/golden/$name.keys" >"$scratch/$name.out" || got=$?
  cmp -s "$scratch/$name.out" "tests/golden/$name.out" && [ "$got" -eq "$status" ] ||
    fail "/usr/games/delve, seed $seed: not the golden game $name (status $got, expected $status)"
  ok "installed: golden game $name through /usr/games/delve-lab and /usr/games/delve"
done <tests/golden/games.txt

for page in delve delve-lab; do
  gzip -dc "/usr/share/man/man6/$page.6.gz" | cmp -s - "man/$page.6" ||
    fail "/usr/share/man/man6/$page.6.gz is not man/$page.6"
done
gzip -dc /usr/share/doc/delve/README.md.gz | cmp -s - README.md || fail "/usr/share/doc/delve/README.md.gz is not README.md"
ok "installed: the manual pages in /usr/share/man/man6, the README in /usr/share/doc/delve"
loaded=$(bash -c '. /usr/share/bash-completion/bash_completion
  __load_completion delve-lab && complete -p delve-lab')
[ "$loaded" = "complete -F _delve_lab delve-lab" ] || fail "bash-completion does not load delve-lab's: '$loaded'"
ok "installed: bash-completion loads the completion of delve-lab"

echo "== dpkg -r delve"
"${as_root[@]}" dpkg -r delve >/dev/null
installed=""
! dpkg -s delve >/dev/null 2>&1 && [ ! -e /usr/games/delve ] && [ ! -e /usr/share/doc/delve ] ||
  fail "dpkg -r delve left it behind"
ok "removed: nothing of delve is left"

# --- the Windows .zip -----------------------------------------------------------
echo "== the Windows zip (preset windows-zip)"
cmake --workflow --preset windows-zip >"$scratch/zip.log" 2>&1 || {
  cat "$scratch/zip.log"
  fail "cmake --workflow --preset windows-zip failed"
}
zip=build-windows/delve-$version-win64.zip
[ -f "$zip" ] || fail "no $zip"
printf "delve-$version-win64/%s\n" delve.exe delve-lab.exe README.md LICENSE.txt >"$scratch/want"
cmake -E tar tf "$zip" | grep -v '/$' >"$scratch/found"
same_files "$zip" "$scratch/want" "$scratch/found"
(cd "$scratch" && cmake -E tar xf "$root/$zip")
for exe in delve delve-lab; do
  [ "$(head -c 2 "$scratch/delve-$version-win64/$exe.exe")" = MZ ] || fail "$zip: $exe.exe is no Windows program"
done
cmp -s LICENSE "$scratch/delve-$version-win64/LICENSE.txt" || fail "$zip: LICENSE.txt is not LICENSE"
ok "$zip: two Windows programs, the README and the licence"

echo "package checks: $passed passed, 0 failed"
