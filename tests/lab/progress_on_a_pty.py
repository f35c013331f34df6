#!/usr/bin/env python3
"""Runs the lab's long commands (sim, stats) with standard error on a
pseudo-terminal: the one progress bar, with the time left, shows there and is
cleared at the end, and standard output carries the same figures as a run
without a terminal, whose standard error stays empty.

Usage: progress_on_a_pty.py DELVE_LAB
"""
import os
import re
import select
import subprocess
import sys
import time

LAB = sys.argv[1]
# Enough work for the bar to be drawn many times (every 200 ms) even in a
# fast build, little enough that a sanitized build on a loaded machine is
# done in seconds: (arguments, what the bar counts, how many).
CASES = [
    (["sim", "--bot", "runner", "--games", "4000", "--seed", "5", "--jobs", "2"], "games", 4000),
    (["stats", "--count", "40000", "--jobs", "2"], "floors", 9 * 40000),
]
TIMEOUT = 300  # seconds for each run; only a guard against hangs


def figures(summary):
    return summary.split("\nspeed")[0]


class GaveUp(Exception):
    pass


def give_up(run, what):
    run.kill()
    run.wait()
    raise GaveUp(what)


def check(args, unit, total):
    leader, follower = os.openpty()
    run = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=follower, stdin=subprocess.DEVNULL)
    os.close(follower)
    deadline = time.monotonic() + TIMEOUT
    bar = b""
    while True:
        ready, _, _ = select.select([leader], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            give_up(run, "the run on a terminal did not finish in %d s: %r" % (TIMEOUT, bar[-80:]))
        try:
            chunk = os.read(leader, 4096)
        except OSError:  # the terminal closed with the last writer
            break
        if not chunk:
            break
        bar += chunk
    try:
        out = run.communicate(timeout=max(0.0, deadline - time.monotonic()))[0].decode()
    except subprocess.TimeoutExpired:
        give_up(run, "the run on a terminal closed it but did not end in %d s" % TIMEOUT)
    status = run.returncode
    os.close(leader)

    try:
        plain = subprocess.run(args, capture_output=True, text=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return ["the run without a terminal did not finish in %d s" % TIMEOUT]

    failures = []
    if status != 0:
        failures.append("exit status %d on a terminal" % status)
    text = bar.decode(errors="replace")
    if not re.search(r"\r\[#* *\] +\d+%% \d+/%d %s, (\d+s|--) left" % (total, unit), text):
        failures.append("no progress bar on the terminal: %r" % text[:200])
    if not text.endswith("\r\033[K"):
        failures.append("the bar is not cleared at the end: %r" % text[-40:])
    if plain.stderr != "":
        failures.append("standard error without a terminal is not empty: %r" % plain.stderr[:200])
    if figures(out) != figures(plain.stdout) or not out:
        failures.append("the summaries differ:\n%s\n---\n%s" % (out, plain.stdout))
    return failures


failures = []
for args, unit, total in CASES:
    try:
        found = check([LAB] + args, unit, total)
    except GaveUp as error:
        found = [str(error)]
    failures += ["%s: %s" % (args[0], failure) for failure in found]
for failure in failures:
    print("FAIL: " + failure)
sys.exit(1 if failures else 0)
