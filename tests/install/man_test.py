#!/usr/bin/env python3
"""Holds the manual pages to what the programs say about themselves.

usage: man_test.py LAB MAN_DIR

In MAN_DIR/delve-lab.6, the section COMMANDS must have one subsection per
command that `LAB --help` lists, and no other; the items (.TP) of each
command's subsection must be exactly the options and operands that
`LAB COMMAND --help` lists (-h/--help, which every command takes, is
described once, under OPTIONS, with --version). Both pages must name the
version that `LAB --version` prints.
"""
import os
import re
import shlex
import subprocess
import sys

FAILURES = []
ALTERNATING = {".BI", ".BR", ".IB", ".IR", ".RB", ".RI"}


def check(ok, what):
    if not ok:
        FAILURES.append(what)
        print("FAIL:", what)


def plain(roff):
    """The text of a roff fragment, escapes resolved, fonts dropped."""
    for escape, char in (("\\-", "-"), ("\\e", "\\"), ("\\&", ""), ("\\(ti", "~"), ("\\(en", "-")):
        roff = roff.replace(escape, char)
    return re.sub(r"\\f[BIRP]", "", roff)


def macro_text(line):
    """What a font macro line such as `.BI \\-\\-seed " N"` prints."""
    name, _, rest = line.partition(" ")
    args = shlex.split(rest.replace("\\", "\\\\"))
    if name in ALTERNATING:
        return plain("".join(args))
    return plain(" ".join(args))


def read_page(path):
    """Sections and subsections of a page: {(SECTION, SUBSECTION): [lines]}."""
    parts = {}
    section = subsection = None
    with open(path, encoding="utf-8") as page:
        for line in page.read().splitlines():
            if line.startswith(".SH "):
                section, subsection = line[4:].strip('"'), None
            elif line.startswith(".SS "):
                subsection = line[4:].strip('"')
            parts.setdefault((section, subsection), []).append(line)
    return parts


def items(lines):
    """The labels of the .TP items among `lines`, outermost level only."""
    labels = []
    depth = 0
    for i, line in enumerate(lines):
        if line.startswith(".RS"):
            depth += 1
        elif line.startswith(".RE"):
            depth -= 1
        elif line.startswith(".TP") and depth == 0:
            labels.append(macro_text(lines[i + 1]))
    return labels


def help_labels(text):
    """The labels of the Options: list of a --help, without -h/--help."""
    lines = text.splitlines()
    labels = []
    for line in lines[lines.index("Options:") + 1:]:
        if not line.strip():
            break
        if line.startswith("  ") and not line.startswith("   "):
            label = re.split(r"\s{2,}", line.strip())[0]
            if label != "-h, --help":
                labels.append(label)
    return labels


def output(*command):
    return subprocess.run(command, stdout=subprocess.PIPE, text=True, check=True).stdout


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    lab, man_dir = sys.argv[1], sys.argv[2]
    version = output(lab, "--version").split()[-1]

    for page in ("delve.6", "delve-lab.6"):
        with open(os.path.join(man_dir, page), encoding="utf-8") as f:
            th = next(line for line in f if line.startswith(".TH "))
        check(f'"delve {version}"' in th, f"{page}: .TH should name delve {version}: {th.strip()}")

    parts = read_page(os.path.join(man_dir, "delve-lab.6"))
    top = output(lab, "--help").splitlines()
    commands = []
    for line in top[top.index("Commands:") + 1:]:
        if not line.strip():
            break
        commands.append(line.split()[0])
    documented = [sub for (section, sub) in parts if section == "COMMANDS" and sub]
    check(sorted(documented) == sorted(commands),
          f"delve-lab.6 documents the commands {documented}, --help lists {commands}")
    check(items(parts.get(("OPTIONS", None), [])) == ["-h, --help", "--version"],
          "delve-lab.6 OPTIONS should list -h, --help and --version")

    for command in commands:
        want = help_labels(output(lab, command, "--help"))
        have = items(parts.get(("COMMANDS", command), []))
        check(sorted(have) == sorted(want),
              f"delve-lab.6, {command}: items {have}, --help lists {want}")

    print(f"{len(commands)} commands checked,", "ok" if not FAILURES else f"{len(FAILURES)} failures")
    sys.exit(1 if FAILURES else 0)


if __name__ == "__main__":
    main()
