#!/usr/bin/env python3
"""The engine's libraries include only the libraries below them, and never a
front end's files. Each folder of src/ is a library, or a part of one, and
LAYERS says what each may include; the front ends (app/, lab/, python/) may
include any of the engine. This fails, naming each file and line, when a
quoted include crosses the layers the wrong way or names a folder that is not
a library (a front end's "lab/...", say).

Usage: check-layers.py [REPOSITORY]   (this one by default)
"""
import os
import re
import subprocess
import sys

GAME = {"game", "dungeon", "input", "rules"}
# Each engine folder and the folders its files may include, its own among
# them: the arrows of src/CMakeLists.txt.
LAYERS = {
    "base": {"base"},
    **{part: GAME for part in GAME},
    "platform": GAME | {"platform"},
    "recording": GAME | {"recording"},
    "grid": GAME | {"grid"},
    "bots": {"base", "grid", "bots"} | GAME,
    "solver": {"base", "grid", "solver"} | GAME,
    "env": {"base", "recording", "grid", "bots", "solver", "env"} | GAME,
}
ENGINE = set(LAYERS)
# The front ends: each may include the engine and its own files.
FRONT_ENDS = {"app": set(), "lab": {"lab"}, "python": set()}

SOURCE = re.compile(r"\.(c|cc|cpp|cxx|h|hh|hpp|hxx|inl|ipp|in)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def allowed_for(path):
    """The folders a file may include from, or None when it is not checked."""
    parts = path.split("/")
    if parts[0] == "src" and len(parts) > 2:
        return LAYERS.get(parts[1], set())  # a new folder must be given its layer
    if parts[0] in FRONT_ENDS:
        return ENGINE | FRONT_ENDS[parts[0]]
    return None


def tracked_sources(root):
    listed = subprocess.run(
        ["git", "-C", root, "ls-files", "--cached", "--others", "--exclude-standard", "--",
         "src", *FRONT_ENDS],
        capture_output=True, text=True, check=True).stdout.split("\n")
    return sorted({path for path in listed
                   if SOURCE.search(path) and os.path.isfile(os.path.join(root, path))})


def findings(root):
    found = []
    for path in tracked_sources(root):
        allowed = allowed_for(path)
        if allowed is None:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                included = match.group(1)
                folder = included.split("/")[0] if "/" in included else None
                if folder is None:
                    continue  # beside the file: pybind11's, or a generated one
                if folder not in allowed:
                    found.append(f"{path}:{number}: includes \"{included}\"")
    return found


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    sources = tracked_sources(root)
    if not sources:
        print("layers: no sources found", file=sys.stderr)
        return 1
    found = findings(root)
    for line in found:
        print(line)
    if found:
        print("layers: an engine library includes only the ones below it "
              "(scripts/check-layers.py), and none includes a front end's files", file=sys.stderr)
        return 1
    print(f"layers: clean ({len(sources)} files)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
