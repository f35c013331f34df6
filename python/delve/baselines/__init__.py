"""Agents that learn, as baselines for the benchmark: bc, behaviour cloning
from the planner, and dagger, which learns from its own games labelled by
the planner (both need PyTorch).

DAGGER_WEIGHTS is the network DAgger trained in an hour, shipped with the
package: ``python -m delve.benchmark --agent dagger`` plays it, as does
``bc.load_agent(DAGGER_WEIGHTS)``."""

from pathlib import Path

DAGGER_WEIGHTS = Path(__file__).resolve().with_name("dagger.npz")
