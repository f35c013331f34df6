"""A space of many games: each Box gets the games as its first axis."""
import numpy as np

from .. import spaces


def batch_space(space, n):
    if isinstance(space, spaces.Box):
        return spaces.Box(np.broadcast_to(space.low, (n,) + space.shape),
                          np.broadcast_to(space.high, (n,) + space.shape), (n,) + space.shape,
                          space.dtype)
    if isinstance(space, spaces.Discrete):
        return spaces.MultiDiscrete([space.n] * n)
    return spaces.Dict({key: batch_space(s, n) for key, s in space.spaces.items()})
