"""delve.gym: the wrappers registered with Gymnasium. With Gymnasium
importable, its own checker runs on them; without it (CI: Debian packages
no Gymnasium), the wrappers run against a stand-in of the parts they touch
(gymnasium_stub/), in a process of their own."""
import os
import subprocess
import sys
from pathlib import Path

import pytest

try:
    import gymnasium
except ImportError:
    gymnasium = None

HERE = Path(__file__).resolve().parent

# Run with Gymnasium, or with the stand-in: the wrappers give what their
# spaces promise, reset and step as the plain classes do.
WRAPPERS = r"""
import numpy as np
import gymnasium
import delve
import delve.gym

env = gymnasium.make("delve/Delve-v0", reward="score", max_steps=300)
obs, info = env.reset(seed=42)
assert env.observation_space.contains(obs), obs
assert info["seed"] == 42
plain, _ = delve.Env().reset(seed=42)
assert np.array_equal(obs["map"], plain["map"])
for action in range(9):
    assert env.action_space.contains(action)
obs, reward, terminated, truncated, info = env.step(np.int64(4))
assert env.observation_space.contains(obs) and isinstance(reward, float)
seeds = [env.reset()[1]["seed"] for _ in range(3)]
env.reset(seed=42)
assert [env.reset()[1]["seed"] for _ in range(3)] == seeds

envs = gymnasium.make_vec("delve/Delve-vector-v0", num_envs=5, seed=7)
assert envs.metadata["autoreset_mode"] == gymnasium.vector.AutoresetMode.NEXT_STEP
obs, infos = envs.reset()
assert envs.observation_space.contains(obs)
assert infos["seed"].tolist() == [7, 8, 9, 10, 11]
for _ in range(300):
    actions = np.random.default_rng(1).integers(0, 9, 5)
    assert envs.action_space.contains(actions)
    obs, rewards, terminations, truncations, infos = envs.step(actions)
    assert envs.observation_space.contains(obs)
    for i in range(5):
        assert envs.single_observation_space.contains({k: v[i] for k, v in obs.items()})
print("wrappers ok")
"""


def run_wrappers(extra_path):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in (extra_path, env.get("PYTHONPATH")) if p)
    return subprocess.run([sys.executable, "-c", WRAPPERS], env=env, capture_output=True,
                          text=True, timeout=300)


@pytest.mark.skipif(gymnasium is not None, reason="Gymnasium is here: the real one is used")
def test_the_wrappers_against_the_stand_in():
    run = run_wrappers(str(HERE / "gymnasium_stub"))
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip() == "wrappers ok"


@pytest.mark.skipif(gymnasium is None, reason="Gymnasium is not importable (not packaged by Debian)")
def test_the_wrappers_with_gymnasium():
    from gymnasium.utils.env_checker import check_env

    import delve.gym

    check_env(gymnasium.make("delve/Delve-v0").unwrapped)
    run = run_wrappers("")
    assert run.returncode == 0, run.stderr
