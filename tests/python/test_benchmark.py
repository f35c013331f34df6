"""The benchmark: the planner's and a random agent's known figures on the
first held-out seeds, the same games whether an agent plays one by one or
in batches, the delve score as Crafter computes it, the solver's verdicts,
and bad agents, seeds and command lines refused in words."""
import csv
import os
import subprocess
import sys

import numpy as np
import pytest

import delve
from conftest import run_lab

FIRST_40 = range(delve.HELD_OUT.start, delve.HELD_OUT.start + 40)


def test_the_held_out_seeds():
    assert delve.HELD_OUT == range(3_000_000_000, 3_000_001_000)
    verdicts = delve._benchmark.solver_verdicts()
    assert sorted(verdicts) == list(delve.HELD_OUT)
    assert set(verdicts.values()) <= {"won", "no-win", "open"}
    # Par is a win: a seed has one exactly when the solver has won it.
    pars = delve._benchmark.held_out_pars()
    assert sorted(pars) == list(delve.HELD_OUT)
    assert all((pars[seed] > 0) == (verdicts[seed] == "won") for seed in delve.HELD_OUT)


def test_the_planner_on_the_first_40_held_out_seeds(lab, tmp_path):
    result = delve.benchmark(delve.Bot("planner"), FIRST_40)
    assert (result.wins, sum(g.score for g in result.games), sum(g.turns for g in result.games)) \
        == (40, 806, 10444)
    assert (result.winnable, result.winnable_wins, result.winnable_win_rate) == (40, 40, 1.0)
    assert result.milestones == {name: 1.0 for name in delve.MILESTONES}
    assert result.delve_score == pytest.approx(100.0)
    assert (result.mean_score, result.mean_turns) == (806 / 40, 10444 / 40)
    pars = delve._benchmark.held_out_pars()
    assert (result.par_games, result.par_share) == \
        (40, pytest.approx(806 / sum(pars[seed] for seed in FIRST_40)))
    assert result.seeds == list(FIRST_40)
    # Game by game, as delve-lab sim plays the same bot on the same seeds.
    path = tmp_path / "planner.csv"
    run = run_lab(lab, "sim", "--bot", "planner", "--seed", str(FIRST_40.start), "--games", "40",
                  "--csv", str(path))
    assert run.returncode == 0, run.stderr
    with open(path) as f:
        sim = {int(row["seed"]): row for row in csv.DictReader(f)}
    for game in result.games:
        row = sim[game.seed]
        assert (row["outcome"] == "won", int(row["floor"]), int(row["score"]),
                int(row["turns"])) == (game.won, game.floor, game.score, game.turns), game.seed


def test_a_random_agent_with_a_fixed_seed():
    result = delve.benchmark(delve.RandomAgent(seed=0), FIRST_40)
    assert (result.wins, sum(g.score for g in result.games), sum(g.turns for g in result.games),
            sum(g.steps for g in result.games)) == (0, 150, 3236, 3835)
    assert result.milestones["4F"] == 7 / 40
    assert all(result.milestones[name] == 0 for name in delve.MILESTONES[1:])
    assert sorted({g.ending for g in result.games}) == ["fight", "starvation"]
    assert all((g.killer is None) == (g.ending == "starvation") for g in result.games)
    assert round(result.delve_score, 4) == 0.3829
    # The same seed again plays the same games.
    assert delve.benchmark(delve.RandomAgent(seed=0), FIRST_40).games == result.games


@pytest.mark.parametrize("rates, score", [
    ([1.0] * 9, 100.0),
    ([0.0] * 9, 0.0),
    ([0.5] * 9, 50.0),
    ([1.0, 0.0], 101 ** 0.5 - 1),  # exp(mean(ln(1 + s))) - 1, s in percent
    ([0.175] + [0.0] * 8, 18.5 ** (1 / 9) - 1),
])
def test_the_delve_score_is_crafters(rates, score):
    assert delve.delve_score(rates) == pytest.approx(score)


class Stateless:
    """Chooses from the screen alone (a hash of it), one game or many."""

    name = "stateless"

    def act_batch(self, obs):
        maps = obs["map"].reshape(len(obs["map"]), -1).astype(np.int64)
        return (maps * np.arange(1, maps.shape[1] + 1)).sum(axis=1) % 9

    def act(self, obs):
        return int(self.act_batch({"map": obs["map"][None]})[0])


class OneByOne:
    def __init__(self, agent):
        self.act = agent.act


