#!/usr/bin/env python3
"""delve-lab's command line: usage errors and bad recordings, each with the
message that says what is wrong and the exit status; --help and --version.

Usage: cli_cases.py DELVE_LAB GOLDEN_DIR WORK_DIR
"""
import os
import subprocess
import sys

LAB, GOLDEN, WORK = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(WORK, exist_ok=True)


def file(name, content):
    path = os.path.join(WORK, name)
    with open(path, "wb") as f:
        f.write(content)
    return path


with open(os.path.join(GOLDEN, "death-42.rec"), "rb") as f:
    GOOD = f.read()
HEADER = b"delve-recording 1 game 1.0.0 seed 42\n"
# Turn 10 of the good recording, its move changed from '6' to '4'.
assert b"\n10 6 " in GOOD
edited = file("edited.rec", GOOD.replace(b"\n10 6 ", b"\n10 4 ", 1))
good = file("good.rec", GOOD)
missing = os.path.join(WORK, "no-such-file.rec")

# name, arguments, standard input, exit status, a part of stderr, a part of stdout
CASES = [
    ("no command", [], b"", 2, "a command is needed", ""),
    ("unknown command", ["dance"], b"", 2, "'dance' is not a command", ""),
    ("tool help", ["--help"], b"", 0, "", "delve-lab replay game.rec --turn 40"),
    ("version", ["--version"], b"", 0, "", "delve-lab 1.0.0"),
    ("play help", ["play", "--help"], b"", 0, "", "delve-lab play --seed 123 --record game.rec"),
    ("play bad seed", ["play", "--seed", "12x"], b"", 2, "'12x' is not a seed", ""),
    ("play seed too large", ["play", "--seed", "4294967296"], b"", 2, "is not a seed", ""),
    ("play seed missing", ["play", "--seed"], b"", 2, "--seed needs a number", ""),
    ("play record missing", ["play", "--record"], b"", 2, "--record needs a file name", ""),
    ("play unknown option", ["play", "--fast"], b"", 2, "unknown option '--fast'", ""),
    ("play unwritable record", ["play", "--seed", "1", "--record", "/no/such/dir/x.rec"], b"", 2,
     "cannot create /no/such/dir/x.rec", ""),
    ("play keys run out", ["play", "--seed", "42", "--record", os.path.join(WORK, "p.rec")],
     b"66", 1, "delve-lab play: seed 42", "1F L9 E"),
    ("replay help", ["replay", "--help"], b"", 0, "", "delve-lab replay game.rec --turn 40"),
    ("replay nothing", ["replay"], b"", 2, "a recording FILE or --seed N is needed", ""),
    ("replay two files", ["replay", good, good], b"", 2, "one FILE at a time", ""),
    ("replay file and seed", ["replay", good, "--seed", "1"], b"", 2, "not both", ""),
    ("replay seed and final", ["replay", "--seed", "1", "--final"], b"", 2,
     "work on a recording FILE", ""),
    ("replay final and turn", ["replay", good, "--final", "--turn", "3"], b"", 2,
     "do not go together", ""),
    ("replay bad turn", ["replay", good, "--turn", "-1"], b"", 2, "'-1' is not a turn", ""),
    ("replay bad delay", ["replay", good, "--delay", "999999"], b"", 2, "is not a delay", ""),
    ("replay unknown option", ["replay", good, "--fast"], b"", 2, "unknown option '--fast'", ""),
    ("replay missing file", ["replay", missing], b"", 2, "cannot open it", ""),
    ("replay a folder", ["replay", WORK], b"", 2, WORK + ": ", ""),
    ("replay empty file", ["replay", file("empty.rec", b"")], b"", 2, "the file is empty", ""),
    ("replay not a recording", ["replay", file("text.rec", b"hello\n")], b"", 2,
     "not a delve recording", ""),
    ("replay newer format", ["replay", file("newer.rec", b"delve-recording 2 game 2.0.0 seed 1\n")],
     b"", 2, "format version 2, newer than this delve-lab reads", ""),
    ("replay cut in the header", ["replay", file("cut1.rec", GOOD[:20])], b"", 2,
     "cut short inside its first line", ""),
    ("replay cut in a check", ["replay", file("cut2.rec", GOOD[:GOOD.index(b"\n3 ") + 9])], b"", 2,
     "line 4: the check value", ""),
    ("replay control byte", ["replay", file("ctl.rec", HEADER + b"1 6\x07 00000000\n")], b"", 2,
     "line 2: the byte \\x07 cannot stand in the keys", ""),
    ("replay bad escape", ["replay", file("esc.rec", HEADER + b"1 \\y 00000000\n")], b"", 2,
     "must start \\\\ or \\xHH", ""),
    ("replay turns out of order", ["replay", file("order.rec", HEADER + b"1 6 00000000\n3 6 00000000\n")],
     b"", 2, "line 3: expected turn 2 or 'end', found '3'", ""),
    ("replay after the end", ["replay", file("after.rec", GOOD + b"1 6 00000000\n")], b"", 2,
     "nothing may follow the 'end' line", ""),
    ("replay huge file", ["replay", file("huge.rec", HEADER + b"1 " + b"5" * (65 << 20))], b"", 2,
     "too large to be a recording", ""),
    ("replay out of sync", ["replay", edited], b"", 1, "edited.rec: out of sync at turn 10", "1F L"),
    ("replay in sync", ["replay", good], b"", 0, "", "you died"),
    ("replay from stdin", ["replay", "-"], GOOD, 0, "", "you died"),
    ("replay paced", ["replay", good, "--turn", "2", "--delay", "5"], b"", 0, "", "1F L"),
    ("replay turn past the end", ["replay", good, "--turn", "100000"], b"", 0,
     "before the screen of turn 100000", "you died"),
    ("floors help", ["floors", "--help"], b"", 0, "", "Later floors of a real game"),
    ("floors no seed", ["floors"], b"", 2, "--seed N is needed", ""),
    ("floors bad floor", ["floors", "--seed", "1", "--floor", "2"], b"", 2,
     "'2' is not a floor: give 1, 4, 7, 10, 13, 16, 19, 22 or 25", ""),
    ("floors count zero", ["floors", "--seed", "1", "--count", "0"], b"", 2, "'0' is not a count", ""),
    ("floors past the last seed", ["floors", "--seed", "4294967295", "--count", "2"], b"", 2,
     "seeds go up to 4294967295", ""),
    ("floors last seed", ["floors", "--seed", "4294967295"], b"", 0, "", "seed 4294967295, floor 1"),
    ("floors summary", ["floors", "--seed", "42"], b"", 0, "",
     "stairs 14,5, path 1, safe path 1"),
    ("stats help", ["stats", "--help"], b"", 0, "", "delve-lab stats --count 100000"),
    ("stats no count", ["stats"], b"", 2, "--count K is needed", ""),
    ("stats bad option", ["stats", "--count", "5", "--verbose"], b"", 2,
     "unknown option '--verbose'", ""),
    ("stats one floor", ["stats", "--count", "50", "--floor", "4", "--csv"], b"", 0, "",
     "4,monster_E,"),
]

