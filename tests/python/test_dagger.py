"""DAgger, small: from its second round on, the network's own games are
played and the planner labels every state they reach; the states kept are
the network's, in its games, and their labels the planner's on those very
screens. The command trains, says how many samples it learned and states it
labelled a second, and saves weights the benchmark plays. Needs PyTorch
(python3-torch, which scripts/install-deps.sh installs)."""
import importlib.util
import os
import subprocess
import sys

import numpy as np
import pytest

import delve
from conftest import run_lab

if importlib.util.find_spec("torch") is None:
    pytest.skip("PyTorch is not installed (python3-torch; scripts/install-deps.sh installs it)",
                allow_module_level=True)
from delve.baselines import bc, dagger  # noqa: E402  (they set up torch's threads first)
import torch  # noqa: E402

torch.set_num_threads(2)

ROUND = 10  # updates


@pytest.fixture(scope="module")
def few_games(lab, tmp_path_factory):
    """The planner's games of seeds 1 to 4, as delve-lab dataset keeps them."""
    path = tmp_path_factory.mktemp("dagger") / "planner.db"
    run = run_lab(lab, "dataset", "--bot", "planner", "--seeds", "1-4", "--out", str(path))
    assert run.returncode == 0, run.stderr
    return path


@pytest.fixture(scope="module")
def three_rounds(few_games):
    """Three rounds of DAgger on 4 games at a time, the games played between
    the updates (the same run every time)."""
    lines = []
    policy, curve, states = dagger.train(
        delve.Dataset(str(few_games)), minutes=5.0, max_updates=3 * ROUND, round_updates=ROUND,
        batch_size=64, lr=3e-3, hidden=32, eval_every=0, seed=0, log=lines.append, log_every=5,
        games=4, own_share=0.5, labels_per_sample=0.5, capacity=100_000, env_threads=2,
        background=False)
    return policy, curve, states, lines


def test_the_second_round_holds_the_networks_own_states_labelled_by_the_planner(three_rounds):
    policy, curve, states, lines = three_rounds
    kept = states.view()
    assert len(states) == states.added  # none left out: all of them are checked below
    rounds = kept["round"]
    assert set(rounds.tolist()) == {2, 3}  # none in round 1: the planner's games only
    assert (rounds == 2).sum() >= 100
    assert curve["rounds"] == 3 and curve["total_labels"] == len(states)
    assert all(seed in dagger.COLLECT_SEEDS for seed in kept["seed"].tolist())
    assert [line.split()[:2] for line in lines if line.startswith("round")] == [
        ["round", "2"], ["round", "3"]]
    # Each game's states, step by step from its first screen: played again
    # from its seed with the network's actions, the game shows the very
    # screens kept, and a planner told of those actions labels each as kept.
    left_the_plan = 0
    games = 0
    for seed in np.unique(kept["seed"]):
        rows = np.flatnonzero(kept["seed"] == seed)
        rows = rows[np.argsort(kept["step"][rows])]
        assert kept["step"][rows].tolist() == list(range(len(rows))), seed
        env = delve.Env()
        obs, info = env.reset(seed=int(seed))
        teacher = delve.Bot("planner")
        sent = None
        for row in rows:
            for name in ("map", "status", "level_messages"):
                assert np.array_equal(obs[name], kept[name][row]), (seed, kept["step"][row])
            assert teacher.label(obs, sent) == kept["label"][row], (seed, kept["step"][row])
            sent = int(kept["action"][row])
            left_the_plan += sent != kept["label"][row]
            obs, reward, terminated, truncated, info = env.step(sent)
            if terminated or truncated:
                break
        games += 1
    assert games >= 4
    # The states are the network's: it often did not do what the planner says.
    assert left_the_plan >= 20


def test_the_batches_mix_the_networks_states_with_the_planners_games(three_rounds):
    policy, curve, states, lines = three_rounds
    logged = [line for line in lines if line.startswith("train")]
    assert len(logged) == 6  # every 5 updates
    # No state of its own before round 2, then the accuracy on them is logged.
    assert curve["own_accuracy"][:2] == [None, None]
    assert all(0 <= a <= 1 for a in curve["own_accuracy"][2:])
    assert curve["labels"][1] == 0 and curve["labels"][-1] == curve["total_labels"]
    assert all(rate > 0 for rate in curve["samples_per_second"])
    assert curve["planner_labels_per_second"][-1] > 0


