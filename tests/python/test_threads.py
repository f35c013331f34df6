"""Every object of the module is safe from any Python thread: calls from
threads at once are serialized, so they give what the same calls give made
one after another, or they are refused in words; never a crash or a hang.
threads.py drives each class from several threads, with different threads=
values, each class in a process of its own with faulthandler and a time
limit. DELVE_THREAD_EXAMPLES examples per class (25 unless set), drawn the
same in every run (Hypothesis derandomized)."""
import os
import subprocess
import sys
import tempfile
from pathlib import Path

import pytest

import delve
from conftest import run_lab

EXAMPLES = int(os.environ.get("DELVE_THREAD_EXAMPLES", "25"))
HERE = Path(__file__).resolve().parent


@pytest.fixture(scope="module")
def runner_db(lab, tmp_path_factory):
    """The runner's games of seeds 1 to 30: a few thousand transitions."""
    path = tmp_path_factory.mktemp("data") / "runner.db"
    done = run_lab(lab, "dataset", "--bot", "runner", "--seeds", "1-30", "--out", str(path))
    assert done.returncode == 0, done.stderr
    return path


@pytest.mark.parametrize("kind", ["Env", "VectorEnv", "Bot", "Dataset"])
def test_calls_from_threads_at_once_give_what_they_give_in_turn(kind, request):
    # Two threads reading one Dataset with different threads= crashed (SIGSEGV)
    # or hung: its pool was called from both, and made again under one.
    extra = [str(request.getfixturevalue("runner_db"))] if kind == "Dataset" else []
    with tempfile.TemporaryDirectory() as scratch:  # Hypothesis's files, not the tree's
        environment = dict(os.environ, HYPOTHESIS_STORAGE_DIRECTORY=scratch)
        try:
            run = subprocess.run([sys.executable, "-X", "faulthandler", str(HERE / "threads.py"),
                                  kind, str(EXAMPLES), *extra], capture_output=True, text=True,
                                 timeout=300, cwd=HERE, env=environment)
        except subprocess.TimeoutExpired as e:
            pytest.fail(f"{kind}: the threads hung\n{e.stdout}\n{e.stderr}")
    assert run.returncode == 0, f"exit status {run.returncode}\n{run.stdout}\n{run.stderr}"
    assert f"{kind}: {EXAMPLES} examples" in run.stdout


class CallingBack:
    """A stdout whose write calls the object that is printing."""

    def __init__(self, call):
        self.call = call
        self.refusals = []

    def write(self, text):
        try:
            self.call()
        except RuntimeError as e:
            self.refusals.append(str(e))
        return len(text)

    def flush(self):
        pass


@pytest.mark.parametrize("kind", ["Env", "VectorEnv"])
def test_a_call_from_within_a_call_on_the_same_object_is_refused_not_hung(kind, monkeypatch):
    thing = delve.Env(render_mode="human") if kind == "Env" else \
        delve.VectorEnv(2, seed=3, render_mode="human")
    out = CallingBack(thing.render)
    monkeypatch.setattr(sys, "stdout", out)
    thing.reset(seed=3)  # prints the first screen, and the print calls render()
    monkeypatch.undo()
    assert out.refusals and "in a call already on this thread" in out.refusals[0]
    thing.step(1 if kind == "Env" else [1, 1])  # the object is whole after the refusal
    assert thing.render() is None


def test_threads_that_cannot_start_raise_in_words():
    # With too little address space for 256 threads' stacks, the pool's
    # threads could not start and the process was ended (std::terminate,
    # status 134); now the constructor raises and the process goes on.
    script = """
import resource, delve
def size():
    for line in open("/proc/self/status"):
        if line.startswith("VmSize:"):
            return int(line.split()[1]) * 1024
limit = size() + 300 * 2**20
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
try:
    delve.VectorEnv(512, threads=256)
except RuntimeError as error:
    print("refused:", error)
else:
    print("made")
"""
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                         timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout.startswith("refused: cannot start 256 threads"), run.stdout
