"""The observation is the screen: every golden game, stepped key by key,
shows each screen of its transcript, and ends as the transcript ends."""
import numpy as np
import pytest

import delve
from conftest import GOLDEN, run_lab


def golden_games():
    games = []
    for line in (GOLDEN / "games.txt").read_text().splitlines():
        fields = line.split("#", 1)[0].split()
        if fields:
            name, seed, status = fields
            games.append((name, int(seed), int(status)))
    return games


def parse_transcript(text):
    """The screens of a transcript, each (level messages, map rows, status
    numbers), and the text after the last screen."""
    lines = text.split("\n")
    screens = []
    at = 0
    while True:
        messages = 0
        while at < len(lines) and lines[at] == "you gain level":
            messages += 1
            at += 1
        if at + 23 > len(lines):
            break
        rows = lines[at:at + 22]
        status = lines[at + 22]
        if any(len(row) != 78 for row in rows):
            break
        floor, rest = status.split("F L")
        life, gauge = rest.split(" E")
        numbers = [int(floor), int(life), gauge.count("*"), 1 if gauge.endswith("+") else 0]
        screens.append((messages, rows, numbers))
        at += 23
    return screens, "\n".join(lines[at:])


def assert_shows(obs, screen):
    messages, rows, numbers = screen
    assert [bytes(row).decode() for row in obs["map"]] == rows
    assert obs["status"].tolist() == numbers
    assert int(obs["level_messages"]) == messages


@pytest.mark.parametrize("name,seed,status", golden_games(), ids=lambda v: str(v))
def test_each_step_shows_the_transcripts_screen(lab, name, seed, status):
    keys = (GOLDEN / f"{name}.keys").read_bytes()
    transcript = (GOLDEN / f"{name}.out").read_text()
    screens, ending = parse_transcript(transcript)

    env = delve.Env(reward="score")
    obs, info = env.reset(seed=seed)
    assert_shows(obs, screens[0])
    shown = 0
    for key in keys:
        if info["ending"] is not None:
            break  # the rest closes the ending, which an agent need not do
        if not ord("1") <= key <= ord("9"):
            continue  # the game ignores it and draws nothing
        turn = info["hidden"]["turn"]
        obs, reward, terminated, truncated, info = env.step(key - ord("1"))
        assert not truncated
        if terminated:
            assert_shows(obs, (0,) + screens[shown][1:])  # the last screen stays
        elif info["hidden"]["turn"] == turn:  # into rock: the same screen
            assert_shows(obs, (0,) + screens[shown][1:])
        else:
            shown += 1
            assert_shows(obs, screens[shown])
    assert shown == len(screens) - 1

    # The ending, as the transcript has it.
    if ending.startswith("you died"):
        assert info["ending"] in ("starvation", "fight")
        assert (info["killer"] is None) == (info["ending"] == "starvation")
    elif ending.startswith("your score:"):
        assert info["ending"] == "victory"
        assert ending == f"your score:{info['hidden']['score']}"
    else:
        assert ending == "" and info["ending"] is None

    # The game's recording replays to the very transcript; its status is the
    # stored one, but after a victory, which the recording closes with no key
    # (status 0) where the stored game pressed one.
    replay = run_lab(lab, "replay", "-", stdin=env.recording().encode())
    assert replay.stdout.decode() == transcript
    assert replay.returncode == (0 if info["ending"] == "victory" else status)
