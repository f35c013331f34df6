#!/usr/bin/env python3
"""Runs the examples of the README and docs/, and checks their links.

usage: docs_check.py [--root DIR] [--build DIR] [--build-python DIR]
                     [--python EXE] [--links-only] [FILE...]

FILE defaults to README.md and docs/*.md under the root (this repository).
What a code block's fence says decides what happens to it (docs/testing.md,
"Marking a block"):

  sh          run by bash, line by line, stopping at the first failure; must exit 0
  console     `$ ` lines are commands; the lines after one are what it prints
              (stdout and stderr), `...` standing for any lines
  python      run by the Python interpreter; must exit 0
  pycon       `>>>` sessions, checked as doctests (ELLIPSIS)
  LANG skip=REASON   not run, counted under REASON
  other languages    shown only

Every block of a file runs in order in one scratch folder: a fresh copy of
the repository, with build/ and build-python/ linking to the builds given,
their delve and delve-lab first on PATH, python3 the interpreter given and
the module importable. Every relative link, image and heading anchor outside
code must exist. A failure is reported as FILE:LINE and what differed; the
run ends with the blocks each file ran and skipped, and exits 1 if any
failed.
"""
import argparse
import difflib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

SKIP_REASONS = {
    "terminal": "needs a keyboard and a real terminal",
    "browser": "needs a browser",
    "slow": "minutes of work",
    "install": "installs packages or changes the system",
    "windows": "needs Windows",
    "build": "builds the project: the test command does that itself",
    "fragment": "a part of a program, not a whole one",
}
RUN_LANGUAGES = ("sh", "console", "python", "pycon")
BLOCK_SECONDS = 300
HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_ROOT = os.path.dirname(os.path.dirname(HERE))

FENCE = re.compile(r"^(\s*)(`{3,}|~{3,})(.*)$")


class Block:
    def __init__(self, path, line, language, marks, lines, closed):
        self.path = path          # relative to the root
        self.line = line          # of the opening fence, 1-based
        self.language = language
        self.marks = marks        # the words after the language
        self.lines = lines        # the content, indentation of the fence removed
        self.closed = closed      # False when the file ends inside the block

    def where(self, offset=0):
        """FILE:LINE of the fence (offset 0) or of the block's line `offset`."""
        return f"{self.path}:{self.line + offset}"


# ---------------------------------------------------------------- parsing

def parse(path, text):
    """The fenced blocks of a Markdown file, and its lines outside them (with
    None in place of each line inside a block, so that numbers still match)."""
    blocks, prose = [], []
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        match = FENCE.match(lines[i])
        if not match or (match.group(2)[0] == "`" and "`" in match.group(3)):
            prose.append(lines[i])
            i += 1
            continue
        indent, fence, info = len(match.group(1)), match.group(2), match.group(3).split()
        start, body = i, []
        i += 1
        while i < len(lines):
            close = FENCE.match(lines[i])
            if close and close.group(2)[0] == fence[0] and len(close.group(2)) >= len(fence) \
                    and not close.group(3).strip():
                break
            line = lines[i]
            body.append(line[min(indent, len(line) - len(line.lstrip(" "))):])
            i += 1
        language = info[0] if info else ""
        blocks.append(Block(path, start + 1, language, info[1:], body, i < len(lines)))
        prose.extend([None] * (i + 1 - start))
        i += 1
    return blocks, prose[:len(lines)]


def skip_reason(block):
    """The block's skip reason, None when it runs; raises ValueError for a
    mark the test does not know."""
    reason = None
    for mark in block.marks:
        if not mark.startswith("skip="):
            raise ValueError(f"unknown mark {mark!r} after the language: the only mark is "
                             f"skip=REASON")
        reason = mark[len("skip="):]
        if reason not in SKIP_REASONS:
            raise ValueError(f"unknown skip reason {reason!r}: the reasons are "
                             + ", ".join(SKIP_REASONS))
    return reason


# ---------------------------------------------------------------- links

