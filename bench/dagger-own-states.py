#!/usr/bin/env python3
"""Do the planner's labels on the network's own states help or hurt? From
the same trained weights (bc's), trains on for the same number of updates
twice at a low learning rate: once with half of each batch drawn from the
network's own games labelled by the planner (DAgger), once on the
planner's games alone (behaviour cloning); then plays both, and the
weights as they were, on the same validation seeds.

    build-python/delve-lab dataset --bot planner --seeds 1-100000 --out planner.db
    PYTHONPATH=build-python/python /usr/bin/python3 bench/dagger-own-states.py bc.npz planner.db

Prints one line per network: its wins and delve score, and for the two
that trained, their seconds and their last accuracy (on the whole batch,
and on the network's own states).
"""
import argparse
import sys
import time

import delve
from delve.baselines import bc, dagger
import torch


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("weights", help="the weights to start from (bc train --out)")
    parser.add_argument("dataset", help="the planner's games (delve-lab dataset --bot planner)")
    parser.add_argument("--updates", type=int, default=3000, help="updates of each (default 3000)")
    parser.add_argument("--lr", type=float, default=1e-4, help="learning rate (default 1e-4)")
    parser.add_argument("--round-updates", type=int, default=1000, metavar="N",
                        help="DAgger's rounds (default 1000 updates)")
    parser.add_argument("--eval-seeds", type=int, default=200, metavar="K",
                        help="the first K validation seeds to play (default 200)")
    args = parser.parse_args()
    if args.updates < 1 or args.lr <= 0 or not 1 <= args.eval_seeds <= len(delve.VALIDATION):
        parser.error("--updates and --lr must be more than 0, --eval-seeds from 1 to "
                     f"{len(delve.VALIDATION)}")
    torch.set_num_threads(2)
    try:
        start = bc.load_policy(args.weights)
        dataset = delve.Dataset(args.dataset)
    except (OSError, ValueError, RuntimeError, delve.DatasetError) as error:
        print(f"dagger-own-states: {error}", file=sys.stderr)
        return 1
    seeds = range(delve.VALIDATION.start, delve.VALIDATION.start + args.eval_seeds)

    def report(name, policy, extra=""):
        result = bc.evaluate(policy, seeds)
        print(f"{name:<24} wins {result.wins}/{len(seeds)} ({100 * result.win_rate:.1f}%)  "
              f"delve score {result.delve_score:.2f}{extra}", flush=True)

    report("the weights given", start)
    for name, own_share in (("+ the network's states", 0.5), ("+ the planner's alone", 0.0)):
        began = time.monotonic()
        policy, curve, _ = dagger.train(
            dataset, minutes=1e9, max_updates=args.updates, eval_every=0, eval_seeds=None,
            init=start, hidden=start.config["hidden"], lr=args.lr, own_share=own_share,
            round_updates=args.round_updates, log=lambda line: None)
        own = curve["own_accuracy"][-1] if curve["own_accuracy"] else None
        report(name, policy, f"  ({time.monotonic() - began:.0f} s; accuracy "
               f"{100 * curve['accuracy'][-1]:.1f}%"
               + (f", on its own states {100 * own:.1f}%)" if own is not None else ")"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