failures = 0
for name, args, stdin, status, err_part, out_part in CASES:
    done = subprocess.run([LAB] + args, input=stdin, capture_output=True, timeout=120)
    out = done.stdout.decode(errors="replace")
    err = done.stderr.decode(errors="replace")
    problems = []
    if done.returncode != status:
        problems.append("exit status %d, expected %d" % (done.returncode, status))
    if err_part not in err:
        problems.append("stderr %r lacks %r" % (err[:300], err_part))
    if out_part not in out:
        problems.append("stdout lacks %r" % out_part)
    if status == 2 and "Try 'delve-lab" not in err and "cannot" not in err and ": " not in err:
        problems.append("no hint on what to do")
    if status != 0 and out_part == "" and out != "":
        problems.append("a failing command wrote to stdout: %r" % out[:200])
    for problem in problems:
        print("FAIL %s: %s" % (name, problem))
    failures += bool(problems)

# Out of sync, the replay stops before the turn that differs: what it printed
# is the recorded game's first ten screens, turns 0 to 9, and nothing else.
whole = subprocess.run([LAB, "replay", good], capture_output=True).stdout
cut = subprocess.run([LAB, "replay", edited], capture_output=True).stdout
first_ten = subprocess.run([LAB, "replay", good, "--turn", "9"], capture_output=True).stdout
if not (cut == first_ten and whole.startswith(cut) and cut.count(b" E") == 10):
    print("FAIL out of sync: the replay printed more or less than the turns before turn 10")
    failures += 1

if failures:
    sys.exit("%d of %d cases failed" % (failures, len(CASES)))
print("ok: %d cases" % len(CASES))
