"""delve.gym: the wrappers registered with Gymnasium, checked by Gymnasium
itself (the release kept in third_party/gymnasium/): its check_env in every
render mode, make and make_vec, the vector wrapper's copies, and a refused
reset that leaves the generator alone."""
import numpy as np
import pytest

import gymnasium
from gymnasium.utils.env_checker import check_env

import delve
import delve.gym  # registers the environments


@pytest.mark.parametrize("render_mode", [None, *delve.RENDER_MODES])
def test_gymnasiums_checker_passes_in_every_render_mode(render_mode, capsys):
    env = gymnasium.make("delve/Delve-v0", render_mode=render_mode, max_steps=300)
    check_env(env.unwrapped, skip_render_check=False)
    env.reset(seed=5)
    frame = env.render()
    if render_mode == "rgb_array":
        assert frame.shape == delve.FRAME_SHAPE and frame.dtype == np.uint8
    elif render_mode == "ansi":
        assert frame.startswith(" " * 78 + "\n") and frame.endswith("\n")
    else:
        assert frame is None
    if render_mode == "human":
        assert "1F L9 E" in capsys.readouterr().out
    env.close()
    with pytest.raises(RuntimeError, match="this environment is closed"):
        env.step(4)


def test_make_gives_the_plain_game_and_seeds_as_gymnasium_does():
    env = gymnasium.make("delve/Delve-v0", reward="score", max_steps=300)
    obs, info = env.reset(seed=42)
    assert env.observation_space.contains(obs) and info["seed"] == 42
    plain, _ = delve.Env().reset(seed=42)
    assert np.array_equal(obs["map"], plain["map"])
    obs, reward, terminated, truncated, info = env.step(np.int64(4))
    assert env.observation_space.contains(obs) and isinstance(reward, float)
    seeds = [env.reset()[1]["seed"] for _ in range(3)]
    env.reset(seed=42)
    assert [env.reset()[1]["seed"] for _ in range(3)] == seeds


def test_a_refused_reset_leaves_the_generator_as_it_was():
    env = gymnasium.make("delve/Delve-v0").unwrapped
    env.reset(seed=7)
    state = env.np_random.bit_generator.state
    for seed in (2 ** 32, -1, 1.5):
        with pytest.raises((ValueError, TypeError)):
            env.reset(seed=seed)
        assert env.np_random.bit_generator.state == state


def test_the_spaces_are_the_modules_bounds():
    space = delve.gym.observation_space()
    for key, (low, high) in delve.OBSERVATION_BOUNDS.items():
        assert np.array_equal(space[key].low, low) and np.array_equal(space[key].high, high)
        assert space[key].dtype == low.dtype and space[key].shape == low.shape


def test_make_vec_steps_the_games_with_next_step_autoreset():
    envs = gymnasium.make_vec("delve/Delve-vector-v0", num_envs=5, seed=7, max_steps=40)
    assert envs.metadata["autoreset_mode"] == gymnasium.vector.AutoresetMode.NEXT_STEP
    obs, infos = envs.reset()
    assert envs.observation_space.contains(obs)
    assert infos["seed"].tolist() == [7, 8, 9, 10, 11]
    actions = np.random.default_rng(1).integers(0, 9, (100, 5))
    ended = 0
    for step_actions in actions:
        assert envs.action_space.contains(step_actions)
        obs, rewards, terminations, truncations, infos = envs.step(step_actions)
        assert envs.observation_space.contains(obs)
        ended += int((terminations | truncations).sum())
    assert ended >= 5
    envs.close()


def test_the_vector_wrapper_copies_unless_told_not_to():
    """A loop that keeps obs and next_obs (as CleanRL's DQN does) must keep
    two screens, not one twice."""
    for copy, kept_apart in ((True, True), (False, False)):
        envs = delve.gym.DelveVectorEnv(3, seed=1, copy=copy)
        obs, _ = envs.reset()
        next_obs, rewards, *_ = envs.step(np.full(3, 5))  # '6': seed 1 steps right
        assert np.shares_memory(obs["map"], next_obs["map"]) != kept_apart
        assert (not np.array_equal(obs["map"], next_obs["map"])) == kept_apart
        again = envs.step(np.full(3, 5))[1]
        assert np.shares_memory(rewards, again) != kept_apart
        envs.close()


def test_the_vector_wrapper_renders_a_frame_per_game():
    envs = gymnasium.make_vec("delve/Delve-vector-v0", num_envs=3, seed=1,
                              render_mode="rgb_array")
    envs.reset()
    frames = envs.render()
    assert len(frames) == 3 and all(f.shape == delve.FRAME_SHAPE for f in frames)
    single = delve.Env(render_mode="rgb_array")
    single.reset(seed=2)
    assert np.array_equal(frames[1], single.render())
    envs.close()
