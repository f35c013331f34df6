"""python -m delve.benchmark: plays agents on fresh seeds or the held-out
seeds and prints the benchmark's table, one row per agent.

    python -m delve.benchmark --agent planner --agent random --fresh 200
    python -m delve.benchmark --agent bc --weights bc.npz --seeds 3000000000-3000000099
    python -m delve.benchmark --agent dagger --agent bc --weights bc.npz --losses

delve.benchmark(agent, seeds=...) does the same from Python; importing this
module leaves delve.benchmark callable as that function.
"""

import argparse
import sys
import types

from ._benchmark import (HELD_OUT, BenchmarkResult, FreshSeeds, RandomAgent, benchmark,
                         format_losses, format_table, fresh_seeds)

AGENTS = ("random", "runner", "scorer", "planner", "bc", "dagger")
# The agents that are networks, played from a weights file each; dagger
# without one plays the weights the package ships.
NETWORKS = ("bc", "dagger")


class _CallableModule(types.ModuleType):
    """delve.benchmark is both this module and the function: `import
    delve.benchmark` makes the package's attribute the module, which then
    still plays an agent when called."""

    def __call__(self, *args, **kwargs):
        return benchmark(*args, **kwargs)


sys.modules[__name__].__class__ = _CallableModule


class UsageError(Exception):
    pass


def parse_seeds(text):
    """'A-B' (both included) or 'A' as a range of seeds; several of them,
    joined by commas ('A,B,C-D', as a fresh run prints its seeds), as a
    list."""
    parts = [_parse_range(part, text) for part in text.split(",")]
    if len(parts) == 1:
        return parts[0]
    seeds = [seed for part in parts for seed in part]
    if len(set(seeds)) != len(seeds):
        raise UsageError(f"--seeds: '{text}' names a seed twice")
    return seeds


def _parse_range(part, text):
    ends = part.split("-")
    if len(ends) > 2 or not all(end.isdigit() for end in ends):
        raise UsageError(f"--seeds: '{text}' is not a range of seeds: give A-B or A, "
                         "whole numbers from 0 to 4294967295, or several joined by commas")
    first, last = int(ends[0]), int(ends[-1])
    if last >= 2 ** 32:
        raise UsageError(f"--seeds: '{last}' is not a seed: give a whole number from 0 to "
                         "4294967295")
    if last < first:
        raise UsageError(f"--seeds: '{part}' is empty: the first seed comes after the last")
    return range(first, last + 1)


def describe_seeds(seeds):
    """The line above the table: which seeds were played."""
    if isinstance(seeds, FreshSeeds):
        return f"fresh seeds, drawn from the system's randomness: {len(seeds)} games"
    if isinstance(seeds, range):
        return f"seeds {seeds.start} to {seeds.stop - 1}: {len(seeds)} games"
    return f"the seeds given: {len(seeds)} games"


def make_agent(name, weights, random_seed):
    if name == "random":
        return RandomAgent(random_seed)
    if name in NETWORKS:  # the same network, trained by behaviour cloning or by DAgger
        from .baselines import bc  # needs torch
        if weights is None:
            from .baselines import DAGGER_WEIGHTS
            weights = DAGGER_WEIGHTS
        return bc.load_agent(weights)
    from . import Bot
    return Bot(name)


