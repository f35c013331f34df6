"""DAgger: the network plays, the planner labels the screens its games
reach, and the network learns from its own states beside the planner's.

    python -m delve.baselines.dagger train planner.db --minutes 60 --out dagger.npz --curve dagger.png

Behaviour cloning (delve.baselines.bc) learns on the screens the planner
reaches. One wrong step takes the network to screens the planner never
showed it, where it errs more, and the errors add up (most of its losses are
starvation). DAgger closes that gap: round 1 trains on the planner's games,
as bc does; from round 2 on, the network of the round before plays games of
its own, the planner says what it would do on every screen those games
reach (``delve.BotBatch``: one planner per game, told of each step the
network took, planning afresh where the network left its plan), and each
batch mixes those labelled states with the planner's games.

The games are played on the engine's threads: a ``VectorEnv`` steps them
and a ``BotBatch`` labels them, both without the GIL, on a thread of their
own beside the training (``background=True``), which they keep supplied
with new states at a set rate (``labels_per_sample``) rather than taking
its cores. The states kept are a uniform sample of all those labelled so
far, up to ``capacity`` (a reservoir): the growing set of DAgger, in a
bounded memory.

The network, its inputs and its weights file are bc's: ``python -m
delve.baselines.bc play dagger.npz`` and ``python -m delve.benchmark
--agent dagger --weights dagger.npz`` play it. The weights of the hour-long
run that docs/agents.md reports ship with the package (``DAGGER_WEIGHTS``):
``python -m delve.benchmark --agent dagger`` plays them.
"""

import argparse
import sys
import threading
import time

import numpy as np

from . import bc  # sets up torch's threads before importing it
import torch  # noqa: E402

import delve  # noqa: E402

# The seeds of the games the network plays while it learns: training seeds,
# below the fresh seeds (which are never drawn under 1,000,000), and so away
# from the validation and held-out ones. Past the last, they start again.
COLLECT_SEEDS = range(100_001, 1_000_000)

_FIELDS = {"map": ((delve.MAP_ROWS, delve.MAP_COLS), np.uint8), "status": ((4,), np.int32),
           "level_messages": ((), np.int32), "label": ((), np.uint8), "action": ((), np.uint8),
           "seed": ((), np.uint32), "step": ((), np.int32), "round": ((), np.int32)}


class OwnStates:
    """The states the network's games reached, each with the planner's
    label: ``map``, ``status``, ``level_messages`` (the screen), ``label``
    (the planner's action there), ``action`` (the network's), ``seed``,
    ``step`` (the actions of the game before the screen) and ``round``.

    Up to ``capacity`` are kept, a uniform sample of all those added
    (reservoir sampling): DAgger's growing set of states, in a bounded
    memory. ``added`` counts all of them, ``len()`` those kept."""

    def __init__(self, capacity, seed=0):
        if capacity < 1:
            raise ValueError(f"capacity is a number of states from 1 up, not {capacity!r}")
        self.capacity = int(capacity)
        self.arrays = {name: np.empty((self.capacity,) + shape, dtype)
                       for name, (shape, dtype) in _FIELDS.items()}
        self.added = 0
        self._size = 0
        self._rng = np.random.default_rng(seed)
        self._lock = threading.Lock()

    def __len__(self):
        return self._size

    def add(self, part):
        """Adds the states of `part` (a dict of arrays, as above)."""
        count = len(part["label"])
        if count == 0:
            return
        with self._lock:
            room = min(self.capacity - self._size, count)
            slots = np.arange(self._size, self._size + room)
            if room < count:  # each later state replaces a kept one with the reservoir's chance
                order = self.added + np.arange(room, count)
                drawn = (self._rng.random(count - room) * (order + 1)).astype(np.int64)
                kept = drawn < self.capacity
                slots = np.concatenate([slots, drawn[kept]])
                rows = np.concatenate([np.arange(room), np.arange(room, count)[kept]])
            else:
                rows = np.arange(count)
            for name, array in self.arrays.items():
                array[slots] = part[name][rows]
            self._size += room
            self.added += count

    def sample(self, count, rng):
        """`count` states drawn at random (a dict of new arrays)."""
        with self._lock:
            rows = rng.integers(0, self._size, count)
            return {name: array[rows] for name, array in self.arrays.items()}

    def view(self):
        """The states kept, as views of the arrays (for tests and reports)."""
        return {name: array[:self._size] for name, array in self.arrays.items()}


