#!/usr/bin/env python3
"""Every command checks what it writes. Standard output, or a file it was
told to write, that fails (/dev/full, or a file size limit that cuts a file
short as a full disk would) ends the command with status 5 and one message
that names "standard output" or the file, with the system's reason. A
command that fails, before its work, midway or after it, leaves every file
that was there as it was, and no file of its own behind.

Usage: output_failures.py DELVE_LAB GOLDEN_DIR WORK_DIR
"""
import os
import resource
import shutil
import signal
import stat
import subprocess
import sys

LAB, GOLDEN, WORK = (os.path.abspath(arg) for arg in sys.argv[1:4])
FILE_FAILED = 5
FULL = "/dev/full"
NO_SPACE = os.strerror(28)  # ENOSPC, as the C library words it

CSV_HEADER = b"seed,bot,outcome,floor,cause,killer,score,turns,life,energy\n"
CASE_FILES = {
    "good.csv": CSV_HEADER + b"7,scorer,died,13,fight,K,120,300,-2,40\n",
    "bad.csv": CSV_HEADER + b"7,scorer,lost,13,fight,K,120,300,-2,40\n",
    "precious.csv": b"precious csv\n",
    "precious.html": b"<p>precious page</p>\n",
    "precious.rec": b"precious recording\n",
    "notadir": b"a file where a directory is asked for\n",
}
with open(os.path.join(GOLDEN, "death-42.rec"), "rb") as f:
    CASE_FILES["good.rec"] = f.read()


def limit_files(size):
    """What the child runs first: files cut at `size` bytes, a write past it
    failing with EFBIG instead of the signal."""
    def apply():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return apply


def run(args, stdin=b"", stdout_to_full=False, file_limit=None):
    """delve-lab in a fresh folder holding CASE_FILES; its status, stdout and
    stderr, and what the folder holds afterwards (a folder as a dict)."""
    folder = os.path.join(WORK, "case")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, content in CASE_FILES.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(content)
    with open(FULL, "wb") if stdout_to_full else open(os.devnull, "wb") as sink:
        done = subprocess.run([LAB] + args, input=stdin, cwd=folder, timeout=300,
                              stdout=sink if stdout_to_full else subprocess.PIPE,
                              stderr=subprocess.PIPE,
                              preexec_fn=limit_files(file_limit) if file_limit else None)
    return done, read_folder(folder)


def read_folder(folder):
    held = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        held[name] = open(path, "rb").read() if os.path.isfile(path) else read_folder(path)
    return held


COMMANDS = ["floors", "play", "replay", "sim", "solve", "stats", "summary"]

# Standard output on a full device: name, arguments, standard input.
TO_STANDARD_OUTPUT = [
    ("tool help", ["--help"], b""),
    ("version", ["--version"], b""),
] + [("%s help" % c, [c, "--help"], b"") for c in COMMANDS] + [
    ("floors maps", ["floors", "--seed", "1", "--count", "3"], b""),
    ("floors csv", ["floors", "--seed", "1", "--count", "3", "--csv"], b""),
    ("stats table", ["stats", "--count", "20"], b""),
    ("stats csv", ["stats", "--count", "100", "--csv"], b""),
    ("sim summary", ["sim", "--games", "10"], b""),
    ("summary", ["summary", "good.csv"], b""),
    ("replay", ["replay", "good.rec"], b""),
    ("replay final screen", ["replay", "good.rec", "--final"], b""),
    ("replay to a turn", ["replay", "good.rec", "--turn", "3"], b""),
    ("replay paced", ["replay", "good.rec", "--delay", "1"], b""),
    ("replay from standard input", ["replay", "-"], CASE_FILES["good.rec"]),
    ("solve recording", ["solve", "--seed", "1"], b""),
    ("solve csv", ["solve", "--seed", "1", "--csv"], b""),
]

# A file on a full device: name, arguments, standard input.
TO_A_FILE = [
    ("sim csv", ["sim", "--games", "10", "--csv", FULL], b""),
    ("sim report", ["sim", "--games", "10", "--report", FULL], b""),
    ("stats report", ["stats", "--count", "10", "--report", FULL], b""),
    ("summary report", ["summary", "good.csv", "--report", FULL], b""),
    ("solve recording", ["solve", "--seed", "1", "--out", FULL], b""),
    ("play recording", ["play", "--seed", "42", "--record", FULL], b"66"),
]

# Files cut short midway, as by a full disk: name, arguments, the file named.
LIMIT = 1024  # bytes: more than any file of CASE_FILES, less than what is written
CUT_SHORT = [
    ("sim csv", ["sim", "--games", "200", "--csv", "precious.csv"], "precious.csv"),
    ("sim report", ["sim", "--games", "10", "--report", "precious.html"], "precious.html"),
    ("stats report", ["stats", "--count", "10", "--report", "precious.html"], "precious.html"),
    ("summary report", ["summary", "good.csv", "--report", "precious.html"], "precious.html"),
    ("solve recording", ["solve", "--seed", "1", "--out", "precious.rec", "--replace"],
     "precious.rec"),
]

