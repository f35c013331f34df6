#!/usr/bin/env python3
"""scripts/check-platform-includes.sh on a scratch repository: every way of
including a POSIX or Windows header outside src/platform/ is named, file and
line, and fails the check; what is allowed passes it.

Usage: platform_includes_test.py CHECK_SCRIPT
"""
import os
import subprocess
import sys
import tempfile

# (path, line): each must be reported.
FORBIDDEN = [
    ("src/game/a.cpp", "#include <unistd.h>"),
    ("src/rules/b.cpp", "#include<poll.h>"),
    ("src/dungeon/c.h", "  #  include <termios.h>"),
    ("app/d.cpp", "#include <sys/ioctl.h>"),
    ("app/e.cpp", '#include "signal.h"'),
    ("lab/f.cpp", "#include <Windows.h>"),
    ("lab/g.h", "#include <conio.h>"),
    ("lab/h.cpp", "#include <io.h>"),
    ("python/i.cpp.in", "#include <fcntl.h>"),
    ("src/input/j.cpp", "#include <sys/types.h>"),
]
# A file not yet added to git is checked as well.
UNTRACKED = ("src/game/new.cpp", "#include <unistd.h>")
# Each must pass.
ALLOWED = [
    ("src/platform/platform/console_posix.cpp", "#include <unistd.h>\n#include <sys/ioctl.h>"),
    ("src/platform/platform/console_windows.cpp", "#include <windows.h>\n#include <io.h>"),
    ("tests/pty_test.cpp", "#include <termios.h>"),
    ("fuzz/harness.cpp", "#include <unistd.h>"),
    ("bench/bench.cpp", "#include <sys/time.h>"),
    ("src/game/io.cpp", '#include "game/io.h"\n#include <iostream>'),
    ("src/game/signals.cpp", "#include <csignal>\n#include <cstdio>"),
    ("src/game/commented.cpp", "// #include <unistd.h>\n/* #include <windows.h> */"),
    ("lab/named.cpp", '#include "lab/sys/thing.h"\n#include <signal_names.h>'),
    ("lab/notes.md", "#include <unistd.h>"),
]


def repository(root, files, untracked=()):
    subprocess.run(["git", "init", "-q", root], check=True)
    for path, text in list(files) + list(untracked):
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as out:
            out.write(text + "\n")
    subprocess.run(["git", "-C", root, "add", "--"] + [path for path, _ in files], check=True)


def check(script, root):
    return subprocess.run(["bash", script, root], capture_output=True, text=True, timeout=60)


def main(script):
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        bad = os.path.join(scratch, "bad")
        repository(bad, FORBIDDEN + ALLOWED, untracked=[UNTRACKED])
        run = check(script, bad)
        if run.returncode != 1:
            failures.append(f"forbidden includes: status {run.returncode}, expected 1\n{run.stderr}")
        reported = set(line.split(": ", 1)[0] for line in run.stdout.splitlines())
        for path, _ in FORBIDDEN + [UNTRACKED]:
            if f"{path}:1" not in reported:
                failures.append(f"{path}: not reported; reported {sorted(reported)}")
        for path, _ in ALLOWED:
            if any(where.startswith(path + ":") for where in reported):
                failures.append(f"{path}: reported, but it is allowed")

        good = os.path.join(scratch, "good")
        repository(good, ALLOWED + [("src/game/gone.cpp", "#include <cstdio>")])
        os.unlink(os.path.join(good, "src/game/gone.cpp"))  # deleted, not yet committed
        run = check(script, good)
        if run.returncode != 0 or "clean" not in run.stdout:
            failures.append(f"allowed includes: status {run.returncode}, expected 0\n"
                            f"{run.stdout}{run.stderr}")
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
