"""delve's environments for Gymnasium (1.1 or later, which must be importable).

    import gymnasium
    import delve.gym  # registers delve/Delve-v0 and delve/Delve-vector-v0
    env = gymnasium.make("delve/Delve-v0", reward="score", render_mode="rgb_array")
    envs = gymnasium.make_vec("delve/Delve-vector-v0", num_envs=256)

The classes here are thin wrappers over delve.Env and delve.VectorEnv, which
do the work and hold the rules: they only add Gymnasium's base classes, its
spaces (built from delve.OBSERVATION_BOUNDS) and its conventions. The vector
environment resets a game on the step after it ends (Gymnasium's next-step
autoreset), and returns copies of its arrays unless made with copy=False,
as Gymnasium's SyncVectorEnv does.
"""

import gymnasium
import numpy as np
from gymnasium import spaces

import delve


def observation_space():
    """The space of one game's observation, from the bounds the module gives."""
    return spaces.Dict({
        key: spaces.Box(low, high, low.shape, low.dtype)
        for key, (low, high) in delve.OBSERVATION_BOUNDS.items()
    })


class DelveEnv(gymnasium.Env):
    """delve.Env as a gymnasium.Env; seeds come from Gymnasium's np_random."""

    metadata = delve.METADATA

    def __init__(self, reward="win", max_steps=10000, render_mode=None, record_every=None,
                 record_dir=None):
        self.game = delve.Env(reward=reward, max_steps=max_steps, render_mode=render_mode,
                              record_every=record_every, record_dir=record_dir)
        self.render_mode = render_mode
        self.observation_space = observation_space()
        self.action_space = spaces.Discrete(delve.ACTIONS)

    def reset(self, *, seed=None, options=None):
        if seed is not None:
            # The game checks the seed first: a refused one leaves the
            # generator as it was.
            result = self.game.reset(seed=seed, options=options)
            super().reset(seed=seed)
            return result
        if self.game.closed:
            raise RuntimeError("this environment is closed")
        super().reset()
        return self.game.reset(seed=int(self.np_random.integers(delve.SEEDS)), options=options)

    def step(self, action):
        return self.game.step(action)

    def render(self):
        return self.game.render()

    def recording(self):
        return self.game.recording()

    def close(self):
        self.game.close()


class DelveVectorEnv(gymnasium.vector.VectorEnv):
    """delve.VectorEnv as a gymnasium.vector.VectorEnv. With copy=True (the
    default) every step returns arrays of its own, which the next step
    leaves alone; copy=False returns the engine's views."""

    metadata = {**delve.METADATA, "autoreset_mode": gymnasium.vector.AutoresetMode.NEXT_STEP}

    def __init__(self, num_envs, seed=None, threads=None, reward="win", max_steps=10000,
                 render_mode=None, record_every=None, record_dir=None, copy=True):
        self.games = delve.VectorEnv(num_envs, seed=seed, threads=threads, reward=reward,
                                     max_steps=max_steps, render_mode=render_mode,
                                     record_every=record_every, record_dir=record_dir)
        self.num_envs = num_envs
        self.copy = copy
        self.render_mode = render_mode
        self.single_observation_space = observation_space()
        self.single_action_space = spaces.Discrete(delve.ACTIONS)
        self.observation_space = gymnasium.vector.utils.batch_space(
            self.single_observation_space, num_envs)
        self.action_space = gymnasium.vector.utils.batch_space(self.single_action_space, num_envs)

    def reset(self, *, seed=None, options=None):
        obs, infos = self.games.reset(seed=seed, options=options)
        if self.copy:
            return _copied(obs), _copied(infos)
        return obs, infos

    def step(self, actions):
        obs, rewards, terminations, truncations, infos = self.games.step(actions)
        if self.copy:
            return (_copied(obs), rewards.copy(), terminations.copy(), truncations.copy(),
                    _copied(infos))
        return obs, rewards, terminations, truncations, infos

    def render(self):
        frames = self.games.render()
        if self.render_mode == "rgb_array":
            return tuple(frames)  # one frame per game, as Gymnasium's vector envs give
        return frames

    def recording(self, game):
        return self.games.recording(game)

    def close_extras(self, **kwargs):
        self.games.close()


def _copied(arrays):
    """A dict of arrays (and dicts of them) with arrays of its own."""
    return {key: _copied(value) if isinstance(value, dict) else np.array(value)
            for key, value in arrays.items()}


def register_envs():
    """Registers delve/Delve-v0 and delve/Delve-vector-v0 (done on import)."""
    if "delve/Delve-v0" not in gymnasium.registry:
        gymnasium.register(id="delve/Delve-v0", entry_point=DelveEnv,
                           vector_entry_point=DelveVectorEnv)
        gymnasium.register(id="delve/Delve-vector-v0", vector_entry_point=DelveVectorEnv)


register_envs()
