"""The learning pipeline, small: a network learns the planner's actions on
a dataset of a few of its games, is saved, loads, and plays through the
benchmark; the command trains, draws its curve and plays. Needs PyTorch
(python3-torch, which scripts/install-deps.sh installs)."""
import collections
import importlib.util
import os
import re
import subprocess
import sys

import numpy as np
import pytest

import delve
from conftest import run_lab

if importlib.util.find_spec("torch") is None:
    pytest.skip("PyTorch is not installed (python3-torch; scripts/install-deps.sh installs it)",
                allow_module_level=True)
from delve.baselines import bc  # noqa: E402  (it sets up torch's threads before importing it)
import torch  # noqa: E402

torch.set_num_threads(2)


@pytest.fixture(scope="module")
def few_games(lab, tmp_path_factory):
    """The planner's games of seeds 1 to 4, as delve-lab dataset keeps them."""
    path = tmp_path_factory.mktemp("bc") / "planner.db"
    run = run_lab(lab, "dataset", "--bot", "planner", "--seeds", "1-4", "--out", str(path))
    assert run.returncode == 0, run.stderr
    return path


@pytest.fixture(scope="module")
def trained(few_games):
    """A small network, trained until it knows those games."""
    policy, curve = bc.train(delve.Dataset(str(few_games)), minutes=5.0, max_updates=150,
                             batch_size=256, lr=3e-3, hidden=128, eval_every=0, seed=0,
                             log=lambda line: None, log_every=25)
    return policy, curve


def test_a_small_network_learns_the_planners_actions(few_games, trained):
    policy, curve = trained
    dataset = delve.Dataset(str(few_games))
    assert curve["total_updates"] == 150
    assert curve["loss"][-1] < curve["loss"][0]
    assert bc.accuracy(policy, dataset) >= 0.95
    # An untrained network of the same shape does not.
    torch.manual_seed(1)
    assert bc.accuracy(bc.Policy(hidden=128), dataset) < 0.6


def plain_distances(classes, y, x):
    """The searches of bc.distance_fields, one cell at a time from a queue:
    for each search, the steps from its nearest source to the player's cell
    and the eight around it, in the order of the actions (255: never)."""
    rows, cols = classes.shape
    monster, rock = classes == bc.MONSTER, classes == bc.ROCK
    items = np.isin(classes, [bc.POTION, bc.WEAPON, bc.ARMOUR])
    peaceful = ~rock & ~monster
    searches = [(classes == bc.STAIRS, peaceful), (classes == bc.STAIRS, ~rock),
                (classes == bc.FOOD, peaceful), (items, peaceful), (monster, peaceful)]
    result = []
    for sources, walkable in searches:
        dist = np.full((rows, cols), 255)
        queue = collections.deque(zip(*np.nonzero(sources)))
        dist[sources] = 0
        while queue:
            cy, cx = queue.popleft()
            for dy in (-1, 0, 1):
                for dx in (-1, 0, 1):
                    ny, nx = cy + dy, cx + dx
                    if 0 <= ny < rows and 0 <= nx < cols and walkable[ny, nx] \
                            and dist[ny, nx] == 255 and dist[cy, cx] < 254:
                        dist[ny, nx] = dist[cy, cx] + 1
                        queue.append((ny, nx))
        result.append([dist[y + dy, x + dx] if 0 <= y + dy < rows and 0 <= x + dx < cols
                       else 255 for dy, dx in zip(bc.ACTION_DY, bc.ACTION_DX)])
    return np.array(result)


def test_the_searches_find_the_shortest_walks(few_games):
    batch = next(delve.Dataset(str(few_games)).batches(300, seed=1))
    maps = batch["map"]
    classes = bc._GLYPH_CLASS[maps]
    py, px = bc.player_position(maps)
    got = bc.distance_fields(classes, py, px)
    assert got.shape == (len(bc.FIELDS), 300, 9)
    for i in range(300):
        assert (got[:, i] == plain_distances(classes[i], py[i], px[i])).all(), i
    # Every search reached the player somewhere in these games, and found
    # some cell it could not reach.
    assert (got[:, :, bc.STAY] < 255).any(axis=1).all() and (got == 255).any()


