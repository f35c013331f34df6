"""delve.gym: the wrappers registered with Gymnasium, checked by Gymnasium
itself (the release kept in third_party/gymnasium/): its check_env in every
render mode, make and make_vec, the vector wrapper's copies, a refused
reset that leaves the generator alone, and every autoreset mode and
reset_mask played as Gymnasium's SyncVectorEnv plays them over the plain
wrapper, with Gymnasium's episode statistics on top."""
import itertools

import numpy as np
import pytest

import gymnasium
from gymnasium.utils.env_checker import check_env, data_equivalence
from gymnasium.vector import AutoresetMode
from gymnasium.wrappers.vector import RecordEpisodeStatistics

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


class CountedEnv(delve.gym.DelveEnv):
    """The plain wrapper, whose resets without a seed take the next seed of
    a counter the whole batch shares: the seeds the engine hands out, in
    the order of the games, so that SyncVectorEnv over these plays the very
    games delve's vector environment plays."""

    def __init__(self, counter, **kwargs):
        super().__init__(**kwargs)
        self.counter = counter

    def reset(self, *, seed=None, options=None):
        return super().reset(seed=next(self.counter) if seed is None else seed, options=options)


def _same(ours, theirs, words):
    assert data_equivalence(ours, theirs, exact=True), words


@pytest.mark.parametrize("mode", list(AutoresetMode))
def test_every_autoreset_mode_and_reset_mask_as_sync_vector_env(mode):
    n, first = 4, 100
    kwargs = {"max_steps": 7, "reward": "score"}
    ours = RecordEpisodeStatistics(delve.gym.DelveVectorEnv(n, autoreset_mode=mode.value,
                                                            **kwargs))
    counter = itertools.count(first + n)
    theirs = RecordEpisodeStatistics(gymnasium.vector.SyncVectorEnv(
        [lambda: CountedEnv(counter, **kwargs) for _ in range(n)], autoreset_mode=mode))
    assert ours.metadata["autoreset_mode"] == theirs.metadata["autoreset_mode"] == mode
    (obs, info), (their_obs, their_info) = ours.reset(seed=first), theirs.reset(seed=first)
    _same(obs, their_obs, "reset")
    rng = np.random.default_rng(3)
    ended = np.zeros(n, bool)
    finals = episodes = 0
    for t in range(60):
        mask = ended.copy() if mode == AutoresetMode.DISABLED else None
        if t in (20, 41):  # a reset of some games, midway through theirs
            mask = np.array([True, False, True, False]) | (ended if mask is not None else False)
        if mask is not None and mask.any():
            # Below the statistics, as Gymnasium's SyncVectorEnv pops the mask.
            got = ours.env.reset(options={"reset_mask": mask})
            want = theirs.env.reset(options={"reset_mask": mask})
            _same(got[0], want[0], f"reset_mask at step {t}")
            assert got[1]["seed"][mask].tolist() == want[1]["seed"][mask].tolist()
        actions = rng.integers(0, 9, n)
        got, want = ours.step(actions), theirs.step(actions)
        for part, name in zip(range(4), ("obs", "rewards", "terminations", "truncations")):
            _same(got[part], want[part], f"{name} at step {t}")
        info, their_info = got[4], want[4]
        assert info["seed"].tolist() == their_info["seed"].tolist(), t
        ended = got[2] | got[3]
        if "episode" in their_info:
            episodes += int(their_info["_episode"].sum())
            for key in ("r", "l"):
                _same(info["episode"][key], their_info["episode"][key], f"episode at {t}")
        assert ("final_obs" in info) == ("final_obs" in their_info) == \
            (mode == AutoresetMode.SAME_STEP and ended.any())
        if "final_obs" in info:
            _same(info["_final_obs"], their_info["_final_obs"], t)
            for i in np.flatnonzero(ended):
                finals += 1
                _same(info["final_obs"][i], their_info["final_obs"][i], f"final obs at {t}")
                assert info["final_info"]["seed"][i] == their_info["final_info"]["seed"][i]
    assert episodes >= 2 * n and (finals >= 2 * n or mode != AutoresetMode.SAME_STEP)
    if mode == AutoresetMode.DISABLED and ended.any():
        with pytest.raises(RuntimeError, match="have ended: with autoreset_mode DISABLED"):
            ours.step(np.zeros(n, np.int64))
    ours.close()
    theirs.close()


@pytest.mark.parametrize("options, error, words", [
    ({"reset_mask": np.zeros(3, bool)}, ValueError, "the reset mask chooses no game"),
    ({"reset_mask": np.ones(2, bool)}, ValueError, "a reset mask of 2 for 3 games"),
    ({"reset_mask": [True, True, True]}, TypeError, "reset_mask is a numpy array of bools"),
    ({"reset_mask": np.ones(3, np.int64)}, TypeError, "reset_mask is a numpy array of bools"),
    ({"other": 1}, ValueError, "takes only the option reset_mask, not other"),
])
def test_bad_reset_masks_are_refused(options, error, words):
    games = delve.VectorEnv(3, seed=5)
    with pytest.raises(RuntimeError, match="no game yet"):
        games.reset(options={"reset_mask": np.array([True, False, True])})
    games.reset()
    before = games.reset(options={"reset_mask": np.array([False, True, False])})[1]["seed"]
    assert before.tolist() == [5, 8, 7]
    with pytest.raises(error, match=words):
        games.reset(options=options)
    assert games.step([4, 4, 4])[-1]["seed"].tolist() == [5, 8, 7]
    with pytest.raises(ValueError, match="autoreset_mode is one of"):
        delve.gym.DelveVectorEnv(2, autoreset_mode="sometimes")
