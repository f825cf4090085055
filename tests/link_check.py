#!/usr/bin/env python3
"""Checks that no target links another that links it back, in two ways:

- the targets' link graph as CMake itself draws it (cmake --graphviz on a fresh configure);
- the calls between the static libraries as their symbols show them (nm): a library that calls a
  function only another library defines depends on that one, whatever the targets declare. A
  circle there links only while each library happens to be listed again after the other.

Usage: link_check.py --source SRC --work DIR [--cmake CMAKE] [--generator G] [ARCHIVE...] prints every circle and
exits 1 when there is one; link_check.py --self-test checks that circles of both kinds are found."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from layering_check import cycles  # noqa: E402  (the same circle finder for folders and links)

NODE = re.compile(r'^\s*"(node\d+)" \[ label = "([^"]+)"')
EDGE = re.compile(r'^\s*"(node\d+)" -> "(node\d+)"')
# Symbols a library defines for the others: functions and data, not the weak ones (inline
# functions and templates) that every library that uses them carries.
STRONG = set("TDBR")


def graphviz_edges(text):
    names, edges = {}, {}
    for line in text.splitlines():
        if m := NODE.match(line):
            names[m[1]] = m[2]
        elif m := EDGE.match(line):
            edges.setdefault(m[1], set()).add(m[2])
    # An edge from a target to itself links nothing to anything else.
    return {names[a]: {names[b] for b in bs if b != a} for a, bs in edges.items()}


def target_graph(cmake, generator, source, work):
    # A configure of its own each time, whatever an earlier one in the same place was configured with.
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    dot = os.path.join(work, "targets.dot")
    subprocess.run([cmake, "-S", source, "-B", work, "-G", generator, f"--graphviz={dot}"], check=True,
                   stdout=subprocess.DEVNULL)
    with open(dot, encoding="utf-8") as f:
        return graphviz_edges(f.read())


def symbols(archive, *flags):
    out = subprocess.run(["nm", "--format=posix", *flags, archive], check=True, capture_output=True,
                         text=True).stdout
    for line in out.splitlines():
        fields = line.split()
        # "archive[member]:" headers have one field; symbol lines are "name type [value size]".
        if len(fields) >= 2:
            yield fields[0], fields[1]


def symbol_graph(archives):
    defined = {a: {name for name, kind in symbols(a, "--defined-only") if kind in STRONG} for a in archives}
    edges = {}
    for a in archives:
        wanted = {name for name, kind in symbols(a, "--undefined-only")} - defined[a]
        for b in archives:
            if b != a and wanted & defined[b]:
                edges.setdefault(os.path.basename(a), set()).add(os.path.basename(b))
    return edges


def self_test():
    failures = []
    # The graph CMake drew of a core and a backend that linked each other, and of one that does not.
    dot = '''digraph "x" {
    "node0" [ label = "demo", shape = egg ];
    "node1" [ label = "core", shape = octagon ];
    "node2" [ label = "system", shape = octagon ];
    "node0" -> "node1"  // demo -> core
    "node1" -> "node2"  // core -> system
    "node2" -> "node1"  // system -> core
}'''
    expected = ["target cycle: core -> system -> core"]
    if (found := cycles(graphviz_edges(dot), "target")) != expected:
        failures.append(f"graphviz: expected {expected}, found {found}")
    if found := cycles(graphviz_edges(dot.replace('"node2" -> "node1"', "")), "target"):
        failures.append(f"graphviz without the back edge: found {found}")
    # Three libraries built here: core calls system, system calls core back (the circle), and
    # window calls core; an inline function defined weakly in all three makes no edge.
    sources = {
        "core": "inline int Shared() { return 1; }\nint Write(); int Halt() { return Write() + Shared(); }\n",
        "system": "inline int Shared() { return 1; }\nint Halt(); int Write() { return Shared(); }\n"
                  "int Fail() { return Halt(); }\n",
        "window": "inline int Shared() { return 1; }\nint Halt(); int Show() { return Halt() + Shared(); }\n",
    }
    with tempfile.TemporaryDirectory() as work:
        archives = []
        for name, text in sources.items():
            cpp, obj, lib = (os.path.join(work, name + ext) for ext in (".cpp", ".o", ".a"))
            with open(cpp, "w", encoding="utf-8") as f:
                f.write(text)
            subprocess.run(["c++", "-c", cpp, "-o", obj], check=True)
            subprocess.run(["ar", "rcs", lib, obj], check=True)
            archives.append(lib)
        expected = ["symbol cycle: core.a -> system.a -> core.a"]
        if (found := cycles(symbol_graph(archives), "symbol")) != expected:
            failures.append(f"archives: expected {expected}, found {found}")
        edges = symbol_graph(archives)
        if edges.get("window.a") != {"core.a"}:
            failures.append(f"archives: window.a should call core.a alone, found {edges.get('window.a')}")
    for f in failures:
        print("self-test:", f)
    if not failures:
        print("self-test: a circle of targets and a circle of calls are both found, weak symbols make no edge")
    return 1 if failures else 0


def main(argv):
    if argv[:1] == ["--self-test"]:
        return self_test()
    args = {"--cmake": shutil.which("cmake"), "--generator": "Ninja"}
    rest = []
    it = iter(argv)
    for a in it:
        if a in ("--source", "--work", "--cmake", "--generator"):
            args[a] = next(it)
        else:
            rest.append(a)
    targets = target_graph(args["--cmake"], args["--generator"], args["--source"], args["--work"])
    calls = symbol_graph(rest)
    found = cycles(targets, "target") + cycles(calls, "symbol")
    for c in found:
        print(c)
    if not found:
        print(f"link: {sum(map(len, targets.values()))} target edges, {sum(map(len, calls.values()))} call edges "
              f"between {len(rest)} libraries, no circle")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
