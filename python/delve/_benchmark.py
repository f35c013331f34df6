"""The benchmark: an agent plays the held-out seeds, and one table row says
how it went (delve.benchmark; the command is python -m delve.benchmark).

The held-out seeds, HELD_OUT, are 3000000000 to 3000000999: no dataset is
made from them by default, so an agent is measured on games it never saw.
For each of them the solver's verdict is kept in held_out_solver.csv,
beside this file (made again by bench/held-out-solver.py), so that an
agent's wins can be set against the seeds that can be won at all. They are
public, fixed and few: they serve to compare runs on the same games and to
catch regressions. The figures to report are on fresh seeds
(fresh_seeds(n)), drawn from the operating system's randomness when the run
starts, which no agent can have looked up; the solver settles each one
during the run. Training curves are drawn on VALIDATION, a third range.

Each held-out seed's par, the best score the solver finds for it
(``delve-lab solve --best-score``), is kept in held_out_par.csv (made by
bench/held-out-par.py), so that an agent's score can be read as a share
of the best the same seeds allow.
"""

import math
import secrets
import sys
import time
from collections import Counter
from dataclasses import dataclass
from pathlib import Path

import numpy as np

from . import _delve

HELD_OUT = range(_delve.HELD_OUT_FIRST, _delve.HELD_OUT_FIRST + _delve.HELD_OUT_COUNT)

# The floors a game reaches, one every three (1, 4, ... 25), and then the
# victory: the milestones of the delve score.
MILESTONE_FLOORS = (4, 7, 10, 13, 16, 19, 22, 25)
MILESTONES = tuple(f"{floor}F" for floor in MILESTONE_FLOORS) + ("victory",)

# The seeds a training run measures itself on, for its curves: neither in
# the training data's default range nor held out, and never drawn fresh.
VALIDATION = range(2_000_000_000, 2_000_001_000)

# Fresh seeds are never held-out or validation seeds, nor below 1,000,000,
# where the datasets the docs make come from (delve-lab dataset's default
# is 1 to 10,000).
TRAINING_RANGE = range(0, 1_000_000)
_NOT_FRESH = (TRAINING_RANGE, HELD_OUT, VALIDATION)

# The draws of the delve score's bootstrap interval, and their seed: the
# same games give the same interval.
BOOTSTRAP_DRAWS = 2000
_Z95 = 1.959963984540054

SOLVER_VERDICTS = Path(__file__).resolve().with_name("held_out_solver.csv")
PARS = Path(__file__).resolve().with_name("held_out_par.csv")

_SEED_LIMIT = 2 ** 32


@dataclass(frozen=True)
class GameResult:
    """One game of a benchmark: its seed, how it ended (``"victory"``,
    ``"starvation"``, ``"fight"``, or ``"truncated"`` after ``max_steps``),
    the monster that won a fight, the deepest floor shown, score, turns
    resolved and steps taken."""

    seed: int
    ending: str
    killer: object
    floor: int
    score: int
    turns: int
    steps: int

    @property
    def won(self):
        return self.ending == "victory"


def delve_score(rates):
    """The geometric mean of success rates as Crafter computes its score:
    with each rate s_i in percent, exp(mean(ln(1 + s_i))) - 1, in percent.
    1 + s keeps a rate of 0 from sending the whole score to 0."""
    rates = [100.0 * rate for rate in rates]
    if not rates:
        raise ValueError("the delve score needs at least one rate")
    return math.exp(sum(math.log1p(rate) for rate in rates) / len(rates)) - 1.0