def test_a_saved_model_loads_and_plays(trained, tmp_path):
    policy, _ = trained
    path = tmp_path / "bc.npz"
    bc.save(policy, path, {"note": "test"})
    agent = bc.load_agent(path, greedy=True)
    assert bc.saved_meta(path) == {"note": "test"}
    # The same network: the same logits for the same screens.
    games = delve.VectorEnv(3, seed=1)
    obs, _ = games.reset()
    inputs = policy.encoder(obs["map"], obs["status"], obs["level_messages"])
    with torch.no_grad():
        assert torch.equal(policy.eval()(*inputs), agent.policy(*inputs))
    one = {key: value[0] for key, value in obs.items()}
    assert agent.act(one) == agent.act_batch(obs)[0]
    result = delve.benchmark(bc.load_agent(path), [delve.HELD_OUT.start])
    (game,) = result.games
    assert game.seed == delve.HELD_OUT.start and game.steps > 0
    assert game.ending in ("victory", "starvation", "fight", "truncated")


class _RunsCode:
    """A pickled object that, when unpickled, creates the file `marker`."""

    def __init__(self, marker):
        self.marker = str(marker)

    def __reduce__(self):
        return open, (self.marker, "w")


def _tampered(path, out, change):
    """The arrays of the weights at `path`, changed by `change(arrays,
    description)`, written to `out` as savez writes them."""
    import json
    with np.load(path) as archive:
        arrays = {name: archive[name] for name in archive.files}
    description = json.loads(arrays[bc.DESCRIPTION].tobytes())
    change(arrays, description)
    if description is not None:
        arrays[bc.DESCRIPTION] = np.frombuffer(json.dumps(description).encode(), np.uint8)
    np.savez(out, **arrays)
    return out


def _with_pickle(arrays, description, marker):
    arrays["dense.bias"] = np.array([_RunsCode(marker)], dtype=object)


def _bigger(arrays, description):
    description["config"]["hidden"] = 4096
    description["arrays"] = {name: list(shape)
                             for name, shape in bc.tensor_shapes(description["config"]).items()}


def _resized(arrays, description):
    arrays["head.3.bias"] = np.zeros(10, np.float32)
    description["arrays"]["head.3.bias"] = [10]


def _extra(arrays, description):
    arrays["more"] = np.zeros(3, np.float32)


def _as_doubles(arrays, description):
    arrays["dense.bias"] = arrays["dense.bias"].astype(np.float64)


@pytest.mark.parametrize("change, words", [
    (_with_pickle, "holds pickled data, which is never loaded"),
    (_bigger, "window.weight is float32 (3410, 128), not float32 (3410, 4096)"),
    (_resized, "the arrays it lists"),
    (_extra, "arrays the network has not: more"),
    (_as_doubles, "dense.bias is float64"),
])
def test_weights_that_could_run_code_or_do_not_fit_are_refused(trained, tmp_path, change, words):
    policy, _ = trained
    good = tmp_path / "bc.npz"
    bc.save(policy, good, {})
    marker = tmp_path / "ran"
    if change is _with_pickle:
        def change(arrays, description, change=change):
            _with_pickle(arrays, description, marker)
    bad = _tampered(good, tmp_path / "bad.npz", change)
    with pytest.raises(ValueError, match=re.escape(words)):
        bc.load_policy(bad)
    assert not marker.exists()


def test_a_pickle_or_torch_file_is_not_weights(trained, tmp_path):
    """A plain pickle, and the torch.save files earlier versions wrote,
    are refused without being unpickled."""
    import pickle
    marker = tmp_path / "ran"
    plain = tmp_path / "plain.pkl"
    plain.write_bytes(pickle.dumps(_RunsCode(marker)))
    old = tmp_path / "old.pt"
    torch.save({"format": "delve-bc 1", "state": trained[0].state_dict(),
                "code": _RunsCode(marker)}, old)
    for path in (plain, old):
        with pytest.raises(ValueError, match="not weights saved by delve.baselines.bc"):
            bc.load_policy(path)
    assert not marker.exists()


def test_the_agent_never_steps_into_rock():
    # Seed 123 starts in a corridor with rock on both sides: every action
    # but down the corridor and staying is into rock.
    env = delve.Env()
    obs, _ = env.reset(seed=123)
    torch.manual_seed(0)
    policy = bc.Policy(hidden=32)
    cells, dense, legal = policy.encoder(obs["map"][None], obs["status"][None],
                                         np.asarray(obs["level_messages"])[None])
    assert np.flatnonzero(legal[0].numpy()).tolist() == [1, 4]
    with torch.no_grad():
        policy.head[-1].bias.fill_(0)
        policy.head[-1].bias[3] = 50.0
        unmasked = policy.head(policy.window(cells) + policy.dense(dense))
    assert unmasked.argmax().item() == 3  # the network alone would step left, into rock
    assert bc.Agent(policy, greedy=True).act(obs) in (1, 4)
    assert {bc.Agent(policy, seed=seed).act(obs) for seed in range(20)} <= {1, 4}


