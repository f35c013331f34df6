#!/usr/bin/env python3
"""A command whose threads the system will not start (here: too little
address space for their stacks) says so in one line and ends with status 7,
leaving the file that was in the place of its output as it was and no file
of its own behind. Never an abort (status 134).

Usage: threads_refused.py DELVE_LAB WORK_DIR [--dataset]
"""
import os
import resource
import shutil
import subprocess
import sys

LAB, WORK = (os.path.abspath(arg) for arg in sys.argv[1:3])
DATASET = "--dataset" in sys.argv[3:]
THREADS_REFUSED = 7
ADDRESS_SPACE = 400 << 20  # bytes: room for the command, not for 256 stacks of threads
PRECIOUS = b"precious, not to be replaced\n"

# name, the command's arguments, the file in the place of its output (or None)
CASES = [
    ("stats", ["stats", "--count", "10", "--jobs", "256", "--floor", "1"], None),
    ("stats with a report", ["stats", "--count", "10", "--jobs", "200", "--report", "page.html"],
     "page.html"),
    ("sim with a CSV", ["sim", "--games", "300", "--jobs", "256", "--csv", "games.csv"],
     "games.csv"),
]
if DATASET:
    CASES.append(("dataset", ["dataset", "--seeds", "1-50", "--jobs", "256", "--out", "games.db"],
                  "games.db"))


THREAD_STACK = 8 << 20  # bytes: glibc gives each thread a stack of the stack limit


def limit_address_space():
    _, hard = resource.getrlimit(resource.RLIMIT_STACK)
    stack = THREAD_STACK if hard == resource.RLIM_INFINITY else min(THREAD_STACK, hard)
    resource.setrlimit(resource.RLIMIT_STACK, (stack, hard))
    resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE, ADDRESS_SPACE))


def main():
    failures = 0
    for name, args, output in CASES:
        shutil.rmtree(WORK, ignore_errors=True)
        os.makedirs(WORK)
        if output is not None:
            with open(os.path.join(WORK, output), "wb") as f:
                f.write(PRECIOUS)
        run = subprocess.run([LAB] + args, cwd=WORK, stdin=subprocess.DEVNULL,
                             capture_output=True, preexec_fn=limit_address_space)
        stderr = run.stderr.decode(errors="replace")
        command = args[0]
        threads = args[args.index("--jobs") + 1]
        want = f"delve-lab {command}: cannot start {threads} threads: "
        problems = []
        if run.returncode != THREADS_REFUSED:
            problems.append(f"exit status {run.returncode}, not {THREADS_REFUSED}")
        lines = stderr.splitlines()
        if len(lines) != 1 or not lines[0].startswith(want) or "--jobs" not in lines[0][len(want):]:
            problems.append(f"standard error is not one line '{want}REASON; ...--jobs': {stderr!r}")
        left = sorted(os.listdir(WORK))
        if left != ([output] if output else []):
            problems.append(f"files left: {left}")
        if output is not None:
            with open(os.path.join(WORK, output), "rb") as f:
                if f.read() != PRECIOUS:
                    problems.append(f"{output} was changed")
        print(("FAIL " if problems else "ok   ") + name)
        for problem in problems:
            print("     " + problem)
        failures += bool(problems)
    shutil.rmtree(WORK, ignore_errors=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
