"""Behaviour cloning from the planner: a network that sees only the screen
learns to choose the planner's actions, from a dataset of its games.

    python -m delve.baselines.bc train planner.db --minutes 60 --out bc.npz --curve bc.png
    python -m delve.baselines.bc play bc.npz [--seeds A-B]

What the network sees is the observation alone (the map, the status line,
the level lines), encoded in three parts:

- the window around the player: 11 rows by 31 columns of the map centred
  on '@' (rock beyond the edges), each cell as its glyph's class (rock,
  corridor, floor, stairs, food, the three items, a monster, the player)
  and a monster's rank;
- the whole map, seen as walking distances: five breadth-first searches
  over the screen, from the stairs (around monsters, and through them),
  from the food, from the items and from the monsters. For each, the
  network gets how far the player's cell is, and whether each of the eight
  steps around it goes nearer, stays level, goes further or cannot be
  walked. The planner plans routes over the whole floor; a window cannot
  see them, and these searches (the first layer of a value-iteration
  network, with fixed weights) are how the network sees the whole floor at
  once;
- the status numbers: the floor, life, energy and level lines.

It is a multilayer perceptron over those, trained with cross-entropy on the
planner's actions; steps into rock are masked out, in training and in
play. PyTorch (python3-torch) runs it on the CPU.
"""

import argparse
import json
import math
import os
import sys
import time
import zipfile
from pathlib import Path

import numpy as np

# Before PyTorch starts its OpenMP threads: threads that spin while they
# wait for each other take the cores from the threads they wait for, and on
# two cores shared with other work a step took twice as long as on one
# thread. Waiting threads that sleep make two threads the faster again.
os.environ.setdefault("OMP_WAIT_POLICY", "PASSIVE")
import torch  # noqa: E402
import torch.nn.functional as F  # noqa: E402
from torch import nn  # noqa: E402

import delve

