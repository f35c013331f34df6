"""No value crashes the module, and a refused call changes nothing: the
generated values of properties.py thrown at every public call, each call in
a process of its own with faulthandler, so that a crash fails its test and
shows where. DELVE_PROPERTY_EXAMPLES examples per call (300 unless set),
drawn the same in every run (Hypothesis derandomized)."""
import os
import subprocess
import sys
import tempfile
from pathlib import Path

import pytest

from properties import CALLS

EXAMPLES = int(os.environ.get("DELVE_PROPERTY_EXAMPLES", "300"))
HERE = Path(__file__).resolve().parent


@pytest.mark.parametrize("call", CALLS)
def test_no_value_crashes_the_call_and_a_refusal_changes_nothing(call):
    with tempfile.TemporaryDirectory() as scratch:  # Hypothesis's files, not the tree's
        environment = dict(os.environ, HYPOTHESIS_STORAGE_DIRECTORY=scratch)
        run = subprocess.run([sys.executable, "-X", "faulthandler", str(HERE / "properties.py"),
                              call, str(EXAMPLES)], capture_output=True, text=True, timeout=600,
                             cwd=HERE, env=environment)
    assert run.returncode == 0, f"exit status {run.returncode}\n{run.stdout}\n{run.stderr}"
    assert f"{call}: {EXAMPLES} examples" in run.stdout
