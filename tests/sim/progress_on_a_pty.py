#!/usr/bin/env python3
"""Runs delve-lab sim with standard error on a pseudo-terminal: a progress
bar with the time left shows there, and standard output carries the same
summary as a run without a terminal.

Usage: progress_on_a_pty.py DELVE_LAB
"""
import os
import re
import subprocess
import sys

LAB = sys.argv[1]
ARGS = [LAB, "sim", "--bot", "runner", "--games", "20000", "--seed", "5", "--jobs", "2"]


def figures(summary):
    return summary.split("\nspeed")[0]


leader, follower = os.openpty()
run = subprocess.Popen(ARGS, stdout=subprocess.PIPE, stderr=follower, stdin=subprocess.DEVNULL)
os.close(follower)
bar = b""
while True:
    try:
        chunk = os.read(leader, 4096)
    except OSError:  # the terminal closed with the last writer
        break
    if not chunk:
        break
    bar += chunk
out = run.stdout.read().decode()
status = run.wait()
os.close(leader)

plain = subprocess.run(ARGS, capture_output=True, text=True)

failures = []
if status != 0:
    failures.append("exit status %d on a terminal" % status)
text = bar.decode(errors="replace")
if not re.search(r"\r\[#* *\] +\d+% \d+/20000 games, (\d+s|--) left", text):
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
