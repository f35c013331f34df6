#!/usr/bin/env python3
"""Runs delve-lab sim with standard error on a pseudo-terminal: a progress
bar with the time left shows there, and standard output carries the same
summary as a run without a terminal.

Usage: progress_on_a_pty.py DELVE_LAB
"""
import os
import re
import select
import subprocess
import sys
import time

LAB = sys.argv[1]
# Enough games for the bar to be drawn many times (every 200 ms) even in a
# fast build, few enough that a sanitized build on a loaded machine is done
# in seconds.
GAMES = 4000
ARGS = [LAB, "sim", "--bot", "runner", "--games", str(GAMES), "--seed", "5", "--jobs", "2"]
TIMEOUT = 300  # seconds for each run; only a guard against hangs


def figures(summary):
    return summary.split("\nspeed")[0]


def give_up(run, what):
    run.kill()
    run.wait()
    print("FAIL: " + what)
    sys.exit(1)


leader, follower = os.openpty()
run = subprocess.Popen(ARGS, stdout=subprocess.PIPE, stderr=follower, stdin=subprocess.DEVNULL)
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
    plain = subprocess.run(ARGS, capture_output=True, text=True, timeout=TIMEOUT)
except subprocess.TimeoutExpired:
    print("FAIL: the run without a terminal did not finish in %d s" % TIMEOUT)
    sys.exit(1)

failures = []
if status != 0:
    failures.append("exit status %d on a terminal" % status)
text = bar.decode(errors="replace")
if not re.search(r"\r\[#* *\] +\d+%% \d+/%d games, (\d+s|--) left" % GAMES, text):
    failures.append("no progress bar on the terminal: %r" % text[:200])
if not text.endswith("\r\033[K"):
    failures.append("the bar is not cleared at the end: %r" % text[-40:])
if plain.stderr != "":
    failures.append("standard error without a terminal is not empty: %r" % plain.stderr[:200])
if figures(out) != figures(plain.stdout) or "wins" not in out:
    failures.append("the summaries differ:\n%s\n---\n%s" % (out, plain.stdout))
for failure in failures:
    print("FAIL: " + failure)
sys.exit(1 if failures else 0)
