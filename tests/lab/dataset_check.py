#!/usr/bin/env python3
"""delve-lab dataset end to end: each game's row is the game `sim` plays for
that bot (its CSV line, field by field), whatever the threads; the solver's
rows are its wins, marked as played knowing the dice; the actions are packed
as documented; and a file that cannot take the games is refused, left as it
was.

Usage: dataset_check.py DELVE_LAB WORK_DIR
"""
import hashlib
import os
import shutil
import sqlite3
import subprocess
import sys

LAB, WORK = (os.path.abspath(arg) for arg in sys.argv[1:3])
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
FAILURES = []
OK, CHECK_FAILED, USAGE, FILE_FAILED = 0, 1, 2, 5


def check(ok, what):
    if not ok:
        FAILURES.append(what)
        print("FAIL:", what)


def lab(*args):
    return subprocess.run([LAB, *args], capture_output=True, text=True, timeout=600, cwd=WORK)


def path(name):
    return os.path.join(WORK, name)


def digest(name):
    with open(path(name), "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def rows(name, query="SELECT * FROM games ORDER BY bot, seed"):
    with sqlite3.connect(f"file:{path(name)}?mode=ro", uri=True) as db:
        db.row_factory = sqlite3.Row
        return [dict(r) for r in db.execute(query)]


def unpack(blob, steps):
    out = []
    for byte in blob:
        out += [byte & 0x0F, byte >> 4]
    return out[:steps], out[steps:]


# The rows are sim's games: the same ending, floor, killer, score, turns,
# life and energy, seed by seed, for every bot, with 1 thread and with 2.
SEEDS = (1, 120)
for bot in ("runner", "scorer", "planner"):
    csv = path(bot + ".csv")
    done = lab("sim", "--bot", bot, "--seed", str(SEEDS[0]), "--games",
               str(SEEDS[1] - SEEDS[0] + 1), "--csv", csv)
    check(done.returncode == OK, f"sim --bot {bot}: {done.stderr}")
    with open(csv) as f:
        want = [line.strip().split(",") for line in f.readlines()[1:]]
    for jobs in ("1", "2"):
        name = f"{bot}-{jobs}.db"
        done = lab("dataset", "--bot", bot, "--seeds", "%d-%d" % SEEDS, "--jobs", jobs,
                   "--out", name)
        check(done.returncode == OK and done.stderr == "", f"dataset --bot {bot}: {done.stderr}")
        check(done.stdout.startswith(f"wrote {len(want)} games of {bot}, seeds 1 to 120: "),
              f"dataset --bot {bot} says {done.stdout!r}")
    check(digest(f"{bot}-1.db") != "" and rows(f"{bot}-1.db") == rows(f"{bot}-2.db"),
          f"{bot}: the rows depend on --jobs")
    got = rows(f"{bot}-1.db")
    check(len(got) == len(want), f"{bot}: {len(got)} rows for {len(want)} games")
    for row, line in zip(got, want):
        seed, _, outcome, floor, cause, killer, score, turns, life, energy = line
        ending = {"won": "victory"}.get(outcome, cause)
        as_sim = [str(row["seed"]), ending, str(row["floor"]), row["killer"] or "",
                  str(row["score"]), str(row["turns"]), str(row["life"]), str(row["energy"])]
        check(as_sim == [seed, ending, floor, killer, score, turns, life, energy],
              f"{bot} seed {seed}: row {as_sim}, sim {line}")
        actions, pad = unpack(row["actions"], row["steps"])
        check(row["bot"] == bot and row["knows_dice"] == 0 and row["steps"] >= row["turns"]
              and all(a <= 8 for a in actions) and pad in ([], [15]),
              f"{bot} seed {seed}: {row['steps']} steps packed in {len(row['actions'])} bytes")
    meta = rows(f"{bot}-1.db", "SELECT * FROM metadata")
    check(len(meta) == 1 and meta[0]["format_version"] == 1
          and meta[0]["command"] == f"delve-lab dataset --bot {bot} --seeds 1-120 --jobs 1 "
                                    f"--out {bot}-1.db",
          f"{bot}: metadata {meta}")

# The solver keeps its wins, found knowing the dice; its search is bounded by
# states, so its rows are the same on any machine.
done = lab("dataset", "--bot", "solver", "--seeds", "1-3", "--out", "solver.db")
check(done.returncode == OK, f"dataset --bot solver: {done.stderr}")
solved = rows("solver.db")
check([r["seed"] for r in solved] == [1, 2, 3]
      and all(r["ending"] == "victory" and r["floor"] == 25 and r["knows_dice"] == 1
              for r in solved), f"solver rows {solved}")

# Appending: new seeds go in, with a second line of metadata; seeds the file
# holds for that bot are refused and nothing changes, not even the seeds that
# were new.
shutil.copy(path("planner-1.db"), path("more.db"))
done = lab("dataset", "--bot", "planner", "--seeds", "121-130", "--out", "more.db", "--append")
check(done.returncode == OK and done.stdout.startswith("added 10 games of planner, seeds 121 to 130"),
      f"append: {done.returncode} {done.stdout} {done.stderr}")
check(len(rows("more.db")) == 130 and len(rows("more.db", "SELECT * FROM metadata")) == 2,
      "append: 130 games and two lines of metadata")
before = digest("more.db")
done = lab("dataset", "--bot", "planner", "--seeds", "125-140", "--out", "more.db", "--append")
check(done.returncode == USAGE and "holds 6 of these seeds for planner already (125, 126, 127, "
      "128, 129, ...); the file is unchanged" in done.stderr, f"append again: {done.stderr}")
check(digest("more.db") == before, "a refused append changed the file")
done = lab("dataset", "--bot", "runner", "--seeds", "125-126", "--out", "more.db", "--append")
check(done.returncode == OK, f"another bot's games of the same seeds: {done.stderr}")

# An append waits for a reader that holds the file (a loader reading its
# games in one transaction), and adds its games once the reader lets go.
shutil.copy(path("planner-1.db"), path("read.db"))
reader = sqlite3.connect(path("read.db"), isolation_level=None)
reader.execute("BEGIN")
held = reader.execute("SELECT COUNT(*) FROM games").fetchone()[0]  # holds a shared lock
appending = subprocess.Popen([LAB, "dataset", "--bot", "runner", "--seeds", "1-3", "--out", "read.db",
                              "--append"], cwd=WORK, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True)
try:
    appending.wait(timeout=3)  # time to play its games and come to write them
except subprocess.TimeoutExpired:
    pass
waited = appending.poll() is None
reader.execute("COMMIT")
reader.close()
out, err = appending.communicate(timeout=120)
check(waited, f"an append did not wait for a reader: {appending.returncode} {err!r}")
check(appending.returncode == OK and len(rows("read.db")) == held + 3,
      f"an append after a reader let go: {appending.returncode} {err!r}")

# Files that are no dataset of this format: refused in words, left as they
# were.
with open(path("notes.txt"), "w") as f:
    f.write("not a database\n" * 100)
shutil.copy(path("planner-1.db"), path("future.db"))
with sqlite3.connect(path("future.db")) as db:
    db.execute("UPDATE metadata SET format_version = 2")
with open(path("planner-1.db"), "rb") as f:
    whole = f.read()
with open(path("cut.db"), "wb") as f:
    f.write(whole[:len(whole) // 2])
with sqlite3.connect(path("other.db")) as db:
    db.execute("CREATE TABLE t (x)")
CASES = [
    ("notes.txt", USAGE, "file is not a database"),
    ("future.db", USAGE, "'future.db' is a dataset of format version 2, and this delve-lab "
                         "writes version 1"),
    ("other.db", USAGE, "'other.db' is not a dataset of delve-lab's"),
    ("cut.db", USAGE, "malformed"),
    ("missing.db", FILE_FAILED, "cannot open 'missing.db': No such file or directory"),
]
for name, status, says in CASES:
    existed = os.path.exists(path(name))
    old = digest(name) if existed else None
    done = lab("dataset", "--seeds", "200-201", "--out", name, "--append")
    check(done.returncode == status and says in done.stderr and done.stdout == "",
          f"append to {name}: {done.returncode} {done.stderr!r}")
    check((digest(name) if existed else None) == old and os.path.exists(path(name)) == existed,
          f"append to {name} changed it")

# A new file takes the place of an old one only when it is complete: one that
# cannot be made leaves nothing behind.
done = lab("dataset", "--seeds", "1-2", "--out", "no-such-dir/x.db")
check(done.returncode == FILE_FAILED and "cannot create 'no-such-dir/x.db'" in done.stderr,
      f"a file in a missing folder: {done.stderr}")
check(not [n for n in os.listdir(WORK) if ".tmp-" in n], "a temporary file was left behind")

# The held-out seeds may be asked for, with a note.
done = lab("dataset", "--bot", "runner", "--seeds", "2999999999-3000000000", "--out", "held.db")
check(done.returncode == OK and "are the benchmark's held-out seeds" in done.stderr,
      f"held-out seeds: {done.stderr}")

if FAILURES:
    print(f"{len(FAILURES)} checks failed")
    sys.exit(1)
print("datasets: ok")
