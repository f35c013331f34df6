"""delve's environments for Gymnasium (which must be importable).

    import gymnasium
    import delve.gym  # registers delve/Delve-v0 and delve/Delve-vector-v0
    env = gymnasium.make("delve/Delve-v0", reward="score")
    envs = gymnasium.make_vec("delve/Delve-vector-v0", num_envs=256)

The classes here are thin wrappers over delve.Env and delve.VectorEnv, which
do the work and hold the rules: they only add Gymnasium's base classes and
spaces. The vector environment resets a game on the step after it ends
(Gymnasium's next-step autoreset).
"""

import gymnasium
import numpy as np
from gymnasium import spaces

import delve

# What a screen can hold: glyphs from ' ' (32) to 'Z' (90); a floor from 1
# to 25, a life of 0 or more, 0 to 9 full tens of energy and the mark.
_GLYPH_LOW, _GLYPH_HIGH = ord(" "), ord("Z")
_STATUS_LOW = np.array([1, 0, 0, 0], dtype=np.int32)
_STATUS_HIGH = np.array([25, np.iinfo(np.int32).max, 9, 1], dtype=np.int32)


def observation_space():
    """The space of one game's observation."""
    return spaces.Dict({
        "map": spaces.Box(_GLYPH_LOW, _GLYPH_HIGH, (delve.MAP_ROWS, delve.MAP_COLS), np.uint8),
        "status": spaces.Box(_STATUS_LOW, _STATUS_HIGH, dtype=np.int32),
        "level_messages": spaces.Box(0, 1, (), np.int32),
    })


class DelveEnv(gymnasium.Env):
    """delve.Env as a gymnasium.Env; seeds come from Gymnasium's np_random."""

    metadata = {"render_modes": []}

    def __init__(self, reward="win", max_steps=10000):
        self.game = delve.Env(reward=reward, max_steps=max_steps)
        self.observation_space = observation_space()
        self.action_space = spaces.Discrete(delve.ACTIONS)

    def reset(self, *, seed=None, options=None):
        super().reset(seed=seed)
        return self.game.reset(seed=int(self.np_random.integers(delve.SEEDS))
                               if seed is None else seed, options=options)

    def step(self, action):
        return self.game.step(action)

    def recording(self):
        return self.game.recording()


class DelveVectorEnv(gymnasium.vector.VectorEnv):
    """delve.VectorEnv as a gymnasium.vector.VectorEnv."""

    metadata = {"autoreset_mode": gymnasium.vector.AutoresetMode.NEXT_STEP}

    def __init__(self, num_envs, seed=1, threads=None, reward="win", max_steps=10000):
        self.games = delve.VectorEnv(num_envs, seed=seed, threads=threads, reward=reward,
                                     max_steps=max_steps)
        self.num_envs = num_envs
        self.single_observation_space = observation_space()
        self.single_action_space = spaces.Discrete(delve.ACTIONS)
        self.observation_space = gymnasium.vector.utils.batch_space(
            self.single_observation_space, num_envs)
        self.action_space = gymnasium.vector.utils.batch_space(self.single_action_space, num_envs)

    def reset(self, *, seed=None, options=None):
        return self.games.reset(seed=seed, options=options)

    def step(self, actions):
        return self.games.step(actions)


def register_envs():
    """Registers delve/Delve-v0 and delve/Delve-vector-v0 (done on import)."""
    if "delve/Delve-v0" not in gymnasium.registry:
        gymnasium.register(id="delve/Delve-v0", entry_point=DelveEnv,
                           vector_entry_point=DelveVectorEnv)
        gymnasium.register(id="delve/Delve-vector-v0", vector_entry_point=DelveVectorEnv)


register_envs()