# Commands that fail, before their work or after it: name, arguments,
# whether standard output is full, the status expected.
LEAVE_FILES_ALONE = [
    ("sim, its keep folder a file",
     ["sim", "--games", "10", "--csv", "precious.csv", "--keep", "notadir/sub"], False, 5),
    ("sim, its report in no folder",
     ["sim", "--games", "10", "--csv", "precious.csv", "--report", "no/dir/x.html"], False, 5),
    ("sim, standard output full after the run",
     ["sim", "--games", "10", "--csv", "precious.csv", "--report", "precious.html",
      "--keep", "kept"], True, 5),
    ("stats, standard output full",
     ["stats", "--count", "10", "--report", "precious.html"], True, 5),
    ("summary, standard output full",
     ["summary", "good.csv", "--report", "precious.html"], True, 5),
    ("summary, a bad line", ["summary", "bad.csv", "--report", "precious.html"], False, 2),
    ("solve, standard output full",
     ["solve", "--seed", "1", "--out", "precious.rec", "--replace", "--csv"], True, 5),
    ("solve, no win", ["solve", "--seed", "18964", "--out", "precious.rec", "--replace"], False, 1),
    ("solve, a file there", ["solve", "--seed", "1", "--out", "precious.rec"], False, 5),
]


def message_problems(name, done, status, says):
    """What is wrong with a failure's status and message: a list."""
    err = done.stderr.decode(errors="replace")
    lines = err.splitlines()
    problems = []
    if done.returncode != status:
        problems.append("exit status %d, expected %d" % (done.returncode, status))
    failing = [line for line in lines if "cannot" in line]
    if len(failing) != 1 or not lines or failing[0] != lines[-1]:
        problems.append("not one message, last: %r" % err)
    elif not (failing[0].startswith("delve-lab") and failing[0].endswith(says)):
        problems.append("the message %r does not end with %r" % (failing[0], says))
    return problems


def device_intact():
    mode = os.stat(FULL).st_mode
    return stat.S_ISCHR(mode)


def left_alone(held, ignored=()):
    """What was changed or left behind in the case's folder: a list."""
    problems = ["%s was changed" % file for file, content in CASE_FILES.items()
                if held.get(file) != content]
    made = sorted(set(held) - set(CASE_FILES) - set(ignored))
    if made:
        problems.append("files left behind: %s" % made)
    return problems


if not device_intact():
    sys.exit("%s is not the full device: these cases cannot run" % FULL)
failures = 0
checked = 0
for name, args, stdin in TO_STANDARD_OUTPUT:
    done, _ = run(args, stdin, stdout_to_full=True)
    command = args[0] if not args[0].startswith("-") else ""
    says = "cannot write standard output: " + NO_SPACE
    problems = message_problems(name, done, FILE_FAILED, says)
    if command and problems == [] and not done.stderr.decode().splitlines()[-1].startswith(
            "delve-lab %s: " % command):
        problems.append("the message does not name the command")
    for problem in problems:
        print("FAIL standard output, %s: %s" % (name, problem))
    failures += bool(problems)
    checked += 1

for name, args, stdin in TO_A_FILE:
    done, _ = run(args, stdin)
    problems = message_problems(name, done, FILE_FAILED, "cannot write '%s': %s" % (FULL, NO_SPACE)
                                + (" (the recording is incomplete)" if args[0] == "play" else ""))
    for problem in problems:
        print("FAIL a file, %s: %s" % (name, problem))
    failures += bool(problems)
    checked += 1

for name, args, file in CUT_SHORT:
    done, held = run(args, file_limit=LIMIT)
    problems = message_problems(name, done, FILE_FAILED,
                                "cannot write '%s': %s" % (file, os.strerror(27)))  # EFBIG
    problems += left_alone(held)
    for problem in problems:
        print("FAIL cut short, %s: %s" % (name, problem))
    failures += bool(problems)
    checked += 1

# Kept recordings cut short: each is kept whole or not at all, and the run
# says how many were lost and why.
done, held = run(["sim", "--games", "5", "--jobs", "1", "--keep", "kept"], file_limit=LIMIT)
problems = message_problems("sim keep", done, FILE_FAILED, "5 recordings could not be written; "
                            "the first: cannot write 'kept/1.rec': " + os.strerror(27))
problems += left_alone(held, ["kept"])
if held.get("kept") != {}:
    problems.append("the folder holds %s" % sorted(held.get("kept") or []))
for problem in problems:
    print("FAIL cut short, kept recordings: %s" % problem)
failures += bool(problems)
checked += 1

for name, args, stdout_to_full, status in LEAVE_FILES_ALONE:
    done, held = run(args, stdout_to_full=stdout_to_full)
    problems = []
    if done.returncode != status:
        problems.append("exit status %d, expected %d: %r" % (done.returncode, status, done.stderr))
    problems += left_alone(held, ["kept"])
    for problem in problems:
        print("FAIL %s: %s" % (name, problem))
    failures += bool(problems)
    checked += 1

# And when all goes well, the files take the places of the old ones.
done, held = run(["sim", "--games", "10", "--csv", "precious.csv", "--report", "precious.html"])
if (done.returncode != 0 or not held["precious.csv"].startswith(CSV_HEADER)
        or not held["precious.html"].startswith(b"<!DOCTYPE html>")
        or sorted(held) != sorted(CASE_FILES)):
    print("FAIL sim did not replace its files: %r, %s" % (done.stderr, sorted(held)))
    failures += 1
checked += 1

if not device_intact():
    print("FAIL %s is no longer the full device" % FULL)
    failures += 1
if failures:
    sys.exit("%d of %d cases failed" % (failures, checked))
print("ok: %d cases" % checked)
