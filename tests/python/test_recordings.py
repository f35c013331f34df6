"""env.recording() is the game so far in delve-lab's format, and
`delve-lab replay` plays it back exactly: to its ending, or to where an
unfinished game stopped."""
import re

import pytest

import delve
from conftest import random_actions, run_lab, screen_text


def play(env, seed, actions):
    obs, info = env.reset(seed=seed)
    for action in actions:
        obs, reward, terminated, truncated, info = env.step(int(action))
        if terminated or truncated:
            break
    return obs, info


@pytest.mark.parametrize("case,seed,max_steps,steps", [
    ("a death", 3, 10000, 5000),
    ("truncated by max_steps", 5, 60, 5000),
    ("a game still going", 8, 10000, 25),
])
def test_a_random_agents_game_replays(lab, tmp_path, case, seed, max_steps, steps):
    env = delve.Env(max_steps=max_steps)
    obs, info = play(env, seed, random_actions(seed, steps))
    path = tmp_path / "game.rec"
    path.write_text(env.recording())
    replay = run_lab(lab, "replay", str(path), "--final")
    out = replay.stdout.decode()
    err = replay.stderr.decode()
    assert "out of sync" not in err
    if info["ending"] is not None:
        assert replay.returncode == 0 and out.endswith("you died\n")
        assert screen_text(obs) in out  # the last screen shown
    else:
        # An unfinished game replays to its last screen and says it stopped.
        assert replay.returncode == 1
        assert out.startswith(screen_text(obs))
        assert "the game was interrupted" in err
    # A check value for every turn resolved, but the fatal one, which the
    # game never reports done.
    checked = re.findall(r"^\d+ \S+ [0-9a-f]{8}$", env.recording(), re.M)
    assert len(checked) == info["hidden"]["turn"] - (1 if info["ending"] else 0)


def test_a_won_game_replays_to_its_score(lab):
    solution = delve.solve(97)
    env = delve.Env()
    obs, info = play(env, 97, solution.actions)
    assert info["ending"] == "victory"
    replay = run_lab(lab, "replay", "-", "--final", stdin=env.recording().encode())
    assert replay.returncode == 0, replay.stderr
    assert replay.stdout.decode().endswith(f"your score:{info['hidden']['score']}")
