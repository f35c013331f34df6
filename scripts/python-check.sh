#!/usr/bin/env bash
# The Python module: builds preset python (the module delve and delve-lab,
# in build-python/) and runs the module's tests (tests/python/, pytest with
# /usr/bin/python3) through CTest; then installs the package from this clone
# as a user would, `pip install --no-build-isolation .`, into a fresh venv
# that sees Debian's numpy and pytest (--system-site-packages), with no
# package index, and runs the Gymnasium contract tests against the installed
# module.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset python --fresh

venv=$(mktemp -d)
trap 'rm -rf "$venv"' EXIT
echo "== pip install --no-build-isolation . (into a venv)"
/usr/bin/python3 -m venv --system-site-packages "$venv"
PIP_NO_INDEX=1 DELVE_BUILD_JOBS=2 "$venv/bin/pip" install --quiet --no-build-isolation .
# From the tests' folder, so that the package comes from the venv, not the clone.
(cd tests/python && export PYTHONDONTWRITEBYTECODE=1 && "$venv/bin/python" -c \
  'import delve, sys; sys.exit(0 if delve.__file__.startswith(sys.prefix) else "delve is not the installed one: " + delve.__file__)' &&
  "$venv/bin/python" -m pytest -q -p no:cacheprovider test_contract.py)
echo "python: the module's tests passed, and pip installed it"
