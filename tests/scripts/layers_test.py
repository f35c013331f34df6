#!/usr/bin/env python3
"""The engine's layers are kept by the build: a copy of an engine file with
an include added is compiled with the very command the build used for the
original, and an include of a library the file's target does not link is
refused, by the compiler where it is spelled as an include normally is, and
by scripts/check-layers.py, which reads what the compiler read, where it is
spelled as a path around the include roots. The unchanged copy compiles and
passes, so a refusal is the include's doing.

Usage: layers_test.py BUILD_DIR CHECK_SCRIPT
"""
import importlib.machinery
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import types

GAME = "src/game/game/io.cpp"
SOLVER = "src/solver/solver/solver.cpp"
ENV = "src/env/env/batch.cpp"

# (file, line added at its top, who refuses it: "compiler", "check" or None
# for an include the layers allow, and what the refusal must name).
CASES = [
    (GAME, '#include "env/env.h"', "compiler", "env/env.h"),
    (GAME, "#include <env/env.h>", "compiler", "env/env.h"),
    (GAME, '  /* after a comment */ #  include "recording/format.h"', "compiler",
     "recording/format.h"),
    (SOLVER, '#include "bots/view.h"', "compiler", "bots/view.h"),  # siblings, not layers
    (GAME, '#include "game/../../env/env/env.h"', "compiler", "env/env.h"),
    (GAME, '#include "../../recording/recording/check.h"', "check",
     "a header of delve_recording"),
    (GAME, '#include "../../base/base/number_rule.h"', "check", "a header of delve_base"),
    (SOLVER, '#include "../../bots/bots/view.h"', "check", "a header of delve_bots"),
    (GAME, '#include "../../stray.h"', "check", "src/stray.h, which is in no library's"),
    (GAME, "", None, None),
    (ENV, '#include "bots/view.h"\n#include "solver/solver.h"\n#include "recording/replay.h"',
     None, None),
]


def load_check(script):
    loader = importlib.machinery.SourceFileLoader("check_layers", script)
    module = types.ModuleType(loader.name)
    loader.exec_module(module)
    return module


def compile_command(build, source_dir, path):
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as commands:
        for entry in json.load(commands):
            if os.path.realpath(entry["file"]) == os.path.realpath(os.path.join(source_dir, path)):
                return entry
    raise SystemExit(f"{path} is not in {build}/compile_commands.json: build it first")


def target_of(model, path):
    for name, target in model.targets.items():
        if any(source["path"] == path for source in target.get("sources", [])):
            return name
    raise SystemExit(f"no target compiles {path}")


def compile_copy(entry, source_dir, scratch, path, added):
    """Compiles the copy of `path` in `scratch` with `added` on top, as the
    build compiled the original; answers (status, messages, headers read)."""
    copy = os.path.join(scratch, path)
    with open(os.path.join(source_dir, path), encoding="utf-8") as original:
        text = original.read()
    with open(copy, "w", encoding="utf-8") as out:
        out.write(added + "\n" + text)
    words = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    args, skip = [], False
    for word in words:
        if skip:
            skip = False
            continue
        if word in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if word in ("-MD", "-MMD"):
            continue
        if os.path.realpath(word) == os.path.realpath(os.path.join(source_dir, path)):
            word = copy
        # The copy's include roots: the scratch tree's, not the real ones.
        word = word.replace(os.path.join(source_dir, "src"), os.path.join(scratch, "src"))
        args.append(word)
    depfile = os.path.join(scratch, "copy.d")
    args += ["-MD", "-MF", depfile, "-o", os.path.join(scratch, "copy.o")]
    run = subprocess.run(args, cwd=entry["directory"], capture_output=True, text=True,
                         timeout=300)
    return run, depfile


def main(build, script):
    check = load_check(script)
    model = check.Model(build)
    source_dir = model.source
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        shutil.copytree(os.path.join(source_dir, "src"), os.path.join(scratch, "src"))
        with open(os.path.join(scratch, "src", "stray.h"), "w", encoding="utf-8") as stray:
            stray.write("#pragma once\n")
        for path, added, refused_by, named in CASES:
            label = f"{path} with {added!r}"
            entry = compile_command(build, source_dir, path)
            run, depfile = compile_copy(entry, source_dir, scratch, path, added)
            compiled = run.returncode == 0
            found = []
            if compiled:
                # What the copy read, as if the real tree had read it.
                headers = [os.path.realpath(os.path.join(entry["directory"], h)).replace(
                    os.path.join(scratch, "src"), os.path.join(source_dir, "src"))
                    for h in check.read_depfile(depfile)]
                found = check.findings(model, target_of(model, path), path, headers)
            if refused_by == "compiler":
                if compiled:
                    failures.append(f"{label}: compiled, but its target does not link it")
                elif named not in run.stderr:
                    failures.append(f"{label}: refused, but not for {named}:\n{run.stderr}")
            elif refused_by == "check":
                if not compiled:
                    failures.append(f"{label}: the compiler refused it:\n{run.stderr}")
                elif not any(named in line for line in found):
                    failures.append(f"{label}: the check let it pass ({found})")
            else:
                if not compiled:
                    failures.append(f"{label}: allowed, but refused:\n{run.stderr}")
                elif found:
                    failures.append(f"{label}: allowed, but the check says {found}")
            print(f"{'FAIL' if failures and failures[-1].startswith(label) else 'ok  '} {label}: "
                  f"{'compiled' if compiled else 'refused by the compiler'}"
                  f"{', ' + found[0] if found else ''}")
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
