#!/usr/bin/env python3
"""Makes python/delve/held_out_par.csv again: par of each of the benchmark's
held-out seeds (delve.HELD_OUT), the best score the solver finds for it,
which the benchmark reads to give an agent's mean score as a share of par.

    delve-lab solve --best-score --seeds 3000000000-3000000999 --csv --jobs 2 > par.csv
    /usr/bin/python3 bench/held-out-par.py par.csv [more CSVs...] [--out FILE]

The CSVs are those of `delve-lab solve --best-score --csv` (several runs
over parts of the range count as one; a seed in two must agree). Every
held-out seed must be there. The file is written whole, to a temporary
name first and then renamed: seed and par, 0 for a seed with no win found.
"""
import argparse
import csv
import os
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
HELD_OUT = range(3_000_000_000, 3_000_001_000)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("csvs", nargs="+", metavar="CSV", help="delve-lab solve --best-score --csv")
    parser.add_argument("--out", default=ROOT / "python/delve/held_out_par.csv")
    args = parser.parse_args()
    pars = {}
    for path in args.csvs:
        with open(path, newline="") as f:
            for row in csv.DictReader(f):
                seed = int(row["seed"])
                par = int(row["score"]) if row["result"] in ("won", "best") else 0
                if pars.get(seed, par) != par:
                    sys.exit("held-out-par: seed %d has par %d and %d" % (seed, pars[seed], par))
                pars[seed] = par
    missing = [seed for seed in HELD_OUT if seed not in pars]
    if missing:
        sys.exit("held-out-par: %d held-out seeds have no par in the CSVs (the first: %d)"
                 % (len(missing), missing[0]))
    out = Path(args.out)
    handle, temporary = tempfile.mkstemp(dir=out.parent, prefix=".par-", suffix=".csv")
    with os.fdopen(handle, "w", encoding="utf-8") as f:
        f.write("seed,par\n")
        for seed in HELD_OUT:
            f.write("%d,%d\n" % (seed, pars[seed]))
    os.replace(temporary, out)
    print("held-out-par: %d seeds, %d with par, written to %s"
          % (len(HELD_OUT), sum(1 for s in HELD_OUT if pars[s]), out))


if __name__ == "__main__":
    main()
