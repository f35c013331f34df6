"""The baselines and the truth: the bots play from Python as they play in
`delve-lab sim`, game for game, and the solver's wins win."""
import csv

import numpy as np
import pytest

import delve
from conftest import run_lab

SEEDS = 500


def sim_results(lab, bot, tmp_path):
    path = tmp_path / f"{bot}.csv"
    run = run_lab(lab, "sim", "--bot", bot, "--games", str(SEEDS), "--seed", "1", "--jobs", "2",
                  "--csv", str(path))
    assert run.returncode == 0, run.stderr
    with open(path) as f:
        return {int(row["seed"]): row for row in csv.DictReader(f)}


def python_results(bot_name):
    """Seeds 1 to SEEDS, each game played to its end by its own bot."""
    games = delve.VectorEnv(SEEDS, seed=1)
    bots = [delve.Bot(bot_name) for _ in range(SEEDS)]
    obs, info = games.reset()
    results = {}
    while len(results) < SEEDS:
        actions = np.full(SEEDS, 4)
        for i, bot in enumerate(bots):
            if i + 1 not in results:
                actions[i] = bot.act(obs, i)
        obs, rewards, terminated, truncated, info = games.step(actions)
        assert not truncated.any()
        for i in np.flatnonzero(terminated):
            seed = int(info["seed"][i])
            if seed <= SEEDS and seed not in results:
                hidden = info["hidden"]
                results[seed] = {
                    "outcome": "won" if rewards[i] == 1 else "died",
                    "floor": int(obs["status"][i][0]),
                    "cause": {"victory": "none"}.get(delve.ENDINGS[info["ending"][i]],
                                                     delve.ENDINGS[info["ending"][i]]),
                    "killer": chr(info["killer"][i]) if info["killer"][i] else "",
                    "score": int(hidden["score"][i]),
                    "turns": int(hidden["turn"][i]),
                    "life": int(hidden["life"][i]),
                    "energy": int(hidden["energy"][i]),
                }
    return results


@pytest.mark.parametrize("bot", delve.BOTS)
def test_the_bots_play_as_in_sim(lab, tmp_path, bot):
    want = sim_results(lab, bot, tmp_path)
    got = python_results(bot)
    for seed in range(1, SEEDS + 1):
        expected = {key: want[seed][key] for key in got[seed]}
        assert {k: str(v) for k, v in got[seed].items()} == expected, f"seed {seed}"


def test_the_solvers_win_plays_to_victory():
    solution = delve.solve(247)
    assert solution.verdict == "won" and len(solution.actions) == solution.turns
    env = delve.Env()
    env.reset(seed=247)
    total = 0
    for action in solution.actions:
        obs, reward, terminated, truncated, info = env.step(action)
        total += reward
    assert terminated and info["ending"] == "victory" and total == 1
    assert info["hidden"]["score"] == solution.score


def test_par_replays_to_its_score():
    # A small budget: the search is the one delve-lab solve --best-score runs,
    # and what matters here is that its line is par's, to the point.
    par = delve.solve(247, objective="score", max_states=200_000)
    assert par.verdict == "won" and len(par.actions) == par.turns
    env = delve.Env()
    env.reset(seed=247)
    for action in par.actions:
        obs, reward, terminated, truncated, info = env.step(action)
    assert terminated and info["ending"] == "victory"
    assert info["hidden"]["score"] == par.score
    assert par.score >= delve.solve(247).score


def test_the_solver_proves_a_seed_has_no_win():
    solution = delve.solve(18964, beam=0)
    assert (solution.verdict, solution.actions) == ("no-win", [])