def slug(heading):
    """A heading's anchor, as GitHub makes it."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading)  # a link: its text
    text = re.sub(r"<[^>]+>", "", text).strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(prose):
    seen, result = {}, set()
    for line in prose:
        if line is None:
            continue
        match = re.match(r"^ {0,3}(#{1,6})\s+(.*?)\s*#*\s*$", line)
        if match:
            base = slug(match.group(2))
            count = seen.get(base, 0)
            seen[base] = count + 1
            result.add(base if count == 0 else f"{base}-{count}")
    return result


LINK = re.compile(r"!?\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$")
HTML = re.compile(r"<(?:img|a)\b[^>]*?\b(?:src|href)=\"([^\"]+)\"", re.IGNORECASE)
CODE_SPAN = re.compile(r"(`+)(.+?)\1")


def link_targets(prose):
    """(line number, target) of every link, image and reference outside code."""
    for number, line in enumerate(prose, 1):
        if line is None:
            continue
        line = CODE_SPAN.sub(lambda m: " " * len(m.group(0)), line)
        found = [m.group(1) for m in LINK.finditer(line)] + \
                [m.group(1) for m in HTML.finditer(line)]
        reference = REFERENCE.match(line)
        if reference:
            found.append(reference.group(1))
        for target in found:
            yield number, target


def check_links(root, path, prose, anchors_of):
    """Failures (FILE:LINE: message) for the file's relative links."""
    failures, count = [], 0
    for number, target in link_targets(prose):
        if re.match(r"^[a-zA-Z][a-zA-Z0-9+.-]*:|^//", target):
            continue  # an address on the web, or mail
        count += 1
        file_part, _, anchor = target.partition("#")
        if file_part:
            resolved = os.path.normpath(os.path.join(os.path.dirname(path), file_part))
            if resolved.startswith(".."):
                failures.append(f"{path}:{number}: the link {target!r} leaves the repository")
                continue
            if not os.path.exists(os.path.join(root, resolved)):
                failures.append(f"{path}:{number}: the link {target!r}: no file {resolved}")
                continue
        else:
            resolved = path
        if anchor and resolved.endswith(".md"):
            if anchor not in anchors_of(resolved):
                failures.append(f"{path}:{number}: the link {target!r}: {resolved} has no "
                                f"heading whose anchor is #{anchor}")
    return failures, count


# ---------------------------------------------------------------- the scratch folder