ROWS, COLS = 22, 78
ACTIONS = 9
# An action is the key '1' + action on the keypad: its step.
ACTION_DX = np.array([a % 3 - 1 for a in range(ACTIONS)])
ACTION_DY = np.array([1 - a // 3 for a in range(ACTIONS)])
STAY = 4

# The classes of glyphs: the search's kinds of cell, and what the window
# tells apart (each monster by its letter: its rank).
ROCK, CORRIDOR, FLOOR, STAIRS, FOOD, POTION, WEAPON, ARMOUR, MONSTER, PLAYER = range(10)
_GLYPH_CLASS = np.full(256, FLOOR, np.uint8)
for glyph, kind in ((" ", ROCK), ("#", CORRIDOR), (".", FLOOR), ("%", STAIRS), (":", FOOD),
                    ("!", POTION), (")", WEAPON), ("&", ARMOUR), ("@", PLAYER)):
    _GLYPH_CLASS[ord(glyph)] = kind
_GLYPH_CLASS[ord("A"):ord("Z") + 1] = MONSTER
# The window shows each cell's class, and a monster's rank (A is 1/26, Z 1).
GLYPHS = 10
_MONSTER_RANK = np.zeros(256, np.float32)
_MONSTER_RANK[ord("A"):ord("Z") + 1] = np.arange(1, 27) / 26

# The searches: from which cells, and whether monsters may be walked through.
FIELDS = ("stairs", "stairs through monsters", "food", "items", "monsters")
FIELD_FEATURES = 8 * 4 + 2  # per step: nearer, level, further, blocked; the distance, reached
STATUS_FEATURES = 9 + 5
FAR = 255


def _row_bits(masks):
    """(N, 22, 78) boolean masks as (N, 78) words, bit r for row r."""
    packed = np.packbits(masks.transpose(0, 2, 1), axis=2, bitorder="little")  # (N, 78, 3)
    words = np.zeros(packed.shape[:2] + (4,), np.uint8)
    words[..., :3] = packed
    return words.view("<u4")[..., 0]


def distance_fields(classes, py, px):
    """Walking distances (steps, up to FAR) to each search's nearest source,
    from the player's cell and the eight around it (in the order of the
    actions), as a (fields, N, 9) array; FAR for a cell not reached or off
    the map. Each search walks the eight directions a step at a time, over
    all the games and searches at once, a map column as the bits of a word,
    and stops for a game once the cells around its player are reached."""
    n = len(classes)
    monster = classes == MONSTER
    rock = classes == ROCK
    items = (classes == POTION) | (classes == WEAPON) | (classes == ARMOUR)
    peaceful = ~rock & ~monster
    stairs = classes == STAIRS
    k = len(FIELDS)
    source_bits = _row_bits(np.concatenate([stairs, stairs, classes == FOOD, items, monster]))
    open_bits = _row_bits(np.concatenate([peaceful, ~rock, peaceful, peaceful, peaceful]))
    open_bits |= source_bits
    # The nine cells: their column and row, and whether they are on the map.
    ny = py[:, None] + ACTION_DY[None, :]
    nx = px[:, None] + ACTION_DX[None, :]
    on_map = np.tile((ny >= 0) & (ny < ROWS) & (nx >= 0) & (nx < COLS), (k, 1))
    col = np.tile(np.clip(nx, 0, COLS - 1), (k, 1))
    row = np.tile(np.clip(ny, 0, ROWS - 1), (k, 1)).astype(np.uint32)

    def hits(bits, rows):
        return ((bits[rows[:, None], col[rows]] >> row[rows]) & 1).astype(bool) & on_map[rows]

    everyone = np.arange(k * n)
    wanted = hits(open_bits, everyone)  # a cell that can be walked may be reached
    dist = np.full((k * n, ACTIONS), FAR, np.uint8)
    dist[hits(source_bits, everyone)] = 0
    # The searches still going: their rows, and their frontier and reached cells.
    live = everyone
    reached = source_bits.copy()
    frontier = source_bits.copy()
    walkable = open_bits
    for d in range(1, FAR):
        grown = frontier | (frontier << np.uint32(1)) | (frontier >> np.uint32(1))
        spread = grown.copy()
        spread[:, 1:] |= grown[:, :-1]
        spread[:, :-1] |= grown[:, 1:]
        frontier = spread & walkable & ~reached
        reached |= frontier
        local = np.arange(len(live))
        got = ((frontier[local[:, None], col[live]] >> row[live]) & 1).astype(bool) & on_map[live]
        block = dist[live]
        block[got] = d
        dist[live] = block
        if d % 4 == 0:
            going = frontier.any(axis=1) & ((block == FAR) & wanted[live]).any(axis=1)
            if not going.any():
                break
            if going.sum() < 0.8 * len(live):
                live, frontier, reached, walkable = (live[going], frontier[going],
                                                     reached[going], walkable[going])
    return dist.reshape(k, n, ACTIONS)


def player_position(maps):
    """The row and column of '@' in each map (the first, if several)."""
    flat = (maps == ord("@")).reshape(len(maps), -1)
    where = flat.argmax(axis=1)
    return where // COLS, where % COLS


class Encoder:
    """Turns a batch of observations into the network's inputs: the
    window's cells, each as its position and glyph class (an index into the
    first layer's table); the numbers: the window's monsters' ranks, the
    searches' and the status line's; and the mask of the actions that do
    not step into rock."""

    def __init__(self, window_rows=11, window_cols=31):
        if window_rows % 2 == 0 or window_cols % 2 == 0 or window_rows < 3 or window_cols < 3:
            raise ValueError("the window's rows and columns must be odd, 3 or more: '@' is at "
                             "its centre")
        self.window_rows, self.window_cols = window_rows, window_cols
        self.cells = window_rows * window_cols
        self.dense = self.cells + len(FIELDS) * FIELD_FEATURES + STATUS_FEATURES

    def __call__(self, maps, status, level_messages):
        maps = np.asarray(maps, np.uint8)
        if maps.ndim != 3 or maps.shape[1:] != (ROWS, COLS):
            raise ValueError(f"maps must have shape (games, {ROWS}, {COLS}), not {maps.shape}")
        n = len(maps)
        py, px = player_position(maps)
        classes = _GLYPH_CLASS[maps]
        # The window, with rock beyond the map's edges.
        hr, hc = self.window_rows // 2, self.window_cols // 2
        padded = np.full((n, ROWS + 2 * hr, COLS + 2 * hc), ord(" "), np.uint8)
        padded[:, hr:hr + ROWS, hc:hc + COLS] = maps
        rows = py[:, None, None] + np.arange(self.window_rows)[None, :, None]
        cols = px[:, None, None] + np.arange(self.window_cols)[None, None, :]
        window = padded[np.arange(n)[:, None, None], rows, cols].reshape(n, self.cells)
        cells = _GLYPH_CLASS[window].astype(np.int64) + GLYPHS * np.arange(self.cells)[None, :]
        ranks = _MONSTER_RANK[window]

        dist = distance_fields(classes, py, px).astype(np.int16)  # (fields, n, 9)
        here = dist[:, :, STAY]
        steps = np.delete(dist, STAY, axis=2)
        delta = np.clip(steps - here[:, :, None], -1, 1) + 1  # nearer 0, level 1, further 2
        delta[(steps == FAR) | (here[:, :, None] == FAR)] = 3
        step_codes = np.zeros(delta.shape + (4,), np.float32)
        np.put_along_axis(step_codes, delta[..., None].astype(np.int64), 1.0, axis=3)
        fields = np.concatenate([
            step_codes.reshape(len(FIELDS), n, 32),
            (np.minimum(here, 200) / 100.0)[..., None].astype(np.float32),
            (here != FAR)[..., None].astype(np.float32)], axis=2)
        fields = fields.transpose(1, 0, 2).reshape(n, -1)

        status = np.asarray(status, np.float32).reshape(n, 4)
        floor_index = np.clip((status[:, 0].astype(np.int64) - 1) // 3, 0, 8)
        status_features = np.zeros((n, STATUS_FEATURES), np.float32)
        status_features[np.arange(n), floor_index] = 1.0
        life = np.maximum(status[:, 1], 0)
        status_features[:, 9] = life / 100.0
        status_features[:, 10] = np.log1p(life) / 6.0
        status_features[:, 11] = status[:, 2] / 10.0
        status_features[:, 12] = status[:, 3]
        status_features[:, 13] = np.asarray(level_messages, np.float32).reshape(n)
        dense = np.concatenate([ranks, fields, status_features], axis=1)

        # An action into rock, or off the map, is never taken; staying always can be.
        ny, nx = py[:, None] + ACTION_DY, px[:, None] + ACTION_DX
        on_map = (ny >= 0) & (ny < ROWS) & (nx >= 0) & (nx < COLS)
        target = classes[np.arange(n)[:, None], np.clip(ny, 0, ROWS - 1), np.clip(nx, 0, COLS - 1)]
        legal = on_map & (target != ROCK)
        legal[:, STAY] = True
        return torch.from_numpy(cells), torch.from_numpy(dense), torch.from_numpy(legal)


class Policy(nn.Module):
    """The network: a multilayer perceptron from the encoded observation to
    the nine actions' logits. Its first layer takes the window's cells as
    one-hot glyph classes, computed as a sum of rows of a table (the same
    product, without the zeros), plus the searches' and status numbers."""

    def __init__(self, window_rows=11, window_cols=31, hidden=512):
        super().__init__()
        self.config = {"window_rows": window_rows, "window_cols": window_cols, "hidden": hidden}
        self.encoder = Encoder(window_rows, window_cols)
        self.window = nn.EmbeddingBag(self.encoder.cells * GLYPHS, hidden, mode="sum")
        nn.init.normal_(self.window.weight, std=1.0 / math.sqrt(self.encoder.cells))
        self.dense = nn.Linear(self.encoder.dense, hidden)
        self.head = nn.Sequential(
            nn.ReLU(), nn.Linear(hidden, hidden // 2), nn.ReLU(), nn.Linear(hidden // 2, ACTIONS))

    def forward(self, cells, dense, legal):
        hidden = self.window(cells) + self.dense(dense)
        return self.head(hidden).masked_fill(~legal, -1e9)


class Agent:
    """The trained network as an agent for delve.benchmark: ``act(obs)``
    for one game, ``act_batch(obs)`` for many (it keeps nothing between
    screens). It draws each action from the network's probabilities, with a
    generator seeded by ``seed``; ``greedy=True`` takes the likeliest action
    instead. (A network that sees only the screen, taking its likeliest
    action, can walk back and forth between two cells until it starves: the
    same two screens give the same two answers. Drawn actions leave such a
    loop.)"""

    name = "bc"

    def __init__(self, policy, greedy=False, seed=0):
        self.policy = policy.eval()
        self.greedy = greedy
        self.generator = torch.Generator().manual_seed(seed)

    @torch.no_grad()
    def act_batch(self, obs):
        logits = self.policy(*self.policy.encoder(obs["map"], obs["status"],
                                                  obs["level_messages"]))
        if self.greedy:
            return logits.argmax(dim=1).numpy()
        return torch.multinomial(torch.softmax(logits, dim=1), 1,
                                 generator=self.generator)[:, 0].numpy()

    def act(self, obs):
        batch = {key: np.asarray(value)[None] for key, value in obs.items()}
        return int(self.act_batch(batch)[0])


# The weights file: a numpy .npz archive of plain arrays, one per tensor of
# the network, and DESCRIPTION, the UTF-8 bytes of a JSON object naming the
# format, the network's shape and each array's shape, and keeping `meta`.
# It is read with allow_pickle=False, so a file holds only numbers and
# text: loading one cannot run code, and every size in it is checked.
FORMAT = "delve-bc 2"
DESCRIPTION = "description.json"
# The network's shapes a file may ask for: a bound on the memory it costs.
MAX_HIDDEN = 4096
MAX_WINDOW = (2 * ROWS - 1, 2 * COLS - 1)


def tensor_shapes(config):
    """The shape of each of the network's tensors, by name, for `config`
    (as Policy.config holds it), or ValueError for a config no Policy
    takes. Computed without making the network, so that a file's sizes are
    checked before any memory is spent on them."""
    if not isinstance(config, dict) or set(config) != {"window_rows", "window_cols", "hidden"}:
        raise ValueError(f"the network's shape is {config!r}, not window_rows, window_cols "
                         "and hidden")
    rows, cols, hidden = config["window_rows"], config["window_cols"], config["hidden"]
    for name, value, limit in (("window_rows", rows, MAX_WINDOW[0]),
                               ("window_cols", cols, MAX_WINDOW[1]),
                               ("hidden", hidden, MAX_HIDDEN)):
        if isinstance(value, bool) or not isinstance(value, int) or not 2 <= value <= limit:
            raise ValueError(f"{name} is {value!r}: a whole number from 2 to {limit}")
    encoder = Encoder(rows, cols)  # refuses even sizes
    half = hidden // 2
    return {"window.weight": (encoder.cells * GLYPHS, hidden),
            "dense.weight": (hidden, encoder.dense), "dense.bias": (hidden,),
            "head.1.weight": (half, hidden), "head.1.bias": (half,),
            "head.3.weight": (ACTIONS, half), "head.3.bias": (ACTIONS,)}


def save(policy, path, meta):
    """Writes the weights, the network's shape and `meta` (kept as JSON)
    to `path` as a .npz archive, whole: to a temporary file first, then
    renamed."""
    path = Path(path)
    arrays = {name: tensor.detach().cpu().numpy().astype(np.float32)
              for name, tensor in policy.state_dict().items()}
    description = {"format": FORMAT, "config": dict(policy.config),
                   "arrays": {name: list(array.shape) for name, array in arrays.items()},
                   "meta": meta}
    arrays[DESCRIPTION] = np.frombuffer(json.dumps(description).encode(), np.uint8)
    temporary = path.with_name(f".{path.name}.{os.getpid()}.tmp")
    try:
        with open(temporary, "wb") as f:
            np.savez(f, **arrays)
        os.replace(temporary, path)
    finally:
        if temporary.exists():
            temporary.unlink()


def _read(path):
    """The description and the arrays of a weights file, every size checked
    against the network's shape; ValueError, in words, for anything else."""
    not_ours = f"{path}: not weights saved by delve.baselines.bc"
    with open(path, "rb") as f:  # a missing or unreadable file: OSError, in its own words
        if f.read(4) != b"PK\x03\x04":  # not a zip archive, as .npz files are
            raise ValueError(not_ours)
        f.seek(0)
        try:
            archive = np.load(f, allow_pickle=False)
        except (ValueError, OSError, EOFError, zipfile.BadZipFile):
            raise ValueError(not_ours) from None
        if not isinstance(archive, np.lib.npyio.NpzFile) or DESCRIPTION not in archive.files:
            raise ValueError(not_ours)
        with archive:
            arrays = {}
            for name in archive.files:
                try:
                    arrays[name] = archive[name]
                except ValueError as error:  # numpy's words: "Object arrays cannot be loaded..."
                    if "allow_pickle" in str(error):
                        raise ValueError(f"{path}: holds pickled data, which is never loaded: "
                                         "weights are plain arrays") from None
                    raise ValueError(not_ours) from None
                except (OSError, EOFError, KeyError, zipfile.BadZipFile):
                    raise ValueError(not_ours) from None
    raw = arrays.pop(DESCRIPTION)
    try:
        if raw.dtype != np.uint8 or raw.ndim != 1:
            raise ValueError
        description = json.loads(raw.tobytes().decode("utf-8"))
        if not isinstance(description, dict) or description.get("format") != FORMAT:
            raise ValueError
    except ValueError:
        raise ValueError(not_ours) from None
    try:
        expected = tensor_shapes(description.get("config"))
        stated = description.get("arrays")
        if not isinstance(stated, dict) or {k: tuple(v) if isinstance(v, list) else v
                                            for k, v in stated.items()} != expected:
            raise ValueError(f"the arrays it lists, {stated!r}, are not the network's")
        for name, shape in expected.items():
            if name not in arrays:
                raise ValueError(f"it has no array {name}")
            if arrays[name].dtype != np.float32 or arrays[name].shape != shape:
                raise ValueError(f"{name} is {arrays[name].dtype} {arrays[name].shape}, not "
                                 f"float32 {shape}")
        extra = sorted(set(arrays) - set(expected))
        if extra:
            raise ValueError(f"it has arrays the network has not: {', '.join(extra)}")
    except ValueError as error:
        raise ValueError(f"{path}: weights that do not fit the network ({error})") from None
    return description, arrays


def load_policy(path):
    """A Policy from weights `save` wrote. The file is read as plain arrays
    (numpy's allow_pickle=False), so it cannot run code when it is loaded,
    and each array's size is checked against the network's shape first."""
    description, arrays = _read(path)
    policy = Policy(**description["config"])
    policy.load_state_dict({name: torch.from_numpy(array) for name, array in arrays.items()})
    return policy.eval()


def saved_meta(path):
    """What `save` kept beside the weights (the training's curve)."""
    return _read(path)[0].get("meta")


def load_agent(path, greedy=False, seed=0):
    return Agent(load_policy(path), greedy=greedy, seed=seed)


def batches_forever(dataset, batch_size, seed, threads):
    """The dataset's shuffled batches, epoch after epoch."""
    epoch = 0
    while True:
        empty = True
        for batch in dataset.batches(batch_size, shuffle=True, seed=seed + epoch,
                                     threads=threads):
            empty = False
            yield batch
        if empty:
            raise ValueError("the dataset holds no steps")
        epoch += 1


@torch.no_grad()
def accuracy(policy, dataset, batch_size=1024):
    """The share of the dataset's actions that the policy rates highest."""
    was_training = policy.training
    policy.eval()
    right = total = 0
    for batch in dataset.batches(batch_size, shuffle=False):
        logits = policy(*policy.encoder(batch["map"], batch["status"], batch["level_messages"]))
        actions = torch.from_numpy(np.asarray(batch["action"], np.int64))
        right += int((logits.argmax(dim=1) == actions).sum())
        total += len(actions)
    policy.train(was_training)
    if not total:
        raise ValueError("the dataset holds no steps")
    return right / total


def evaluate(policy, seeds):
    policy.eval()
    result = delve.benchmark(Agent(policy), seeds)
    policy.train()
    return result


def lr_factor(trained, budget, updates, max_updates):
    """The learning rate's share of its start: it falls linearly to a tenth
    over the budget of seconds (or of updates, whichever is further on)."""
    progress = min(1.0, trained / budget) if budget > 0 else 1.0
    if max_updates:
        progress = max(progress, updates / max_updates)
    return 1.0 - 0.9 * progress


def learn(policy, optimizer, maps, status, messages, actions, rate):
    """One update of `policy` towards `actions` on the screens, at learning
    rate `rate`, the action taken always counted legal. Returns the logits,
    the target actions as a tensor, and the loss."""
    cells, dense, legal = policy.encoder(maps, status, messages)
    target = torch.from_numpy(np.asarray(actions, np.int64))
    legal[torch.arange(len(target)), target] = True
    for group in optimizer.param_groups:
        group["lr"] = rate
    logits = policy(cells, dense, legal)
    loss = F.cross_entropy(logits, target)
    optimizer.zero_grad(set_to_none=True)
    loss.backward()
    optimizer.step()
    return logits, target, loss


def train(dataset, *, minutes=60.0, batch_size=512, lr=1e-3, hidden=512, window=(11, 31),
          eval_every=1500, eval_seeds=None, seed=0, data_threads=None, log=print,
          max_updates=None, on_eval=None, log_every=200):
    """Trains a Policy on the planner's actions in `dataset` (anything with
    delve.Dataset's batches()) for `minutes` of training (evaluations not
    counted) or `max_updates` updates, whichever comes first. Every
    `eval_every` updates, and at the end, `eval_seeds` (if given) are
    played through delve.benchmark; every `log_every` updates the loss and
    accuracy since the last are logged. Returns the policy and its curve: a
    dict of lists (updates, loss and accuracy per logged interval; the
    evaluations' updates, win rates and delve scores)."""
    torch.manual_seed(seed)
    policy = Policy(window[0], window[1], hidden)
    optimizer = torch.optim.Adam(policy.parameters(), lr=lr, foreach=True)
    budget = minutes * 60.0
    curve = {"updates": [], "loss": [], "accuracy": [], "samples_per_second": [],
             "eval_updates": [], "eval_win_rate": [], "eval_delve_score": [],
             "eval_minutes": []}
    trained = 0.0  # seconds of training, evaluations left out
    updates = samples = 0
    run_loss = run_correct = run_count = 0.0
    interval_start = time.monotonic()
    interval_samples = 0

    def record_eval():
        if eval_seeds is None:
            return
        result = evaluate(policy, eval_seeds)
        curve["eval_updates"].append(updates)
        curve["eval_win_rate"].append(result.win_rate)
        curve["eval_delve_score"].append(result.delve_score)
        curve["eval_minutes"].append(trained / 60.0)
        log(f"eval   updates {updates:7d}  minutes {trained / 60:5.1f}  validation wins "
            f"{result.wins}/{len(result.games)} ({100 * result.win_rate:.1f}%)  delve score "
            f"{result.delve_score:.2f}")
        if on_eval:
            on_eval(policy, curve)

    record_eval()
    data = batches_forever(dataset, batch_size, seed, data_threads)
    while trained < budget and (max_updates is None or updates < max_updates):
        start = time.monotonic()
        batch = next(data)
        logits, target, loss = learn(policy, optimizer, batch["map"], batch["status"],
                                     batch["level_messages"], batch["action"],
                                     lr * lr_factor(trained, budget, updates, max_updates))
        trained += time.monotonic() - start
        updates += 1
        samples += len(target)
        interval_samples += len(target)
        run_loss += loss.item() * len(target)
        run_correct += (logits.argmax(dim=1) == target).sum().item()
        run_count += len(target)
        if updates % log_every == 0:
            now = time.monotonic()
            rate = interval_samples / max(now - interval_start, 1e-9)
            curve["updates"].append(updates)
            curve["loss"].append(run_loss / run_count)
            curve["accuracy"].append(run_correct / run_count)
            curve["samples_per_second"].append(rate)
            log(f"train  updates {updates:7d}  minutes {trained / 60:5.1f}  samples {samples:9d}  "
                f"{rate:6.0f}/s  loss {run_loss / run_count:.4f}  "
                f"accuracy {100 * run_correct / run_count:.2f}%")
            run_loss = run_correct = run_count = 0.0
            interval_start, interval_samples = time.monotonic(), 0
        if eval_every and updates % eval_every == 0:
            record_eval()
            interval_start, interval_samples = time.monotonic(), 0
    if not eval_every or updates % eval_every != 0:
        record_eval()
    curve["total_updates"] = updates
    curve["total_samples"] = samples
    curve["training_minutes"] = trained / 60.0
    return policy, curve


def draw_curve(curve, path, title="behaviour cloning from the planner"):
    """The training loss and the validation wins against the updates, as a PNG."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    figure, loss_axes = plt.subplots(figsize=(8, 4.5), dpi=100)
    loss_line = loss_axes.plot(curve["updates"], curve["loss"], color="tab:blue",
                               label="training loss (cross-entropy)")
    loss_axes.set_xlabel("updates (batches of the planner's steps)")
    loss_axes.set_ylabel("training loss", color="tab:blue")
    loss_axes.grid(alpha=0.3)
    wins_axes = loss_axes.twinx()
    wins_line = wins_axes.plot(curve["eval_updates"], [100 * w for w in curve["eval_win_rate"]],
                               "o-", color="tab:red", label="wins on the first validation seeds")
    wins_axes.set_ylabel("validation wins (%)", color="tab:red")
    wins_axes.set_ylim(0, 100)
    lines = loss_line + wins_line
    loss_axes.legend(lines, [line.get_label() for line in lines], loc="upper center",
                     bbox_to_anchor=(0.5, -0.14), ncol=2, frameon=False)
    loss_axes.set_title(title)
    figure.tight_layout()
    figure.savefig(path)
    plt.close(figure)


def parse_seeds(text):
    from ..benchmark import parse_seeds as parse
    return parse(text)


def describe_seeds(seeds):
    from ..benchmark import describe_seeds as describe
    return describe(seeds)


def reserved_seeds(dataset):
    """Why `dataset` may not be trained on, in words, or None: a network
    trained on held-out seeds would be measured on games it learned, and
    one trained on validation seeds would draw its curve on them."""
    seeds = dataset.seeds
    for name, reserved in (("held-out", delve.HELD_OUT), ("validation", delve.VALIDATION)):
        inside = seeds[(seeds >= reserved.start) & (seeds < reserved.stop)]
        if len(inside):
            return (f"{dataset.path} holds {len(inside)} games of the {name} seeds "
                    f"({reserved.start} to {reserved.stop - 1}; the first: seed "
                    f"{int(inside.min())}), which a network is never trained on: make the "
                    "dataset from other seeds, or leave them out with --where")
    return None


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="python -m delve.baselines.bc",
        description="Behaviour cloning from the planner: train a network that sees only the "
        "screen on a dataset of the planner's games, and play it on the benchmark.",
        epilog="Exit status: 0 on success, 1 when a file cannot be read or written, 2 on a "
        "usage error.")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")
    t = commands.add_parser("train", help="train on a dataset, save the weights, draw the curve",
                            description="Trains on DATASET (made by delve-lab dataset --bot "
                            "planner) for --minutes of training, evaluations not counted; every "
                            "--eval-every updates plays the first --eval-seeds validation seeds "
                            f"({delve.VALIDATION.start} on). Saves the weights to --out, and "
                            "draws the loss and the validation wins against the updates into "
                            "--curve. A dataset holding held-out or validation seeds is "
                            "refused.")
    t.add_argument("dataset", metavar="DATASET")
    t.add_argument("--where", metavar="SQL", help="only the games this condition on the games "
                   "table keeps, as delve.Dataset(where=) takes it")
    t.add_argument("--minutes", type=float, default=60.0)
    t.add_argument("--out", required=True, metavar="FILE", help="where to save the weights")
    t.add_argument("--curve", metavar="PNG", help="where to draw the learning curve")
    t.add_argument("--batch-size", type=int, default=512)
    t.add_argument("--lr", type=float, default=1e-3)
    t.add_argument("--hidden", type=int, default=512)
    t.add_argument("--eval-every", type=int, default=1500, metavar="N")
    t.add_argument("--eval-seeds", type=int, default=100, metavar="K")
    t.add_argument("--threads", type=int, default=2, help="PyTorch's threads (default 2)")
    t.add_argument("--seed", type=int, default=0)
    p = commands.add_parser("play", help="play saved weights on the benchmark",
                            description="Plays the network of WEIGHTS on the held-out seeds (or "
                            "--seeds) and prints the benchmark's table.")
    p.add_argument("weights", metavar="WEIGHTS")
    p.add_argument("--seeds", metavar="A-B", help="the seeds to play (default: the held-out "
                   "seeds), as python -m delve.benchmark takes them")
    p.add_argument("--fresh", type=int, metavar="N", help="play N fresh seeds instead, as "
                   "python -m delve.benchmark --fresh does")
    p.add_argument("--greedy", action="store_true",
                   help="take the likeliest action, not one drawn from the probabilities")
    p.add_argument("--seed", type=int, default=0, help="the draws' seed (default 0)")
    p.add_argument("--threads", type=int, default=2)
    c = commands.add_parser("curve", help="draw the curve kept with saved weights",
                            description="Draws again the learning curve that train kept in "
                            "WEIGHTS, into PNG.")
    c.add_argument("weights", metavar="WEIGHTS")
    c.add_argument("png", metavar="PNG")
    args = parser.parse_args(argv)

    from ..benchmark import UsageError
    try:
        if getattr(args, "threads", 1) < 1:
            raise UsageError(f"--threads: '{args.threads}' is not a number of threads")
        if args.command == "train":
            for name in ("minutes", "batch_size", "lr", "hidden", "eval_seeds"):
                if getattr(args, name) <= 0:
                    raise UsageError(f"--{name.replace('_', '-')}: must be more than 0")
            if args.eval_every < 0:
                raise UsageError("--eval-every: must be 0 (never) or more")
            if args.eval_seeds > len(delve.VALIDATION):
                raise UsageError(f"--eval-seeds: there are {len(delve.VALIDATION)} validation "
                                 "seeds")
        if getattr(args, "fresh", None) is not None and getattr(args, "seeds", None):
            raise UsageError("--fresh and --seeds: give one or the other")
        seeds = parse_seeds(args.seeds) if getattr(args, "seeds", None) else delve.HELD_OUT
        if getattr(args, "fresh", None) is not None:
            if not 1 <= args.fresh <= 1_000_000:
                raise UsageError(f"--fresh: '{args.fresh}' is not a number of seeds: give a "
                                 "whole number from 1 to 1000000")
            seeds = delve.fresh_seeds(args.fresh)
    except UsageError as error:
        parser.error(str(error))
    torch.set_num_threads(getattr(args, "threads", 1))
    prog = "python -m delve.baselines.bc"
    try:
        if args.command == "curve":
            curve = saved_meta(args.weights).get("curve")
            if not curve or not (curve.get("updates") or curve.get("eval_updates")):
                raise ValueError(f"{args.weights}: holds no learning curve")
            draw_curve(curve, args.png)
            return 0
        if args.command == "play":
            agent = load_agent(args.weights, greedy=args.greedy, seed=args.seed)
            result = delve.benchmark(agent, seeds, name="bc",
                                     progress=sys.stderr.isatty())
            print(describe_seeds(seeds))
            print(result)
            if isinstance(seeds, delve.FreshSeeds):
                print(f"the fresh seeds, to play them again: --seeds {','.join(map(str, seeds))}")
            return 0
        dataset = delve.Dataset(args.dataset, where=args.where)
        reserved = reserved_seeds(dataset)
        if reserved:
            parser.error(reserved)
        eval_seeds = range(delve.VALIDATION.start, delve.VALIDATION.start + args.eval_seeds)

        def checkpoint(policy, curve):
            save(policy, args.out, {"curve": curve, "dataset": args.dataset,
                                    "where": args.where})
            if args.curve:
                draw_curve(curve, args.curve)

        started = time.monotonic()
        policy, curve = train(dataset, minutes=args.minutes, batch_size=args.batch_size,
                              lr=args.lr, hidden=args.hidden, eval_every=args.eval_every,
                              eval_seeds=eval_seeds, seed=args.seed,
                              log=lambda line: print(line, flush=True), on_eval=checkpoint)
        checkpoint(policy, curve)
        print(f"trained {curve['training_minutes']:.1f} minutes ({(time.monotonic() - started) / 60:.1f} "
              f"with the evaluations): {curve['total_updates']} updates, "
              f"{curve['total_samples']} samples; weights in {args.out}"
              + (f", curve in {args.curve}" if args.curve else ""), flush=True)
        return 0
    except (OSError, ValueError, RuntimeError) as error:
        print(f"{prog}: {error}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
