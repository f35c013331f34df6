#!/usr/bin/env python3
"""Transitions per second from delve.Dataset.batches() into numpy: the
games of a dataset replayed on 1 and on 2 threads, shuffled and in order,
each batch's arrays touched as a learner would take them.

    PYTHONPATH=build-python/python /usr/bin/python3 bench/dataset-throughput.py \\
        [--lab build-python/delve-lab] [--seeds 1-2000] [--batch 256] [--repeat 3]

Makes a planner dataset of the seeds first (in a scratch folder), then
prints the median of --repeat passes over all its transitions for each
setting, with the machine's load.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

import delve


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--lab", default="build-python/delve-lab")
    parser.add_argument("--seeds", default="1-2000")
    parser.add_argument("--batch", type=int, default=256)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "planner.db")
        subprocess.run([args.lab, "dataset", "--bot", "planner", "--seeds", args.seeds,
                        "--out", path], check=True, stdout=subprocess.DEVNULL)
        data = delve.Dataset(path)
        with open("/proc/loadavg") as f:
            load = " ".join(f.read().split()[:3])
        print(f"{data}; batches of {args.batch}; load {load}")
        print(f"{'threads':>7} {'shuffle':>7} {'transitions/s':>14}")
        for threads in (1, 2):
            for shuffle in (True, False):
                rates = []
                for _ in range(args.repeat):
                    start = time.perf_counter()
                    seen = 0
                    for batch in data.batches(args.batch, shuffle=shuffle, threads=threads):
                        seen += int(batch["action"][-1] >= 0) * len(batch["action"])
                    rates.append(seen / (time.perf_counter() - start))
                rates.sort()
                print(f"{threads:>7} {str(shuffle):>7} {rates[len(rates) // 2]:>14,.0f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
