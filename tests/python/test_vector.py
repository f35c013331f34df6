"""Many games at once: a VectorEnv equals the same games stepped one by one
by Envs, with the next-step autoreset, and gives the same whatever its
threads; close() stops them."""
import os
import sys
import threading

import numpy as np
import pytest

import delve
from conftest import random_actions

GAMES = 12
STEPS = 400
FIRST_SEED = 40
MAX_STEPS = 90  # games are truncated too


def one_by_one(actions):
    """The games of a VectorEnv played by one Env each: a game that ended is
    started on the next step with the next seed, the games in their order,
    and that step's action is not played."""
    envs = [delve.Env(reward="score", max_steps=MAX_STEPS) for _ in range(GAMES)]
    next_seed = FIRST_SEED
    last = []
    for env in envs:
        obs, info = env.reset(seed=next_seed)
        next_seed += 1
        last.append([obs, 0.0, False, False, info])
    for step_actions in actions:
        results = []
        for i, env in enumerate(envs):
            if last[i][2] or last[i][3]:
                obs, info = env.reset(seed=next_seed)
                next_seed += 1
                results.append([obs, 0.0, False, False, info])
            else:
                results.append(list(env.step(int(step_actions[i]))))
            # Each Env's arrays are its own and change with it: keep copies.
            results[-1][0] = {k: np.array(v) for k, v in results[-1][0].items()}
        last = results
        yield results


def test_a_vector_env_equals_its_games_one_by_one():
    actions = random_actions(7, (STEPS, GAMES))
    vector = delve.VectorEnv(GAMES, seed=FIRST_SEED, threads=1, reward="score",
                             max_steps=MAX_STEPS)
    assert vector.threads == 1 and vector.num_envs == GAMES
    vector.reset()
    ends = 0
    for step, expected in enumerate(one_by_one(actions)):
        obs, rewards, terminated, truncated, info = vector.step(actions[step])
        for i, (e_obs, e_reward, e_term, e_trunc, e_info) in enumerate(expected):
            where = f"step {step}, game {i}"
            for key in ("map", "status", "level_messages"):
                assert np.array_equal(obs[key][i], e_obs[key]), (where, key)
            assert (rewards[i], terminated[i], truncated[i]) == (e_reward, e_term, e_trunc), where
            assert info["seed"][i] == e_info["seed"], where
            assert delve.ENDINGS[info["ending"][i]] == e_info["ending"], where
            assert (chr(info["killer"][i]) if info["killer"][i] else None) == e_info["killer"]
            for key, value in e_info["hidden"].items():
                assert info["hidden"][key][i] == value, (where, key)
        ends += int(terminated.sum() + truncated.sum())
    assert ends > 2 * GAMES


# Enough games that each of 5 threads steps 3 chunks of 64 of its own (a
# step of one chunk stays on the calling thread), the last chunk short.
MANY = 3 * 5 * 64 - 51


def batch_of(result):
    """Every array of a step's result, copied, in one flat list."""
    obs, *rest, info = result
    arrays = [obs[k] for k in sorted(obs)] + list(rest)
    arrays += [info[k] for k in ("seed", "ending", "killer")]
    arrays += [info["hidden"][k] for k in sorted(info["hidden"]) if not k.startswith("_")]
    return [np.array(a) for a in arrays]


@pytest.mark.parametrize("threads", [2, 5])
def test_the_same_games_whatever_the_threads(threads):
    actions = random_actions(8, (300, MANY))
    one = delve.VectorEnv(MANY, seed=1, threads=1, reward="score", max_steps=MAX_STEPS)
    many = delve.VectorEnv(MANY, seed=1, threads=threads, reward="score", max_steps=MAX_STEPS)
    assert many.threads == threads
    one.reset()
    many.reset()
    for step, step_actions in enumerate(actions):
        expected = batch_of(one.step(step_actions))
        got = batch_of(many.step(step_actions))
        for k, (e, g) in enumerate(zip(expected, got)):
            assert np.array_equal(e, g), (step, k)


def threads_of_this_process():
    return len(os.listdir("/proc/self/task"))


@pytest.mark.skipif(not os.path.isdir("/proc/self/task"), reason="needs Linux's /proc")
def test_close_stops_the_pools_threads():
    before = threads_of_this_process()
    vector = delve.VectorEnv(300, seed=1, threads=4)
    assert threads_of_this_process() == before + 3  # the caller is the fourth
    vector.reset()
    obs, *_ = vector.step(np.full(300, 4))
    vector.close()
    assert threads_of_this_process() == before
    vector.close()  # again: nothing left to stop
    for call in (lambda: vector.step(np.full(300, 4)), vector.reset, vector.render,
                 lambda: vector.recording(0)):
        with pytest.raises(RuntimeError, match="^this environment is closed$"):
            call()
    assert obs["map"].shape == (300, 22, 78)  # the arrays stay readable


def test_a_step_takes_the_actions_as_they_were_when_it_was_called():
    """Another Python thread writing the caller's array while the games are
    stepped, without the GIL, changes nothing: the step copied them first.
    With a long switch interval, the writer runs only once the step has let
    go of the GIL."""
    games, steps = 8000, 6
    actions = random_actions(9, (steps, games))
    expected = delve.VectorEnv(games, seed=3, threads=2)
    raced = delve.VectorEnv(games, seed=3, threads=2)
    expected.reset()
    raced.reset()
    shared = np.empty(games, np.int64)
    go, wrote = threading.Event(), threading.Event()

    def writer():
        for _ in range(steps):
            go.wait()
            go.clear()
            shared[:] = 8 - shared  # other actions, all of them valid
            wrote.set()

    thread = threading.Thread(target=writer, daemon=True)
    interval = sys.getswitchinterval()
    sys.setswitchinterval(5.0)
    try:
        thread.start()
        for step_actions in actions:
            shared[:] = step_actions
            go.set()
            got = batch_of(raced.step(shared))
            assert wrote.wait(10)
            wrote.clear()
            want = batch_of(expected.step(step_actions))
            assert all(np.array_equal(w, g) for w, g in zip(want, got))
    finally:
        sys.setswitchinterval(interval)
        go.set()
        thread.join(1)


def test_the_step_after_an_end_starts_the_next_seed_whatever_the_action():
    vector = delve.VectorEnv(3, seed=10, max_steps=1)
    vector.reset()
    obs, rewards, terminated, truncated, info = vector.step([4, 4, 4])
    assert truncated.all() and not terminated.any()
    assert info["hidden"]["turn"].tolist() == [1, 1, 1]
    # Any action: the games start anew, with seeds 13, 14 and 15.
    obs, rewards, terminated, truncated, info = vector.step([0, 8, 3])
    assert info["seed"].tolist() == [13, 14, 15]
    assert rewards.tolist() == [0, 0, 0]
    assert not terminated.any() and not truncated.any()
    first, _ = delve.Env().reset(seed=14)
    assert np.array_equal(obs["map"][1], first["map"])
    assert info["hidden"]["turn"].tolist() == [0, 0, 0]


def test_the_observations_are_the_engines_arrays_read_only():
    vector = delve.VectorEnv(4)
    obs, info = vector.reset()
    again, *_ = vector.step(np.full(4, 4))
    for key in ("map", "status", "level_messages"):
        assert np.shares_memory(obs[key], again[key])  # written in place, never copied
        assert not again[key].flags.writeable
        with pytest.raises(ValueError):
            again[key][...] = 0
    assert obs["map"].shape == (4, 22, 78) and obs["map"].dtype == np.uint8
    assert obs["status"].shape == (4, 4) and obs["status"].dtype == np.int32
    assert obs["level_messages"].shape == (4,)