def repository_files(root):
    listed = subprocess.run(
        ["git", "-C", root, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
        capture_output=True)
    if listed.returncode == 0:
        return [name for name in listed.stdout.decode().split("\0") if name]
    files = []
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = [d for d in subfolders
                         if d not in (".git", "node_modules") and not d.startswith("build")]
        files += [os.path.relpath(os.path.join(folder, n), root) for n in names]
    return files


class Scratch:
    """A folder for one file's blocks: a copy of the repository, the builds
    linked in, and a bin folder for PATH."""

    def __init__(self, root, files, options):
        self.top = tempfile.mkdtemp(prefix="docs-check-")
        self.work = os.path.join(self.top, "work")
        for name in files:
            source = os.path.join(root, name)
            if os.path.isfile(source) or os.path.islink(source):
                target = os.path.join(self.work, name)
                os.makedirs(os.path.dirname(target), exist_ok=True)
                shutil.copy2(source, target, follow_symlinks=False)
        os.makedirs(self.work, exist_ok=True)
        bin_dir = os.path.join(self.top, "bin")
        os.makedirs(bin_dir)
        os.makedirs(os.path.join(self.top, "home"))
        os.symlink(options.python, os.path.join(bin_dir, "python3"))
        if options.build:
            for program in ("delve", "delve-lab"):
                if os.path.exists(os.path.join(options.build, program)):
                    os.symlink(os.path.join(options.build, program), os.path.join(bin_dir, program))
            os.symlink(options.build, os.path.join(self.work, "build"))
        env = dict(os.environ)
        env.update(PATH=bin_dir + os.pathsep + env.get("PATH", ""),
                   HOME=os.path.join(self.top, "home"), LC_ALL="C.UTF-8",
                   PYTHONDONTWRITEBYTECODE="1")
        env.pop("PYTHONHOME", None)
        if options.build_python:
            os.symlink(options.build_python, os.path.join(self.work, "build-python"))
            env["PYTHONPATH"] = os.path.join(options.build_python, "python")
        self.env = env
        self.python = options.python

    def run(self, argv, **kwargs):
        """Runs a process in the folder; returns (status, output). A process
        that outlives BLOCK_SECONDS is stopped, with its children."""
        process = subprocess.Popen(argv, cwd=self.work, env=self.env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   start_new_session=True, **kwargs)
        try:
            output, _ = process.communicate(timeout=BLOCK_SECONDS)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            output, _ = process.communicate()
            return None, output.decode(errors="replace")
        return process.returncode, output.decode(errors="replace")

    def close(self):
        shutil.rmtree(self.top, ignore_errors=True)


# ---------------------------------------------------------------- running blocks

def tail(output, lines=20):
    kept = output.rstrip("\n").split("\n")[-lines:]
    return "".join(f"    | {line}\n" for line in kept) if output.strip() else "    (no output)\n"


def status_text(status):
    return f"took more than {BLOCK_SECONDS} s" if status is None else f"ended with status {status}"


def run_sh(block, scratch):
    failed_line = os.path.join(scratch.top, "failed-line")
    if os.path.exists(failed_line):
        os.remove(failed_line)
    header = [f"trap 'echo \"$LINENO\" > {failed_line}' ERR", "set -eE"]
    script = os.path.join(scratch.top, "block.sh")
    with open(script, "w") as out:
        out.write("\n".join(header + block.lines) + "\n")
    status, output = scratch.run(["bash", script])
    if status == 0:
        return []
    offset = 0
    if os.path.exists(failed_line):
        with open(failed_line) as f:
            offset = int(f.read().strip() or 0) - len(header)
    offset = offset if 1 <= offset <= len(block.lines) else 0
    what = block.lines[offset - 1].strip() if offset else "the block"
    return [f"{block.where(offset)}: {what!r} {status_text(status)}; its output ends:\n"
            + tail(output)]


def console_commands(block):
    """(offset of the command's line, command, expected lines) of each `$ ` line."""
    commands = []
    offset = 0
    while offset < len(block.lines):
        line = block.lines[offset]
        offset += 1
        if not line.startswith("$ "):
            if line.strip() and not commands:
                raise ValueError("a console block starts with a command: `$ `")
            if commands:
                commands[-1][2].append(line)
            continue
        command, start = line[2:], offset
        while command.endswith("\\") and offset < len(block.lines):
            command = command[:-1] + "\n" + block.lines[offset]
            offset += 1
        commands.append((start, command, []))
    if not commands:
        raise ValueError("a console block with no command (`$ `)")
    return commands


def matches(expected, actual):
    """Whether the lines match, `...` standing for any number of lines."""
    memo = {}

    def match(i, j):
        if (i, j) not in memo:
            if i == len(expected):
                memo[i, j] = j == len(actual)
            elif expected[i] == "...":
                memo[i, j] = match(i + 1, j) or (j < len(actual) and match(i, j + 1))
            else:
                memo[i, j] = j < len(actual) and expected[i] == actual[j] and match(i + 1, j + 1)
        return memo[i, j]

    return match(0, 0)


def comparable(lines):
    lines = [line.rstrip() for line in lines]
    while lines and not lines[-1]:
        lines.pop()
    return lines


def run_console(block, scratch):
    failures = []
    for offset, command, expected in console_commands(block):
        status, output = scratch.run(["bash", "-c", command])
        want, got = comparable(expected), comparable(output.split("\n"))
        if status is None:
            failures.append(f"{block.where(offset)}: {command!r} {status_text(status)}")
        elif not matches(want, got):
            diff = difflib.unified_diff(want, got, "shown in the docs", "printed", lineterm="", n=2)
            failures.append(f"{block.where(offset)}: {command!r} printed otherwise "
                            f"({status_text(status)}):\n"
                            + "".join(f"    {line}\n" for line in diff))
    return failures


def run_python(block, scratch):
    script = os.path.join(scratch.top, "block.py")
    with open(script, "w") as out:
        out.write("\n".join(block.lines) + "\n")
    status, output = scratch.run([scratch.python, script])
    if status == 0:
        return []
    pattern = re.compile(r'File "' + re.escape(script) + r'", line (\d+)')
    lines = pattern.findall(output)
    offset = int(lines[-1]) if lines else 0
    # The traceback names the block's lines as the file's.
    output = pattern.sub(lambda m: f'File "{block.path}", line {block.line + int(m.group(1))}',
                         output)
    return [f"{block.where(offset)}: the Python block {status_text(status)}:\n" + tail(output)]


PYCON_RUNNER = r"""
import doctest, sys, traceback
text, where, first = open(sys.argv[1]).read(), sys.argv[2], int(sys.argv[3])
class Runner(doctest.DocTestRunner):
    def report_failure(self, out, test, example, got):
        out(f"{where}:{first + example.lineno}: {example.source.strip()!r} printed otherwise:\n"
            + "".join(f"    expected | {l}\n" for l in example.want.splitlines())
            + "".join(f"    printed  | {l}\n" for l in got.splitlines()))
    def report_unexpected_exception(self, out, test, example, exc_info):
        out(f"{where}:{first + example.lineno}: {example.source.strip()!r} raised:\n"
            + "".join(f"    | {l}\n" for l in
                      "".join(traceback.format_exception_only(*exc_info[:2])).splitlines()))
test = doctest.DocTestParser().get_doctest(text, {"__name__": "__main__"}, where, where, 0)
runner = Runner(optionflags=doctest.ELLIPSIS)
runner.run(test, out=sys.stdout.write)
sys.exit(1 if runner.failures else 0)
"""


def run_pycon(block, scratch):
    session = os.path.join(scratch.top, "block.pycon")
    with open(session, "w") as out:
        out.write("\n".join(block.lines) + "\n")
    status, output = scratch.run([scratch.python, "-c", PYCON_RUNNER, session, block.path,
                                  str(block.line + 1)])
    if status == 0:
        return []
    if status == 1 and output.startswith(block.path + ":"):
        return [part if part.endswith("\n") else part + "\n"
                for part in re.split(r"\n(?=" + re.escape(block.path) + r":\d+: )", output.strip())]
    return [f"{block.where()}: the session {status_text(status)}:\n" + tail(output)]


RUNNERS = {"sh": run_sh, "console": run_console, "python": run_python, "pycon": run_pycon}


# ---------------------------------------------------------------- the whole run

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("files", nargs="*", metavar="FILE")
    parser.add_argument("--root", default=DEFAULT_ROOT, help="the repository (default: this one)")
    parser.add_argument("--build", help="a build with delve and delve-lab (preset test)")
    parser.add_argument("--build-python", help="a build of the Python module (preset python)")
    parser.add_argument("--python", default="/usr/bin/python3",
                        help="the Python that runs the python and pycon blocks")
    parser.add_argument("--links-only", action="store_true", help="check the links, run nothing")
    options = parser.parse_args()
    root = os.path.abspath(options.root)
    for name in ("build", "build_python"):
        value = getattr(options, name)
        if value:
            if not os.path.isdir(value):
                parser.error(f"--{name.replace('_', '-')} {value}: no such folder")
            setattr(options, name, os.path.abspath(value))
    files = options.files or ["README.md"] + sorted(
        os.path.join("docs", name) for name in os.listdir(os.path.join(root, "docs"))
        if name.endswith(".md"))
    files = [os.path.relpath(os.path.join(root, f), root) if not os.path.isabs(f)
             else os.path.relpath(f, root) for f in files]

    parsed = {}

    def load(path):
        if path not in parsed:
            with open(os.path.join(root, path), encoding="utf-8") as f:
                parsed[path] = parse(path, f.read())
        return parsed[path]

    heading_cache = {}

    def anchors_of(path):
        if path not in heading_cache:
            heading_cache[path] = anchors(load(path)[1])
        return heading_cache[path]

    failures, report, by_reason = [], [], {}
    ran_total = links_total = 0
    repository = None if options.links_only else repository_files(root)
    for path in files:
        if not os.path.isfile(os.path.join(root, path)):
            failures.append(f"{path}: no such file")
            continue
        blocks, prose = load(path)
        link_failures, count = check_links(root, path, prose, anchors_of)
        for failure in link_failures:
            print(failure, flush=True)
        failures += link_failures
        links_total += count
        ran, skipped = [], []
        scratch = None
        try:
            for block in blocks:
                problem = None
                if not block.closed:
                    problem = "a code block that is never closed: the rest of the file is in it"
                elif not block.language:
                    problem = ("a code block with no language: name one "
                               "(sh, console, python, pycon, text, ...)")
                if problem:
                    print(f"{block.where()}: {problem}", flush=True)
                    failures.append(f"{block.where()}: {problem}")
                    continue
                try:
                    reason = skip_reason(block) if block.language in RUN_LANGUAGES or any(
                        mark.startswith("skip=") for mark in block.marks) else None
                    if reason:
                        skipped.append(f"{block.language} {block.line} ({reason})")
                        by_reason[reason] = by_reason.get(reason, 0) + 1
                    if reason or options.links_only or block.language not in RUN_LANGUAGES:
                        continue
                    if scratch is None:
                        scratch = Scratch(root, repository, options)
                    block_failures = RUNNERS[block.language](block, scratch)
                except ValueError as error:
                    block_failures = [f"{block.where()}: {error}"]
                for failure in block_failures:
                    print(failure, end="" if failure.endswith("\n") else "\n", flush=True)
                failures += block_failures
                ran.append(f"{block.language} {block.line}" + (" FAILED" if block_failures else ""))
        finally:
            if scratch is not None:
                scratch.close()
        ran_total += len(ran)
        if not options.links_only:
            report.append(f"{path}\n  ran      {', '.join(ran) or 'nothing'}\n"
                          f"  skipped  {', '.join(skipped) or 'nothing'}")

    if report:
        print("\n".join(report))
    skipped_total = sum(by_reason.values())
    if by_reason:
        print("skipped, by reason:")
        for reason in SKIP_REASONS:
            if reason in by_reason:
                print(f"  {reason:9} {by_reason[reason]:3}  {SKIP_REASONS[reason]}")
    if failures:
        print("failed:")
        for failure in failures:
            print("  " + failure.split("\n")[0])
    if options.links_only:
        print(f"docs: {links_total} links checked in {len(files)} files, "
              f"{len(failures)} failed")
    else:
        print(f"docs: {ran_total} blocks ran, {skipped_total} skipped, {links_total} links "
              f"checked, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
