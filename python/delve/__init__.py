"""delve for agents: the dungeon as environments shaped like Gymnasium's.

    import delve
    env = delve.Env()
    obs, info = env.reset(seed=123)
    obs, reward, terminated, truncated, info = env.step(5)   # the key '6': right

An observation is exactly what the screen shows: ``obs["map"]`` (22 x 78
``uint8``, the rows as printed, the player as ``ord('@')``, rock as a
space), ``obs["status"]`` (``int32``: floor, life, the energy gauge's full
tens and 1 for its ``+`` or 0 for ``-``) and ``obs["level_messages"]`` (the
"you gain level" lines printed since the screen before, 0 or 1). ``Env``
returns new arrays every step, which an agent may keep; ``VectorEnv``
returns read-only views of the engine's own buffers, written again by the
next step: copy one (``obs["map"].copy()``) to keep it.

``info`` holds what the screen does not show: ``seed``, ``ending``
(``None``, ``"victory"``, ``"starvation"`` or ``"fight"``), ``killer`` (the
letter of the monster that won a fight) and, under ``hidden``, the record:
``turn``, ``life``, ``energy``, ``max_life``, ``guard_paren``, ``guard_amp``, ``score``
and ``level``.

See docs/agents.md for the rest: actions, rewards, the end
of a game, many games at once, the bots and the solver.
"""

import copy
import threading
from dataclasses import dataclass

import numpy as np

from ._delve import (ACTIONS, BOTS, ENDINGS, FRAME_SHAPE, GAME_VERSION, MAP_COLS, MAP_ROWS,
                     OBSERVATION_BOUNDS, RENDER_MODES, Bot, BotBatch, RecordingError, VectorEnv)
from ._delve import Env as _Env
from ._delve import _solve
from ._delve import HELD_OUT_COUNT as _HELD_OUT_COUNT
from ._delve import HELD_OUT_FIRST as _HELD_OUT_FIRST
from .dataset import Dataset, DatasetError, Game

__all__ = ["Env", "VectorEnv", "Bot", "BotBatch", "solve", "Solution", "BOTS", "ENDINGS", "ACTIONS",
           "MAP_ROWS", "MAP_COLS", "GAME_VERSION", "OBSERVATION_BOUNDS", "RENDER_MODES",
           "FRAME_SHAPE", "RecordingError", "Dataset", "DatasetError", "Game", "HELD_OUT"]

SEEDS = 2 ** 32  # a game's seed is a whole number from 0 to 4294967295

# The seeds an agent is measured on and never trained on: delve-lab dataset
# leaves them out by default.
HELD_OUT = range(_HELD_OUT_FIRST, _HELD_OUT_FIRST + _HELD_OUT_COUNT)

# The render modes, and the frames a second to show them at.
METADATA = {"render_modes": list(RENDER_MODES), "render_fps": 10}
VectorEnv.metadata = METADATA


