#!/usr/bin/python3
"""Steps per second of the Python module, side by side with delve-lab sim.

usage: bench/env-throughput.py [--lab PATH] [--rounds R] [--seconds S]
                               [--games N] [--threads T] [--sim-games G]

Measures, in turns, R rounds each (the median is reported):
  - `delve-lab sim --bot runner --jobs T`: turns per second of its games
    (the turns in its CSV over the run's own time, start-up left out);
  - VectorEnv(N, threads=T) stepped with random actions for S seconds:
    steps per second (and turns per second: a step into rock is no turn);
  - one Env stepped from a Python loop for S seconds, reset at each end.
The rounds alternate, so that a load on the machine falls on all of them.
Then the memory a VectorEnv takes per game (resident, from /proc), and the
cost of one rgb_array frame (Env.render()) beside a copy of as many bytes
(numpy's copy of a frame-sized array: a memcpy and an allocation, as render
makes a new array too).

The ratio to sim is given both ways: the batch's steps per second over
sim's turns per second, and its turns over sim's turns (a step into rock
is no turn, and a random agent makes many).

The random actions come from a table drawn beforehand, as an agent's
actions would come from elsewhere: the figures are the environment's.
Run it with the module importable (PYTHONPATH=build-python/python after
`cmake --workflow --preset python`, or from an installed package).
"""
import argparse
import csv
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

import delve

GOALS = {"vector": 5e6, "ratio": 5.0, "env": 250_000}


def sim_turns_per_second(lab, games, jobs):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "runner.csv")
        run = subprocess.run([lab, "sim", "--bot", "runner", "--games", str(games), "--jobs",
                              str(jobs), "--csv", path], capture_output=True, text=True,
                             check=True)
        seconds = float(re.search(r"speed .*\(([0-9.]+) s,", run.stdout).group(1))
        with open(path) as f:
            turns = sum(int(row["turns"]) for row in csv.DictReader(f))
    return turns / seconds, games / seconds


def vector_steps_per_second(games, threads, seconds):
    vector = delve.VectorEnv(games, seed=1, threads=threads)
    vector.reset()
    table = np.random.default_rng(1).integers(0, delve.ACTIONS, (64, games))
    steps = 0
    start = time.perf_counter()
    while True:
        for actions in table:
            vector.step(actions)
        steps += len(table) * games
        elapsed = time.perf_counter() - start
        if elapsed >= seconds:
            return steps / elapsed


def turns_per_step(games, threads):
    """The share of random steps that resolve a turn (the rest go into rock),
    from a run of its own, so that counting does not slow the timed one."""
    vector = delve.VectorEnv(games, seed=1, threads=threads)
    vector.reset()
    table = np.random.default_rng(2).integers(0, delve.ACTIONS, (200, games))
    turns = 0
    last = vector.step(table[0])[-1]["hidden"]["turn"].copy()
    for actions in table[1:]:
        _, _, terminated, truncated, info = vector.step(actions)
        now = info["hidden"]["turn"]
        turns += int(np.maximum(now - last, 0).sum())  # a new game starts at 0
        last = now.copy()
    return turns / (len(table) - 1) / games


def env_steps_per_second(seconds):
    env = delve.Env()
    env.reset(seed=1)
    actions = np.random.default_rng(3).integers(0, delve.ACTIONS, 100_000).tolist()
    steps = 0
    start = time.perf_counter()
    while True:
        for action in actions:
            _, _, terminated, truncated, _ = env.step(action)
            if terminated or truncated:
                env.reset()
        steps += len(actions)
        elapsed = time.perf_counter() - start
        if elapsed >= seconds:
            return steps / elapsed


def frame_cost(repeats=2000):
    """Seconds per Env.render() in rgb_array, and per copy of a frame's bytes."""
    env = delve.Env(render_mode="rgb_array")
    env.reset(seed=1)
    frame = env.render()
    best = {}
    for name, call in (("render", env.render), ("copy", frame.copy)):
        times = []
        for _ in range(5):
            start = time.perf_counter()
            for _ in range(repeats):
                call()
            times.append((time.perf_counter() - start) / repeats)
        best[name] = min(times)
    return best["render"], best["copy"], frame.nbytes


def resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def bytes_per_game(games=65536):
    before = resident_bytes()
    vector = delve.VectorEnv(games, threads=1)
    vector.reset()  # every page touched
    return (resident_bytes() - before) / games


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--lab", default=os.path.join(os.path.dirname(__file__), "..",
                                                      "build-python", "delve-lab"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=3.0)
    parser.add_argument("--games", type=int, default=1024)
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--sim-games", type=int, default=20000)
    args = parser.parse_args()
    if not os.access(args.lab, os.X_OK):
        sys.exit(f"env-throughput: no delve-lab at {args.lab}: build it, or give --lab PATH")

    sim, sim_games, vector, env = [], [], [], []
    for round_ in range(1, args.rounds + 1):
        print(f"round {round_} of {args.rounds}", file=sys.stderr)
        turns, games = sim_turns_per_second(args.lab, args.sim_games, args.threads)
        sim.append(turns)
        sim_games.append(games)
        vector.append(vector_steps_per_second(args.games, args.threads, args.seconds))
        env.append(env_steps_per_second(args.seconds))
    share = turns_per_step(args.games, args.threads)
    sim_m, vector_m, env_m = (statistics.median(v) for v in (sim, vector, env))
    ratio = vector_m / sim_m

    def verdict(ok):
        return "met" if ok else "NOT met"

    print(f"delve-lab sim --bot runner --jobs {args.threads}:  "
          f"{statistics.median(sim_games):,.0f} games/s, {sim_m / 1e6:.2f} M turns/s")
    print(f"VectorEnv({args.games}, threads={args.threads}), random actions:  "
          f"{vector_m / 1e6:.2f} M steps/s ({vector_m * share / 1e6:.2f} M turns/s, "
          f"{share:.0%} of the steps)")
    turn_ratio = vector_m * share / sim_m
    print(f"  goal >= {GOALS['vector'] / 1e6:.0f} M steps/s: {verdict(vector_m >= GOALS['vector'])}; "
          f"{ratio:.1f}x sim's turns/s in steps, {turn_ratio:.1f}x in turns, "
          f"goal >= {GOALS['ratio']:.0f}x: {verdict(ratio >= GOALS['ratio'])} in steps, "
          f"{verdict(turn_ratio >= GOALS['ratio'])} in turns")
    print(f"Env from a Python loop:  {env_m:,.0f} steps/s  goal >= {GOALS['env']:,}: "
          f"{verdict(env_m >= GOALS['env'])}")
    print(f"memory per game in a VectorEnv:  {bytes_per_game():,.0f} bytes")
    if hasattr(delve, "FRAME_SHAPE"):
        render, copy, size = frame_cost()
        print(f"Env.render() in rgb_array:  {render * 1e6:.1f} us a frame of {size:,} bytes; "
              f"a copy of as many bytes {copy * 1e6:.1f} us ({render / copy:.1f}x)")
    print(f"(medians of {args.rounds} rounds; {args.seconds:g} s per Python measure, "
          f"{args.sim_games} games per sim run)")


if __name__ == "__main__":
    main()