def test_batches_play_the_games_one_by_one_would():
    seeds = [7, 3_000_000_005, 123, 1, 4_294_967_295, 99, 18964]
    alone = delve.benchmark(OneByOne(Stateless()), seeds, max_steps=300)
    for batch in (1, 3, 7, 64):
        batched = delve.benchmark(Stateless(), seeds, max_steps=300, batch=batch)
        assert batched.games == alone.games, batch
    assert alone.seeds == seeds


def test_a_game_cut_at_max_steps_is_truncated():
    result = delve.benchmark(lambda obs: 4, [5], max_steps=3)
    (game,) = result.games
    assert (game.ending, game.steps, game.turns, game.won) == ("truncated", 3, 3, False)


def test_reset_is_called_before_each_game():
    class Counting:
        resets = 0

        def reset(self):
            self.resets += 1

        def act(self, obs):
            return 4

    agent = Counting()
    delve.benchmark(agent, [1, 2, 3], max_steps=2)
    assert agent.resets == 3


def test_the_winnable_rate_outside_the_held_out_seeds():
    # 18964 cannot be won at all; the planner wins 247.
    unknown = delve.benchmark(delve.Bot("planner"), [247, 18964])
    assert unknown.winnable is None and unknown.winnable_win_rate is None
    assert "unknown" in unknown.row()
    solved = delve.benchmark(delve.Bot("planner"), [247, 18964], solve_unknown=True)
    assert (solved.wins, solved.winnable, solved.winnable_wins) == (1, 1, 1)
    assert solved.win_rate == 0.5 and solved.winnable_win_rate == 1.0


class LookupAgent:
    """The benchmark's cheat: it knows the first screen of each public seed
    and the solver's keys for it, and replays them; on a screen it does not
    know it plays at random."""

    def __init__(self, seeds):
        env = delve.Env()
        self.book = {}
        for seed in seeds:
            obs, _ = env.reset(seed=seed)
            self.book[obs["map"].tobytes()] = delve.solve(seed).actions
        self.random = delve.RandomAgent(seed=0)
        self.keys = None

    def reset(self):
        self.keys = None

    def act(self, obs):
        if self.keys is None:
            self.keys = iter(self.book.get(obs["map"].tobytes(), ()))
        action = next(self.keys, None)
        return self.random.act(obs) if action is None else action


def test_fresh_seeds_cannot_be_looked_up():
    public = delve.HELD_OUT[::125]  # 8 of the 1,000, spread over them
    agent = LookupAgent(public)
    looked_up = delve.benchmark(agent, public)
    assert looked_up.wins == len(public) == 8
    fresh = delve.fresh_seeds(8)
    assert isinstance(fresh, delve.FreshSeeds) and len(set(fresh)) == 8
    for reserved in (delve.HELD_OUT, delve.VALIDATION, range(1_000_000)):
        assert not set(fresh) & set(reserved)
    played = delve.benchmark(agent, fresh)
    assert played.wins <= 1 and played.seeds == list(fresh)
    # The solver settled every fresh seed as they were played.
    assert played.winnable is not None and played.winnable >= 1
    assert sorted(fresh.verdicts) == sorted(fresh)  # kept, for the next agent on them
    assert delve.fresh_seeds(8) != fresh  # drawn anew each time


@pytest.mark.parametrize("wins, games, low, high", [
    (0, 10, 0.0, 0.2775), (10, 10, 0.7225, 1.0), (5, 10, 0.2366, 0.7634),
    (750, 1000, 0.7222, 0.7758), (1, 1, 0.2065, 1.0),
])
def test_the_win_rates_wilson_interval(wins, games, low, high):
    got = delve.wilson_interval(wins, games)
    assert got == pytest.approx((low, high), abs=1e-4)


def test_the_delve_scores_bootstrap_interval():
    result = delve.benchmark(delve.RandomAgent(seed=0), FIRST_40)
    low, high = result.delve_score_interval
    assert low < result.delve_score < high and high - low > 0.1
    low, high = result.win_rate_interval
    assert (low, result.win_rate) == (0.0, 0.0) and high == pytest.approx(0.0876, abs=1e-4)
    # The same games, the same interval; all games alike, no spread.
    assert delve.benchmark(delve.RandomAgent(seed=0), FIRST_40).delve_score_interval == \
        result.delve_score_interval
    planner = delve.benchmark(delve.Bot("runner"), FIRST_40[:3])
    assert planner.delve_score_interval == pytest.approx((100.0, 100.0))