class Env(_Env):
    """One game. ``Env(reward="win", max_steps=10000, render_mode=None,
    record_every=None, record_dir=None)``.

    ``reset(seed=None)`` returns ``(obs, info)``: the first screen of the
    game of ``seed``. Without a seed, the game's seed is drawn from the
    environment's own generator ``np_random``, seeded by the last seed
    given (or else once from the operating system), as Gymnasium does.

    ``step(action)`` plays the key ``'1' + action`` (0 to 8) and returns
    ``(obs, reward, terminated, truncated, info)``. A step into rock
    resolves no turn, as in the game: the screen stays as it was, the reward
    is 0, ``info["hidden"]["turn"]`` does not move, and the step counts
    towards ``max_steps``. ``terminated`` is set at a victory or a death
    (``obs`` is then the last screen shown, which the game does not draw
    again), ``truncated`` after ``max_steps`` steps; a step after either
    needs a reset first. ``reward="win"`` gives 1 for the winning step, 0
    otherwise; ``reward="score"`` gives the score each step gained.

    ``render()`` gives the screen in ``render_mode``: ``"ansi"`` its text as
    the game prints it, ``"rgb_array"`` a picture (``FRAME_SHAPE``,
    ``uint8``), ``"human"`` prints every screen as the game does.

    ``recording()`` is the game so far in delve-lab's recording format, for
    ``delve-lab replay``; with ``record_dir``, every ``record_every``-th game
    to finish is written there as a ``.rec`` file.

    An ``Env`` pickles and copies (``copy.deepcopy``, ``clone()``) as its
    settings, its game's seed and keys, and its generator: the copy plays on
    exactly as the original would. ``close()`` ends it.
    """

    metadata = METADATA

    def __init__(self, reward="win", max_steps=10000, render_mode=None, record_every=None,
                 record_dir=None):
        super().__init__(reward, max_steps, render_mode, record_every, record_dir)
        self._np_random = None
        # The game and its generator change together: a reset, a copy and a
        # pickle take them as one, whichever threads call (the engine's own
        # calls are serialized by the module; a call from within one, on the
        # same thread, goes on to be refused there).
        self._lock = threading.RLock()

    @property
    def np_random(self):
        """The generator that picks the seeds of reset() without one."""
        if self._np_random is None:
            self._np_random = np.random.default_rng()
        return self._np_random

    @np_random.setter
    def np_random(self, generator):
        self._np_random = generator

    def reset(self, *, seed=None, options=None):
        if options is not None and not isinstance(options, dict):
            raise TypeError(f"reset's options are a dict, not {options!r}")
        if options:
            raise ValueError("Env.reset takes no options")
        with self._lock:
            if seed is None:
                if self.closed:  # before the generator moves
                    raise RuntimeError("this environment is closed")
                return self._reset(int(self.np_random.integers(SEEDS)))
            obs, info = self._reset(seed)  # checks the seed before the generator takes it
            self._np_random = np.random.default_rng(int(seed))
            return obs, info

    def clone(self):
        """A copy that plays on exactly as this environment would."""
        with self._lock:
            return _env_from_state(self._state(), copy.deepcopy(self._np_random))

    def __reduce__(self):
        with self._lock:
            return _env_from_state, (self._state(), copy.deepcopy(self._np_random))

    def __deepcopy__(self, memo):
        return self.clone()


def _env_from_state(state, generator):
    """An Env made again from what Env.__reduce__ kept: its settings, its
    game's seed and keys, played again, and its generator."""
    env = Env(*state[:3])
    env._restore(state)
    env._np_random = generator
    return env


@dataclass(frozen=True)
class Solution:
    """The solver's answer for a seed, as ``delve-lab solve`` gives it.

    ``verdict`` is ``"won"`` (``actions`` win the game from its start),
    ``"no-win"`` (no keys win it: every state was searched, or left out
    without losing a win) or ``"open"`` (neither: a limit, or the beam,
    cut the search; ``limit`` names the limit). For a search for score,
    ``score`` is par, the best win's score, and ``best`` says that nothing
    was cut, so that no win scores more.
    """

    seed: int
    verdict: str
    actions: list
    turns: int
    score: int
    states: int
    descents: int
    seconds: float
    beam_cut: bool
    limit: object
    deepest_floor: int
    best: bool = False


def solve(seed, *, objective="win", beam=None, max_states=None, max_seconds=None):
    """Searches the game of ``seed`` with the dice known.

    ``objective="win"`` looks for any win, as ``delve-lab solve`` does;
    ``objective="score"`` for par, the win with the highest score, as
    ``delve-lab solve --best-score`` does: ``actions`` replayed by an ``Env``
    from ``reset(seed=seed)`` win with ``info["hidden"]["score"] == score``.

    The limits default to delve-lab's for the objective: ``beam`` states kept
    per turn of a floor (400, or 50 for score; 0 keeps them all, so that a
    search without a win proves there is none, and one for score proves
    par the best), ``max_states`` expanded (3,000,000, or 6,000,000 for
    score) and ``max_seconds`` of search (30, or for score none: its search
    is bounded by states alone, so that par is the same on any machine).
    Returns a ``Solution``; the search runs without the GIL.
    """
    return Solution(**_solve(seed, objective=objective, beam=beam, max_states=max_states,
                             max_seconds=max_seconds))


# The benchmark: delve.benchmark(agent) plays an agent on the held-out seeds,
# or on delve.fresh_seeds(n) (python -m delve.benchmark from a shell);
# delve.VALIDATION is the range training curves are drawn on.
from ._benchmark import (MILESTONES, VALIDATION, BenchmarkResult, FreshSeeds,  # noqa: E402
                         GameResult, RandomAgent, benchmark, delve_score, format_losses,
                         format_table, fresh_seeds, wilson_interval)

__all__ += ["benchmark", "BenchmarkResult", "GameResult", "RandomAgent", "MILESTONES",
            "delve_score", "format_losses", "format_table", "fresh_seeds", "FreshSeeds", "VALIDATION",
            "wilson_interval"]
