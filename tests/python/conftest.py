"""What the tests of the Python module share: the delve-lab they check
against (DELVE_LAB, set by CTest), the golden games, and small helpers."""
import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

import delve

ROOT = Path(__file__).resolve().parents[2]
GOLDEN = ROOT / "tests" / "golden"


@pytest.fixture(scope="session")
def lab():
    """The delve-lab executable of the same build."""
    path = os.environ.get("DELVE_LAB")
    if not path or not Path(path).is_file():
        pytest.fail("DELVE_LAB must name the delve-lab executable (CTest sets it)")
    return path


def run_lab(lab, *args, stdin=None):
    return subprocess.run([lab, *args], input=stdin, capture_output=True, timeout=600)


def random_actions(seed, shape):
    return np.random.default_rng(seed).integers(0, delve.ACTIONS, size=shape)


def screen_text(obs):
    """The map rows of an observation as the game prints them."""
    return b"".join(bytes(row) + b"\n" for row in obs["map"]).decode()
