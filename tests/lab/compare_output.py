#!/usr/bin/env python3
"""Runs a command and compares its standard output with a stored file, byte
for byte, and its exit status with 0.

Usage: compare_output.py EXPECTED_FILE [--update] -- COMMAND [ARGS...]
--update rewrites EXPECTED_FILE from the command's output instead.
"""
import subprocess
import sys

split = sys.argv.index("--")
expected_path = sys.argv[1]
update = "--update" in sys.argv[2:split]
command = sys.argv[split + 1:]
done = subprocess.run(command, capture_output=True, timeout=300)
if done.returncode != 0:
    sys.exit("%s ended with %d: %s" % (" ".join(command), done.returncode, done.stderr.decode()))
if update:
    with open(expected_path, "wb") as f:
        f.write(done.stdout)
with open(expected_path, "rb") as f:
    expected = f.read()
if done.stdout != expected:
    got = done.stdout.split(b"\n")
    want = expected.split(b"\n")
    for number, (a, b) in enumerate(zip(got, want), 1):
        if a != b:
            print("first difference at line %d:\n  stored: %r\n  now:    %r" % (number, b, a))
            break
    else:
        print("the output has %d lines, the stored file %d" % (len(got), len(want)))
    sys.exit("%s no longer gives %s: if the change is meant, rerun with --update"
             % (" ".join(command), expected_path))
print("ok")
