#!/usr/bin/env python3
"""scripts/check-layers.py on a scratch repository: an engine library that
includes a library above it, a front end's file, or a folder that is no
library is named, file and line, and fails the check; what the layers allow
passes it.

Usage: layers_test.py CHECK_SCRIPT
"""
import os
import subprocess
import sys
import tempfile

# (path, text): each must be reported on its first line.
FORBIDDEN = [
    ("src/game/a.cpp", '#include "recording/format.h"'),  # the game is below recordings
    ("src/rules/b.h", '#include "base/thread_pool.h"'),
    ("src/bots/c.cpp", '#include "solver/solver.h"'),  # siblings, not layers
    ("src/solver/d.cpp", '#include "env/batch.h"'),
    ("src/env/e.cpp", '#include "lab/cli/options.h"'),  # a front end's
    ("src/base/f.h", '#include "game/game_state.h"'),
    ("src/newlib/g.cpp", '#include "game/io.h"'),  # a folder with no layer yet
    ("src/recording/h.cpp", '  #  include "python/module.h"'),
]
# (path, text): each must pass.
ALLOWED = [
    ("src/game/driver.cpp", '#include "game/io.h"\n#include "rules/turn.h"\n#include <vector>'),
    ("src/game/version.cpp", '#include "game/version.h"'),
    ("src/env/batch.cpp", '#include "bots/view.h"\n#include "solver/solver.h"\n'
                          '#include "recording/replay.h"\n#include "base/number_rule.h"'),
    ("src/bots/view.cpp", '#include "grid/paths.h"\n#include "base/thread_pool.h"'),
    ("lab/commands/sim.cpp", '#include "lab/cli/options.h"\n#include "bots/play.h"'),
    ("python/module.cpp", '#include "env/env.h"\n#include <pybind11/numpy.h>'),
    ("app/main.cpp", '#include "platform/console.h"'),
    ("src/env/commented.cpp", '// #include "lab/cli/options.h"'),
    ("tests/bots/t.cpp", '#include "lab/report/summary.h"'),  # tests may use anything
]


def repository(root, files):
    subprocess.run(["git", "init", "-q", root], check=True)
    for path, text in files:
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as out:
            out.write(text + "\n")
    subprocess.run(["git", "-C", root, "add", "--"] + [path for path, _ in files], check=True)


def check(script, root):
    return subprocess.run([sys.executable, script, root], capture_output=True, text=True,
                          timeout=60)


def main(script):
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        bad = os.path.join(scratch, "bad")
        repository(bad, FORBIDDEN + ALLOWED)
        run = check(script, bad)
        if run.returncode != 1:
            failures.append(f"forbidden includes: status {run.returncode}, expected 1\n{run.stderr}")
        reported = set(line.split(": ", 1)[0] for line in run.stdout.splitlines())
        for path, _ in FORBIDDEN:
            if f"{path}:1" not in reported:
                failures.append(f"{path}: not reported; reported {sorted(reported)}")
        for path, _ in ALLOWED:
            if any(where.startswith(path + ":") for where in reported):
                failures.append(f"{path}: reported, but it is allowed")

        good = os.path.join(scratch, "good")
        repository(good, ALLOWED)
        run = check(script, good)
        if run.returncode != 0 or "clean" not in run.stdout:
            failures.append(f"allowed includes: status {run.returncode}, expected 0\n"
                            f"{run.stdout}{run.stderr}")
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
