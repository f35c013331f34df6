"""Env, VectorEnv and Bot pickle and copy as their seeds and keys: a copy
made mid-game steps on exactly as the original does, its unseeded resets
included."""
import copy
import pickle

import numpy as np
import pytest

import delve
from conftest import random_actions
from test_vector import batch_of

COPIES = {
    "pickle": lambda thing: pickle.loads(pickle.dumps(thing)),
    "deepcopy": copy.deepcopy,
}


def env_mid_game():
    env = delve.Env(reward="score", max_steps=40, render_mode="ansi")
    env.reset(seed=11)  # seeds the generator of the unseeded resets below
    play_env(env, random_actions(1, 70))
    return env


def play_env(env, actions):
    results = []
    for action in actions:
        obs, reward, terminated, truncated, info = env.step(int(action))
        results.append(({k: v.copy() for k, v in obs.items()}, reward, terminated, truncated,
                        info, env.render()))
        if terminated or truncated:
            results.append(env.reset())
    return results


def same(a, b):
    if isinstance(a, np.ndarray):
        return np.array_equal(a, b)
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    if isinstance(a, (list, tuple)):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b


@pytest.mark.parametrize("how", [*COPIES, "clone"])
def test_an_env_copied_mid_game_plays_on_as_the_original(how):
    original = env_mid_game()
    copied = original.clone() if how == "clone" else COPIES[how](original)
    assert type(copied) is delve.Env and copied.render_mode == "ansi"
    assert copied.recording() == original.recording()
    actions = random_actions(2, 100)
    expected, got = play_env(original, actions), play_env(copied, actions)
    assert sum(1 for r in expected if len(r) == 2) >= 2  # unseeded resets on the way
    assert same(expected, got)


@pytest.mark.parametrize("how", COPIES)
def test_a_vector_env_copied_mid_game_steps_on_as_the_original(how):
    original = delve.VectorEnv(130, threads=2, reward="score", max_steps=60,
                               render_mode="rgb_array")
    original.reset()  # unseeded: the next seeds are the copy's too
    for actions in random_actions(3, (90, 130)):
        original.step(actions)
    copied = COPIES[how](original)
    assert (copied.num_envs, copied.threads, copied.max_steps) == (130, 2, 60)
    assert copied.recording(77) == original.recording(77)
    for step, actions in enumerate(random_actions(4, (100, 130))):
        expected, got = batch_of(original.step(actions)), batch_of(copied.step(actions))
        assert all(np.array_equal(e, g) for e, g in zip(expected, got)), step
    assert np.array_equal(original.render(), copied.render())
    assert same(original.reset()[1]["seed"], copied.reset()[1]["seed"])


@pytest.mark.parametrize("how", COPIES)
def test_a_bot_copied_mid_game_acts_as_the_original(how):
    env = delve.Env()
    obs, _ = env.reset(seed=21)
    bot = delve.Bot("planner")
    for _ in range(30):
        obs, *_ = env.step(bot.act(obs))
    copied = COPIES[how](bot)
    assert copied.name == "planner"
    terminated = truncated = False
    steps = 0
    while not (terminated or truncated) and steps < 500:
        action = bot.act(obs)
        assert copied.act(obs) == action
        obs, reward, terminated, truncated, info = env.step(action)
        steps += 1
    assert steps > 50


def test_a_closed_environment_does_not_pickle():
    for thing in (delve.Env(), delve.VectorEnv(2)):
        thing.close()
        with pytest.raises(RuntimeError, match="this environment is closed"):
            pickle.dumps(thing)


def damaged(thing, record):
    """The pickled state of `thing` with its recordings' setting replaced."""
    if isinstance(thing, delve.Env):
        make, (state, generator) = thing.__reduce__()
        return lambda: make(state[:3] + (record,) + state[4:], generator)
    state = thing.__getstate__()
    state = state[:5] + (record,) + state[6:]

    def make():
        vector = delve.VectorEnv.__new__(delve.VectorEnv)
        vector.__setstate__(state)
        return vector
    return make


@pytest.mark.parametrize("record, error, says", [
    # A count of 0 was taken, and the first game to end divided by it.
    ((0, "DIR", 0), ValueError, "'0' is not a number of games"),
    ((-2, "DIR", 0), ValueError, "'-2' is not a number of games"),
    ((2 ** 64, "DIR", 0), ValueError, "is not a number of games"),
    (("2", "DIR", 0), TypeError, "'2' is not a number of games"),
    ((2, 5, 0), TypeError, "record_dir is the path of a folder"),
    ((2, "", 0), ValueError, "record_dir is the path of a folder"),
    ((2, "DIR", -1), ValueError, "is not a count of games"),
    ((2, "DIR"), ValueError, "its recordings' setting is not"),
    ([2, "DIR", 0], ValueError, "its recordings' setting is not"),
])
@pytest.mark.parametrize("kind", ["Env", "VectorEnv"])
def test_a_state_with_a_damaged_record_setting_is_refused_in_words(kind, record, error, says,
                                                                  tmp_path):
    record = tuple(str(tmp_path) if v == "DIR" else v for v in record) \
        if isinstance(record, tuple) else record
    thing = delve.Env(max_steps=3) if kind == "Env" else delve.VectorEnv(2, seed=1, max_steps=3)
    thing.reset(seed=1)
    with pytest.raises(error, match=says):
        made = damaged(thing, record)()
        # Had it been taken, the games' ends would show it: play some.
        for _ in range(8):
            made.step(1 if kind == "Env" else [1, 1])
            if kind == "Env":
                made.reset(seed=2)
