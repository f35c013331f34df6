#!/usr/bin/env python3
"""The engine's layers, checked on what the compiler read.

Each engine library (a target defined under src/) has an include root of its
own, src/LIBRARY/, and sees the roots of the libraries it links: the link
graph of the CMake build is the one definition of who may use whom. This
check reads that graph from CMake's file API and, for every object file of a
build, the headers its compiler read (the dependency files beside the
objects). It fails, naming the target, the source and the header, when:

- a file read a header of an engine library that its target does not link,
  whatever the include's spelling ("../../env/env/env.h" included);
- an engine library read a file of the project outside the engine (a front
  end's, a test's);
- a header of the engine lies under no library's root (a file put directly
  in src/, say).

Run it after a build: check-layers.py BUILD_DIR. With --table it prints the
engine's libraries and what each links instead, as docs/design.md shows them.
"""
import argparse
import fcntl
import json
import os
import subprocess
import sys

QUERY = os.path.join(".cmake", "api", "v1", "query", "codemodel-v2")
REPLY = os.path.join(".cmake", "api", "v1", "reply")


def under(path, root):
    return path == root or path.startswith(root.rstrip(os.sep) + os.sep)


class Model:
    """The targets of a build, their links and their include roots."""

    def __init__(self, build_dir):
        self.build = os.path.realpath(build_dir)
        index = self._reply_index()
        codemodel = self._read(index["reply"]["codemodel-v2"]["jsonFile"])
        self.source = os.path.realpath(codemodel["paths"]["source"])
        self.engine_dir = os.path.join(self.source, "src")
        configuration = codemodel["configurations"][0]
        self.targets = {}
        by_id = {}
        for entry in configuration["targets"]:
            target = self._read(entry["jsonFile"])
            by_id[target["id"]] = target["name"]
            self.targets[target["name"]] = target
        self.depends = {
            name: {by_id[d["id"]] for d in target.get("dependencies", [])}
            for name, target in self.targets.items()}
        # An engine library's own roots: the include folders it declares
        # itself, under src/ or under its own part of the build.
        self.engine = {}
        for name, target in self.targets.items():
            folder = os.path.join(self.source, target["paths"]["source"])
            if not under(folder, self.engine_dir) or folder == self.engine_dir:
                continue
            if target["type"] not in ("STATIC_LIBRARY", "SHARED_LIBRARY", "OBJECT_LIBRARY"):
                continue
            built = os.path.join(self.build, target["paths"]["build"])
            roots = {os.path.realpath(include["path"])
                     for group in target.get("compileGroups", [])
                     for include in group.get("includes", [])}
            self.engine[name] = sorted(root for root in roots
                                       if under(root, folder) or under(root, built))

    def _reply_index(self):
        index = self._latest_index()
        if index is None or "codemodel-v2" not in index.get("reply", {}):
            # Ask CMake for the code model: the query, then a configure of
            # the build as it stands (one at a time: tests may run at once).
            query = os.path.join(self.build, QUERY)
            os.makedirs(os.path.dirname(query), exist_ok=True)
            with open(query + ".lock", "w", encoding="utf-8") as lock:
                fcntl.flock(lock, fcntl.LOCK_EX)
                index = self._latest_index()
                if index is None or "codemodel-v2" not in index.get("reply", {}):
                    if not os.path.exists(query):
                        open(query, "w", encoding="utf-8").close()
                    subprocess.run(["cmake", self.build], check=True, stdout=subprocess.DEVNULL)
                    index = self._latest_index()
        if index is None or "codemodel-v2" not in index.get("reply", {}):
            raise OSError("CMake gave no code model")
        return index

    def _latest_index(self):
        reply = os.path.join(self.build, REPLY)
        names = sorted(n for n in os.listdir(reply) if n.startswith("index-")) \
            if os.path.isdir(reply) else []
        return self._read(names[-1]) if names else None

    def _read(self, name):
        with open(os.path.join(self.build, REPLY, name), encoding="utf-8") as reply:
            return json.load(reply)

    def links(self, name):
        """Every target `name` depends on, near or far."""
        seen, stack = set(), [name]
        while stack:
            for dependency in self.depends.get(stack.pop(), ()):
                if dependency not in seen:
                    seen.add(dependency)
                    stack.append(dependency)
        return seen

    def owner(self, header):
        """The engine library whose root holds `header`, or None."""
        for name, roots in self.engine.items():
            if any(under(header, root) for root in roots):
                return name
        return None

    def is_engine_file(self, path):
        return under(path, self.engine_dir) or self.owner(path) is not None

    def is_project_file(self, path):
        return (under(path, self.source) or under(path, self.build)) and \
            not under(path, os.path.join(self.source, "third_party"))


