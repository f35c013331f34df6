#!/usr/bin/env python3
"""Golden recordings: each NAME.rec in the folder must replay to exactly
NAME.out with exit status NAME.status, the same as the game fed the
recording's keys through `replay --seed`; --final must show the last screen
and the ending, and --turn T the first T+1 screens.

Usage: check_goldens.py DELVE_LAB GOLDEN_DIR [--update]
--update rewrites every .out and .status from the current game: do it only
when a change to the game is meant to change its games.
"""
import glob
import os
import re
import subprocess
import sys

LAB, FOLDER = sys.argv[1], sys.argv[2]
UPDATE = "--update" in sys.argv[3:]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message)


def run(args, stdin=b""):
    done = subprocess.run([LAB] + args, input=stdin, capture_output=True, timeout=120)
    return done.stdout, done.returncode, done.stderr.decode(errors="replace")


def recorded_keys(text):
    """The seed and the keys of a recording, decoded as the format says."""
    lines = text.split(b"\n")
    seed = int(lines[0].split(b" ")[-1])
    keys = bytearray()
    for line in lines[1:]:
        if not line or line.startswith(b"end "):
            continue
        field = line.split(b" ")[1]
        keys += re.sub(rb"\\\\|\\x([0-9a-fA-F]{2})",
                       lambda m: bytes([int(m.group(1), 16)]) if m.group(1) else b"\\", field)
    return seed, bytes(keys)


def screens(output):
    return len(re.findall(rb"^\d+F L-?\d+ E\**[+-]$", output, re.M))


recordings = sorted(glob.glob(os.path.join(FOLDER, "*.rec")))
check(len(recordings) >= 3, "too few golden recordings in " + FOLDER)
for path in recordings:
    name = os.path.basename(path)
    base = path[:-4]
    out, code, err = run(["replay", path])
    if UPDATE:
        with open(base + ".out", "wb") as f:
            f.write(out)
        with open(base + ".status", "w") as f:
            f.write("%d\n" % code)
    with open(base + ".out", "rb") as f:
        golden_out = f.read()
    with open(base + ".status") as f:
        golden_status = int(f.read())
    check(out == golden_out, "%s: the transcript differs from %s.out" % (name, name[:-4]))
    check(code == golden_status, "%s: exit status %d, golden %d (%s)" % (name, code, golden_status, err))

    with open(path, "rb") as f:
        seed, keys = recorded_keys(f.read())
    seed_out, seed_code, _ = run(["replay", "--seed", str(seed)], keys)
    check(seed_out == out and seed_code == code,
          "%s: replay --seed %d with its keys plays another game" % (name, seed))

    final, final_code, _ = run(["replay", path, "--final"])
    check(final_code == code, "%s: --final ends with %d, not %d" % (name, final_code, code))
    check(out.endswith(final) and screens(final) == 1,
          "%s: --final is not the last screen and the ending" % name)
    for turn in (0, 7):
        part, part_code, _ = run(["replay", path, "--turn", str(turn)])
        if screens(out) > turn:
            check(part_code == 0 and out.startswith(part) and screens(part) == turn + 1,
                  "%s: --turn %d does not stop after the screen of turn %d" % (name, turn, turn))
        else:  # the game ends first: all of it, and its own status
            check(part == out and part_code == code,
                  "%s: --turn %d past the end is not the whole game" % (name, turn))

if failures:
    sys.exit(1)
print("ok: %d golden recordings" % len(recordings))
