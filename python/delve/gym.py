"""delve's environments for Gymnasium (1.1 or later, which must be importable).

    import gymnasium
    import delve.gym  # registers delve/Delve-v0 and delve/Delve-vector-v0
    env = gymnasium.make("delve/Delve-v0", reward="score", render_mode="rgb_array")
    envs = gymnasium.make_vec("delve/Delve-vector-v0", num_envs=256)

The classes here are thin wrappers over delve.Env and delve.VectorEnv, which
do the work and hold the rules: they only add Gymnasium's base classes, its
spaces (built from delve.OBSERVATION_BOUNDS) and its conventions. The vector
environment takes each of Gymnasium's autoreset modes (autoreset_mode=):
next-step (the default: a game that ends starts again on the step after),
same-step (it starts again within the step that ended it, its last screen
and info in infos["final_obs"] and infos["final_info"]) and disabled (the
caller starts it again with reset(options={"reset_mask": mask})). It
returns copies of its arrays unless made with copy=False, as Gymnasium's
SyncVectorEnv does.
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


AutoresetMode = gymnasium.vector.AutoresetMode


class DelveVectorEnv(gymnasium.vector.VectorEnv):
    """delve.VectorEnv as a gymnasium.vector.VectorEnv. With copy=True (the
    default) every step returns arrays of its own, which the next step
    leaves alone; copy=False returns the engine's views.

    ``autoreset_mode`` (an ``AutoresetMode`` or its name) is next-step,
    same-step or disabled, as SyncVectorEnv plays them; in disabled mode a
    step while a game has ended and has not been reset
    (``reset(options={"reset_mask": mask})``) raises RuntimeError."""

    metadata = {**delve.METADATA, "autoreset_mode": AutoresetMode.NEXT_STEP}

    def __init__(self, num_envs, seed=None, threads=None, reward="win", max_steps=10000,
                 render_mode=None, record_every=None, record_dir=None, copy=True,
                 autoreset_mode=AutoresetMode.NEXT_STEP):
        try:
            mode = AutoresetMode(autoreset_mode)
        except ValueError:
            raise ValueError(f"autoreset_mode is one of {[m.value for m in AutoresetMode]}, "
                             f"not {autoreset_mode!r}") from None
        self.games = delve.VectorEnv(num_envs, seed=seed, threads=threads, reward=reward,
                                     max_steps=max_steps, render_mode=render_mode,
                                     record_every=record_every, record_dir=record_dir)
        self.metadata = {**type(self).metadata, "autoreset_mode": mode}
        self.autoreset_mode = mode
        self.num_envs = num_envs
        self.copy = copy
        self.render_mode = render_mode
        self.single_observation_space = observation_space()
        self.single_action_space = spaces.Discrete(delve.ACTIONS)
        self.observation_space = gymnasium.vector.utils.batch_space(
            self.single_observation_space, num_envs)
        self.action_space = gymnasium.vector.utils.batch_space(self.single_action_space, num_envs)
        self._ended = np.zeros(num_envs, bool)  # the games that ended on the last step

    def reset(self, *, seed=None, options=None):
        obs, infos = self.games.reset(seed=seed, options=options)
        mask = (options or {}).get("reset_mask")
        self._ended[slice(None) if mask is None else mask] = False
        if self.copy:
            return _copied(obs), _copied(infos)
        return obs, infos

    def step(self, actions):
        if self.autoreset_mode == AutoresetMode.DISABLED and self._ended.any():
            games = np.flatnonzero(self._ended).tolist()
            raise RuntimeError(f"games {games} have ended: with autoreset_mode DISABLED, start "
                               "them again with reset(options={'reset_mask': mask}) first")
        obs, rewards, terminations, truncations, infos = self.games.step(actions)
        ended = terminations | truncations
        self._ended = ended.copy()
        if self.autoreset_mode == AutoresetMode.SAME_STEP and ended.any():
            # The last screens and infos, before the engine starts the games again.
            rewards, terminations, truncations = (rewards.copy(), terminations.copy(),
                                                  truncations.copy())
            final_obs = np.full(self.num_envs, None, dtype=object)
            for i in np.flatnonzero(ended):
                final_obs[i] = {key: np.array(value[i]) for key, value in obs.items()}
            final_info = _copied(infos)
            _mask_info(final_info, ended)
            obs, infos = self.games.reset(options={"reset_mask": ended})
            self._ended[:] = False
            infos = {**infos, "final_obs": final_obs, "_final_obs": ended,
                     "final_info": final_info, "_final_info": ended}
            if self.copy:
                infos = _copied(infos)
                return _copied(obs), rewards, terminations, truncations, infos
            return obs, rewards, terminations, truncations, infos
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


def _mask_info(info, games):
    """Marks only `games` as having each key of `info`, as Gymnasium's
    "_key" masks do for the final infos of a same-step autoreset."""
    for key, value in info.items():
        if isinstance(value, dict):
            _mask_info(value, games)
        elif key.startswith("_"):
            info[key] = games.copy()


def register_envs():
    """Registers delve/Delve-v0 and delve/Delve-vector-v0 (done on import)."""
    if "delve/Delve-v0" not in gymnasium.registry:
        gymnasium.register(id="delve/Delve-v0", entry_point=DelveEnv,
                           vector_entry_point=DelveVectorEnv)
        gymnasium.register(id="delve/Delve-vector-v0", vector_entry_point=DelveVectorEnv)


register_envs()
