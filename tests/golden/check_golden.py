#!/usr/bin/env python3
"""Plays one stored game and compares it byte for byte with its transcript.

usage: check_golden.py NAME LAB [WRAPPER...]

Runs `LAB replay --seed SEED` (behind WRAPPER, e.g. an emulator, if given)
with NAME.keys on standard input, where SEED and the expected exit status
come from games.txt beside this script, and checks that standard output is
exactly NAME.out and the exit status is the stored one.
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def load_games():
    games = {}
    with open(os.path.join(HERE, "games.txt")) as manifest:
        for line in manifest:
            line = line.split("#", 1)[0].split()
            if line:
                name, seed, status = line
                games[name] = (seed, int(status))
    return games


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    name, lab, wrapper = sys.argv[1], sys.argv[2], sys.argv[3:]
    seed, want_status = load_games()[name]
    with open(os.path.join(HERE, name + ".keys"), "rb") as f:
        keys = f.read()
    with open(os.path.join(HERE, name + ".out"), "rb") as f:
        want = f.read()
    run = subprocess.run(wrapper + [lab, "replay", "--seed", seed], input=keys,
                         stdout=subprocess.PIPE, timeout=300)
    ok = True
    if run.stdout != want:
        at = first_difference(run.stdout, want)
        print(f"{name}: output differs at byte {at} of {len(want)} "
              f"(got {len(run.stdout)} bytes)")
        print("  expected:", want[max(0, at - 80):at + 80])
        print("  got:     ", run.stdout[max(0, at - 80):at + 80])
        ok = False
    if run.returncode != want_status:
        print(f"{name}: exit status {run.returncode}, expected {want_status}")
        ok = False
    if ok:
        print(f"{name}: {len(want)} bytes and exit status {want_status} as stored")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
