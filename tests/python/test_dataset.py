"""delve.Dataset: the games of a dataset that delve-lab wrote, read back as
rows, and their transitions made again by replaying them, which must be the
screens the lab's own recordings show and the ones Env shows."""
import hashlib
import os
import re
import shutil
import sqlite3

import numpy as np
import pytest

import delve
from conftest import run_lab

STATUS_LINE = re.compile(r"^(\d+)F L(-?\d+) E(\**)([+-])$")


@pytest.fixture(scope="module")
def planner_db(lab, tmp_path_factory):
    """The planner's games of seeds 1 to 12."""
    path = tmp_path_factory.mktemp("data") / "planner.db"
    done = run_lab(lab, "dataset", "--bot", "planner", "--seeds", "1-12", "--out", str(path))
    assert done.returncode == 0, done.stderr
    return path


def digest(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


def env_transitions(game, reward="win"):
    """A game's transitions as Env shows them: the screen before each action,
    and what the action gave."""
    env = delve.Env(reward=reward, max_steps=100000)
    obs, info = env.reset(seed=game.seed)
    out = []
    for action in game.actions:
        before = (obs, info["hidden"]["turn"])
        obs, reward_, terminated, _, info = env.step(int(action))
        out.append((before[0], int(action), reward_, terminated, before[1]))
    return out


def key(seed, turn, action, map_, status, level, reward, terminated):
    """One transition as something to sort and compare."""
    return (int(seed), int(turn), int(action), hashlib.sha1(map_.tobytes()).hexdigest(),
            tuple(int(x) for x in status), int(level), float(reward), bool(terminated))


def test_the_rows_are_the_files_games(planner_db):
    data = delve.Dataset(planner_db)
    with sqlite3.connect(planner_db) as db:
        want = db.execute("SELECT seed, ending, floor, score, turns, steps FROM games "
                          "ORDER BY seed").fetchall()
        victories = db.execute("SELECT COUNT(*) FROM games WHERE ending = 'victory'").fetchone()[0]
    assert len(data) == len(want) == 12
    assert [(g.seed, g.ending, g.floor, g.score, g.turns, g.steps) for g in data.episodes()] == want
    game = data[0]
    assert game.bot == "planner" and game.game_version == delve.GAME_VERSION
    assert game.actions.dtype == np.uint8 and len(game.actions) == game.steps
    assert data.transitions == sum(g.steps for g in data)
    assert len(delve.Dataset(planner_db, where="ending = 'victory'")) == victories
    assert [g.seed for g in delve.Dataset(planner_db, where="seed BETWEEN 3 AND 5")] == [3, 4, 5]


def test_the_screens_are_the_kept_recordings_turn_for_turn(lab, planner_db, tmp_path):
    """Each screen the lab's replay of a kept recording prints, in order, is
    a transition's observation; and the actions are the recording's keys."""
    keep = tmp_path / "keep"
    done = run_lab(lab, "sim", "--bot", "planner", "--seed", "1", "--games", "3", "--keep",
                   str(keep))
    assert done.returncode == 0, done.stderr
    data = delve.Dataset(planner_db)
    for seed in (1, 2, 3):
        recording = (keep / f"{seed}.rec").read_text().splitlines()
        keys = [line.split()[1] for line in recording[1:] if re.match(r"^\d+ \S+ [0-9a-f]{8}$", line)]
        game = next(g for g in data if g.seed == seed)
        assert "".join(str(a + 1) for a in game.actions) == "".join(keys)[:game.steps]

        printed = run_lab(lab, "replay", str(keep / f"{seed}.rec")).stdout.decode().split("\n")
        screens = []
        for i, line in enumerate(printed):
            m = STATUS_LINE.match(line)
            if m:
                rows = [row.ljust(delve.MAP_COLS) for row in printed[i - delve.MAP_ROWS:i]]
                status = [int(m[1]), int(m[2]), len(m[3]), int(m[4] == "+")]
                screens.append(("\n".join(rows), status))
        batch = next(delve.Dataset(planner_db, where=f"seed = {seed}").batches(
            100000, shuffle=False))
        shown = []  # the screens of the transitions, once each: a step into rock draws none
        for k in range(len(batch["action"])):
            if k == 0 or batch["turn"][k] != batch["turn"][k - 1]:
                text = "\n".join(bytes(row).decode() for row in batch["map"][k])
                shown.append((text, batch["status"][k].tolist()))
        assert len(shown) == len(screens), seed
        for turn, (got, want) in enumerate(zip(shown, screens)):
            assert got == want, f"seed {seed}, turn {turn}"


@pytest.mark.parametrize("threads", [1, 2])
@pytest.mark.parametrize("shuffle", [False, True])
def test_batches_are_env_stepped_with_the_same_actions(planner_db, threads, shuffle, monkeypatch):
    import delve.dataset
    monkeypatch.setattr(delve.dataset, "WINDOW", 1000)  # many windows, and batches across them
    data = delve.Dataset(planner_db)
    want = []
    for game in data:
        for obs, action, reward, terminated, turn in env_transitions(game, reward="score"):
            want.append(key(game.seed, turn, action, obs["map"], obs["status"],
                            obs["level_messages"], reward, terminated))
    got, sizes, order = [], [], []
    for batch in data.batches(300, shuffle=shuffle, seed=5, threads=threads, reward="score"):
        assert batch["map"].shape[1:] == (22, 78) and batch["map"].dtype == np.uint8
        assert batch["terminated"].dtype == np.bool_ and batch["reward"].dtype == np.float32
        sizes.append(len(batch["action"]))
        for i in range(len(batch["action"])):
            got.append(key(batch["seed"][i], batch["turn"][i], batch["action"][i],
                           batch["map"][i], batch["status"][i], batch["level_messages"][i],
                           batch["reward"][i], batch["terminated"][i]))
            order.append(got[-1])
    assert sizes[:-1] == [300] * (len(sizes) - 1) and 0 < sizes[-1] <= 300
    assert sorted(got) == sorted(want)
    if shuffle:
        assert order != want
        again = [key(b["seed"][i], b["turn"][i], b["action"][i], b["map"][i], b["status"][i],
                     b["level_messages"][i], b["reward"][i], b["terminated"][i])
                 for b in data.batches(300, shuffle=True, seed=5, threads=3 - threads,
                                       reward="score") for i in range(len(b["action"]))]
        assert again == order  # a seed gives the same order on any number of threads
    else:
        assert order == want
    kept = sum(len(b["action"]) for b in data.batches(300, drop_last=True, threads=threads))
    assert kept == data.transitions - data.transitions % 300


def test_bad_files_are_refused_in_words(planner_db, tmp_path):
    def copy(name):
        path = tmp_path / name
        shutil.copy(planner_db, path)
        return path

    future = copy("future.db")
    with sqlite3.connect(future) as db:
        db.execute("UPDATE metadata SET format_version = 2")
    whole = planner_db.read_bytes()
    cut = tmp_path / "cut.db"
    cut.write_bytes(whole[:len(whole) // 2])
    scored = copy("scored.db")
    with sqlite3.connect(scored) as db:
        db.execute("UPDATE games SET score = score + 1 WHERE seed = 4")
    swapped = copy("swapped.db")
    with sqlite3.connect(swapped) as db:
        db.execute("UPDATE games SET actions = (SELECT actions FROM games WHERE seed = 6), "
                   "steps = (SELECT steps FROM games WHERE seed = 6) WHERE seed = 5")
    short = copy("short.db")
    with sqlite3.connect(short) as db:
        db.execute("UPDATE games SET steps = steps + 10 WHERE seed = 7")
    text = tmp_path / "notes.txt"
    text.write_text("not a database\n" * 300)
    cases = [
        (future, "is a dataset of format version 2; this module reads version 1"),
        (cut, "damaged"),
        (scored, "is out of sync with this game (1 of 12 games do not replay to their endings; "
                 "the first: seed 4, played by planner"),
        (swapped, "the first: seed 5"),
        (short, "the game of seed 7: its actions take"),
        (text, "is not a dataset of delve's"),
    ]
    for path, says in cases:
        before = digest(path)
        with pytest.raises(delve.DatasetError, match=re.escape(says)):
            delve.Dataset(path)
        assert digest(path) == before, path.name
    with pytest.raises(FileNotFoundError, match="no dataset"):
        delve.Dataset(tmp_path / "missing.db")


def test_a_filter_reads_and_never_writes(planner_db, tmp_path):
    path = tmp_path / "p.db"
    shutil.copy(planner_db, path)
    before = digest(path)
    for where in ["seed >", "1); DROP TABLE games; --", "1 = 1; DELETE FROM games"]:
        with pytest.raises(delve.DatasetError, match="cannot be read with where="):
            delve.Dataset(path, where=where)
    # A filter can call what SQLite offers, but the file is opened read-only.
    with pytest.raises(delve.DatasetError):
        delve.Dataset(path, where="seed IN (SELECT 1 FROM (SELECT load_extension('x')))")
    assert digest(path) == before
    with pytest.raises(TypeError):
        delve.Dataset(path, where=3)


@pytest.mark.parametrize("args, says", [
    (dict(batch_size=0), "batch_size"),
    (dict(batch_size=True), "batch_size"),
    (dict(batch_size=8, threads=0), "threads"),
    (dict(batch_size=8, reward="gold"), "reward"),
])
def test_bad_arguments_to_batches(planner_db, args, says):
    with pytest.raises(ValueError, match=says):
        next(delve.Dataset(planner_db).batches(**args))


@pytest.mark.parametrize("where, seeds", [
    (None, list(range(1, 13))),
    ("seed > 9", [10, 11, 12]),
    # Conditions that once reshaped the query: each game still comes once,
    # in the documented order.
    ("1) UNION ALL SELECT rowid FROM games --", list(range(1, 13))),
    ("seed < 4) UNION ALL SELECT rowid FROM games WHERE (seed < 3", [1, 2, 3]),
    ("seed > 10) ORDER BY seed DESC --", [11, 12]),
    ("seed IN (WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 2 FROM n WHERE x < 9) "
     "SELECT x FROM n)", [1, 3, 5, 7, 9]),
])
def test_a_filter_only_picks_games(planner_db, where, seeds):
    data = delve.Dataset(planner_db, where=where)
    assert [game.seed for game in data] == seeds == data.seeds.tolist()


@pytest.mark.parametrize("where, says", [
    ("seed IN (SELECT format_version FROM metadata)", "not the table metadata"),
    ("(SELECT count(*) FROM sqlite_master) > 0", "not the table sqlite_master"),
    ("1); DELETE FROM games; --", "one statement at a time"),
    ("1) OR (SELECT count(*) FROM pragma_table_info('games')) > 0 --",
     "it may only read the games table's columns"),
])
def test_a_filter_may_read_nothing_but_the_games(planner_db, where, says):
    with pytest.raises(delve.DatasetError, match=re.escape(says)):
        delve.Dataset(planner_db, where=where)


def test_ctrl_c_stops_a_query_that_would_run_for_minutes(planner_db):
    import signal
    import threading
    import time
    endless = ("(WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
               "WHERE x < 10000000000) SELECT max(x) FROM n) > 0")
    sent = threading.Event()

    def interrupt():
        os.kill(os.getpid(), signal.SIGINT)
        sent.set()

    timer = threading.Timer(0.5, interrupt)
    start = time.monotonic()
    try:
        timer.start()
        with pytest.raises(KeyboardInterrupt):
            delve.Dataset(planner_db, where=endless)
            sent.wait()  # (never reached: the query runs until stopped)
    finally:
        timer.cancel()
    # Stopped, not finished: ten billion rows take SQLite minutes.
    assert sent.is_set() and time.monotonic() - start < 60


def _copy_with(planner_db, tmp_path, sql):
    """A copy of the dataset changed by `sql`, its games table made again
    without constraints, as another program might write it."""
    path = tmp_path / "changed.db"
    shutil.copy(planner_db, path)
    with sqlite3.connect(path) as db:
        db.execute("CREATE TABLE loose AS SELECT * FROM games")
        db.execute("DROP TABLE games")
        db.execute("ALTER TABLE loose RENAME TO games")
        db.execute(sql)
    return path


@pytest.mark.parametrize("sql, says", [
    ("UPDATE games SET seed = 5 + 4294967296 WHERE seed = 5",
     "the game of seed 4294967301 has the seed 4294967301, not a whole number from 0 to"),
    ("UPDATE games SET killer = 'AB' WHERE seed = 6", "has the killer 'AB', not a monster's"),
    ("UPDATE games SET killer = 'a' WHERE seed = 6", "has the killer 'a', not a monster's"),
    ("UPDATE games SET actions = NULL WHERE seed = 7", "has the actions None, not packed"),
    ("UPDATE games SET floor = 4294967296 WHERE seed = 8", "has the floor 4294967296, not"),
    ("UPDATE games SET score = 'many' WHERE seed = 8", "has the score 'many', not"),
    ("UPDATE games SET bot = NULL WHERE seed = 9", "has the bot None, not a text"),
    ("UPDATE games SET steps = 0 WHERE seed = 9", "has the steps 0, not 1 or more"),
])
def test_values_out_of_range_are_refused_in_words(planner_db, tmp_path, sql, says):
    with pytest.raises(delve.DatasetError, match=re.escape(says)):
        delve.Dataset(_copy_with(planner_db, tmp_path, sql))


def _all(batches):
    """Every batch of a run, joined, with the sizes of the batches."""
    batches = list(batches)
    return ({k: np.concatenate([b[k] for b in batches]) for k in batches[0]},
            [len(b["action"]) for b in batches])


@pytest.mark.parametrize("shuffle", [False, True])
def test_batches_of_any_size_hold_the_same_transitions(planner_db, shuffle, monkeypatch):
    import delve.dataset
    monkeypatch.setattr(delve.dataset, "WINDOW", 1000)  # batches over many windows
    data = delve.Dataset(planner_db)
    n = data.transitions
    want, sizes = _all(data.batches(300, shuffle=shuffle, seed=2))
    for size in (1500, 4096, 1_048_576, n):
        got, sizes = _all(data.batches(size, shuffle=shuffle, seed=2))
        assert sizes == [size] * (n // size) + ([n % size] if n % size else []), size
        for key_ in want:
            assert np.array_equal(got[key_], want[key_]), (size, key_)
    whole = next(data.batches(n, shuffle=False))
    assert len(whole["action"]) == n and whole["seed"][0] == 1 and whole["terminated"][-1]


def test_batches_give_the_next_observation(planner_db):
    data = delve.Dataset(planner_db, where="seed <= 2")
    batch = next(data.batches(data.transitions, shuffle=False, next_observation=True))
    row = 0
    for game in data:
        env = delve.Env(max_steps=100000)
        env.reset(seed=game.seed)
        for action in game.actions:
            obs, *_ = env.step(int(action))
            for name in ("map", "status", "level_messages"):
                assert np.array_equal(batch["next_" + name][row], obs[name]), (row, name)
            row += 1
    assert row == len(batch["action"])
    # Within a game, the next screen is the next row's screen.
    going = ~batch["terminated"][:-1]
    assert np.array_equal(batch["next_map"][:-1][going], batch["map"][1:][going])
    assert "next_map" not in next(data.batches(8))


def test_a_dataset_pickles_as_its_path_and_filter(planner_db):
    import pickle
    data = delve.Dataset(planner_db, where="seed > 8")
    copy = pickle.loads(pickle.dumps(data))
    assert copy.path == str(planner_db.resolve()) and len(copy) == len(data) == 4
    assert [g.seed for g in copy] == [g.seed for g in data]
    a, b = next(copy.batches(100, seed=3)), next(data.batches(100, seed=3))
    assert all(np.array_equal(a[k], b[k]) for k in a)


def test_a_dataloader_with_workers_gives_the_same_games(planner_db):
    torch = pytest.importorskip("torch")
    data = delve.Dataset(planner_db, where="seed > 4")
    # Spawned workers: each gets the dataset pickled, and opens the file again.
    loader = torch.utils.data.DataLoader(data, batch_size=None, num_workers=2,
                                         multiprocessing_context="spawn")
    got = [(g.seed, g.actions.tolist()) for g in loader]
    assert got == [(g.seed, g.actions.tolist()) for g in data]