class BenchmarkResult:
    """What delve.benchmark gives: the games, and the figures made of them.

    - ``games``: a ``GameResult`` per seed, in the order played;
    - ``wins``, ``win_rate``;
    - ``winnable``: how many of the seeds the solver proves winnable (None
      when the verdict of some seed is not known), and ``winnable_wins``,
      ``winnable_win_rate`` (the wins among them);
    - ``milestones``: the share of games reaching each floor 4, 7, ... 25
      and the victory, keyed ``"4F"`` ... ``"25F"``, ``"victory"``;
    - ``mean_score``, ``mean_turns``;
    - ``par_share``: on the seeds whose par is known (the held-out seeds),
      the mean score as a share of the mean par, so 1.0 is par on every
      seed; ``par_games``, how many seeds that is (None and 0 when no par
      is known);
    - ``delve_score``: the geometric mean of the milestones' rates, as
      Crafter scores its achievements (``delve_score()``), 0 to 100;
    - ``win_rate_interval``: the 95% interval of the win rate (Wilson's
      score interval), as a pair of rates;
    - ``delve_score_interval``: the 95% interval of the delve score, by
      bootstrap (``BOOTSTRAP_DRAWS`` draws of the games with replacement,
      from a generator of fixed seed, the 2.5th and 97.5th percentiles).

    ``str()`` is a table of one row, with its header; ``row()`` is the row
    alone, under ``BenchmarkResult.header()`` (``format_table`` puts several
    together).
    """

    def __init__(self, agent, games, verdicts, seconds, pars=None):
        self.agent = agent
        self.games = tuple(games)
        self.seconds = seconds
        n = len(self.games)
        self.wins = sum(game.won for game in self.games)
        self.win_rate = self.wins / n
        self.milestones = {name: sum(_reached(game, name) for game in self.games) / n
                           for name in MILESTONES}
        self.mean_score = sum(game.score for game in self.games) / n
        self.mean_turns = sum(game.turns for game in self.games) / n
        self.delve_score = delve_score(self.milestones.values())
        with_par = [game for game in self.games if (pars or {}).get(game.seed)]
        self.par_games = len(with_par)
        self.par_share = (sum(game.score for game in with_par) /
                          sum(pars[game.seed] for game in with_par)) if with_par else None
        self.win_rate_interval = wilson_interval(self.wins, n)
        self.delve_score_interval = _bootstrap_delve_score(self.games)
        if any(verdicts.get(game.seed) is None for game in self.games):
            self.winnable = self.winnable_wins = self.winnable_win_rate = None
        else:
            winnable = [game for game in self.games if verdicts[game.seed] == "won"]
            self.winnable = len(winnable)
            self.winnable_wins = sum(game.won for game in winnable)
            self.winnable_win_rate = self.winnable_wins / self.winnable if winnable else None

    @property
    def seeds(self):
        return [game.seed for game in self.games]

    _COLUMNS = (("agent", 10), ("games", 6), ("wins", 7), ("winnable", 9)) + tuple(
        (name, 6) for name in MILESTONES[:-1]) + (("victory", 7), ("score", 7), ("of par", 7),
                                                  ("turns", 7),
                                                  ("delve score", 11), ("wins 95%", 11),
                                                  ("delve 95%", 13))

    @staticmethod
    def header():
        """The table's header line, over ``row()``."""
        return " ".join(f"{name:<{width}}" if i == 0 else f"{name:>{width}}"
                        for i, (name, width) in enumerate(BenchmarkResult._COLUMNS)).rstrip()

    def row(self):
        """The result as one line of the table: the rates in percent."""
        cells = [self.agent, str(len(self.games)), _percent(self.win_rate),
                 "unknown" if self.winnable is None else _percent(self.winnable_win_rate)]
        cells += [_percent(self.milestones[name]) for name in MILESTONES]
        cells += [f"{self.mean_score:.1f}", _percent(self.par_share), f"{self.mean_turns:.1f}",
                  f"{self.delve_score:.2f}"]
        low, high = self.win_rate_interval
        cells += [f"{100 * low:.1f}-{100 * high:.1f}",
                  "{:.2f}-{:.2f}".format(*self.delve_score_interval)]
        return " ".join(f"{cell:<{width}}" if i == 0 else f"{cell:>{width}}"
                        for i, (cell, (_, width)) in enumerate(zip(cells, self._COLUMNS)))

    def __str__(self):
        return self.header() + "\n" + self.row()

    def __repr__(self):
        winnable = ("unknown" if self.winnable is None else
                    f"{self.winnable_wins}/{self.winnable}")
        return (f"<BenchmarkResult {self.agent}: {len(self.games)} games, {self.wins} wins "
                f"({_percent(self.win_rate)}), of the winnable {winnable}, "
                f"score {self.mean_score:.1f} ({_percent(self.par_share)} of par), "
                f"turns {self.mean_turns:.1f}, "
                f"delve score {self.delve_score:.2f}>")


def wilson_interval(successes, trials, z=_Z95):
    """Wilson's score interval for a rate of `successes` in `trials`: the
    pair (low, high), 95% by default. Unlike the normal approximation, it
    stays within 0 and 1 and is not empty at 0 or all successes."""
    if trials < 1:
        raise ValueError("an interval needs at least one trial")
    p = successes / trials
    z2 = z * z
    centre = (p + z2 / (2 * trials)) / (1 + z2 / trials)
    half = z * math.sqrt(p * (1 - p) / trials + z2 / (4 * trials * trials)) / (1 + z2 / trials)
    return max(0.0, centre - half), min(1.0, centre + half)


