#!/usr/bin/env python3
"""Checks the bash completion of delve-lab against delve-lab's own help.

usage: completion_test.py LAB COMPLETION_SCRIPT

The commands it offers must be those `LAB --help` lists; for every command,
the options it offers must be those `LAB COMMAND --help` lists, and each
option's value must complete as the help names it: a choice such as
won|died to its words, NAME for --bot to the bots the help lists, FILE to
files, DIR to folders only, a number to nothing. Both "--opt value" and
"--opt=value", and operands after "--", are tried. Runs bash itself, with
the script sourced, in a scratch folder with a file and a folder in it.
"""
import datetime
import os
import re
import subprocess
import sys
import tempfile

FAILURES = []


def check(ok, what):
    if not ok:
        FAILURES.append(what)
        print("FAIL:", what)


def run_help(lab, *command):
    run = subprocess.run([lab, *command, "--help"], stdout=subprocess.PIPE, text=True, check=True)
    return run.stdout


def section(text, title):
    """The indented lines under a heading such as "Options:"."""
    lines = text.splitlines()
    start = lines.index(title) + 1
    body = []
    for line in lines[start:]:
        if not line.strip():
            break
        body.append(line)
    return body


def complete(script, folder, words, wordbreak_equals=True):
    """What the completion offers for `words`, the last one being completed."""
    program = (
        'source "$1"; shift\n'
        + ("" if wordbreak_equals else "COMP_WORDBREAKS=${COMP_WORDBREAKS//=/}\n")
        + 'COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=()\n'
        + '_delve_lab\n'
        + 'printf "%s\\n" "${COMPREPLY[@]}"\n'
    )
    run = subprocess.run(["bash", "-c", program, "bash", script, *words], cwd=folder,
                         stdout=subprocess.PIPE, text=True, check=True)
    return set(line for line in run.stdout.split("\n") if line)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    lab, script = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    folder = tempfile.mkdtemp(prefix="delve-completion-")
    open(os.path.join(folder, "game.rec"), "w").close()
    open(os.path.join(folder, "-x.rec"), "w").close()
    os.mkdir(os.path.join(folder, "kept"))
    files = {"game.rec", "-x.rec", "kept"}

    top = run_help(lab)
    commands = [line.split()[0] for line in section(top, "Commands:")]
    top_options = set()
    for line in section(top, "Options:"):
        top_options.update(re.findall(r"(?<!\S)--?[a-z][a-z-]*", line.split("  ")[1]))
    offered = complete(script, folder, ["delve-lab", ""])
    check(offered == set(commands) | top_options,
          f"delve-lab <TAB>: {sorted(offered)}, --help lists {commands} {sorted(top_options)}")
    check(complete(script, folder, ["delve-lab", "no-such", "-"]) == set(),
          "an unknown command completes to nothing")

    for command in commands:
        text = run_help(lab, command)
        options = {}  # name -> the value's name, or None
        operands = []
        for line in section(text, "Options:"):
            if not line.startswith("  ") or line.startswith("   "):
                continue  # a wrapped help line
            label = re.split(r"\s{2,}", line.strip())[0]
            for part in label.split(", "):
                name, _, value = part.partition(" ")
                if name.startswith("-"):
                    options[name] = value or None
                else:
                    operands.append(name)
        offered = complete(script, folder, ["delve-lab", command, "-"])
        check(offered == set(options),
              f"{command} -<TAB>: {sorted(offered)}, --help lists {sorted(options)}")

        for name, value in options.items():
            if value is None:
                continue
            if "|" in value:
                want = set(value.split("|"))
            elif name == "--bot":
                want = {line.split()[0] for line in section(text, "Bots:")}
            elif value == "FILE":
                want = files
            elif value == "DIR":
                want = {"kept"}
            else:
                want = None  # a number
            spaced = complete(script, folder, ["delve-lab", command, name, ""])
            joined = complete(script, folder, ["delve-lab", command, name, "=", ""])
            whole = complete(script, folder, ["delve-lab", command, name + "="], False)
            if want is None:
                check(not (spaced & files), f"{command} {name} <TAB> offers files: {sorted(spaced)}")
                continue
            check(spaced == want, f"{command} {name} <TAB>: {sorted(spaced)}, want {sorted(want)}")
            check(joined == want, f"{command} {name}=<TAB>: {sorted(joined)}, want {sorted(want)}")
            if value != "FILE" and value != "DIR":
                check(whole == {name + "=" + word for word in want},
                      f"{command} {name}=<TAB> without '=' as a word break: {sorted(whole)}")

        # play's DATE (with --daily) is a date, today's offered; other operands are files.
        if "DATE" in operands:
            operands.remove("DATE")
            today = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")
            offered = complete(script, folder, ["delve-lab", command, "--daily", ""])
            check(offered == {today}, f"{command} --daily <TAB>: {sorted(offered)}, want {today}")
        if operands:
            check(complete(script, folder, ["delve-lab", command, ""]) == files,
                  f"{command} <TAB> should offer files for {operands}")
            check(complete(script, folder, ["delve-lab", command, "--", "-"]) == {"-x.rec"},
                  f"{command} -- -<TAB> should offer the file -x.rec")
        else:
            check(complete(script, folder, ["delve-lab", command, ""]) == set(options),
                  f"{command} <TAB> should offer the options")

    print(f"{len(commands)} commands checked,", "ok" if not FAILURES else f"{len(FAILURES)} failures")
    sys.exit(1 if FAILURES else 0)


if __name__ == "__main__":
    main()
