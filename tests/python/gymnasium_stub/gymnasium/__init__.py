"""A stand-in for the few parts of Gymnasium that delve/gym.py touches, so
that CI, which has no Gymnasium (Debian does not package it), still runs
the wrappers. It is no Gymnasium: test_gym.py checks against the real one
whenever it is importable."""
import numpy as np

from . import spaces, vector  # noqa: F401

registry = {}


class Env:
    _np_random = None

    @property
    def np_random(self):
        if self._np_random is None:
            self._np_random = np.random.default_rng()
        return self._np_random

    def reset(self, *, seed=None, options=None):
        if seed is not None:
            self._np_random = np.random.default_rng(seed)


def register(id, entry_point=None, vector_entry_point=None):
    registry[id] = (entry_point, vector_entry_point)


def make(id, **kwargs):
    return registry[id][0](**kwargs)


def make_vec(id, num_envs=1, **kwargs):
    return registry[id][1](num_envs=num_envs, **kwargs)