def _bootstrap_delve_score(games, draws=BOOTSTRAP_DRAWS, seed=0):
    """The 2.5th and 97.5th percentiles of the delve score over `draws`
    resamplings of the games with replacement."""
    reached = np.array([[_reached(game, name) for name in MILESTONES] for game in games],
                       dtype=np.float64)
    rng = np.random.default_rng(seed)
    scores = np.empty(draws)
    for start in range(0, draws, 100):  # 100 draws at a time: bounded memory
        picks = rng.integers(len(games), size=(min(100, draws - start), len(games)))
        rates = 100.0 * reached[picks].mean(axis=1)
        scores[start:start + len(picks)] = np.expm1(np.log1p(rates).mean(axis=1))
    low, high = np.percentile(scores, [2.5, 97.5])
    return float(low), float(high)


def format_table(results):
    """Several results as one table: the header, then a row each."""
    return "\n".join([BenchmarkResult.header()] + [result.row() for result in results])


# The causes of a loss, as format_losses() names them.
_CAUSES = (("starvation", "starvation"), ("fight", "fight"), ("truncated", "cut off"))
_FLOORS = (1,) + MILESTONE_FLOORS


def format_losses(results):
    """The games each agent lost, by cause (starvation, a fight, or cut
    off after max_steps) and by the deepest floor it reached, one row per
    agent and cause with a loss; then, for the fights, the monsters that
    won them, the most frequent first. Empty rows are left out; an agent
    that lost nothing gets one line saying so."""
    width = max([len("agent")] + [len(result.agent) for result in results])
    head = f"{'agent':<{width}} {'cause':<10}" + "".join(f"{f'{floor}F':>6}" for floor in _FLOORS)
    lines = [head + f"{'all':>7}"]
    for result in results:
        lost = [game for game in result.games if not game.won]
        if not lost:
            lines.append(f"{result.agent:<{width}} none")
            continue
        for ending, name in _CAUSES:
            games = [game for game in lost if game.ending == ending]
            if games:
                counts = [sum(game.floor == floor for game in games) for floor in _FLOORS]
                lines.append(f"{result.agent:<{width}} {name:<10}" +
                             "".join(f"{count:>6}" for count in counts) + f"{len(games):>7}")
        killers = Counter(game.killer for game in lost if game.ending == "fight")
        if killers:
            ranked = sorted(killers.items(), key=lambda item: (-item[1], str(item[0])))
            lines.append(f"{'':<{width}} {'killers:':<10} " +
                         ", ".join(f"{killer} {count}" for killer, count in ranked))
    return "\n".join(lines)


def _percent(rate):
    return "-" if rate is None else f"{100 * rate:.1f}%"


def _reached(game, milestone):
    if milestone == "victory":
        return game.won
    return game.floor >= int(milestone[:-1])


class RandomAgent:
    """Picks each action uniformly from the nine, from a generator seeded
    once (``seed``), so that the same seeds played in the same order give
    the same games."""

    def __init__(self, seed=0):
        self.name = "random"
        self._rng = np.random.default_rng(seed)

    def act(self, obs):
        return int(self._rng.integers(_delve.ACTIONS))


def solver_verdicts():
    """The solver's verdict for every held-out seed, from the file shipped
    with the module: {seed: "won" | "no-win" | "open"}."""
    verdicts = {}
    with open(SOLVER_VERDICTS, encoding="utf-8") as f:
        header = f.readline().strip()
        if header != "seed,verdict,turns":
            raise RuntimeError(f"{SOLVER_VERDICTS}: not a list of the solver's verdicts "
                               f"(its first line is {header!r})")
        for line in f:
            seed, verdict, _ = line.strip().split(",")
            verdicts[int(seed)] = verdict
    return verdicts


def held_out_pars():
    """Par of every held-out seed, from the file shipped with the module:
    {seed: par}, 0 for a seed the solver found no win for."""
    pars = {}
    with open(PARS, encoding="utf-8") as f:
        header = f.readline().strip()
        if header != "seed,par":
            raise RuntimeError(f"{PARS}: not a list of par (its first line is {header!r})")
        for line in f:
            seed, par = line.strip().split(",")
            pars[int(seed)] = int(par)
    return pars


class FreshSeeds(tuple):
    """Seeds drawn from the operating system's randomness by fresh_seeds():
    a tuple, which delve.benchmark plays like any other, solving each seed
    as it goes so that the winnable rate is known. ``verdicts`` keeps the
    solver's verdicts once found ({seed: verdict}), so that several agents
    played on the same seeds solve them once."""

    def __new__(cls, seeds):
        self = super().__new__(cls, seeds)
        self.verdicts = {}
        return self

    def __repr__(self):
        return f"FreshSeeds({list(self)!r})"