class Collector:
    """The network's games, labelled by the planner: ``games`` games at once
    on a ``VectorEnv``, one planner each on a ``BotBatch``, both stepping on
    ``threads`` threads of the engine without the GIL. ``step()`` plays one
    action in every game, drawn from the network's probabilities, and
    returns the states it acted on (the screens before the action, with the
    planner's labels). ``set_weights`` makes the next steps play a newer
    network. ``seconds`` holds the time its steps took: choosing the
    actions (``"act"``), stepping the games (``"env"``) and labelling their
    screens (``"label"``)."""

    def __init__(self, policy, games=256, seeds=COLLECT_SEEDS, threads=None, max_steps=10000,
                 seed=0):
        self.policy = bc.Policy(**policy.config).eval()
        self.policy.load_state_dict(policy.state_dict())
        self.agent = bc.Agent(self.policy, seed=seed)
        self.seeds = seeds
        self.games = games
        self.env = delve.VectorEnv(games, seed=seeds.start, threads=threads, max_steps=max_steps)
        self.teacher = delve.BotBatch("planner", games, threads=threads)
        self.round = 1
        self.steps = 0
        self.labelled = 0  # screens the planner labelled, the games' last ones included
        self.seconds = {"act": 0.0, "env": 0.0, "label": 0.0}
        self._pending = None
        self._lock = threading.Lock()
        self._start(seeds.start)

    def _start(self, first_seed):
        self.obs, self.info = self.env.reset(seed=first_seed)
        self.labels = self.teacher.label(self.obs, first=np.ones(self.games, bool))
        self.step_of = np.zeros(self.games, np.int32)  # actions before each game's screen
        self.ended = np.zeros(self.games, bool)  # the screen is a game's last: not acted on

    def set_weights(self, policy, round_number):
        """The network to play from the next step on, copied, and its round."""
        state = {name: tensor.detach().clone() for name, tensor in policy.state_dict().items()}
        with self._lock:
            self._pending = (state, round_number)

    def close(self):
        self.env.close()

    def step(self):
        with self._lock:
            if self._pending is not None:
                state, self.round = self._pending
                self.policy.load_state_dict(state)
                self._pending = None
        obs, live = self.obs, ~self.ended
        started = time.monotonic()
        actions = self.agent.act_batch(obs).astype(np.int64)
        acted = time.monotonic()
        part = {"map": obs["map"][live], "status": obs["status"][live],
                "level_messages": obs["level_messages"][live], "label": self.labels[live],
                "action": actions[live].astype(np.uint8), "seed": self.info["seed"][live],
                "step": self.step_of[live], "round": np.full(int(live.sum()), self.round,
                                                             np.int32)}
        restarted = self.ended  # these games start again on this step: their action is ignored
        self.obs, _, terminated, truncated, self.info = self.env.step(actions)
        stepped = time.monotonic()
        self.labels = self.teacher.label(self.obs, actions, restarted)
        self.seconds["act"] += acted - started
        self.seconds["env"] += stepped - acted
        self.seconds["label"] += time.monotonic() - stepped
        self.labelled += self.games
        self.step_of = np.where(restarted, 0, self.step_of + 1).astype(np.int32)
        self.ended = terminated | truncated
        self.steps += 1
        if int(self.info["seed"].max()) >= self.seeds.stop:
            self._start(self.seeds.start)
        return part


def planner_speed(collector):
    """Screens the planner labels a second, in the time its labelling took
    (what it could label if the games did nothing else), or None."""
    if collector is None or collector.seconds["label"] <= 0:
        return None
    return collector.labelled / collector.seconds["label"]


def _mix(parts, size):
    """The screens of `parts` and the planner's actions on them, cut to
    `size` rows: its own in its batches (``action``), its labels on the
    network's states (``label``)."""
    screens = [np.concatenate([part[name] for part in parts])[:size]
               for name in ("map", "status", "level_messages")]
    actions = np.concatenate([part["label"] if "label" in part else part["action"]
                              for part in parts])[:size]
    return screens + [actions]


