#!/usr/bin/python3
"""Makes python/delve/held_out_solver.csv again: the solver's verdict on
each of the benchmark's held-out seeds (delve.HELD_OUT), which the
benchmark reads to give an agent's win rate over the seeds that can be won.

usage: PYTHONPATH=build-python/python bench/held-out-solver.py [--threads N] [--out FILE]

Runs delve.solve with its default limits (beam 400, 3,000,000 states, 30
seconds) on every seed, N at a time (default 2: the solver lets go of the
GIL), with progress on standard error. The file is written whole, to a
temporary name first and then renamed, one line per seed in seed order:
seed, verdict (won, no-win or open) and the turns of the win (0 otherwise).
A verdict of "open" means a limit cut the search: such a seed is not
counted as winnable.
"""
import argparse
import os
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import delve

ROOT = Path(__file__).resolve().parents[1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--out", type=Path, default=ROOT / "python/delve/held_out_solver.csv")
    args = parser.parse_args()
    if args.threads < 1:
        parser.error("--threads must be 1 or more")

    seeds = delve.HELD_OUT
    start = time.monotonic()
    lines = []
    counts = {}
    with ThreadPoolExecutor(args.threads) as pool:
        for i, solution in enumerate(pool.map(delve.solve, seeds), 1):
            turns = solution.turns if solution.verdict == "won" else 0
            lines.append(f"{solution.seed},{solution.verdict},{turns}\n")
            counts[solution.verdict] = counts.get(solution.verdict, 0) + 1
            if sys.stderr.isatty() or i % 100 == 0 or i == len(seeds):
                sys.stderr.write(f"\r{i}/{len(seeds)} seeds, {time.monotonic() - start:.0f} s, "
                                 + ", ".join(f"{v} {n}" for v, n in sorted(counts.items())))
                sys.stderr.write("\n" if i == len(seeds) or not sys.stderr.isatty() else "")
    fd, temporary = tempfile.mkstemp(dir=args.out.parent, prefix=args.out.name + ".")
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as out:
            out.write("seed,verdict,turns\n")
            out.writelines(lines)
        os.chmod(temporary, 0o644)
        os.replace(temporary, args.out)
    except BaseException:
        os.unlink(temporary)
        raise
    print(f"{args.out}: {len(seeds)} seeds, " +
          ", ".join(f"{v} {n}" for v, n in sorted(counts.items())) +
          f", in {time.monotonic() - start:.0f} s")


if __name__ == "__main__":
    main()
