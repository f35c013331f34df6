#!/usr/bin/python3
"""A random agent and the planner bot, side by side, against the true limit.

usage: examples/random_vs_planner.py [--seeds N] [--first S]

Plays the games of seeds S to S+N-1 (1 to 1000 by default) once with random
actions and once with delve.Bot("planner"), each game by its own agent in
one VectorEnv, and asks the solver, which knows the dice, about every seed
the planner lost: a seed the solver wins could have been won; one it proves
"no-win" could not. The limit is what can be won at all, so an agent's wins
are set against it seed by seed. Nothing is trained here: it is the frame
an agent that learns would be measured in.
"""
import argparse
import time

import numpy as np

import delve


def play_first_games(seeds, first, choose):
    """Plays each game of seeds first .. first+seeds-1 to its end; `choose`
    gives every game's action from the batch of screens. Returns the seeds
    won and the number of steps taken."""
    games = delve.VectorEnv(seeds, seed=first)
    obs, info = games.reset()
    done = np.zeros(seeds, bool)
    won = set()
    steps = 0
    while not done.all():
        obs, rewards, terminated, truncated, info = games.step(choose(obs, done))
        steps += int((~done).sum())
        for i in np.flatnonzero((terminated | truncated) & ~done):
            done[i] = True
            if rewards[i] == 1:
                won.add(first + int(i))
    return won, steps


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seeds", type=int, default=1000)
    parser.add_argument("--first", type=int, default=1)
    args = parser.parse_args()
    seeds = range(args.first, args.first + args.seeds)

    rng = np.random.default_rng(0)
    start = time.perf_counter()
    random_won, random_steps = play_first_games(
        args.seeds, args.first, lambda obs, done: rng.integers(0, delve.ACTIONS, args.seeds))
    random_time = time.perf_counter() - start

    bots = [delve.Bot("planner") for _ in seeds]

    def planner(obs, done):
        return [4 if done[i] else bot.act(obs, i) for i, bot in enumerate(bots)]

    start = time.perf_counter()
    planner_won, planner_steps = play_first_games(args.seeds, args.first, planner)
    planner_time = time.perf_counter() - start

    # The truth: a game the planner won can be won; the solver decides the rest.
    verdicts = {}
    start = time.perf_counter()
    for seed in seeds:
        if seed not in planner_won:
            verdicts[seed] = delve.solve(seed).verdict
    solve_time = time.perf_counter() - start
    winnable = len(planner_won) + sum(v == "won" for v in verdicts.values())
    unwinnable = sum(v == "no-win" for v in verdicts.values())
    still_open = sum(v == "open" for v in verdicts.values())

    n = args.seeds
    print(f"seeds {seeds.start} to {seeds.stop - 1}: {winnable} can be won, {unwinnable} cannot"
          + (f", {still_open} left open by the solver's limits" if still_open else ""))
    print()
    print(f"{'agent':<10} {'wins':>6} {'of all':>8} {'of the winnable':>16} {'steps':>10} {'seconds':>8}")
    for name, won, steps, seconds in (("random", random_won, random_steps, random_time),
                                      ("planner", planner_won, planner_steps, planner_time)):
        print(f"{name:<10} {len(won):>6} {len(won) / n:>8.1%} {len(won) / max(winnable, 1):>16.1%}"
              f" {steps:>10,} {seconds:>8.1f}")
    print(f"{'solver':<10} {winnable:>6} {winnable / n:>8.1%} {'100.0%':>16} {'':>10}"
          f" {solve_time:>8.1f}  (on the planner's {len(verdicts)} losses)")
    print()
    lost = sorted(verdicts)
    print("the planner's losses, seed by seed, and what the solver says:")
    for seed in lost:
        print(f"  {seed}: {verdicts[seed]}")


if __name__ == "__main__":
    main()
