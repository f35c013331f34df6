"""env.recording() and VectorEnv.recording(i) are the game so far in
delve-lab's format, and `delve-lab replay` plays it back exactly: to its
ending, or to where an unfinished game stopped. record_every and record_dir
write every Nth finished game, and a failed write loses no earlier file."""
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


def replays_cleanly(lab, path):
    replay = run_lab(lab, "replay", str(path), "--final")
    err = replay.stderr.decode()
    return "out of sync" not in err and (replay.returncode == 0 or "interrupted" in err)


def test_any_game_of_a_batch_replays(lab, tmp_path):
    games = delve.VectorEnv(6, seed=30, max_steps=200)
    games.reset()
    for actions in random_actions(30, (150, 6)):
        obs, rewards, terminated, truncated, info = games.step(actions)
    for i in range(6):
        path = tmp_path / f"{i}.rec"
        path.write_text(games.recording(i))
        replay = run_lab(lab, "replay", str(path), "--final")
        assert "out of sync" not in replay.stderr.decode()
        if info["ending"][i] == 0 and not truncated[i]:  # a game still going
            assert replay.returncode == 1
            assert replay.stdout.decode().startswith(screen_text({"map": obs["map"][i]}))


@pytest.mark.parametrize("batch", [False, True])
def test_every_nth_finished_game_is_written_and_replays(lab, tmp_path, batch):
    every, games = 4, 3
    folder = tmp_path / "runs" / "games"  # made when missing
    if batch:
        env = delve.VectorEnv(games, seed=1, max_steps=30, record_every=every, record_dir=folder)
        env.reset()
        for actions in random_actions(5, (200, games)):
            env.step(actions)
        finished = None
    else:
        env = delve.Env(max_steps=30, record_every=every, record_dir=str(folder))
        env.reset(seed=1)
        finished = 0
        for action in random_actions(5, 2000):
            obs, reward, terminated, truncated, info = env.step(int(action))
            if terminated or truncated:
                finished += 1
                env.reset()
    files = sorted(folder.iterdir())
    numbers = [int(f.name.split("-")[1]) for f in files]
    assert numbers == list(range(every, every * len(files) + 1, every)) and len(files) >= 3
    if finished is not None:
        assert len(files) == finished // every
    for f in files:
        assert f.suffix == ".rec" and replays_cleanly(lab, f), f


def test_a_write_that_fails_raises_and_loses_no_earlier_file(tmp_path):
    real = tmp_path / "real"
    link = tmp_path / "link"
    real.mkdir()
    link.symlink_to(real)
    env = delve.Env(max_steps=2, record_every=1, record_dir=link)
    for seed in (1, 2):
        env.reset(seed=seed)
        env.step(4)
        env.step(4)
    before = {f.name: f.read_bytes() for f in real.iterdir()}
    assert len(before) == 2
    link.unlink()
    (tmp_path / "not-a-folder").write_text("")
    link.symlink_to(tmp_path / "not-a-folder")
    env.reset(seed=3)
    env.step(4)
    with pytest.raises(OSError, match="cannot create .*game-000003-seed-3-.*Not a directory"):
        env.step(4)
    assert {f.name: f.read_bytes() for f in real.iterdir()} == before
