"""Agents that learn, as baselines for the benchmark: bc, behaviour cloning
from the planner (needs PyTorch)."""
