#!/usr/bin/env python3
"""Reads the include lines under src/ and checks the layering of the folders:

- the subsystem folders include no library or system header beyond the C++ standard library;
- the effects do not include the program's road (src/startup);
- the graph of folders that include each other has no cycle.

Usage: layering_check.py SRC_DIR prints every breach and exits 1 when there is one;
layering_check.py --self-test checks that a small tree with one breach of each kind fails."""
import os
import re
import sys

# Folders whose code runs the same in a window, headless and under test: they see the machine only
# through src/platform's interfaces.
SUBSYSTEMS = {"common", "showdata", "startup", "xms", "gfx", "engine3d", "parts", "sound", "platform"}
# The one folder that talks to libraries and the operating system.
BACKEND = "backend"

# The C++ standard library, which every folder may use.
STANDARD = set("""
algorithm any array atomic bit bitset cassert cctype cerrno cfenv cfloat charconv chrono cinttypes
climits clocale cmath compare complex concepts condition_variable cstdarg cstddef cstdint cstdio
cstdlib cstring ctime cwchar deque exception execution filesystem format forward_list fstream
functional future initializer_list iomanip ios iosfwd iostream istream iterator limits list locale
map memory memory_resource mutex new numbers numeric optional ostream queue random ranges ratio
regex scoped_allocator set shared_mutex source_location span sstream stack stdexcept stop_token
streambuf string string_view system_error thread tuple type_traits typeindex typeinfo
unordered_map unordered_set utility valarray variant vector version
""".split())
# The compiler's own vector instructions, which need neither a library nor the operating system.
STANDARD |= {"emmintrin.h", "immintrin.h"}
# Standard headers that are really the operating system's.
SYSTEM_IN_STANDARD = {"csignal", "thread", "filesystem", "fstream", "iostream", "mutex",
                      "condition_variable", "future", "stop_token", "shared_mutex"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def folder_of(path, src):
    rel = os.path.relpath(path, src)
    parts = rel.split(os.sep)
    return parts[0] if len(parts) > 1 else None


def breaches_in(src):
    breaches = []
    edges = {}
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(root, name)
            folder = folder_of(path, src)
            if folder is None:
                continue
            with open(path, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    kind, header = m.groups()
                    where = f"{os.path.relpath(path, src)}:{number}"
                    if kind == '"' and "/" in header:
                        target = header.split("/")[0]
                        if target != folder:
                            edges.setdefault(folder, set()).add(target)
                        if folder == "parts" and target == "startup":
                            breaches.append(f"{where}: an effect includes the program's road: {header}")
                        if folder in SUBSYSTEMS and target == BACKEND:
                            breaches.append(f"{where}: {folder}/ includes the backend: {header}")
                    elif kind == "<" and folder in SUBSYSTEMS:
                        if header not in STANDARD or header in SYSTEM_IN_STANDARD:
                            breaches.append(f"{where}: {folder}/ includes a library or system header: <{header}>")
    return breaches + cycles(edges), edges


def self_test():
    import tempfile
    tree = {
        "gfx/a.cpp": '#include <unistd.h>\n#include <vector>\n#include "sound/b.h"\n',
        "sound/b.h": '#include "gfx/c.h"\n',
        "gfx/c.h": "",
        "parts/d.cpp": '#include "startup/e.h"\n#include "backend/f.h"\n',
        "startup/e.h": "",
        "backend/f.h": "#include <SDL2/SDL.h>\n",
    }
    expected = ["gfx/a.cpp:1: gfx/ includes a library or system header: <unistd.h>",
                "parts/d.cpp:1: an effect includes the program's road: startup/e.h",
                "parts/d.cpp:2: parts/ includes the backend: backend/f.h",
                "folder cycle: gfx -> sound -> gfx"]
    with tempfile.TemporaryDirectory() as src:
        for name, text in tree.items():
            os.makedirs(os.path.join(src, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(src, name), "w", encoding="utf-8") as f:
                f.write(text)
        found, _ = breaches_in(src)
    if sorted(found) != sorted(expected):
        print("self-test: expected", expected, "found", found)
        return 1
    print("self-test: every kind of breach is caught, the backend's own includes are not")
    return 0


def main():
    if sys.argv[1] == "--self-test":
        return self_test()
    breaches, edges = breaches_in(sys.argv[1])
    for b in breaches:
        print(b)
    if not breaches:
        print(f"layering: {sum(len(v) for v in edges.values())} folder edges, no breach")
    return 1 if breaches else 0


def cycles(edges):
    found = []
    state = {}
    stack = []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == "open":
                found.append("folder cycle: " + " -> ".join(stack[stack.index(nxt):] + [nxt]))
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[node] = "done"

    for node in sorted(edges):
        if node not in state:
            visit(node)
    return found


if __name__ == "__main__":
    sys.exit(main())