def test_the_table():
    result = delve.benchmark(delve.Bot("runner"), FIRST_40[:2], name="runner")
    header, row = str(result).splitlines()
    assert header.split()[:4] == ["agent", "games", "wins", "winnable"]
    assert header.split()[-11:] == ["victory", "score", "of", "par", "turns", "delve", "score",
                                    "wins", "95%", "delve", "95%"]
    assert row.split()[:4] == ["runner", "2", "100.0%", "100.0%"]
    assert row == result.row()
    assert delve.format_table([result, result]).splitlines() == [header, row, row]
    assert repr(result).startswith("<BenchmarkResult runner: 2 games, 2 wins (100.0%)")


def test_the_losses_by_cause_and_floor():
    G = delve.GameResult
    games = [G(1, "victory", None, 25, 50, 300, 300), G(2, "starvation", None, 7, 0, 90, 95),
             G(3, "starvation", None, 7, 0, 80, 81), G(4, "fight", "K", 13, 9, 150, 150),
             G(5, "fight", "B", 1, 0, 20, 20), G(6, "fight", "K", 25, 40, 280, 280),
             G(7, "truncated", None, 4, 0, 10000, 10000)]
    result = delve.BenchmarkResult("agent", games, {}, 1.0)
    perfect = delve.BenchmarkResult("perfect", games[:1], {}, 1.0)
    lines = delve.format_losses([result, perfect]).splitlines()
    assert lines[0].split() == ["agent", "cause", "1F", "4F", "7F", "10F", "13F", "16F", "19F",
                                "22F", "25F", "all"]
    assert [line.split() for line in lines[1:]] == [
        ["agent", "starvation"] + "0 0 2 0 0 0 0 0 0 2".split(),
        ["agent", "fight"] + "1 0 0 0 1 0 0 0 1 3".split(),
        ["agent", "cut", "off"] + "0 1 0 0 0 0 0 0 0 1".split(),
        ["killers:", "K", "2,", "B", "1"],
        ["perfect", "none"]]


def test_the_command_prints_the_losses():
    run = command("--agent", "random", "--agent", "runner", "--seeds",
                  f"{FIRST_40.start}-{FIRST_40.stop - 1}", "--losses")
    assert (run.returncode, run.stderr) == (0, "")
    lines = run.stdout.splitlines()
    assert lines[4] == "the games lost, by cause and by the deepest floor reached"
    random_rows = [line.split() for line in lines[6:] if line.startswith("random ")]
    # The random agent loses all 40 games; each counted once, by cause and floor.
    assert sum(int(row[-1]) for row in random_rows) == 40
    assert all(sum(map(int, row[-10:-1])) == int(row[-1]) for row in random_rows)
    assert lines[-1].startswith("runner ")


def test_importing_the_command_leaves_the_function_callable():
    import delve.benchmark
    assert delve.benchmark(delve.Bot("runner"), [1]).wins == 1


def gives_nine(obs):
    return 9


class NoAct:
    pass


@pytest.mark.parametrize("agent, seeds, kwargs, error, words", [
    (NoAct(), [1], {}, TypeError, "'NoAct' is not an agent: give an object with act(obs)"),
    (42, [1], {}, TypeError, "is not an agent"),
    (gives_nine, [1], {}, ValueError, "seed 1, step 0: the agent gave 9, not an action"),
    (lambda obs: 1.5, [1], {}, TypeError, "seed 1, step 0: the agent gave 1.5, not an action"),
    (lambda obs: None, [1], {}, TypeError, "the agent gave None"),
    (lambda obs: 4, [], {}, ValueError, "no seeds to play"),
    (lambda obs: 4, [-1], {}, ValueError, "'-1' is not a seed"),
    (lambda obs: 4, [2 ** 32], {}, ValueError, "'4294967296' is not a seed"),
    (lambda obs: 4, ["3"], {}, TypeError, "'3' is not a seed"),
    (lambda obs: 4, [1.0], {}, TypeError, "1.0 is not a seed"),
    (lambda obs: 4, "3000000000-3000000005", {}, TypeError, "seeds must be a range or a list"),
    (lambda obs: 4, 7, {}, TypeError, "seeds must be a range or a list"),
    (lambda obs: 4, [5, 6, 5], {}, ValueError, "seed 5 is given twice"),
    (lambda obs: 4, [1], {"max_steps": 0}, ValueError, "max_steps must be a whole number"),
])
def test_bad_agents_and_seeds_are_refused_in_words(agent, seeds, kwargs, error, words):
    with pytest.raises(error) as raised:
        delve.benchmark(agent, seeds, **kwargs)
    assert words in str(raised.value)