def train(dataset, *, minutes=60.0, batch_size=512, lr=1e-3, hidden=512, window=(11, 31),
          eval_every=1500, eval_seeds=None, seed=0, data_threads=None, log=print,
          max_updates=None, on_eval=None, log_every=200, games=256, round_updates=1500,
          own_share=0.5, labels_per_sample=0.25, capacity=200_000, env_threads=None,
          collect_seeds=COLLECT_SEEDS, max_steps=10000, background=True, init=None):
    """Trains a Policy by DAgger for `minutes` of training (evaluations not
    counted) or `max_updates` updates, whichever comes first.

    Round r is updates (r - 1) * round_updates to r * round_updates. Round
    1 learns from the planner's games in `dataset` alone (unless `init`, a
    Policy to start from, is given: then its own games start at once). At
    the start of each round after it, the network as it stands plays
    `games` games at once (seeds from `collect_seeds`), the planner labels
    their states, and `own_share` of each batch of `batch_size` is drawn
    from all the states labelled so far (up to `capacity` kept). The games
    go on as the training does: `labels_per_sample` new states for each
    sample learned, on a thread of their own (`background`), or between the
    updates (for tests: the same run every time).

    Every `log_every` updates, the loss and the accuracy (on all the batch,
    and on the network's own states alone) and the samples and labels a
    second are logged; every `eval_every` updates, and at the end,
    `eval_seeds` are played. Returns the policy, its curve (as bc.train's,
    with the labels) and the OwnStates."""
    torch.manual_seed(seed)
    policy = bc.Policy(window[0], window[1], hidden)
    if init is not None:
        policy.load_state_dict(init.state_dict())
    optimizer = torch.optim.Adam(policy.parameters(), lr=lr, foreach=True)
    budget = minutes * 60.0
    own_size = int(round(own_share * batch_size))
    planner_size = batch_size - own_size
    states = OwnStates(capacity, seed=seed)
    rng = np.random.default_rng(seed + 1)
    curve = {"updates": [], "loss": [], "accuracy": [], "own_accuracy": [],
             "samples_per_second": [], "labels": [], "labels_per_second": [],
             "planner_labels_per_second": [],
             "eval_updates": [], "eval_win_rate": [], "eval_delve_score": [], "eval_minutes": []}
    trained = 0.0
    updates = samples = 0
    # What the games may have labelled by now: labels_per_sample for each
    # sample learned since they started, and a first batch's worth.
    quota = {"samples": 0}
    run = {"loss": 0.0, "correct": 0.0, "count": 0, "own_correct": 0.0, "own_count": 0}
    interval = {"start": time.monotonic(), "samples": 0, "labels": 0}
    collector = None
    stop = threading.Event()
    worker = None
    failure = []

    def allowed():
        return own_size + labels_per_sample * quota["samples"]

    def collect_while_allowed():
        while not stop.is_set() and states.added < allowed():
            states.add(collector.step())

    def work():
        try:
            while not stop.is_set():
                if states.added < allowed():
                    states.add(collector.step())
                else:
                    time.sleep(0.002)
        except BaseException as error:  # noqa: BLE001 - raised again by the trainer
            failure.append(error)

    def record_eval():
        if eval_seeds is None:
            return
        result = bc.evaluate(policy, eval_seeds)
        curve["eval_updates"].append(updates)
        curve["eval_win_rate"].append(result.win_rate)
        curve["eval_delve_score"].append(result.delve_score)
        curve["eval_minutes"].append(trained / 60.0)
        log(f"eval   updates {updates:7d}  minutes {trained / 60:5.1f}  validation wins "
            f"{result.wins}/{len(result.games)} ({100 * result.win_rate:.1f}%)  delve score "
            f"{result.delve_score:.2f}")
        if on_eval:
            on_eval(policy, curve)

    def start_round(number):
        nonlocal collector, worker
        if own_size == 0:
            return
        if collector is None:
            collector = Collector(policy, games, collect_seeds, env_threads, max_steps,
                                  seed=seed + 2)
            collector.round = number
            if background:
                worker = threading.Thread(target=work, name="dagger-games", daemon=True)
                worker.start()
        else:
            collector.set_weights(policy, number)
        log(f"round  {number}  updates {updates:7d}  the network of update {updates} plays "
            f"{games} games; states labelled so far {states.added}")

    record_eval()
    data = bc.batches_forever(dataset, planner_size, seed, data_threads)
    round_number = 1
    if init is not None:
        start_round(1)
    try:
        while trained < budget and (max_updates is None or updates < max_updates):
            if round_updates and updates and updates % round_updates == 0 \
                    and updates // round_updates + 1 != round_number:
                round_number = updates // round_updates + 1
                start_round(round_number)
            if failure:
                raise failure[0]
            if collector is not None and not background:
                collect_while_allowed()
            start = time.monotonic()
            own = states.sample(own_size, rng) if collector is not None and len(states) else None
            # Before the network's own states, the whole batch is the planner's.
            parts = [next(data)]
            while own is None and len(parts) * planner_size < batch_size:
                parts.append(next(data))
            maps, status, messages, target = _mix(parts if own is None else parts + [own],
                                                  batch_size)
            logits, target, loss = bc.learn(
                policy, optimizer, maps, status, messages, target,
                lr * bc.lr_factor(trained, budget, updates, max_updates))
            trained += time.monotonic() - start
            updates += 1
            samples += len(target)
            if collector is not None:
                quota["samples"] += len(target)
            interval["samples"] += len(target)
            right = logits.argmax(dim=1) == target
            run["loss"] += loss.item() * len(target)
            run["correct"] += right.sum().item()
            run["count"] += len(target)
            if own is not None:
                run["own_correct"] += right[-own_size:].sum().item()
                run["own_count"] += own_size
            if updates % log_every == 0:
                now = time.monotonic()
                labels = states.added - interval["labels"]
                rate = interval["samples"] / max(now - interval["start"], 1e-9)
                label_rate = labels / max(now - interval["start"], 1e-9)
                own_accuracy = run["own_correct"] / run["own_count"] if run["own_count"] else None
                planner_rate = planner_speed(collector)
                curve["updates"].append(updates)
                curve["loss"].append(run["loss"] / run["count"])
                curve["accuracy"].append(run["correct"] / run["count"])
                curve["own_accuracy"].append(own_accuracy)
                curve["samples_per_second"].append(rate)
                curve["labels"].append(states.added)
                curve["labels_per_second"].append(label_rate)
                curve["planner_labels_per_second"].append(planner_rate)
                own_words = f"{100 * own_accuracy:.2f}%" if own_accuracy is not None else "-"
                planner_words = f"{planner_rate:.0f}/s" if planner_rate is not None else "-"
                log(f"train  updates {updates:7d}  minutes {trained / 60:5.1f}  samples "
                    f"{samples:9d}  {rate:6.0f}/s  labels {states.added:9d}  {label_rate:6.0f}/s"
                    f" (the planner alone {planner_words})  round {round_number}  loss "
                    f"{run['loss'] / run['count']:.4f}  accuracy "
                    f"{100 * run['correct'] / run['count']:.2f}%  on its own states {own_words}")
                run = dict.fromkeys(run, 0)
                interval = {"start": time.monotonic(), "samples": 0, "labels": states.added}
            if eval_every and updates % eval_every == 0:
                record_eval()
                interval = {"start": time.monotonic(), "samples": 0, "labels": states.added}
    finally:
        stop.set()
        if worker is not None:
            worker.join()
        if collector is not None:
            collector.close()
    if failure:
        raise failure[0]
    if not eval_every or updates % eval_every != 0:
        record_eval()
    curve["total_updates"] = updates
    curve["total_samples"] = samples
    curve["total_labels"] = states.added
    curve["collect_seconds"] = dict(collector.seconds) if collector is not None else None
    curve["planner_labels_per_second"].append(planner_speed(collector))
    curve["training_minutes"] = trained / 60.0
    curve["rounds"] = round_number
    return policy, curve, states


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="python -m delve.baselines.dagger",
        description="DAgger from the planner: the network plays, the planner labels the screens "
        "its games reach, and the network learns from its own states beside the planner's "
        "games. Plays the weights it saves with python -m delve.baselines.bc play, or python "
        "-m delve.benchmark --agent dagger --weights FILE.",
        epilog="Exit status: 0 on success, 1 when a file cannot be read or written, 2 on a "
        "usage error.")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")
    t = commands.add_parser(
        "train", help="train by DAgger, save the weights, draw the curve",
        description="Trains on DATASET (made by delve-lab dataset --bot planner) and on the "
        "network's own games, labelled by the planner, for --minutes of training, evaluations "
        "not counted; every --eval-every updates plays the first --eval-seeds validation seeds "
        f"({delve.VALIDATION.start} on). Logs the samples learned and the states labelled a "
        "second. Saves the weights to --out, and draws the loss and the validation wins "
        "against the updates into --curve. A dataset holding held-out or validation seeds is "
        "refused.")
    t.add_argument("dataset", metavar="DATASET")
    t.add_argument("--where", metavar="SQL", help="only the games this condition on the games "
                   "table keeps, as delve.Dataset(where=) takes it")
    t.add_argument("--minutes", type=float, default=60.0)
    t.add_argument("--out", required=True, metavar="FILE", help="where to save the weights")
    t.add_argument("--curve", metavar="PNG", help="where to draw the learning curve")
    t.add_argument("--init", metavar="WEIGHTS", help="start from these weights (bc's or "
                   "DAgger's, of the same shape: --hidden is then theirs); the network's own "
                   "games start at once")
    t.add_argument("--games", type=int, default=256, help="the network's games played at once "
                   "(default 256)")
    t.add_argument("--round-updates", type=int, default=1500, metavar="N",
                   help="updates in a round: the network that plays is brought up to date "
                   "every N updates (default 1500)")
    t.add_argument("--own-share", type=float, default=0.5, metavar="F",
                   help="the share of each batch drawn from the network's own labelled states, "
                   "from round 2 on (default 0.5)")
    t.add_argument("--labels-per-sample", type=float, default=0.25, metavar="F",
                   help="new states the games label for each sample learned (default 0.25)")
    t.add_argument("--capacity", type=int, default=200_000, metavar="N",
                   help="the network's labelled states kept, a uniform sample of all so far "
                   "(default 200000, about 350 MB)")
    t.add_argument("--batch-size", type=int, default=512)
    t.add_argument("--lr", type=float, default=1e-3)
    t.add_argument("--hidden", type=int, default=512)
    t.add_argument("--eval-every", type=int, default=1500, metavar="N")
    t.add_argument("--eval-seeds", type=int, default=100, metavar="K")
    t.add_argument("--threads", type=int, default=2, help="PyTorch's threads (default 2)")
    t.add_argument("--env-threads", type=int, default=1, help="the engine's threads for the "
                   "games and their labels (default 1)")
    t.add_argument("--seed", type=int, default=0)
    args = parser.parse_args(argv)

    from ..benchmark import UsageError
    try:
        for name in ("minutes", "batch_size", "lr", "hidden", "eval_seeds", "games",
                     "capacity", "threads", "env_threads"):
            if getattr(args, name) <= 0:
                raise UsageError(f"--{name.replace('_', '-')}: must be more than 0")
        for name in ("eval_every", "round_updates", "labels_per_sample"):
            if getattr(args, name) < 0:
                raise UsageError(f"--{name.replace('_', '-')}: must be 0 or more")
        if not 0 <= args.own_share < 1:
            raise UsageError("--own-share: a share from 0 up to, but not including, 1: some of "
                             "each batch is the planner's games")
        if args.eval_seeds > len(delve.VALIDATION):
            raise UsageError(f"--eval-seeds: there are {len(delve.VALIDATION)} validation seeds")
        if args.games > 16384:
            raise UsageError("--games: at most 16384 (a planner each, of about 140 KB)")
    except UsageError as error:
        parser.error(str(error))
    torch.set_num_threads(args.threads)
    prog = "python -m delve.baselines.dagger"
    try:
        init = bc.load_policy(args.init) if args.init else None
        hidden = init.config["hidden"] if init is not None else args.hidden
        window = (init.config["window_rows"], init.config["window_cols"]) if init else (11, 31)
        dataset = delve.Dataset(args.dataset, where=args.where)
        reserved = bc.reserved_seeds(dataset)
        if reserved:
            parser.error(reserved)
        eval_seeds = range(delve.VALIDATION.start, delve.VALIDATION.start + args.eval_seeds)

        def checkpoint(policy, curve):
            bc.save(policy, args.out, {"curve": curve, "method": "dagger",
                                       "dataset": args.dataset, "where": args.where,
                                       "init": args.init})
            if args.curve:
                bc.draw_curve(curve, args.curve, title="DAgger from the planner")

        started = time.monotonic()
        policy, curve, states = train(
            dataset, minutes=args.minutes, batch_size=args.batch_size, lr=args.lr,
            hidden=hidden, window=window, eval_every=args.eval_every, eval_seeds=eval_seeds,
            seed=args.seed, log=lambda line: print(line, flush=True), on_eval=checkpoint,
            games=args.games, round_updates=args.round_updates, own_share=args.own_share,
            labels_per_sample=args.labels_per_sample, capacity=args.capacity,
            env_threads=args.env_threads, init=init)
        checkpoint(policy, curve)
        minutes = curve["training_minutes"]
        seconds = max(minutes * 60, 1e-9)
        planner = curve["planner_labels_per_second"][-1]
        print(f"trained {minutes:.1f} minutes ({(time.monotonic() - started) / 60:.1f} with the "
              f"evaluations): {curve['total_updates']} updates in {curve['rounds']} rounds, "
              f"{curve['total_samples']} samples ({curve['total_samples'] / seconds:.0f} a "
              f"second), {curve['total_labels']} of the network's states labelled by the "
              f"planner ({curve['total_labels'] / seconds:.0f} a second; the planner alone "
              + (f"{planner:.0f} a second" if planner else "-") + f"; {len(states)} kept); "
              f"weights in {args.out}" + (f", curve in {args.curve}" if args.curve else ""),
              flush=True)
        return 0
    except (OSError, ValueError, RuntimeError) as error:
        print(f"{prog}: {error}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
