#!/usr/bin/env python3
"""CPU time and memory of delve.Dataset.batches() against the batch size:
each size in its own process, timed whole, over every transition of a
planner dataset, in order (one thread: CPU seconds measure the work).

    PYTHONPATH=build-python/python /usr/bin/python3 bench/dataset-batch-sizes.py \\
        [--lab build-python/delve-lab] [--seeds 1-8000] [--sizes 4096,1048576]

Prints, per size: the transitions per CPU-second and the process's peak
resident memory, with the machine's load. The work is linear in the
transitions whatever the size, and a process holds at most a window of
about 32,768 transitions and one batch, so both figures stay within a small
factor per transition (a batch of 1,048,576 is itself about 1.8 GB of maps).
A large batch is new memory each time, which the system must map and clear
page by page: on a machine where that is slow, it costs more CPU time per
transition than small batches, which reuse the window's memory.
"""
import argparse
import os
import resource
import subprocess
import sys
import tempfile

CHILD = """
import sys, delve
data = delve.Dataset(sys.argv[1])
seen = 0
for batch in data.batches(int(sys.argv[2]), shuffle=False, threads=1):
    seen += len(batch["action"])
    del batch  # a learner done with a batch lets it go before the next
assert seen == data.transitions
print(seen)
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--lab", default="build-python/delve-lab")
    parser.add_argument("--seeds", default="1-8000")
    parser.add_argument("--sizes", default="4096,1048576")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "planner.db")
        subprocess.run([args.lab, "dataset", "--bot", "planner", "--seeds", args.seeds,
                        "--out", path], check=True, stdout=subprocess.DEVNULL)
        with open("/proc/loadavg") as f:
            load = " ".join(f.read().split()[:3])
        print(f"planner dataset of seeds {args.seeds}; load {load}")
        print(f"{'batch size':>10} {'transitions':>12} {'M/CPU-second':>13} {'peak MB':>8}")
        for size in (int(s) for s in args.sizes.split(",")):
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            run = subprocess.run([sys.executable, "-c", CHILD, path, str(size)], check=True,
                                 capture_output=True, text=True)
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            cpu = (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)
            transitions = int(run.stdout)
            # ru_maxrss of children is the largest of any one child so far:
            # the sizes run from small to large.
            print(f"{size:>10} {transitions:>12} {transitions / cpu / 1e6:>13.2f} "
                  f"{after.ru_maxrss / 1024:>8.0f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
