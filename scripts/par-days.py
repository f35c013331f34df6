#!/usr/bin/env python3
"""Par of every day's dungeon, for the page to show at a victory of the day.

    /usr/bin/python3 scripts/par-days.py [--from 2026-12-14] [--to 2030-12-31]
        [--jobs N] [--lab build/delve-lab] [--dir web/par]

For each day it runs `delve-lab solve --best-score --seed YYYYMMDD` (the
day's seed, as `delve-lab play --daily` and the page's "Today's dungeon"
compute it), at the solver's default budget of states, so that every
entry is the par the lab gives for that seed on any machine. The results
go to one file a month, DIR/YYYY-MM.txt:

    # delve par of the day: date, par, keys (one a turn) of par's line
    # game 1.2.0, delve-lab solve --best-score --seed YYYYMMDD
    2026-12-14 2275 6993963...

A month's file is rewritten (whole, through a temporary file) after each
day it gains, and days already in it are kept, so a run that is stopped
resumes where it was. Entries of another version of the game are refused:
par depends on the rules, so a new version needs a new table (--redo).
Exit status: 0 done, 1 a solve failed or the files disagree, 2 usage.
"""
import argparse
import concurrent.futures
import datetime
import os
import re
import subprocess
import sys
import tempfile
import time

HEADER = "# delve par of the day: date, par, keys (one a turn) of par's line\n"
SOLVED = re.compile(r"par (\d+), won in (\d+) turns")
RECORDING = re.compile(r"^delve-recording \d+ game (\S+) seed (\d+)$")


def day_seed(day):
    return day.year * 10000 + day.month * 100 + day.day


def parse_day(text):
    try:
        return datetime.date.fromisoformat(text)
    except ValueError:
        raise argparse.ArgumentTypeError("'%s' is not a date YYYY-MM-DD" % text)


def read_month(path):
    """The entries of a month's file: {date: (par, keys)}, and its game version."""
    entries, version = {}, None
    with open(path, encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line.startswith("# game "):
                version = line.split()[2].rstrip(",")
            if not line or line.startswith("#"):
                continue
            fields = line.split(" ")
            if len(fields) != 3 or not fields[1].isdigit() or not fields[2].isdigit():
                sys.exit("par-days: %s:%d: not 'DATE PAR KEYS': %.40s" % (path, number, line))
            entries[datetime.date.fromisoformat(fields[0])] = (int(fields[1]), fields[2])
    return entries, version


def write_month(path, entries, version):
    folder = os.path.dirname(path) or "."
    handle, temporary = tempfile.mkstemp(dir=folder, prefix=".par-", suffix=".txt")
    with os.fdopen(handle, "w", encoding="ascii") as f:
        f.write(HEADER)
        f.write("# game %s, delve-lab solve --best-score --seed YYYYMMDD\n" % version)
        for day in sorted(entries):
            par, keys = entries[day]
            f.write("%s %d %s\n" % (day.isoformat(), par, keys))
        f.flush()
        os.fsync(f.fileno())
    os.replace(temporary, path)


def solve(lab, day, folder):
    """Par of a day: (day, par, keys, version, seconds), or (day, None, error)."""
    seed = day_seed(day)
    out = os.path.join(folder, "%d.rec" % seed)
    started = time.monotonic()
    run = subprocess.run([lab, "solve", "--best-score", "--seed", str(seed), "--out", out,
                          "--replace"], capture_output=True, text=True)
    seconds = time.monotonic() - started
    found = SOLVED.search(run.stderr)
    if run.returncode != 0 or not found:
        return day, None, run.stderr.strip() or "exit status %d" % run.returncode
    with open(out, encoding="ascii") as f:
        lines = f.read().splitlines()
    os.remove(out)
    header = RECORDING.match(lines[0])
    if not header or int(header.group(2)) != seed:
        return day, None, "the recording of seed %d has no header of its seed" % seed
    turns = [line.split(" ") for line in lines[1:] if line and not line.startswith("end")]
    keys = "".join(fields[1] for fields in turns)
    if not keys.isdigit() or len(keys) != int(found.group(2)):
        return day, None, "the recording of seed %d is not one move key a turn" % seed
    return day, int(found.group(1)), keys, header.group(1), seconds


def main():
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        epilog="The table for the page: the defaults. See the top of this file.")
    parser.add_argument("--from", dest="first", type=parse_day,
                        default=datetime.date(2026, 12, 14), help="first day (2026-12-14)")
    parser.add_argument("--to", dest="last", type=parse_day,
                        default=datetime.date(2030, 12, 31), help="last day (2030-12-31)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1,
                        help="solves at once (default: one per core)")
    parser.add_argument("--lab", default="build/delve-lab", help="the delve-lab to run")
    parser.add_argument("--dir", default="web/par", help="folder of the month files")
    parser.add_argument("--redo", action="store_true",
                        help="solve days already in the files again")
    args = parser.parse_args()
    if args.last < args.first:
        parser.error("--to %s is before --from %s" % (args.last, args.first))
    if args.jobs < 1:
        parser.error("--jobs must be at least 1")
    if not os.access(args.lab, os.X_OK):
        parser.error("%s is not a program: build delve-lab, or give it with --lab" % args.lab)
    os.makedirs(args.dir, exist_ok=True)

    months, versions = {}, {}
    days = []
    day = args.first
    while day <= args.last:
        month = "%04d-%02d" % (day.year, day.month)
        if month not in months:
            path = os.path.join(args.dir, month + ".txt")
            months[month], versions[month] = read_month(path) if os.path.exists(path) else ({}, None)
        if args.redo or day not in months[month]:
            days.append(day)
        day += datetime.timedelta(days=1)
    total = (args.last - args.first).days + 1
    print("par-days: %d of %d days to solve, on %d jobs" % (len(days), total, args.jobs),
          file=sys.stderr)
    failed = 0
    done = 0
    with tempfile.TemporaryDirectory() as folder, \
            concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for result in pool.map(lambda d: solve(args.lab, d, folder), days):
            done += 1
            day = result[0]
            if result[1] is None:
                failed += 1
                print("par-days: %s: %s" % (day, result[2]), file=sys.stderr)
                continue
            _, par, keys, version, seconds = result
            month = "%04d-%02d" % (day.year, day.month)
            if versions[month] not in (None, version):
                sys.exit("par-days: %s.txt is of game %s, this delve-lab of %s: run with --redo"
                         % (month, versions[month], version))
            versions[month] = version
            months[month][day] = (par, keys)
            write_month(os.path.join(args.dir, month + ".txt"), months[month], version)
            print("par-days: %d/%d %s par %d, %d turns, %.1f s"
                  % (done, len(days), day, par, len(keys), seconds), file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
