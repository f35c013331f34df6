#!/usr/bin/env python3
"""Holds the manual pages to what the programs say about themselves.

usage: man_test.py LAB MAN_DIR

In MAN_DIR/delve-lab.6, the section COMMANDS must have one subsection per
command that `LAB --help` lists, and no other; the items (.TP) of each
command's subsection must be exactly the options and operands that
`LAB COMMAND --help` lists (-h/--help, which every command takes, is
described once, under OPTIONS, with --version). The exit statuses must be
those of the help too: the section EXIT STATUS, the table that `LAB --help`
shows, word for word; each command's list after "Exit status", the one its
--help shows. Both pages must name the version that `LAB --version` prints.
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


def text_of(line):
    """What a line of roff prints: a font macro's words, or the text itself."""
    return macro_text(line) if line.startswith(".") else plain(line)


def status_items(lines):
    """{status: text} of the .TP items of `lines` whose tag is a number, the
    text of each joined into one line."""
    found = {}
    for i, line in enumerate(lines):
        if line.startswith(".TP") and i + 1 < len(lines) and lines[i + 1].isdigit():
            body = []
            for more in lines[i + 2:]:
                if more.split(" ")[0] in (".TP", ".RE", ".RS", ".PP", ".SH", ".SS"):
                    break
                body.append(text_of(more))
            found[int(lines[i + 1])] = " ".join(" ".join(body).split())
    return found


def help_statuses(text):
    """{status: text} of the "  N  text" lines of a --help's Exit status
    section, each with its continuation lines."""
    lines = text.splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("Exit status"))
    found, status = {}, None
    for line in lines[start + 1:]:
        if not line.startswith("  "):
            break
        match = re.match(r"  (\d+)  (.*)", line)
        if match:
            status = int(match.group(1))
            found[status] = match.group(2).strip()
        elif status is not None:
            found[status] += " " + line.strip()
    return found


def command_statuses(lines):
    """The items of the list that follows "Exit status" in a command's
    subsection."""
    start = next((i for i, line in enumerate(lines) if line.startswith("Exit status")), None)
    if start is None:
        return {}
    end = next(i for i in range(start, len(lines)) if lines[i].startswith(".RE"))
    return status_items(lines[start:end])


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

    table = help_statuses("\n".join(top))
    documented = status_items(parts.get(("EXIT STATUS", None), []))
    check(table and documented == table,
          f"delve-lab.6 EXIT STATUS lists {documented}, --help shows {table}")

    for command in commands:
        text = output(lab, command, "--help")
        want = help_labels(text)
        lines = parts.get(("COMMANDS", command), [])
        have = items(lines)
        check(sorted(have) == sorted(want),
              f"delve-lab.6, {command}: items {have}, --help lists {want}")
        statuses = help_statuses(text)
        documented = command_statuses(lines)
        check(statuses and documented == statuses,
              f"delve-lab.6, {command}: exit statuses {documented}, --help lists {statuses}")

    print(f"{len(commands)} commands checked,", "ok" if not FAILURES else f"{len(FAILURES)} failures")
    sys.exit(1 if FAILURES else 0)


if __name__ == "__main__":
    main()