def parser():
    p = argparse.ArgumentParser(
        prog="python -m delve.benchmark",
        description="Plays agents on a range of seeds (by default the 1,000 held-out seeds, "
        f"{HELD_OUT.start} to {HELD_OUT.stop - 1}) and prints, one row per agent: the win "
        "rate, the win rate over the seeds the solver proves winnable, the share of games "
        "reaching each floor 4, 7, ... 25 and the victory, the mean score and turns, and the "
        "delve score (the geometric mean of those shares, as Crafter scores achievements).",
        epilog="Exit status: 0 when the table is printed, 1 when an agent fails (weights that "
        "do not load, an action that is not one), 2 on a usage error.")
    p.add_argument("--agent", action="append", choices=AGENTS, metavar="NAME",
                   help=f"an agent to play: {', '.join(AGENTS)} (bc and dagger: a network, "
                   "with --weights; dagger without plays the weights the package ships); give "
                   "it again for more rows (default: planner)")
    p.add_argument("--seeds", type=str, default=None, metavar="A-B",
                   help=f"the seeds to play (default {HELD_OUT.start}-{HELD_OUT.stop - 1}, the "
                   "public held-out seeds); several ranges or seeds may be joined by commas")
    p.add_argument("--fresh", type=int, default=None, metavar="N",
                   help="play N fresh seeds instead, drawn from the system's randomness when "
                   "the run starts and solved as they are played; the figures to report. The "
                   "seeds are printed after the table")
    p.add_argument("--weights", metavar="FILE", action="append",
                   help="the weights of a bc or dagger agent, as `python -m "
                   "delve.baselines.bc train` or `python -m delve.baselines.dagger train` save "
                   "them; each goes to the first bc or dagger agent, in the order of the "
                   "agents, that has none yet")
    p.add_argument("--losses", action="store_true",
                   help="after the table, the games each agent lost, by cause (starvation, "
                   "a fight, cut off by --max-steps) and by the deepest floor reached, and the "
                   "monsters that won the fights")
    p.add_argument("--random-seed", type=int, default=0, metavar="N",
                   help="the random agent's generator's seed (default 0)")
    p.add_argument("--max-steps", type=int, default=10000, metavar="N",
                   help="a game that has not ended after N steps is cut (default 10000)")
    p.add_argument("--solve", action="store_true",
                   help="run the solver on seeds outside the held-out range, for the win rate "
                   "over the winnable ones (without it, that rate is unknown for them)")
    return p


def main(argv=None):
    p = parser()
    args = p.parse_args(argv)
    try:
        agents = args.agent or ["planner"]
        if args.fresh is not None and args.seeds is not None:
            raise UsageError("--fresh and --seeds: give one or the other")
        if args.fresh is not None and not 1 <= args.fresh <= 1_000_000:
            raise UsageError(f"--fresh: '{args.fresh}' is not a number of seeds: give a whole "
                             "number from 1 to 1000000")
        seeds = parse_seeds(args.seeds) if args.seeds is not None else HELD_OUT
        if args.fresh is not None:
            seeds = fresh_seeds(args.fresh)
        networks = [name for name in agents if name in NETWORKS]
        weights = args.weights or []
        if weights and not networks:
            raise UsageError("--weights is for --agent bc or dagger")
        if len(weights) > len(networks):
            raise UsageError(f"{len(weights)} --weights for {len(networks)} network"
                             f"{'s' if len(networks) != 1 else ''} "
                             f"({', '.join(networks)}): give one for each, in their order")
        weights = weights + [None] * (len(networks) - len(weights))
        for name, file in zip(networks, weights):
            if file is None and name != "dagger":
                raise UsageError(f"--agent {name} needs --weights FILE (only dagger has "
                                 "weights of its own)")
        if args.max_steps < 1:
            raise UsageError(f"--max-steps: '{args.max_steps}' is not a number of steps: give "
                             "a whole number from 1 on")
    except UsageError as error:
        p.error(str(error))
    results = []
    files = iter(weights)
    try:
        for name in agents:
            agent = make_agent(name, next(files) if name in NETWORKS else None, args.random_seed)
            results.append(benchmark(agent, seeds, max_steps=args.max_steps,
                                     solve_unknown=args.solve, name=name,
                                     progress=sys.stderr.isatty()))
    except (OSError, ValueError, TypeError, RuntimeError, ImportError) as error:
        print(f"python -m delve.benchmark: {error}", file=sys.stderr)
        return 1
    print(describe_seeds(seeds) + " per agent")
    print(format_table(results))
    if args.losses:
        print("the games lost, by cause and by the deepest floor reached")
        print(format_losses(results))
    if isinstance(seeds, FreshSeeds):
        print(f"the fresh seeds, to play them again: --seeds {','.join(map(str, seeds))}")
    return 0


__all__ = ["benchmark", "BenchmarkResult", "RandomAgent", "HELD_OUT", "format_losses", "format_table",
           "fresh_seeds", "main"]

if __name__ == "__main__":
    sys.exit(main())
