#!/usr/bin/env python3
"""The page's table of par of the day (web/par/YYYY-MM.txt, written by
scripts/par-days.py) holds what the game and the solver say today:

- the first entry of every month, its keys typed into `delve-lab play
  --daily DATE`, wins with "your score:PAR";
- for the first and the last day of the table, `play --daily DATE --par`
  says the same par: the solver of this build finds what the table ships,
  so a change to the rules or the search that moves par fails here until
  the table is made again.

Usage: par_days.py DELVE_LAB TABLE_DIR
"""
import glob
import os
import re
import subprocess
import sys

LAB, TABLE = sys.argv[1:3]
ENTRY = re.compile(r"^(\d{4}-\d{2}-\d{2}) (\d+) ([1-9]+)$")


def months():
    """{month file: [(date, par, keys)...]}, every line of every file checked."""
    table = {}
    for path in sorted(glob.glob(os.path.join(TABLE, "*.txt"))):
        entries = []
        with open(path, encoding="ascii") as f:
            for number, line in enumerate(f, 1):
                line = line.rstrip("\n")
                if line.startswith("#"):
                    continue
                found = ENTRY.match(line)
                assert found, "%s:%d: not 'DATE PAR KEYS'" % (path, number)
                assert found.group(1).startswith(os.path.basename(path)[:7]), \
                    "%s:%d: a day of another month" % (path, number)
                entries.append((found.group(1), int(found.group(2)), found.group(3)))
        dates = [date for date, _, _ in entries]
        assert dates == sorted(set(dates)), "%s: days out of order or twice" % path
        table[path] = entries
    return table


def play(date, keys, *extra):
    run = subprocess.run([LAB, "play", "--daily", date, *extra], input=keys.encode(),
                         capture_output=True, timeout=300)
    return run.returncode, run.stdout.decode("latin-1"), run.stderr.decode()


def main():
    table = months()
    entries = [entry for month in table.values() for entry in month]
    assert entries, "no par of the day in %s" % TABLE
    failures = []
    for date, par, keys in (month[0] for month in table.values()):
        status, out, _ = play(date, keys)
        if status != 0 or not out.endswith("your score:%d" % par):
            failures.append("%s: par %d's keys end with status %d and %r"
                            % (date, par, status, out[-40:]))
    against = sorted({entries[0], entries[-1]})
    for date, par, keys in against:
        status, out, err = play(date, keys, "--par")
        said = re.search(r"delve-lab play: par (\d+)\n", err)
        if status != 0 or not said or int(said.group(1)) != par:
            failures.append("%s: the table's par is %d, play --par says %r"
                            % (date, par, err.strip()))
    for failure in failures:
        print("par_days:", failure, file=sys.stderr)
    print("par_days: %d days in %d months; %d replayed, %d against the solver: %s"
          % (len(entries), len(table), len(table), len(against),
             "failed" if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
