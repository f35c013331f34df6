"""Bad input gets a clear error, in delve-lab's words, and changes nothing."""
import numpy as np
import pytest

import delve


# Each makes the object a call is made on, with the arrays (the engine's own
# buffers) that show its state.
def env_in_play():
    env = delve.Env(max_steps=50)
    obs, info = env.reset(seed=5)
    for action in (4, 4, 1):
        env.step(action)
    return env, list(obs.values())


def env_ended():
    env = delve.Env(max_steps=2)
    obs, info = env.reset(seed=5)
    env.step(4)
    env.step(4)
    return env, list(obs.values())


def vector_in_play():
    vector = delve.VectorEnv(4, seed=9, threads=2)
    obs, info = vector.reset()
    vector.step([4, 4, 4, 4])
    return vector, list(obs.values()) + [info["seed"], info["hidden"]["turn"]]


def nothing():
    return None, []


ACTION = "is not an action: give a whole number from 0 to 8"
SEED = "is not a seed: give a whole number from 0 to 4294967295"

CASES = [
    # what, the object, the call, the error, its words
    ("action 9", env_in_play, lambda e: e.step(9), ValueError, "'9' " + ACTION),
    ("action -1", env_in_play, lambda e: e.step(-1), ValueError, "'-1' " + ACTION),
    ("a huge action", env_in_play, lambda e: e.step(2 ** 70), ValueError,
     f"'{2 ** 70}' " + ACTION),
    ("a float action", env_in_play, lambda e: e.step(1.0), TypeError, "'1.0' " + ACTION),
    ("a numpy float action", env_in_play, lambda e: e.step(np.float32(3)), TypeError, ACTION),
    ("a bool action", env_in_play, lambda e: e.step(True), TypeError, "'True' " + ACTION),
    ("an array of actions", env_in_play, lambda e: e.step(np.array([3])), TypeError, ACTION),
    ("a text action", env_in_play, lambda e: e.step("3"), TypeError, "'3' " + ACTION),
    ("a step after the end", env_ended, lambda e: e.step(4), RuntimeError,
     "the game has ended: call reset() to play another"),
    ("a step before a reset", lambda: (delve.Env(), []), lambda e: e.step(4), RuntimeError,
     "no game yet: call reset() first"),
    ("a negative seed", env_in_play, lambda e: e.reset(seed=-1), ValueError, "'-1' " + SEED),
    ("a seed of 2**32", env_in_play, lambda e: e.reset(seed=2 ** 32), ValueError,
     "'4294967296' " + SEED),
    ("a float seed", env_in_play, lambda e: e.reset(seed=1.5), TypeError, "'1.5' " + SEED),
    ("reset options", env_in_play, lambda e: e.reset(options={"x": 1}), ValueError,
     "takes no options"),
    ("an unknown reward", nothing, lambda _: delve.Env(reward="wins"), ValueError,
     "there is no reward 'wins'; the rewards are: score win"),
    ("max_steps 0", nothing, lambda _: delve.Env(max_steps=0), ValueError,
     "'0' is not a number of steps: give a whole number from 1 to 2147483647"),
    ("no games", nothing, lambda _: delve.VectorEnv(0), ValueError,
     "'0' is not a number of games: give a whole number from 1 to 1048576"),
    ("a vector's negative seed", nothing, lambda _: delve.VectorEnv(4, seed=-1), ValueError,
     "'-1' " + SEED),
    ("no threads", nothing, lambda _: delve.VectorEnv(4, threads=0), ValueError,
     "'0' is not a number of threads: give a whole number from 1 to 256"),
    ("a vector's unknown reward", nothing, lambda _: delve.VectorEnv(4, reward="x"), ValueError,
     "there is no reward 'x'"),
    ("too few actions", vector_in_play, lambda v: v.step([0, 1, 2]), ValueError,
     "actions must have shape (4,), one per game, not (3,)"),
    ("actions of another shape", vector_in_play, lambda v: v.step([[0, 1, 2, 3]]), ValueError,
     "not (1, 4)"),
    ("float actions", vector_in_play, lambda v: v.step(np.zeros(4)), TypeError,
     "actions must be whole numbers from 0 to 8, not float64"),
    ("bool actions", vector_in_play, lambda v: v.step(np.ones(4, bool)), TypeError, "not bool"),
    ("one action out of range", vector_in_play, lambda v: v.step([0, 1, 9, 3]), ValueError,
     "actions[2]: '9' " + ACTION),
    ("a negative action", vector_in_play, lambda v: v.step(np.array([0, -1, 2, 3], np.int8)),
     ValueError, "actions[1]: '-1' " + ACTION),
    ("a vector's step before a reset", lambda: (delve.VectorEnv(4), []), lambda v: v.step([4] * 4),
     RuntimeError, "no game yet: call reset() first"),
    ("a vector's seed of 2**32", vector_in_play, lambda v: v.reset(seed=2 ** 32), ValueError,
     "'4294967296' " + SEED),
    ("an unknown bot", nothing, lambda _: delve.Bot("walker"), ValueError,
     "there is no bot 'walker'; the bots are: planner runner scorer"),
    ("a bot given no observation", nothing, lambda _: delve.Bot("runner").act({"map": 0}),
     TypeError, "\"status\" is missing"),
    ("a bot given a batch without the game", nothing,
     lambda _: delve.Bot("runner").act(delve.VectorEnv(2).reset()[0]), ValueError,
     "act(obs, game)"),
    ("a bot given a float map", env_in_play,
     lambda e: delve.Bot("runner").act({"map": np.zeros((22, 78)), "status": np.zeros(4, np.int32),
                                        "level_messages": 0}), TypeError, "uint8"),
    ("a bot given a screen with no player", nothing,
     lambda _: delve.Bot("runner").act({"map": np.full((22, 78), 32, np.uint8),
                                        "status": np.array([1, 9, 9, 1], np.int32),
                                        "level_messages": 0}),
     ValueError, "the observation is not a screen: its map shows 0 players, not one"),
    ("solve a negative seed", nothing, lambda _: delve.solve(-1), ValueError, "'-1' " + SEED),
    ("solve with a negative beam", nothing, lambda _: delve.solve(1, beam=-1), ValueError,
     "'-1' is not a beam width: give a whole number from 0 to 100000000"),
    ("solve for no time", nothing, lambda _: delve.solve(1, max_seconds=0), ValueError,
     "'0' is not a number of seconds: give a whole number of seconds from 1 to 604800"),
]


def state(thing, arrays):
    """What a bad call must leave as it was: the arrays, and a game's keys."""
    keys = None
    if isinstance(thing, delve.Env):
        try:
            keys = thing.recording()
        except RuntimeError:  # no game yet
            pass
    return keys, [array.copy() for array in arrays]


@pytest.mark.parametrize("what,make,call,error,words", CASES, ids=[c[0] for c in CASES])
def test_bad_input_is_refused_and_changes_nothing(what, make, call, error, words):
    thing, arrays = make()
    keys, before = state(thing, arrays)
    with pytest.raises(error) as raised:
        call(thing)
    assert words in str(raised.value)
    keys_after, after = state(thing, arrays)
    assert keys_after == keys
    for old, new in zip(before, after):
        assert np.array_equal(old, new)
