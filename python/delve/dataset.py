"""Datasets of whole games, as ``delve-lab dataset`` writes them.

    import delve
    data = delve.Dataset("planner.db", where="ending = 'victory'")
    for batch in data.batches(256):
        batch["map"], batch["action"]      # (256, 22, 78) uint8, (256,) uint8

A dataset keeps each game as its seed and its actions; every screen is made
again by replaying them in the engine, on its threads and without the GIL,
so that a transition's observation is exactly what ``Env`` shows before
that action.
"""

import os
import sqlite3
from dataclasses import dataclass

import numpy as np

from ._delve import DATASET_FORMAT, ENDINGS, MAP_COLS, MAP_ROWS, _DatasetGames

__all__ = ["Dataset", "Game", "DatasetError"]

# The transitions made at once: a window of whole games, shuffled within
# itself (and the games' order shuffled first). About 56 MB of maps.
WINDOW = 32768

_COLUMNS = ("seed, bot, game_version, ending, killer, floor, score, turns, steps, life, "
            "energy, knows_dice")


class DatasetError(ValueError):
    """A file that is not a dataset this module reads, in words."""


@dataclass(frozen=True)
class Game:
    """One game of a dataset, as its row holds it, with its actions unpacked
    (``numpy.uint8``, 0 to 8, one per step)."""

    seed: int
    bot: str
    game_version: str
    ending: str
    killer: object
    floor: int
    score: int
    turns: int
    steps: int
    life: int
    energy: int
    knows_dice: bool
    actions: np.ndarray


def _unpack(packed, steps):
    raw = np.frombuffer(packed, dtype=np.uint8)
    pairs = np.empty(raw.size * 2, dtype=np.uint8)
    pairs[0::2] = raw & 0x0F
    pairs[1::2] = raw >> 4
    return pairs[:steps]