def fresh_seeds(n):
    """`n` distinct seeds drawn now from the operating system's randomness
    (the secrets module): games no one can have seen, looked up or trained
    on. A fresh seed is never a held-out or validation seed, nor below
    1,000,000."""
    if isinstance(n, bool) or not isinstance(n, (int, np.integer)) or not 1 <= n <= 1_000_000:
        raise ValueError(f"the number of fresh seeds is a whole number from 1 to 1000000, "
                         f"not {n!r}")
    seeds = []
    taken = set()
    while len(seeds) < n:
        seed = secrets.randbelow(_SEED_LIMIT)
        if seed in taken or any(seed in known for known in _NOT_FRESH):
            continue
        taken.add(seed)
        seeds.append(seed)
    return FreshSeeds(seeds)


def check_seeds(seeds):
    """The seeds as a list of ints, each 0 to 4294967295, none twice."""
    if isinstance(seeds, (str, bytes)) or not hasattr(seeds, "__iter__"):
        raise TypeError(f"seeds must be a range or a list of whole numbers, not {seeds!r}")
    checked = []
    seen = set()
    for seed in seeds:
        if isinstance(seed, (bool, np.bool_)) or not isinstance(seed, (int, np.integer)):
            raise TypeError(f"{seed!r} is not a seed: give a whole number from 0 to "
                            f"{_SEED_LIMIT - 1}")
        seed = int(seed)
        if not 0 <= seed < _SEED_LIMIT:
            raise ValueError(f"'{seed}' is not a seed: give a whole number from 0 to "
                             f"{_SEED_LIMIT - 1}")
        if seed in seen:
            raise ValueError(f"seed {seed} is given twice: a benchmark plays each seed once")
        seen.add(seed)
        checked.append(seed)
    if not checked:
        raise ValueError("no seeds to play")
    return checked


def _agent_name(agent):
    name = getattr(agent, "name", None)
    if isinstance(name, str) and name:
        return name
    return getattr(agent, "__name__", type(agent).__name__)


def _act_function(agent):
    act = getattr(agent, "act", None)
    if callable(act):
        return act
    if callable(agent):
        return agent
    raise TypeError(f"{_agent_name(agent)!r} is not an agent: give an object with act(obs) "
                    "returning an action 0 to 8 (and reset() if it keeps anything between "
                    "games), or a function of obs")


def _checked_action(action, seed, step):
    if isinstance(action, (bool, np.bool_)) or not isinstance(action, (int, np.integer)):
        raise TypeError(f"seed {seed}, step {step}: the agent gave {action!r}, not an action: "
                        "act(obs) must return a whole number from 0 to 8")
    if not 0 <= action < _delve.ACTIONS:
        raise ValueError(f"seed {seed}, step {step}: the agent gave {action}, not an action: "
                         "act(obs) must return a whole number from 0 to 8")
    return int(action)


def _game_result(seed, info, floor, steps, truncated):
    ending = "truncated" if truncated else info["ending"]
    return GameResult(seed=seed, ending=ending, killer=info["killer"], floor=floor,
                      score=int(info["hidden"]["score"]), turns=int(info["hidden"]["turn"]),
                      steps=steps)


def _play_one_by_one(agent, seeds, max_steps, report):
    act = _act_function(agent)
    reset = getattr(agent, "reset", None)
    env = _delve.Env("win", max_steps, None, None, None)
    for seed in seeds:
        if callable(reset):
            reset()
        obs, info = env._reset(seed)
        floor = int(obs["status"][0])
        steps = 0
        terminated = truncated = False
        while not (terminated or truncated):
            action = _checked_action(act(obs), seed, steps)
            obs, _, terminated, truncated, info = env.step(action)
            steps += 1
            floor = max(floor, int(obs["status"][0]))
        report(_game_result(seed, info, floor, steps, truncated and not terminated))
    env.close()


