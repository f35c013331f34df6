"""The plain classes keep Gymnasium's contract, as its documentation states
it (Env and VectorEnv API, seeding, next-step autoreset), checked here
without Gymnasium, so that it runs against an installed package too
(scripts/python-check.sh); test_gym.py runs Gymnasium's own checker."""
import inspect

import numpy as np
import pytest

import delve
from conftest import random_actions

OBS_KEYS = {"map", "status", "level_messages"}
HIDDEN_KEYS = {"turn", "life", "energy", "max_life", "guard_paren", "guard_amp", "score", "level"}


def assert_in_observation_space(obs, batch=()):
    """Gymnasium's Dict of Boxes: exact dtypes and shapes, values within the
    bounds the module exports."""
    assert isinstance(obs, dict) and set(obs) == OBS_KEYS == set(delve.OBSERVATION_BOUNDS)
    for key, (low, high) in delve.OBSERVATION_BOUNDS.items():
        value = obs[key]
        assert value.dtype == low.dtype and value.shape == batch + low.shape, key
        assert (value >= low).all() and (value <= high).all(), key
    assert ((obs["map"] == ord("@")).sum(axis=(-2, -1)) == 1).all()


def test_the_bounds_are_what_a_screen_can_show():
    bounds = delve.OBSERVATION_BOUNDS
    assert (bounds["map"][0] == ord(" ")).all() and (bounds["map"][1] == ord("Z")).all()
    assert bounds["status"][0].tolist() == [1, 0, 0, 0]
    assert bounds["status"][1].tolist() == [25, 2 ** 31 - 1, 9, 1]
    assert (int(bounds["level_messages"][0]), int(bounds["level_messages"][1])) == (0, 1)


def assert_info(info):
    assert isinstance(info, dict)
    assert {"seed", "ending", "killer", "hidden"} <= set(info)
    assert set(info["hidden"]) == HIDDEN_KEYS


# ---- Env ----

def test_reset_takes_keyword_only_seed_and_options():
    parameters = inspect.signature(delve.Env.reset).parameters
    for name in ("seed", "options"):
        assert parameters[name].kind is inspect.Parameter.KEYWORD_ONLY
        assert parameters[name].default is None
    with pytest.raises(TypeError):
        delve.Env().reset(3)


def test_reset_and_step_return_gymnasiums_tuples():
    env = delve.Env()
    result = env.reset(seed=1)
    assert isinstance(result, tuple) and len(result) == 2
    assert_in_observation_space(result[0])
    assert_info(result[1])
    result = env.step(np.int64(4))  # what Discrete(9).sample() gives
    assert isinstance(result, tuple) and len(result) == 5
    obs, reward, terminated, truncated, info = result
    assert_in_observation_space(obs)
    assert type(reward) is float
    assert type(terminated) is bool and type(truncated) is bool
    assert_info(info)


def test_an_observation_kept_stays_as_it_was_shown():
    """Agents keep (obs, next_obs) pairs: the next step must not change the
    arrays one step gave."""
    env = delve.Env()
    first, _ = env.reset(seed=1)
    shown = {key: value.copy() for key, value in first.items()}
    env.step(5)  # '6', a step that seed 1's first floor takes
    second, _, _, _, _ = env.step(5)
    for key in OBS_KEYS:
        assert np.array_equal(first[key], shown[key]), key
    assert not np.array_equal(first["map"], second["map"])


def test_every_observation_of_random_games_is_in_the_space():
    env = delve.Env(max_steps=400)
    env.reset(seed=11)
    for action in random_actions(11, 5000):
        obs, reward, terminated, truncated, info = env.step(int(action))
        assert_in_observation_space(obs)
        if terminated or truncated:
            assert terminated != truncated
            env.reset()


def first_screen_and_seed(env, **kwargs):
    obs, info = env.reset(**kwargs)
    return obs["map"].tobytes(), info["seed"]


