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

# What a where= condition may do, as SQLite's authorizer is asked: select,
# read the games table's columns, call functions, recurse. Anything else
# (another table, a pragma, a write, an attached file) is refused.
_ALLOWED = {sqlite3.SQLITE_SELECT, sqlite3.SQLITE_FUNCTION, sqlite3.SQLITE_RECURSIVE}

# SQLite's virtual machine instructions between two calls of the progress
# handler: a few thousand calls a second, so that Ctrl-C stops any query
# well within a second.
_PROGRESS_EVERY = 10000

_INT32 = (-2 ** 31, 2 ** 31 - 1)

# The authorizer's requests by name, for the words of a refusal (not the
# result codes, which share the numbers).
_ACTIONS = {getattr(sqlite3, "SQLITE_" + name): name.lower().replace("_", " ") for name in (
    "CREATE_INDEX", "CREATE_TABLE", "CREATE_TEMP_INDEX", "CREATE_TEMP_TABLE",
    "CREATE_TEMP_TRIGGER", "CREATE_TEMP_VIEW", "CREATE_TRIGGER", "CREATE_VIEW", "DELETE",
    "DROP_INDEX", "DROP_TABLE", "DROP_TEMP_INDEX", "DROP_TEMP_TABLE", "DROP_TEMP_TRIGGER",
    "DROP_TEMP_VIEW", "DROP_TRIGGER", "DROP_VIEW", "INSERT", "PRAGMA", "READ", "SELECT",
    "TRANSACTION", "UPDATE", "ATTACH", "DETACH", "ALTER_TABLE", "REINDEX", "ANALYZE",
    "CREATE_VTABLE", "DROP_VTABLE", "FUNCTION", "SAVEPOINT", "RECURSIVE")}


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

    ``where`` may only read the games table's columns (SQLite's authorizer
    refuses anything else), and selects games: whatever it says, each game
    comes once and in the documented order (by bot, then seed). Ctrl-C
    stops any query within a second (KeyboardInterrupt).

    ``len(dataset)`` games, ``dataset[i]`` the ``i``-th as a ``Game``,
    ``episodes()`` all of them, and ``batches()`` their transitions. A
    ``Dataset`` pickles as its path and filter (and opens the file again
    when unpickled), so that a ``torch.utils.data.DataLoader`` with workers
    can take it.
    """

    def __init__(self, path, where=None, threads=None):
        self.path = os.fspath(path)
        self._where, self._threads = where, threads
        if not os.path.isfile(self.path):
            raise FileNotFoundError(f"no dataset '{self.path}': no such file")
        uri = "file:" + _uri_path(self.path) + "?mode=ro"
        try:
            self._db = sqlite3.connect(uri, uri=True, check_same_thread=False)
        except sqlite3.Error as e:
            raise DatasetError(f"'{self.path}' cannot be read as a dataset: {e}") from None
        # A KeyboardInterrupt raised as the handler is called makes SQLite
        # stop the query ("interrupted"), which _query raises again.
        self._db.set_progress_handler(_keep_going, _PROGRESS_EVERY)
        try:
            self._load(where, threads)
        except BaseException:
            self._db.close()
            raise

    def _load(self, where, threads):
        db = self._db
        try:
            if _query(db, "PRAGMA quick_check")[0][0] != "ok":
                raise DatasetError(f"'{self.path}' is damaged: SQLite's check of it fails")
            versions = _query(db, "SELECT MIN(format_version), MAX(format_version) "
                                  "FROM metadata")[0]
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
        chosen = None
        if where is not None:
            if not isinstance(where, str):
                raise TypeError(f"where is an SQL condition as a str, not {where!r}")
            # The condition only picks games, by rowid, under the authorizer;
            # the games are then read, in their order, by a query of ours.
            refused = []
            db.set_authorizer(lambda *request: _authorize(refused, *request))
            try:
                chosen = {r[0] for r in _query(db, f"SELECT rowid FROM games WHERE ({where})")}
            except sqlite3.Error as e:
                why = f"it may only read the games table's columns, not {refused[0]}" \
                    if refused else str(e)
                raise DatasetError(f"'{self.path}': the games cannot be read with "
                                   f"where={where!r}: {why}") from None
            finally:
                db.set_authorizer(None)
        try:
            rows = _query(db, f"SELECT rowid, {_COLUMNS}, CAST(actions AS BLOB) FROM games "
                              "ORDER BY bot, seed, rowid")
        except sqlite3.Error as e:
            raise DatasetError(f"'{self.path}': the games cannot be read: {e}") from None
        rows = [r[1:] for r in rows if chosen is None or r[0] in chosen]
        for r in rows:
            self._check_row(r)
        self._rows = rows
        seeds = np.array([r[0] for r in rows], dtype=np.uint32)
        self._seeds = seeds
        self._seeds.flags.writeable = False
        steps = np.array([r[8] for r in rows], dtype=np.int64)
        ends = np.zeros((len(rows), 7), dtype=np.int32)
        for i, r in enumerate(rows):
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

    def _check_row(self, r):
        """Refuses a row whose values are not a game's, in words."""
        seed = r[0]

        def refuse(what, value, rule):
            raise DatasetError(f"'{self.path}': the game of seed {seed!r} has {what} "
                               f"{value!r}, not {rule}")

        if not _whole(seed) or not 0 <= seed < 2 ** 32:
            refuse("the seed", seed, "a whole number from 0 to 4294967295")
        for i, what in ((1, "the bot"), (2, "the game version")):
            if not isinstance(r[i], str):
                refuse(what, r[i], "a text")
        if r[3] not in ENDINGS or r[3] is None:
            refuse("the ending", r[3], "one the game knows")
        killer = r[4]
        if killer is not None and not (isinstance(killer, str) and len(killer) == 1
                                       and "A" <= killer <= "Z"):
            refuse("the killer", killer, "a monster's letter, A to Z, or none")
        for i, what in ((5, "the floor"), (6, "the score"), (7, "the turns"), (8, "the steps"),
                        (9, "the life"), (10, "the energy"), (11, "knows_dice")):
            if not _whole(r[i]) or not _INT32[0] <= r[i] <= _INT32[1]:
                refuse(what, r[i], "a whole number that fits 32 bits")
        if r[8] < 1:
            refuse("the steps", r[8], "1 or more")
        if not isinstance(r[12], bytes):
            refuse("the actions", r[12], "packed actions")

    def __reduce__(self):
        return Dataset, (os.path.abspath(self.path), self._where, self._threads)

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
                drop_last=False, next_observation=False):
        """The transitions of every game, ``batch_size`` at a time, as dicts of
        numpy arrays:

        ``map`` (B, 22, 78) ``uint8``, ``status`` (B, 4) ``int32`` and
        ``level_messages`` (B,) ``int32``: the observation before the
        action, as ``Env`` shows it; ``action`` (B,) ``uint8``; ``reward``
        (B,) ``float32`` (``reward`` is ``"win"`` or ``"score"``, as
        ``Env``'s); ``terminated`` (B,) ``bool``, set on a game's last step;
        ``seed`` (B,) ``uint32``; ``turn`` (B,) ``int32``, the turns resolved
        before the action. With ``next_observation``, also ``next_map``,
        ``next_status`` and ``next_level_messages``: the observation after
        the action, as ``Env.step`` returns it (on a game's last step, the
        last screen shown), for offline reinforcement learning.

        With ``shuffle``, the games come in an order drawn from ``seed``, and
        the transitions of each window of about 32,768 are shuffled among
        themselves; else every game's transitions come in order, game after
        game. The screens are made on ``threads`` threads (default: one per
        core). The last batch may be smaller, unless ``drop_last``. The time
        taken is linear in the transitions whatever the ``batch_size``, and
        at most a window and a batch are held at once:
        ``next(data.batches(data.transitions))`` is the whole dataset.
        """
        if isinstance(batch_size, bool) or not isinstance(batch_size, (int, np.integer)) \
                or batch_size < 1:
            raise ValueError(f"batch_size is a whole number from 1 up, not {batch_size!r}")
        if reward not in ("win", "score"):
            raise ValueError(f"reward is 'win' or 'score', not {reward!r}")
        jobs = _threads(threads)
        rng = np.random.default_rng(seed) if shuffle else None
        order = rng.permutation(len(self)) if shuffle else np.arange(len(self))
        left = int(self._steps.sum())  # the transitions not yet made
        batch = None  # a batch being gathered across windows, and its rows so far
        filled = 0
        for window in self._windows(order):
            size = int(self._steps[window].sum())
            left -= size
            if batch is not None and filled + size <= len(batch["action"]):
                # The whole window goes into the batch being gathered: made
                # there, with no copy and no window of its own.
                self._replay(window, reward == "score", jobs, rng, next_observation,
                             {k: v[filled:filled + size] for k, v in batch.items()})
                filled += size
                if filled == len(batch["action"]) and filled == batch_size:
                    yield batch
                    batch, filled = None, 0
                continue
            part = self._replay(window, reward == "score", jobs, rng, next_observation)
            start = 0
            if batch is not None:
                start = min(batch_size - filled, size)
                for k, v in part.items():
                    batch[k][filled:filled + start] = v[:start]
                filled += start
                if filled < batch_size:
                    continue
                yield batch
                batch, filled = None, 0
            whole = size - (size - start) % batch_size
            for first in range(start, whole, batch_size):  # views of this window
                yield {k: v[first:first + batch_size] for k, v in part.items()}
            if whole < size:
                # The rest starts a batch of its own, sized for what is left.
                rows = min(batch_size, size - whole + left)
                batch = {k: np.empty((rows,) + v.shape[1:], v.dtype) for k, v in part.items()}
                filled = size - whole
                for k, v in part.items():
                    batch[k][:filled] = v[whole:]
        if batch is not None and not drop_last:
            yield {k: v[:filled] for k, v in batch.items()}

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

    def _replay(self, games, score, threads, rng, next_observation, into=None):
        """The transitions of `games`, into the arrays `into` (views of a
        batch, of their size) or new ones; shuffled as they are made when
        `rng` is given."""
        rows = int(self._steps[games].sum())
        if into is not None:
            into = dict(into, terminated=into["terminated"].view(np.uint8))
            self._fill(games, score, threads, rng, rows, into)
            return into
        out = {
            "map": np.empty((rows, MAP_ROWS, MAP_COLS), dtype=np.uint8),
            "status": np.empty((rows, 4), dtype=np.int32),
            "level_messages": np.empty(rows, dtype=np.int32),
            "action": np.empty(rows, dtype=np.uint8),
            "reward": np.empty(rows, dtype=np.float32),
            "terminated": np.empty(rows, dtype=np.uint8),
            "seed": np.empty(rows, dtype=np.uint32),
            "turn": np.empty(rows, dtype=np.int32),
        }
        if next_observation:
            out["next_map"] = np.empty((rows, MAP_ROWS, MAP_COLS), dtype=np.uint8)
            out["next_status"] = np.empty((rows, 4), dtype=np.int32)
            out["next_level_messages"] = np.empty(rows, dtype=np.int32)
        self._fill(games, score, threads, rng, rows, out)
        out["terminated"] = out["terminated"].view(np.bool_)
        return out

    def _fill(self, games, score, threads, rng, rows, out):
        rows_of = rng.permutation(rows).astype(np.uint32) if rng is not None else None
        self._games.fill(np.ascontiguousarray(games, dtype=np.int64), out, score, threads,
                         rows_of)


def _keep_going():
    return 0


def _query(db, sql):
    """The rows of `sql`; KeyboardInterrupt when Ctrl-C stopped it."""
    try:
        return db.execute(sql).fetchall()
    except sqlite3.OperationalError as e:
        if str(e) == "interrupted":
            raise KeyboardInterrupt from None
        raise


def _authorize(refused, action, first, second, database, trigger):
    if action in _ALLOWED or (action == sqlite3.SQLITE_READ and first == "games"):
        return sqlite3.SQLITE_OK
    if action == sqlite3.SQLITE_READ:
        refused.append(f"the table {first}")
    else:
        refused.append(f"{_ACTIONS.get(action, action)} {first or ''}".rstrip())
    return sqlite3.SQLITE_DENY


def _whole(value):
    return isinstance(value, int) and not isinstance(value, bool)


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