def _play_in_batches(agent, seeds, max_steps, batch, report):
    """An agent with act_batch(obs) (the screens of many games, games first)
    plays `batch` games at a time in a VectorEnv; a game's slot is kept
    until the whole batch has ended, so that every game is its seed's."""
    for start in range(0, len(seeds), batch):
        chunk = seeds[start:start + batch]
        games = _delve.VectorEnv(len(chunk), seed=0, max_steps=max_steps)
        try:
            obs, info = games.reset(seed=chunk)
            floor = obs["status"][:, 0].astype(np.int64)
            steps = np.zeros(len(chunk), np.int64)
            done = np.zeros(len(chunk), bool)
            while not done.all():
                actions = np.asarray(agent.act_batch(obs))
                if actions.shape != (len(chunk),) or actions.dtype.kind not in "iu":
                    raise ValueError(f"act_batch gave {actions.dtype} {actions.shape}: it must "
                                     f"return {len(chunk)} whole numbers, one per game")
                bad = np.flatnonzero(((actions < 0) | (actions >= _delve.ACTIONS)) & ~done)
                if len(bad):
                    i = int(bad[0])
                    raise ValueError(f"seed {chunk[i]}, step {steps[i]}: the agent gave "
                                     f"{actions[i]}, not an action: act_batch must return whole "
                                     "numbers from 0 to 8")
                actions = np.where(done, 4, actions)
                obs, _, terminated, truncated, info = games.step(actions)
                live = ~done
                steps[live] += 1
                floor[live] = np.maximum(floor[live], obs["status"][live, 0])
                for i in np.flatnonzero((terminated | truncated) & live):
                    done[i] = True
                    hidden = info["hidden"]
                    ending = "truncated" if truncated[i] and not terminated[i] else \
                        _delve.ENDINGS[info["ending"][i]]
                    killer = chr(info["killer"][i]) if info["killer"][i] else None
                    report(GameResult(seed=chunk[i], ending=ending, killer=killer,
                                      floor=int(floor[i]), score=int(hidden["score"][i]),
                                      turns=int(hidden["turn"][i]), steps=int(steps[i])))
        finally:
            games.close()


class _Progress:
    """A line on standard error, redrawn about twice a second."""

    def __init__(self, name, total, stream):
        self.name, self.total, self.stream = name, total, stream
        self.start = self.last = time.monotonic()

    def update(self, done, wins):
        now = time.monotonic()
        if done < self.total and now - self.last < 0.5:
            return
        self.last = now
        self.stream.write(f"\r{self.name}: {done}/{self.total} games, {wins} won, "
                          f"{now - self.start:.0f} s")
        if done == self.total:
            self.stream.write("\n")
        self.stream.flush()


def benchmark(agent, seeds=HELD_OUT, *, max_steps=10000, solve_unknown=False, batch=256,
              progress=False, name=None):
    """Plays ``agent`` once on each of ``seeds`` (the held-out seeds by
    default) and returns a ``BenchmarkResult``.

    The agent is an object with ``act(obs) -> action`` (0 to 8), whose
    ``reset()``, if it has one, is called before each game (``delve.Bot``
    is one), or a plain function of ``obs``; an agent with
    ``act_batch(obs) -> actions``, which keeps nothing between screens,
    plays ``batch`` games at once in a ``VectorEnv`` instead. A game ends at
    its victory or death, or after ``max_steps`` steps (``"truncated"``).

    The win rate over the seeds the solver proves winnable uses the
    verdicts shipped for the held-out seeds; for any other seed the verdict
    is unknown, and so is that rate, unless ``solve_unknown`` runs the
    solver (``delve.solve`` with its default limits) on each such seed.
    Seeds from ``fresh_seeds(n)`` are always solved so.
    ``progress=True`` draws a progress line on standard error.
    """
    fresh = seeds if isinstance(seeds, FreshSeeds) else None
    solve_unknown = solve_unknown or fresh is not None
    seeds = check_seeds(seeds)
    if isinstance(max_steps, bool) or not isinstance(max_steps, (int, np.integer)) \
            or max_steps < 1:
        raise ValueError(f"max_steps must be a whole number from 1 on, not {max_steps!r}")
    batched = callable(getattr(agent, "act_batch", None))
    if not batched:
        _act_function(agent)  # refuses a non-agent before any game is played
    name = name or _agent_name(agent)
    verdicts = solver_verdicts()
    if fresh is not None:
        verdicts.update(fresh.verdicts)
    if solve_unknown:
        for seed in seeds:
            if seed not in verdicts:
                verdicts[seed] = _delve._solve(seed, beam=400, max_states=3_000_000,
                                               max_seconds=30)["verdict"]
                if fresh is not None:
                    fresh.verdicts[seed] = verdicts[seed]
    games = []
    wins = 0
    meter = _Progress(name, len(seeds), sys.stderr) if progress else None

    def report(game):
        nonlocal wins
        games.append(game)
        wins += game.won
        if meter:
            meter.update(len(games), wins)

    start = time.monotonic()
    if batched:
        _play_in_batches(agent, seeds, max_steps, batch, report)
        order = {seed: i for i, seed in enumerate(seeds)}
        games.sort(key=lambda game: order[game.seed])
    else:
        _play_one_by_one(agent, seeds, max_steps, report)
    return BenchmarkResult(name, games, verdicts, time.monotonic() - start, held_out_pars())
