"""The baselines and the truth: the bots play from Python as they play in
`delve-lab sim`, game for game, and the solver's wins win; the planner
labels screens of games it did not play, and takes them over as well as it
starts them."""
import csv
import math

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


def planner_from_the_start(seed):
    env = delve.Env()
    obs, info = env.reset(seed=seed)
    bot = delve.Bot("planner")
    terminated = truncated = False
    while not (terminated or truncated):
        obs, reward, terminated, truncated, info = env.step(bot.act(obs))
    return info["ending"] == "victory"


def planner_taking_over(seed, random_steps, told):
    """Whether the planner wins the game of `seed` after `random_steps`
    random actions (rock included), shown those screens and told the
    actions (`told`), or only shown the screen it takes over, as a fresh
    bot; None when the random actions end the game."""
    env = delve.Env()
    obs, info = env.reset(seed=seed)
    bot = delve.Bot("planner")
    rng = np.random.default_rng(seed)
    sent = None
    for _ in range(random_steps):
        if told:
            bot.label(obs, sent)
        sent = int(rng.integers(delve.ACTIONS))
        obs, reward, terminated, truncated, info = env.step(sent)
        if terminated or truncated:
            return None
    if not told:
        sent = None  # its first screen
    terminated = truncated = False
    while not (terminated or truncated):
        sent = bot.label(obs, sent)
        obs, reward, terminated, truncated, info = env.step(sent)
    return info["ending"] == "victory"


@pytest.mark.parametrize("told", [True, False], ids=["told-of-each-step", "fresh"])
def test_the_planner_takes_over_after_random_steps_as_well_as_it_starts(told):
    """On 1,000 seeds, the games the planner loses after 20 random steps are
    set against those it loses playing from the start, pair by pair: under
    equal chances, a game lost one way and won the other is as likely either
    way, so an excess of losses after taking over has a binomial tail
    (McNemar's exact test). Taking over must not lose significantly more
    (at the 1% level). The seeds and the random steps are fixed: the test
    gives the same verdict every time."""
    seeds = range(1, 1001)
    start = {seed: planner_from_the_start(seed) for seed in seeds}
    over = {seed: planner_taking_over(seed, 20, told) for seed in seeds}
    taken = [seed for seed in seeds if over[seed] is not None]
    assert len(taken) > 900  # the random steps end few games
    worse = sum(start[s] and not over[s] for s in taken)  # won from the start only
    better = sum(over[s] and not start[s] for s in taken)
    n = worse + better
    p_value = sum(math.comb(n, k) for k in range(worse, n + 1)) / 2 ** n if n else 1.0
    assert p_value >= 0.01, (worse, better, len(taken))
    assert sum(over[s] for s in taken) >= 0.97 * len(taken)


def test_a_bot_batch_labels_as_one_bot_per_game():
    """The games of a VectorEnv, stepped by another player (one random
    action in three), ending and starting again: a BotBatch's labels are
    those of one Bot per game, each told of the actions sent and reset when
    its game starts again."""
    n = 6
    games = delve.VectorEnv(n, seed=40, max_steps=120)
    batch = delve.BotBatch("planner", n, threads=2)
    bots = [delve.Bot("planner") for _ in range(n)]
    rng = np.random.default_rng(3)
    obs, info = games.reset()
    sent = np.zeros(n, np.int64)
    first = np.ones(n, bool)
    ended = np.zeros(n, bool)
    restarts = 0
    for step in range(400):
        labels = batch.label(obs, sent, first)
        assert labels.dtype == np.uint8 and labels.shape == (n,)
        for i, bot in enumerate(bots):
            if first[i]:
                bot.reset()
            assert labels[i] == bot.label(obs, None if first[i] else int(sent[i]), i), (step, i)
        other = rng.integers(0, delve.ACTIONS, n)
        sent = np.where(rng.random(n) < 1 / 3, other, labels).astype(np.int64)
        obs, reward, terminated, truncated, info = games.step(sent)
        first = ended  # the games that ended on the step before start again on this one
        ended = terminated | truncated
        restarts += int(first.sum())
    assert restarts >= n
