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


def env_closed():
    env, arrays = env_in_play()
    env.close()
    return env, arrays


def nothing():
    return None, []


class Unreadable:
    """A value whose every conversion fails: numpy's, int()'s and str()'s."""

    def __array__(self, dtype=None):
        raise RuntimeError("no array here")

    def __index__(self):
        raise ZeroDivisionError("no number here")

    def __str__(self):
        raise KeyError("no text here")

    def __len__(self):
        raise OverflowError("no length here")


def screen(**fields):
    """An observation of one game's first screen, fields replaced."""
    obs = dict(delve.Env().reset(seed=1)[0])
    obs.update(fields)
    return obs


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
    # Values numpy cannot convert, and others that once crashed or slipped through.
    ("a bot given a ragged map", nothing,
     lambda _: delve.Bot("runner").act({"map": [[1], [1, 2]], "status": np.zeros(4, np.int32),
                                        "level_messages": 0}), TypeError,
     "an observation's \"map\" is an array, as the environments make it: numpy cannot read"),
    ("a bot given a status numpy cannot read", nothing,
     lambda _: delve.Bot("runner").act(screen(status=Unreadable())), TypeError,
     "an observation's \"status\" is an array"),
    ("a bot given level messages numpy cannot read", nothing,
     lambda _: delve.Bot("runner").act(screen(level_messages=Unreadable())), TypeError,
     "numpy cannot read <Unreadable>"),
    ("a bot given a list", nothing, lambda _: delve.Bot("runner").act([1, 2]), TypeError,
     "an observation is a dict"),
    ("a bot given a float game", nothing,
     lambda _: delve.Bot("runner").act(delve.VectorEnv(2).reset()[0], 0.5), TypeError,
     "'0.5' is not a game of the batch"),
    ("a bot's name that is no text", nothing, lambda _: delve.Bot(5), TypeError,
     "a bot's name is one of: planner runner scorer, not 5"),
    ("uint64 actions past int64", vector_in_play,
     lambda v: v.step(np.array([2 ** 64 - 1, 0, 0, 0], np.uint64)), ValueError,
     "actions[0]: '18446744073709551615' " + ACTION),
    ("a huge action in a list", vector_in_play, lambda v: v.step([0, 2 ** 70, 0, 0]), ValueError,
     f"actions[1]: '{2 ** 70}' " + ACTION),
    ("a float among Python's numbers", vector_in_play,
     lambda v: v.step(np.array([0, 2 ** 70, 1.5, 0], object)), ValueError, "actions[1]"),
    ("ragged actions", vector_in_play, lambda v: v.step([[1], [1, 2]]), TypeError,
     "actions must be whole numbers from 0 to 8, one per game: numpy cannot read them"),
    ("actions numpy cannot read", vector_in_play, lambda v: v.step(Unreadable()), TypeError,
     "numpy cannot read them (no array here)"),
    ("text actions", vector_in_play, lambda v: v.step(["1", "2", "3", "4"]), TypeError,
     "not <U1"),
    ("an action with no number in it", env_in_play, lambda e: e.step(Unreadable()), TypeError,
     "'<Unreadable>' " + ACTION),
    ("too few seeds", vector_in_play, lambda v: v.reset(seed=[1, 2, 3]), ValueError,
     "3 seeds for 4 games: give one seed, or one per game"),
    ("a bad seed among them", vector_in_play, lambda v: v.reset(seed=[1, -1, 3, 4]), ValueError,
     "seed[1]: '-1' " + SEED),
    ("a text seed", vector_in_play, lambda v: v.reset(seed="12"), TypeError, "'12' " + SEED),
    ("options that are no dict", vector_in_play, lambda v: v.reset(options=[1]), TypeError,
     "reset's options are a dict, not [1]"),
    ("an Env's options that are no dict", env_in_play, lambda e: e.reset(options="x"), TypeError,
     "reset's options are a dict"),
    ("an unknown render mode", nothing, lambda _: delve.Env(render_mode="rgb"), ValueError,
     "there is no render mode 'rgb'; the render modes are: ansi human rgb_array"),
    ("a render mode that is no text", nothing, lambda _: delve.VectorEnv(2, render_mode=1),
     TypeError, "a render mode is one of: ansi human rgb_array, not 1"),
    ("a reward that is no text", nothing, lambda _: delve.Env(reward=5), TypeError,
     "a reward is one of: score win, not 5"),
    ("record_every without a folder", nothing, lambda _: delve.Env(record_every=3), ValueError,
     "record_every needs record_dir"),
    ("record_every 0", nothing, lambda _: delve.VectorEnv(2, record_every=0, record_dir="x"),
     ValueError, "'0' is not a number of games: give a whole number from 1 to 2147483647"),
    ("a folder that is no path", nothing, lambda _: delve.Env(record_dir=5), TypeError,
     "record_dir is the path of a folder, not 5"),
    ("a recording of no such game", vector_in_play, lambda v: v.recording(4), ValueError,
     "'4' is not a game of the batch: give a whole number from 0 to 3"),
    ("a step after close", env_closed, lambda e: e.step(4), RuntimeError,
     "this environment is closed"),
    ("a reset after close", env_closed, lambda e: e.reset(), RuntimeError,
     "this environment is closed"),
    ("a render after close", env_closed, lambda e: e.render(), RuntimeError,
     "this environment is closed"),
    ("a bot told of an action that is none", nothing,
     lambda _: delve.Bot("planner").label(screen(), 9), ValueError, "'9' " + ACTION),
    ("a bot told of a float action", nothing, lambda _: delve.Bot("planner").label(screen(), 1.0),
     TypeError, "'1.0' " + ACTION),
    ("a bot batch of no games", nothing, lambda _: delve.BotBatch("planner", 0), ValueError,
     "'0' is not a number of games: give a whole number from 1 to 16384"),
    ("a bot batch of an unknown bot", nothing, lambda _: delve.BotBatch("walker", 2), ValueError,
     "there is no bot 'walker'"),
    ("a bot batch given another batch's screens", nothing,
     lambda _: delve.BotBatch("planner", 3).label(delve.VectorEnv(2).reset()[0]), ValueError,
     "\"map\" has shape (3, 22, 78), games first, not (2, 22, 78)"),
    ("a bot batch given one game's screen", nothing,
     lambda _: delve.BotBatch("planner", 1).label(screen()), ValueError, "games first"),
    ("a bot batch given float actions", nothing,
     lambda _: delve.BotBatch("planner", 2).label(delve.VectorEnv(2).reset()[0], np.zeros(2)),
     TypeError, "sent must be whole numbers from 0 to 8, not float64"),
    ("a bot batch told of an action that is none", nothing,
     lambda _: delve.BotBatch("planner", 2).label(delve.VectorEnv(2).reset()[0], [0, 9]),
     ValueError, "sent[1]: '9' " + ACTION),
    ("a bot batch given first screens that are no bools", nothing,
     lambda _: delve.BotBatch("planner", 2).label(delve.VectorEnv(2).reset()[0], None, [1, 0]),
     TypeError, "first is a numpy array of bools, one per game, not [1, 0]"),
    ("a bot batch given a screen no game shows", nothing,
     lambda _: delve.BotBatch("planner", 2).label(
         {"map": np.full((2, 22, 78), 32, np.uint8), "status": np.ones((2, 4), np.int32),
          "level_messages": np.zeros(2, np.int32)}), ValueError,
     "game 0: the observation is not a screen: its map shows 0 players, not one"),
    ("solve a negative seed", nothing, lambda _: delve.solve(-1), ValueError, "'-1' " + SEED),
    ("solve with a negative beam", nothing, lambda _: delve.solve(1, beam=-1), ValueError,
     "'-1' is not a beam width: give a whole number from 0 to 100000000"),
    ("solve for no time", nothing, lambda _: delve.solve(1, max_seconds=0), ValueError,
     "'0' is not a number of seconds: give a whole number of seconds from 1 to 604800"),
    ("solve for what is no objective", nothing, lambda _: delve.solve(1, objective="par"),
     ValueError, "objective 'par' is neither \"win\" nor \"score\""),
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