def read_depfile(path):
    """The files a dependency file names, the object itself left out."""
    with open(path, encoding="utf-8", errors="replace") as depfile:
        text = depfile.read().replace("\\\n", " ")
    names, word, escaped = [], "", False
    _, _, rest = text.partition(": ")
    for char in rest:
        if escaped:
            word += char
            escaped = False
        elif char == "\\":
            escaped = True
        elif char.isspace():
            if word:
                names.append(word)
            word = ""
        else:
            word += char
    if word:
        names.append(word)
    return names


def findings(model, target, source, headers, directory=None):
    """What is wrong with `source` of `target` having read `headers`."""
    allowed = {name for name in model.links(target) | {target} if name in model.engine}
    found = []
    for header in headers:
        path = os.path.realpath(os.path.join(directory or model.build, header))
        if path == os.path.realpath(os.path.join(model.source, source)):
            continue
        if not model.is_project_file(path):
            continue  # the system's, or a vendored library's
        owner = model.owner(path)
        shown = os.path.relpath(path, model.source)
        if model.is_engine_file(path) and owner is None:
            found.append(f"{target}: {source} reads {shown}, which is in no library's "
                         f"include root")
        elif owner is not None and owner not in allowed:
            found.append(f"{target}: {source} reads {shown}, a header of {owner}, "
                         f"which {target} does not link")
        elif owner is None and target in model.engine:
            found.append(f"{target}: {source} reads {shown}, which is outside the engine")
    return found


def depfiles(model):
    """(target, source, dependency file) for every object of the build,
    found beside the objects."""
    for name, target in model.targets.items():
        folder = os.path.join(model.build, target["paths"]["build"], "CMakeFiles", f"{name}.dir")
        wanted = {}
        for source in target.get("sources", []):
            if "compileGroupIndex" in source:
                wanted[os.path.realpath(os.path.join(model.source, source["path"]))] = \
                    source["path"]
        if not os.path.isdir(folder):
            continue
        for directory, _, files in os.walk(folder):
            for file in files:
                if file.endswith(".o.d") or file.endswith(".obj.d"):
                    yield name, os.path.join(directory, file), wanted, \
                        os.path.join(model.build, target["paths"]["build"])


def table(model):
    rows = []
    for name in sorted(model.engine, key=lambda n: (len(model.links(n)), n)):
        below = sorted(n for n in model.links(name) if n in model.engine)
        roots = ", ".join(os.path.relpath(r, model.source) + "/" for r in model.engine[name]
                          if under(r, model.engine_dir))
        rows.append(f"| `{name}` | {roots} | {', '.join(f'`{n}`' for n in below) or '-'} |")
    return "\n".join(["| library | include root | links, near or far |", "|---|---|---|", *rows])


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", help="a configured and built CMake build folder")
    parser.add_argument("--table", action="store_true",
                        help="print the engine's libraries and their links, and stop")
    parser.add_argument("--doc", metavar="FILE",
                        help="also check that FILE shows the --table as it is")
    args = parser.parse_args(argv[1:])
    try:
        model = Model(args.build)
    except (OSError, KeyError, subprocess.CalledProcessError) as error:
        print(f"check-layers: cannot read the build in {args.build}: {error}", file=sys.stderr)
        return 2
    if args.table:
        print(table(model))
        return 0
    if not model.engine:
        print("check-layers: no engine library in the build", file=sys.stderr)
        return 2
    found, objects = [], 0
    for target, depfile, wanted, directory in depfiles(model):
        headers = read_depfile(depfile)
        paths = [os.path.realpath(os.path.join(directory, h)) for h in headers]
        source = next((wanted[p] for p in paths if p in wanted),
                      os.path.relpath(depfile, model.build))
        objects += 1
        found += findings(model, target, source, headers, directory)
    if args.doc:
        with open(args.doc, encoding="utf-8") as doc:
            if table(model) not in doc.read():
                found.append(f"{args.doc}: its table of the libraries is not the build's; "
                             f"check-layers.py {args.build} --table prints it:\n{table(model)}")
    for line in found:
        print(line)
    if found:
        print("check-layers: a library reads only its own headers and those of the libraries "
              "it links (target_link_libraries)", file=sys.stderr)
        return 1
    if objects == 0:
        print(f"check-layers: no dependency files in {args.build}: build it first",
              file=sys.stderr)
        return 2
    print(f"layers: clean ({objects} objects of {len(model.targets)} targets, "
          f"{len(model.engine)} engine libraries)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