def test_the_states_kept_are_a_uniform_sample_of_all_those_labelled():
    states = dagger.OwnStates(1000, seed=1)
    for first in range(0, 20_000, 500):
        part = {name: np.zeros((500,) + shape, dtype)
                for name, (shape, dtype) in dagger._FIELDS.items()}
        part["seed"] = np.arange(first, first + 500, dtype=np.uint32)
        states.add(part)
    assert states.added == 20_000 and len(states) == 1000
    kept = states.view()["seed"]
    assert len(np.unique(kept)) == 1000
    # Each of the 20 blocks of 1,000 states keeps about 50 of them (a
    # binomial's sd is 7: 20 to 80 is more than four of them either way),
    # the first as the last: not only the latest states, nor the first.
    per_block = np.bincount(kept // 1000, minlength=20)
    assert per_block.min() >= 20 and per_block.max() <= 80, per_block.tolist()
    drawn = states.sample(300, np.random.default_rng(0))
    assert drawn["map"].shape == (300, 22, 78) and set(drawn["seed"].tolist()) <= set(kept)


def test_the_default_network_saves_in_less_than_10_mb(tmp_path):
    path = tmp_path / "default.npz"
    bc.save(bc.Policy(), path, {"curve": {}})
    assert path.stat().st_size <= 10 * 1024 * 1024


def command(*args):
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
    return subprocess.run([sys.executable, "-m", "delve.baselines.dagger", *args], text=True,
                          capture_output=True, timeout=600, env=env, stdin=subprocess.DEVNULL)


def test_the_command_trains_reports_its_speeds_and_the_benchmark_plays_it(few_games, tmp_path,
                                                                          capsys):
    weights, curve = tmp_path / "dagger.npz", tmp_path / "dagger.png"
    run = command("train", str(few_games), "--minutes", "0.1", "--hidden", "32",
                  "--batch-size", "64", "--round-updates", "5", "--games", "8",
                  "--eval-every", "0", "--eval-seeds", "2", "--out", str(weights),
                  "--curve", str(curve))
    assert run.returncode == 0, run.stderr
    last = run.stdout.splitlines()[-1]
    assert "samples (" in last and "a second), " in last and "states labelled by the planner (" \
        in last and f"weights in {weights}" in last, last
    assert "validation wins" in run.stdout and "round  2" in run.stdout
    assert curve.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    meta = bc.saved_meta(weights)
    assert meta["method"] == "dagger" and meta["curve"]["total_labels"] > 0
    first = delve.HELD_OUT.start
    from delve.benchmark import main as benchmark_main
    capsys.readouterr()
    assert benchmark_main(["--agent", "dagger", "--weights", str(weights), "--agent", "bc",
                           "--weights", str(weights), "--seeds", f"{first}-{first + 1}"]) == 0
    rows = capsys.readouterr().out.splitlines()[2:]
    assert [row.split()[:2] for row in rows] == [["dagger", "2"], ["bc", "2"]]


def test_training_on_validation_seeds_is_refused(lab, tmp_path):
    path = tmp_path / "validation.db"
    start = delve.VALIDATION.start
    run = run_lab(lab, "dataset", "--bot", "runner", "--seeds", f"{start}-{start + 1}", "--out",
                  str(path))
    assert run.returncode == 0, run.stderr
    run = command("train", str(path), "--out", str(tmp_path / "x.npz"))
    assert run.returncode == 2 and run.stdout == ""
    assert f"{path} holds 2 games of the validation seeds" in run.stderr
    assert not (tmp_path / "x.npz").exists()


@pytest.mark.parametrize("args, words", [
    (["--own-share", "1"], "--own-share: a share from 0 up to, but not including, 1"),
    (["--games", "0"], "--games: must be more than 0"),
    (["--labels-per-sample", "-1"], "--labels-per-sample: must be 0 or more"),
    (["--init", "missing.npz"], "missing.npz"),
])
def test_the_commands_errors(few_games, tmp_path, args, words):
    run = command("train", str(few_games), "--out", str(tmp_path / "x.npz"), *args)
    assert run.returncode == (1 if "--init" in args else 2) and run.stdout == ""
    assert words in run.stderr
    assert not (tmp_path / "x.npz").exists()


def test_the_shipped_weights_are_a_trained_network_that_the_benchmark_plays_by_default(capsys):
    """The package ships the hour-long run's weights: under 10 MB, DAgger's,
    and a network that wins games (13 of these 20; an untrained network,
    like the random agent, wins none)."""
    from delve.baselines import DAGGER_WEIGHTS
    assert DAGGER_WEIGHTS.stat().st_size <= 10 * 1024 * 1024
    meta = bc.saved_meta(DAGGER_WEIGHTS)
    assert meta["method"] == "dagger" and 59.9 < meta["curve"]["training_minutes"] < 60.1
    first = delve.HELD_OUT.start
    seeds = f"{first}-{first + 19}"
    from delve.benchmark import main as benchmark_main
    capsys.readouterr()
    assert benchmark_main(["--agent", "dagger", "--seeds", seeds]) == 0
    shipped = capsys.readouterr().out.splitlines()
    assert benchmark_main(["--agent", "dagger", "--weights", str(DAGGER_WEIGHTS),
                           "--seeds", seeds]) == 0
    assert capsys.readouterr().out.splitlines() == shipped
    wins = int(float(shipped[2].split()[2].rstrip("%")) * 20 / 100 + 0.5)
    assert wins >= 10, shipped


def test_weights_go_to_the_networks_in_order_and_dagger_alone_may_go_without(tmp_path, capsys):
    weights = tmp_path / "tiny.npz"
    bc.save(bc.Policy(hidden=8), weights, {"curve": {}})
    from delve.benchmark import main as benchmark_main
    first = delve.HELD_OUT.start
    capsys.readouterr()
    # bc gets the file; dagger, given none, plays the shipped weights.
    assert benchmark_main(["--agent", "bc", "--weights", str(weights), "--agent", "dagger",
                           "--agent", "planner", "--seeds", f"{first}-{first + 1}"]) == 0
    rows = capsys.readouterr().out.splitlines()[2:]
    assert [row.split()[:2] for row in rows] == [["bc", "2"], ["dagger", "2"], ["planner", "2"]]
    with pytest.raises(SystemExit) as refused:
        benchmark_main(["--agent", "dagger", "--agent", "bc", "--weights", str(weights)])
    assert refused.value.code == 2
    assert "--agent bc needs --weights FILE" in capsys.readouterr().err