def test_a_batch_agent_that_gives_bad_actions():
    class Batch:
        def __init__(self, actions):
            self.actions = actions

        def act_batch(self, obs):
            return self.actions(len(obs["map"]))

    with pytest.raises(ValueError, match="return 2 whole numbers, one per game"):
        delve.benchmark(Batch(lambda n: np.zeros(n + 1, int)), [1, 2])
    with pytest.raises(ValueError, match="seed 2, step 0: the agent gave 11"):
        delve.benchmark(Batch(lambda n: np.array([4, 11])), [1, 2])
    with pytest.raises(ValueError, match="float64"):
        delve.benchmark(Batch(lambda n: np.zeros(n)), [1, 2])


def command(*args):
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
    return subprocess.run([sys.executable, "-m", "delve.benchmark", *args], capture_output=True,
                          text=True, timeout=600, env=env, stdin=subprocess.DEVNULL)


def test_the_command_prints_the_table():
    run = command("--agent", "planner", "--agent", "random", "--seeds",
                  f"{FIRST_40.start}-{FIRST_40.stop - 1}")
    assert (run.returncode, run.stderr) == (0, "")
    lines = run.stdout.splitlines()
    assert lines[0] == f"seeds {FIRST_40.start} to {FIRST_40.stop - 1}: 40 games per agent"
    assert lines[1] == delve.BenchmarkResult.header()
    assert lines[2].split() == ["planner", "40"] + ["100.0%"] * 11 + ["20.1", "0.8%", "261.1", "100.00",
                                                                     "91.2-100.0", "100.00-100.00"]
    assert lines[3].split()[:5] == ["random", "40", "0.0%", "0.0%", "17.5%"]
    assert lines[3].split()[-3:-1] == ["0.38", "0.0-8.8"]


def test_the_command_on_fresh_seeds_prints_them_to_play_again():
    run = command("--agent", "runner", "--fresh", "3")
    assert (run.returncode, run.stderr) == (0, "")
    lines = run.stdout.splitlines()
    assert lines[0] == "fresh seeds, drawn from the system's randomness: 3 games per agent"
    assert lines[1] == delve.BenchmarkResult.header() and lines[2].split()[:2] == ["runner", "3"]
    assert "unknown" not in lines[2]
    prefix = "the fresh seeds, to play them again: --seeds "
    assert lines[3].startswith(prefix)
    again = command("--agent", "runner", "--solve", "--seeds", lines[3][len(prefix):])
    assert (again.returncode, again.stderr) == (0, "")
    assert again.stdout.splitlines()[:3] == ["the seeds given: 3 games per agent"] + lines[1:3]


def test_the_commands_help():
    run = command("--help")
    assert run.returncode == 0
    assert "--agent NAME" in run.stdout and "3000000000 to 3000000999" in run.stdout


@pytest.mark.parametrize("args, words", [
    (["--seeds", "5-3"], "--seeds: '5-3' is empty"),
    (["--seeds", "x"], "--seeds: 'x' is not a range of seeds"),
    (["--seeds", "1-2-3"], "is not a range of seeds"),
    (["--seeds", "1-4294967296"], "'4294967296' is not a seed"),
    (["--agent", "wanderer"], "invalid choice: 'wanderer'"),
    (["--agent", "bc"], "--agent bc needs --weights FILE"),
    (["--agent", "dagger", "--weights", "a.npz", "--weights", "b.npz"],
     "2 --weights for 1 network (dagger)"),
    (["--weights", "bc.npz"], "--weights is for --agent bc"),
    (["--max-steps", "0"], "--max-steps: '0' is not a number of steps"),
    (["--seeds"], "expected one argument"),
    (["--seeds", "1,2-3,2"], "--seeds: '1,2-3,2' names a seed twice"),
    (["--fresh", "0"], "--fresh: '0' is not a number of seeds"),
    (["--fresh", "2", "--seeds", "1-2"], "--fresh and --seeds: give one or the other"),
])
def test_the_commands_usage_errors(args, words):
    run = command(*args)
    assert run.returncode == 2 and run.stdout == ""
    assert words in run.stderr and run.stderr.startswith("usage: python -m delve.benchmark")