def test_seeding_as_gymnasium_seeds():
    # A seed given picks that game, and reseeds the generator: the same
    # games follow. Without a seed, the generator (seeded once) picks on.
    a, b = delve.Env(), delve.Env()
    assert first_screen_and_seed(a, seed=5) == first_screen_and_seed(b, seed=5)
    assert first_screen_and_seed(a)[1] != 5
    after_a = [first_screen_and_seed(a) for _ in range(3)]
    first_screen_and_seed(b)
    after_b = [first_screen_and_seed(b) for _ in range(3)]
    assert after_a == after_b
    assert len({seed for _, seed in after_a}) == 3
    assert isinstance(a.np_random, np.random.Generator)
    a.reset(seed=5)
    assert first_screen_and_seed(a) == first_screen_and_seed(delve.Env(), seed=int(
        np.random.default_rng(5).integers(2 ** 32)))
    # A fresh generator, unseeded, from the operating system.
    assert 0 <= delve.Env().reset()[1]["seed"] < 2 ** 32
    # A refused seed leaves the generator as it was.
    state = a.np_random.bit_generator.state
    with pytest.raises(ValueError):
        a.reset(seed=2 ** 32)
    assert a.np_random.bit_generator.state == state


# ---- VectorEnv ----

def test_vector_reset_takes_keyword_only_seed_and_options():
    vector = delve.VectorEnv(2)
    with pytest.raises(TypeError):
        vector.reset(3)
    vector.reset(seed=3, options=None)
    vector.reset(seed=None, options={})


def test_vector_seeding_as_gymnasium_seeds():
    # One seed per game, as a list; None takes the next seed.
    vector = delve.VectorEnv(3)
    assert vector.reset(seed=[9, 4, 100])[1]["seed"].tolist() == [9, 4, 100]
    assert vector.reset(seed=[5, None, None])[1]["seed"].tolist() == [5, 6, 7]
    assert vector.reset(seed=np.array([1, 2, 3]))[1]["seed"].tolist() == [1, 2, 3]
    assert vector.reset()[1]["seed"].tolist() == [4, 5, 6]  # the next not yet played
    # Unseeded, the first seeds come from the operating system: two batches
    # play different games.
    firsts = {int(delve.VectorEnv(2).reset()[1]["seed"][0]) for _ in range(3)}
    assert len(firsts) == 3


def test_vector_results_are_batches():
    n = 6
    vector = delve.VectorEnv(n, seed=100)
    assert vector.num_envs == n
    obs, infos = vector.reset(seed=200)
    assert_in_observation_space(obs, (n,))
    # Game i of reset(seed=s) is the game of seed s + i.
    for i in range(n):
        single, _ = delve.Env().reset(seed=200 + i)
        assert np.array_equal(obs["map"][i], single["map"])
    obs, rewards, terminations, truncations, infos = vector.step(np.full(n, 4))
    assert_in_observation_space(obs, (n,))
    assert rewards.shape == (n,) and rewards.dtype == np.float64
    for flags in (terminations, truncations):
        assert flags.shape == (n,) and flags.dtype == np.bool_


def test_vector_infos_carry_a_mask_for_every_key():
    n = 3
    vector = delve.VectorEnv(n)
    vector.reset()
    infos = vector.step([4] * n)[-1]

    def check(d):
        for key, value in d.items():
            if key.startswith("_"):
                continue
            mask = d["_" + key]
            assert mask.dtype == np.bool_ and mask.shape == (n,) and mask.all()
            if isinstance(value, dict):
                check(value)
            else:
                assert value.shape == (n,)
    check(infos)
    assert set(infos["hidden"]) - {k for k in infos["hidden"] if k.startswith("_")} == HIDDEN_KEYS


def test_vector_autoresets_on_the_next_step():
    # Gymnasium's next-step autoreset: the step after a game's end ignores
    # its action, resets it, and returns its first observation with reward 0
    # and neither flag; the others go on.
    n = 4
    vector = delve.VectorEnv(n, seed=1, max_steps=3, reward="score")
    vector.reset()
    for _ in range(2):
        _, _, terminations, truncations, _ = vector.step([4, 4, 4, 4])
        assert not (terminations | truncations).any()
    obs, rewards, terminations, truncations, infos = vector.step([4, 4, 4, 4])
    assert truncations.all() and not terminations.any()
    final = obs["map"].copy()
    first_of = {}
    for action in (0, 8):  # whatever the action, the same first screen
        again = delve.VectorEnv(n, seed=1, max_steps=3, reward="score")
        again.reset()
        for _ in range(3):
            again.step([4] * n)
        obs, rewards, terminations, truncations, infos = again.step([action] * n)
        first_of[action] = obs["map"].copy()
        assert (rewards == 0).all() and not (terminations | truncations).any()
        assert infos["seed"].tolist() == [5, 6, 7, 8]
    assert np.array_equal(first_of[0], first_of[8])
    assert not np.array_equal(first_of[0], final)
    for i in range(n):
        assert np.array_equal(first_of[0][i], delve.Env().reset(seed=5 + i)[0]["map"])
