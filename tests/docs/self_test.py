#!/usr/bin/env python3
"""The docs check on scratch Markdown files: a good file passes and lists
what it ran and skipped; each way an example can stop working fails with
the file and the line of the fault.

usage: self_test.py DOCS_CHECK
"""
import os
import subprocess
import sys
import tempfile

GOOD = """# A good file

See [the other file](other.md#a-heading-with-code), [this one](#a-good-file)
and `[not a link](nowhere.md)` in code.

```sh
echo hello > greeting.txt
```

```console
$ cat greeting.txt
hello
$ printf 'one\\ntwo\\nthree\\n'
one
...
three
```

```python
print(open("greeting.txt").read())
```

```pycon
>>> 6 * 7
42
>>> list(range(20))
[0, 1, ...]
```

```sh skip=terminal
read -r answer
```

```text
$ this is shown only
```
"""

OTHER = """# Other

## A heading with `code`
"""

# name, the file, the line the failure names, a phrase of its message
BAD = [
    ("wrong output", "# x\n\n```console\n$ echo one\none\n$ echo two\nthree\n```\n", 6,
     "printed otherwise"),
    ("failing command", "# x\n\n```sh\ntrue\nfalse\ntrue\n```\n", 5, "ended with status 1"),
    ("unknown skip reason", "# x\n\n```sh skip=later\ntrue\n```\n", 3,
     "unknown skip reason 'later'"),
    ("broken link", "# x\n\nText\nand [a link](missing.md).\n", 4, "no file missing.md"),
    ("broken anchor", "# x\n\n[a link](other.md#no-such-heading)\n", 3, "no heading"),
    ("failing python", "# x\n\n```python\nx = 1\nraise SystemExit(x)\n```\n", 3,
     "ended with status 1"),
    ("python error", "# x\n\n```python\nx = 1\nprint(1 / 0)\n```\n", 5, "ZeroDivisionError"),
    ("wrong doctest", "# x\n\n```pycon\n>>> 1 + 1\n2\n>>> 2 + 2\n5\n```\n", 6,
     "printed otherwise"),
    ("no language", "# x\n\n```\nls\n```\n", 3, "no language"),
    ("unclosed block", "# x\n\n```sh\ntrue\n\n## More\n", 3, "never closed"),
]


def check(docs_check, root, name):
    return subprocess.run([sys.executable, docs_check, "--root", root, name],
                          capture_output=True, text=True)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    docs_check = os.path.abspath(sys.argv[1])
    failures = 0
    with tempfile.TemporaryDirectory() as root:
        with open(os.path.join(root, "other.md"), "w") as f:
            f.write(OTHER)
        with open(os.path.join(root, "good.md"), "w") as f:
            f.write(GOOD)
        result = check(docs_check, root, "good.md")
        want = ["ran      sh 6, console 10, python 19, pycon 23",
                "skipped  sh 30 (terminal)", "terminal    1",
                "docs: 4 blocks ran, 1 skipped, 2 links checked, 0 failed"]
        missing = [line for line in want if line not in result.stdout]
        if result.returncode != 0 or missing:
            failures += 1
            print(f"FAIL good file: status {result.returncode}, missing {missing}\n"
                  f"{result.stdout}{result.stderr}")
        for name, text, line, phrase in BAD:
            path = name.replace(" ", "-") + ".md"
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
            result = check(docs_check, root, path)
            where = f"{path}:{line}:"
            named = any(out.startswith(where) for out in result.stdout.splitlines())
            if result.returncode != 1 or not named or phrase not in result.stdout:
                failures += 1
                print(f"FAIL {name}: want status 1 and {where} ... {phrase!r}; "
                      f"got status {result.returncode}:\n{result.stdout}{result.stderr}")
    print(f"docs self-test: {1 + len(BAD) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