def next_step(thing):
    """The result of the next step, copied (or the error it raises): what a
    refused call must leave as it would have been."""
    try:
        if isinstance(thing, delve.Env):
            obs, *rest, info = thing.step(3)
            return {k: v.copy() for k, v in obs.items()}, rest, info
        if isinstance(thing, delve.VectorEnv):
            obs, rewards, terminated, truncated, info = thing.step([3, 2, 1, 0])
            return [obs[k].copy() for k in sorted(obs)], rewards.copy(), info["seed"].copy()
    except RuntimeError as e:
        return str(e)
    return None


def same(a, b):
    if isinstance(a, np.ndarray):
        return np.array_equal(a, b)
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    if isinstance(a, (list, tuple)):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b


@pytest.mark.parametrize("what,make,call,error,words", CASES, ids=[c[0] for c in CASES])
def test_bad_input_is_refused_and_changes_nothing(what, make, call, error, words):
    thing, arrays = make()
    twin, _ = make()  # the same, left alone
    keys, before = state(thing, arrays)
    with pytest.raises(error) as raised:
        call(thing)
    assert words in str(raised.value)
    keys_after, after = state(thing, arrays)
    assert keys_after == keys
    for old, new in zip(before, after):
        assert np.array_equal(old, new)
    assert same(next_step(thing), next_step(twin))
