#!/usr/bin/env bash
# Installs what scripts/test.sh needs and this machine lacks: GoogleTest and
# Python for the tests, SQLite for the lab's datasets, pybind11, Python's headers, numpy, pytest, Hypothesis,
# cloudpickle, pip and venv for the Python module, PyTorch, matplotlib and
# OpenBLAS for its learning baseline (all from Debian, for /usr/bin/python3), clang and its tools for the static checks and the
# fuzzer, MinGW-w64 and Wine for the Windows build, Emscripten, Node, npm
# and Chromium for the browser build and the page tests, GNU parallel for
# the lab's split runs, and what builds and checks the packages (dpkg-dev,
# lintian, mandoc, bash-completion).
#
# On Debian and Ubuntu it runs apt-get, as root or through sudo. Elsewhere it
# names the Debian packages that are missing and exits with status 1.
# Playing needs none of this: only a C++20 compiler and CMake.
set -euo pipefail

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v python3 >/dev/null || need+=(python3)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/gmock/gmock.h ] || need+=(libgmock-dev)
# The Python module (scripts/python-check.sh): built with pybind11 for
# Debian's /usr/bin/python3, tested with pytest and Hypothesis, installed
# with pip in a venv; the Gymnasium the tests run (third_party/gymnasium/)
# needs cloudpickle and typing-extensions.
# The learning baselines (delve.baselines.bc and .dagger, tests/python/test_bc.py
# and test_dagger.py) train with PyTorch and draw their curves with matplotlib; OpenBLAS makes Debian's
# torch's matrix products about ten times faster than the reference BLAS.
for package in pybind11-dev python3-dev python3-numpy python3-pytest python3-setuptools \
  python3-wheel python3-pip python3-venv python3-hypothesis python3-cloudpickle \
  python3-typing-extensions python3-torch python3-matplotlib libopenblas0-pthread; do
  dpkg -s "$package" >/dev/null 2>&1 || need+=("$package")
done
# The lab writes its datasets with SQLite; the docs query them with sqlite3.
dpkg -s libsqlite3-dev >/dev/null 2>&1 || need+=(libsqlite3-dev)
command -v sqlite3 >/dev/null || need+=(sqlite3)
# Static checks, fuzzing (libFuzzer and the sanitizers' runtimes), and the
# Windows cross build run under Wine.
command -v clang++ >/dev/null || need+=(clang)
command -v clang-tidy >/dev/null || need+=(clang-tidy)
command -v clang-format >/dev/null || need+=(clang-format)
command -v cppcheck >/dev/null || need+=(cppcheck)
dpkg -s libclang-rt-14-dev >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64)
[ -x /usr/lib/wine/wine64 ] || need+=(wine64)
# The browser build (scripts/web-check.sh): Emscripten, Node and npm for the
# page's packages, Chromium for the page tests and the lab's report pages,
# and a monospace font for them. The lab's split runs use GNU parallel.
command -v emcc >/dev/null || need+=(emscripten)
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
command -v chromium >/dev/null || need+=(chromium)
dpkg -s fonts-dejavu-core >/dev/null 2>&1 || need+=(fonts-dejavu-core)
command -v parallel >/dev/null || need+=(parallel)
# The packages: dpkg-shlibdeps works out the .deb's dependencies, lintian
# checks it, mandoc lints the manual pages, bash-completion loads the
# installed completion of delve-lab.
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v lintian >/dev/null || need+=(lintian)
command -v mandoc >/dev/null || need+=(mandoc)
[ -f /usr/share/bash-completion/bash_completion ] || need+=(bash-completion)

if [ ${#need[@]} -eq 0 ]; then
  exit 0
fi
if ! command -v apt-get >/dev/null; then
  echo "install-deps.sh: missing: ${need[*]} (Debian package names; install them," \
    "or their equivalents on this system, and run again)" >&2
  exit 1
fi
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "install-deps.sh: missing: ${need[*]}; run as root, or install sudo, to install them" >&2
  exit 1
fi
echo "== installing ${need[*]}"
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