class Dataset:
    """The games of a dataset file: ``Dataset(path, where=None)``.

    ``where`` is an SQL condition on the games table (``"ending =
    'victory'"``, ``"bot = 'planner' AND floor >= 19"``); the file is opened
    read-only, so no query can change it. Opening checks the file's format
    version and that every game's actions replay to the ending its row
    states; a file that fails is refused with a ``DatasetError`` (a
    ``ValueError``) that says why.

    ``len(dataset)`` games, ``dataset[i]`` the ``i``-th as a ``Game``,
    ``episodes()`` all of them, and ``batches()`` their transitions.
    """

    def __init__(self, path, where=None, threads=None):
        self.path = os.fspath(path)
        if not os.path.isfile(self.path):
            raise FileNotFoundError(f"no dataset '{self.path}': no such file")
        uri = "file:" + _uri_path(self.path) + "?mode=ro"
        try:
            self._db = sqlite3.connect(uri, uri=True, check_same_thread=False)
        except sqlite3.Error as e:
            raise DatasetError(f"'{self.path}' cannot be read as a dataset: {e}") from None
        try:
            self._load(where, threads)
        except BaseException:
            self._db.close()
            raise

    def _load(self, where, threads):
        db = self._db
        try:
            if db.execute("PRAGMA quick_check").fetchone()[0] != "ok":
                raise DatasetError(f"'{self.path}' is damaged: SQLite's check of it fails")
            versions = db.execute(
                "SELECT MIN(format_version), MAX(format_version) FROM metadata").fetchone()
        except sqlite3.DatabaseError as e:
            if "malformed" in str(e):  # a file cut short, or written over
                raise DatasetError(f"'{self.path}' is damaged: {e}") from None
            raise DatasetError(f"'{self.path}' is not a dataset of delve's: {e}") from None
        if versions[0] is None:
            raise DatasetError(f"'{self.path}' is not a dataset of delve's: it has no metadata")
        if versions[0] != DATASET_FORMAT or versions[1] != DATASET_FORMAT:
            other = versions[0] if versions[0] != DATASET_FORMAT else versions[1]
            raise DatasetError(f"'{self.path}' is a dataset of format version {other}; this "
                               f"module reads version {DATASET_FORMAT}")
        query = f"SELECT {_COLUMNS}, CAST(actions AS BLOB) FROM games"
        if where is not None:
            if not isinstance(where, str):
                raise TypeError(f"where is an SQL condition as a str, not {where!r}")
            query += f" WHERE ({where})"
        query += " ORDER BY bot, seed"
        try:
            rows = db.execute(query).fetchall()
        except sqlite3.Error as e:
            raise DatasetError(f"'{self.path}': the games cannot be read with where={where!r}: "
                               f"{e}") from None
        self._rows = rows
        seeds = np.array([r[0] for r in rows], dtype=np.uint32)
        self._seeds = seeds
        self._seeds.flags.writeable = False
        steps = np.array([r[8] for r in rows], dtype=np.int64)
        ends = np.zeros((len(rows), 7), dtype=np.int32)
        for i, r in enumerate(rows):
            if r[3] not in ENDINGS or r[3] is None:
                raise DatasetError(f"'{self.path}': the game of seed {r[0]} has no ending "
                                   f"the game knows: {r[3]!r}")
            killer = r[4]
            ends[i] = (ENDINGS.index(r[3]), ord(killer) if killer else 0, r[5], r[6], r[7],
                       r[9], r[10])
        try:
            self._games = _DatasetGames(seeds, steps, [bytes(r[12]) for r in rows], ends)
        except ValueError as e:
            raise DatasetError(f"'{self.path}': {e}") from None
        self._steps = self._games.steps()
        bad = self._games.out_of_sync(_threads(threads))
        if bad:
            first = rows[bad[0]]
            raise DatasetError(
                f"'{self.path}' is out of sync with this game ({len(bad)} of {len(rows)} games "
                f"do not replay to their endings; the first: seed {first[0]}, played by "
                f"{first[1]} with version {first[2]})")

    def close(self):
        self._db.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __len__(self):
        return len(self._rows)

    def __getitem__(self, i):
        r = self._rows[i]
        return Game(seed=r[0], bot=r[1], game_version=r[2], ending=r[3], killer=r[4],
                    floor=r[5], score=r[6], turns=r[7], steps=r[8], life=r[9], energy=r[10],
                    knows_dice=bool(r[11]), actions=_unpack(r[12], r[8]))

    def __iter__(self):
        return self.episodes()

    def __repr__(self):
        return f"Dataset({self.path!r}: {len(self)} games, {self.transitions} transitions)"

    @property
    def seeds(self):
        """The games' seeds, in the order of ``dataset[i]`` (read-only
        ``uint32``)."""
        return self._seeds

    @property
    def transitions(self):
        """The steps of all the games: one transition each."""
        return self._games.transitions

    def episodes(self):
        """The games, one ``Game`` each, in the order of ``dataset[i]``."""
        for i in range(len(self)):
            yield self[i]

    def batches(self, batch_size, shuffle=True, seed=0, threads=None, reward="win",
                drop_last=False):
        """The transitions of every game, ``batch_size`` at a time, as dicts of
        numpy arrays:

        ``map`` (B, 22, 78) ``uint8``, ``status`` (B, 4) ``int32`` and
        ``level_messages`` (B,) ``int32``: the observation before the
        action, as ``Env`` shows it; ``action`` (B,) ``uint8``; ``reward``
        (B,) ``float32`` (``reward`` is ``"win"`` or ``"score"``, as
        ``Env``'s); ``terminated`` (B,) ``bool``, set on a game's last step;
        ``seed`` (B,) ``uint32``; ``turn`` (B,) ``int32``, the turns resolved
        before the action.

        With ``shuffle``, the games come in an order drawn from ``seed``, and
        the transitions of each window of about 32,768 are shuffled among
        themselves; else every game's transitions come in order, game after
        game. The screens are made on ``threads`` threads (default: one per
        core). The last batch may be smaller, unless ``drop_last``.
        """
        if isinstance(batch_size, bool) or not isinstance(batch_size, (int, np.integer)) \
                or batch_size < 1:
            raise ValueError(f"batch_size is a whole number from 1 up, not {batch_size!r}")
        if reward not in ("win", "score"):
            raise ValueError(f"reward is 'win' or 'score', not {reward!r}")
        jobs = _threads(threads)
        rng = np.random.default_rng(seed) if shuffle else None
        order = rng.permutation(len(self)) if shuffle else np.arange(len(self))
        carry = None  # the transitions of the last window that made no whole batch
        for window in self._windows(order):
            part = self._replay(window, reward == "score", jobs, rng, carry)
            size = len(part["action"])
            whole = size - size % batch_size
            for start in range(0, whole, batch_size):
                yield {k: v[start:start + batch_size] for k, v in part.items()}
            carry = {k: v[whole:] for k, v in part.items()} if whole < size else None
        if carry is not None and not drop_last:
            yield carry

    def _windows(self, order):
        start = 0
        total = 0
        for k, i in enumerate(order):
            total += int(self._steps[i])
            if total >= WINDOW:
                yield order[start:k + 1]
                start, total = k + 1, 0
        if start < len(order):
            yield order[start:]

    def _replay(self, games, score, threads, rng, carry):
        """The transitions of `games`, after those carried over from the
        window before; shuffled as they are made when `rng` is given."""
        kept = 0 if carry is None else len(carry["action"])
        rows = int(self._steps[games].sum())
        out = {
            "map": np.empty((kept + rows, MAP_ROWS, MAP_COLS), dtype=np.uint8),
            "status": np.empty((kept + rows, 4), dtype=np.int32),
            "level_messages": np.empty(kept + rows, dtype=np.int32),
            "action": np.empty(kept + rows, dtype=np.uint8),
            "reward": np.empty(kept + rows, dtype=np.float32),
            "terminated": np.empty(kept + rows, dtype=np.uint8),
            "seed": np.empty(kept + rows, dtype=np.uint32),
            "turn": np.empty(kept + rows, dtype=np.int32),
        }
        if carry is not None:
            for k, v in carry.items():
                out[k][:kept] = v
        rows_of = rng.permutation(rows).astype(np.uint32) if rng is not None else None
        self._games.fill(np.ascontiguousarray(games, dtype=np.int64),
                         {k: v[kept:] for k, v in out.items()}, score, threads, rows_of)
        out["terminated"] = out["terminated"].view(np.bool_)
        return out


def _threads(threads):
    if threads is None:
        return 0
    if isinstance(threads, bool) or not isinstance(threads, (int, np.integer)) \
            or not 1 <= threads <= 256:
        raise ValueError(f"threads is a whole number from 1 to 256, not {threads!r}")
    return int(threads)


def _uri_path(path):
    from urllib.parse import quote
    return quote(os.path.abspath(path))