def command(*args):
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
    return subprocess.run([sys.executable, "-m", "delve.baselines.bc", *args], text=True,
                          capture_output=True, timeout=600, env=env, stdin=subprocess.DEVNULL)


def test_the_command_trains_draws_and_plays(few_games, tmp_path, capsys):
    weights, curve = tmp_path / "bc.npz", tmp_path / "bc.png"
    run = command("train", str(few_games), "--minutes", "0.05", "--hidden", "32",
                  "--batch-size", "64", "--eval-every", "0", "--eval-seeds", "2",
                  "--out", str(weights), "--curve", str(curve))
    assert run.returncode == 0, run.stderr
    assert "validation wins" in run.stdout and f"weights in {weights}" in run.stdout
    assert curve.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    meta = bc.saved_meta(weights)
    assert meta["curve"]["eval_updates"][-1] == meta["curve"]["total_updates"] > 0
    assert bc.main(["curve", str(weights), str(tmp_path / "again.png")]) == 0
    assert (tmp_path / "again.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    first = delve.HELD_OUT.start
    run = command("play", str(weights), "--seeds", f"{first}-{first + 1}")
    assert (run.returncode, run.stderr) == (0, "")
    lines = run.stdout.splitlines()
    assert lines[0] == f"seeds {first} to {first + 1}: 2 games"
    assert lines[1] == delve.BenchmarkResult.header() and lines[2].split()[:2] == ["bc", "2"]
    # The benchmark's command plays it too, beside a bot.
    from delve.benchmark import main as benchmark_main
    capsys.readouterr()
    assert benchmark_main(["--agent", "bc", "--weights", str(weights), "--agent", "runner",
                           "--seeds", f"{first}-{first + 1}"]) == 0
    rows = capsys.readouterr().out.splitlines()[2:]
    assert [row.split()[:2] for row in rows] == [["bc", "2"], ["runner", "2"]]


def test_training_on_held_out_or_validation_seeds_is_refused(lab, tmp_path, capsys):
    for name, reserved in (("held-out", delve.HELD_OUT), ("validation", delve.VALIDATION)):
        path = tmp_path / f"{name}.db"
        run = run_lab(lab, "dataset", "--bot", "runner", "--seeds",
                      f"{reserved.start + 5}-{reserved.start + 6}", "--out", str(path))
        assert run.returncode == 0, run.stderr
        with pytest.raises(SystemExit) as exit:
            bc.main(["train", str(path), "--out", str(tmp_path / "x.npz")])
        out, err = capsys.readouterr()
        assert (exit.value.code, out) == (2, "")
        assert f"{path} holds 2 games of the {name} seeds ({reserved.start} to " \
            f"{reserved.stop - 1}; the first: seed {reserved.start + 5})" in err
        assert not (tmp_path / "x.npz").exists()


@pytest.mark.parametrize("args, status, words", [
    (["play", "missing.npz"], 1, "missing.npz"),
    (["play", __file__], 1, "not weights saved by delve.baselines.bc"),
    (["play", "bc.npz", "--seeds", "9-1"], 2, "--seeds: '9-1' is empty"),
    (["play", "bc.npz", "--fresh", "2", "--seeds", "1-2"], 2, "--fresh and --seeds: give one"),
    (["play", "bc.npz", "--fresh", "0"], 2, "--fresh: '0' is not a number of seeds"),
    (["train", "planner.db"], 2, "the following arguments are required: --out"),
    (["train", "planner.db", "--out", "x.npz", "--minutes", "0"], 2, "--minutes: must be more"),
    (["train", "missing.db", "--out", "x.npz"], 1, "missing.db"),
    ([], 2, "the following arguments are required: COMMAND"),
])
def test_the_commands_errors(args, status, words, tmp_path, monkeypatch, capsys):
    monkeypatch.chdir(tmp_path)
    try:
        got = bc.main(args)
    except SystemExit as exit:
        got = exit.code
    out, err = capsys.readouterr()
    assert (got, out) == (status, "")
    assert words in err and err.startswith("usage: python -m delve.baselines.bc" if status == 2
                                           else "python -m delve.baselines.bc: ")
    assert not (tmp_path / "x.npz").exists()
