"""The render modes against the golden games: 'ansi' is each screen exactly
as the transcript has it, 'human' prints the whole transcript, and
'rgb_array' is a picture that reads as the screen, in a colour per kind of
glyph, one frame of it kept byte for byte.

    python3 test_render.py --update   writes the golden frame again (on purpose)
"""
import gzip
import re
import sys

import numpy as np
import pytest

import delve
from conftest import GOLDEN, ROOT
from test_screens import golden_games

GOLDEN_FRAME = ROOT / "tests" / "python" / "golden" / "fight-death-level.rgb.gz"
FONT = ROOT / "third_party" / "misc-fixed" / "6x13.bdf"
CELL_H, CELL_W = 13, 6


def play_golden(name, seed, render_mode, each=None):
    """Plays a golden game's keys; calls each(env, drawn, ended) after the
    reset and after every step (drawn: the game drew a screen or an ending)."""
    env = delve.Env(reward="score", render_mode=render_mode)
    obs, info = env.reset(seed=seed)
    if each:
        each(env, True, False)
    for key in (GOLDEN / f"{name}.keys").read_bytes():
        if info["ending"] is not None:
            break
        if not ord("1") <= key <= ord("9"):
            continue
        turn = info["hidden"]["turn"]
        obs, reward, terminated, truncated, info = env.step(key - ord("1"))
        if each:
            each(env, terminated or info["hidden"]["turn"] != turn, terminated)
    return env, info


@pytest.mark.parametrize("name,seed,status", golden_games(), ids=lambda v: str(v))
def test_ansi_is_each_screen_of_the_transcript(name, seed, status):
    transcript = (GOLDEN / f"{name}.out").read_text()
    at = 0
    rendered = []

    def each(env, drawn, ended):
        nonlocal at
        text = env.render()
        last = rendered[-1].split("you gain level\n")[-1] if rendered else None
        if not drawn:  # a step into rock: the screen stays, with no level line
            assert text == last
        elif ended:  # the ending the game printed, after its last screen again
            assert text.startswith(last)
            assert transcript.startswith(text[len(last):], at)
            at += len(text) - len(last)
        else:
            assert transcript.startswith(text, at), f"screen at {at}"
            at += len(text)
        rendered.append(text)

    play_golden(name, seed, "ansi", each)
    assert at == len(transcript)


@pytest.mark.parametrize("name,seed,status", golden_games(), ids=lambda v: str(v))
def test_human_prints_the_transcript(name, seed, status, capsys):
    play_golden(name, seed, "human")
    assert capsys.readouterr().out == (GOLDEN / f"{name}.out").read_text()


def font_glyphs():
    """{cell bits: character} of the font the frames are drawn with."""
    glyphs = {}
    text = FONT.read_text()
    for char in re.findall(r"STARTCHAR.*?ENDCHAR", text, re.S):
        code = int(re.search(r"ENCODING (\d+)", char).group(1))
        rows = char.split("BITMAP", 1)[1].split()[:-1]
        bits = tuple(int(row, 16) >> 2 for row in rows)
        glyphs.setdefault(bits, chr(code))
    return glyphs


def read_frame(frame):
    """The 24 lines of text a frame shows, and the colour of each cell."""
    glyphs = font_glyphs()
    cells = frame.reshape(24, CELL_H, 78, CELL_W, 3).transpose(0, 2, 1, 3, 4)
    lit = cells.any(axis=-1)
    weights = 1 << np.arange(CELL_W - 1, -1, -1)
    bits = (lit * weights).sum(axis=-1)  # (24, 78, 13)
    lines = ["".join(glyphs.get(tuple(cell), "?") for cell in line).rstrip() for line in bits]
    colours = cells.reshape(24, 78, -1, 3).max(axis=2)
    return lines, colours


def frame_of_fight_death_level_up():
    """The golden fight-death game at its first screen after a level gained."""
    env = delve.Env(render_mode="rgb_array")
    env.reset(seed=3)
    for key in (GOLDEN / "fight-death.keys").read_bytes():
        if ord("1") <= key <= ord("9"):
            obs, reward, terminated, truncated, info = env.step(key - ord("1"))
            if obs["level_messages"] == 1:
                return env, env.render()
    raise AssertionError("the game gains no level")


def test_rgb_array_reads_as_the_screen_in_its_colours():
    env, frame = frame_of_fight_death_level_up()
    assert frame.shape == delve.FRAME_SHAPE == (24 * CELL_H, 78 * CELL_W, 3)
    assert frame.dtype == np.uint8
    text = delve.Env(render_mode="ansi")
    text._restore(env._state())
    screen = text.render().split("\n")
    lines, colours = read_frame(frame)
    assert lines[0] == "you gain level" == screen[0]
    assert lines[1:24] == [line.rstrip() for line in screen[1:24]]
    kinds = {}
    for y in range(1, 23):
        for x in range(78):
            kinds.setdefault(screen[y][x], set()).add(tuple(colours[y, x]))
    assert all(len(c) == 1 for glyph, c in kinds.items() if glyph != " "), kinds
    monster = {kinds[g].copy().pop() for g in kinds if g.isupper()}
    item = {kinds[g].copy().pop() for g in "!)&:" if g in kinds}
    assert len(monster) == 1 and len(item) == 1
    others = [kinds[g].copy().pop() for g in ".#%@" if g in kinds]
    assert len({*monster, *item, *others}) == 2 + len(others)  # each kind its own colour


def test_rgb_array_is_the_golden_frame_byte_for_byte():
    _, frame = frame_of_fight_death_level_up()
    assert frame.tobytes() == gzip.decompress(GOLDEN_FRAME.read_bytes())


def test_a_vector_env_renders_each_game_as_an_env_does():
    games = delve.VectorEnv(3, seed=10, render_mode="rgb_array")
    games.reset()
    frames = games.render()
    assert frames.shape == (3,) + delve.FRAME_SHAPE
    texts = delve.VectorEnv(3, seed=10, render_mode="ansi")
    texts.reset()
    for i in range(3):
        env = delve.Env(render_mode="rgb_array")
        env.reset(seed=10 + i)
        assert np.array_equal(frames[i], env.render())
        env = delve.Env(render_mode="ansi")
        env.reset(seed=10 + i)
        assert texts.render()[i] == env.render()


if __name__ == "__main__" and sys.argv[1:] == ["--update"]:
    GOLDEN_FRAME.write_bytes(gzip.compress(frame_of_fight_death_level_up()[1].tobytes(), mtime=0))
    print(f"wrote {GOLDEN_FRAME}")
