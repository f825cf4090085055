#!/usr/bin/env python3
"""Reads the include lines under src/ and checks the layering of the folders:

- the subsystem folders include no library or system header beyond the C++ standard library;
- the effects do not include the program's road (src/startup);
- the graph of folders that include each other has no cycle;
- emscripten's headers appear only in src/web, the web page's platform;
- vector intrinsics headers, target attributes and processor checks appear only in the fenced
  files: a directory named for its instruction set (x86/, arm/, wasm/), in any folder (the
  effects' parts/x86/, the window scaler's backend/x86/), holds that set's code, and
  parts/vector_paths.h, the one header that says which is built, marks the functions for it.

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
# The web page's platform: the only folder that includes emscripten's headers.
WEB = "web"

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
# The compiler's own vector instructions, for one processor each: allowed in the directories
# fenced off for that processor, and in every folder, backend included, nowhere else.
FENCES = {
    "x86": re.compile(r"^([a-z0-9]*intrin\.h|cpuid\.h)$"),
    "arm": re.compile(r"^arm_[a-z0-9_]+\.h$"),
    "wasm": re.compile(r"^wasm_simd128\.h$"),
}
INTRINSICS = re.compile(r"^([a-z0-9]*intrin\.h|cpuid\.h|arm_[a-z0-9_]+\.h|wasm_simd128\.h|altivec\.h|riscv_vector\.h)$")
# Code for one processor by other means: functions compiled for a set, and the processor's own test.
PROCESSOR_SPECIFIC = re.compile(r"__attribute__\s*\(\(\s*target(_clones)?\s*\(|__builtin_cpu_(supports|is|init)")
VECTOR_HEADER = os.path.join("parts", "vector_paths.h")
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
            rel = os.path.relpath(path, src)
            fence = next((d for d in rel.split(os.sep)[1:-1] if d in FENCES), None)
            with open(path, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    where = f"{rel}:{number}"
                    if fence is None and rel != VECTOR_HEADER and PROCESSOR_SPECIFIC.search(line):
                        breaches.append(f"{where}: code for one processor outside the fenced files: {line.strip()}")
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    kind, header = m.groups()
                    if kind == "<" and header.startswith("emscripten") and folder != WEB:
                        breaches.append(f"{where}: emscripten's header outside src/web: <{header}>")
                        continue
                    if kind == "<" and INTRINSICS.match(header):
                        if fence is None or not FENCES[fence].match(header):
                            breaches.append(f"{where}: an intrinsics header outside its fenced files: <{header}>")
                        continue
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
        "parts/g.cpp": "#include <immintrin.h>\n",
        "parts/x86/h.cpp": "#include <immintrin.h>\n#include <arm_neon.h>\n"
                           "__attribute__((target_clones(\"avx2\", \"default\"))) void H();\n",
        "parts/i.cpp": "__attribute__((target(\"avx2\"))) void I();\nbool J() { return __builtin_cpu_supports(\"avx2\"); }\n",
        "backend/k.cpp": "#include <emmintrin.h>\n",
        "backend/x86/n.cpp": "#include <immintrin.h>\n#include <wasm_simd128.h>\n",
        "backend/l.cpp": "#include <emscripten.h>\n",
        "web/m.cpp": "#include <emscripten.h>\n#include <emscripten/html5.h>\n",
        "parts/vector_paths.h": "#define DEMO_AVX2 __attribute__((target(\"avx2\")))\n",
    }
    expected = ["gfx/a.cpp:1: gfx/ includes a library or system header: <unistd.h>",
                "parts/d.cpp:1: an effect includes the program's road: startup/e.h",
                "parts/d.cpp:2: parts/ includes the backend: backend/f.h",
                "folder cycle: gfx -> sound -> gfx",
                "parts/g.cpp:1: an intrinsics header outside its fenced files: <immintrin.h>",
                "parts/x86/h.cpp:2: an intrinsics header outside its fenced files: <arm_neon.h>",
                "parts/i.cpp:1: code for one processor outside the fenced files: "
                "__attribute__((target(\"avx2\"))) void I();",
                "parts/i.cpp:2: code for one processor outside the fenced files: "
                "bool J() { return __builtin_cpu_supports(\"avx2\"); }",
                "backend/k.cpp:1: an intrinsics header outside its fenced files: <emmintrin.h>",
                "backend/x86/n.cpp:2: an intrinsics header outside its fenced files: <wasm_simd128.h>",
                "backend/l.cpp:1: emscripten's header outside src/web: <emscripten.h>"]
    with tempfile.TemporaryDirectory() as src:
        for name, text in tree.items():
            os.makedirs(os.path.join(src, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(src, name), "w", encoding="utf-8") as f:
                f.write(text)
        found, _ = breaches_in(src)
    if sorted(found) != sorted(expected):
        print("self-test: expected", expected, "found", found)
        return 1
    print("self-test: every kind of breach is caught, the backend's own includes, the fenced vector code and the web page's emscripten are not")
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


def cycles(edges, kind="folder"):
    """Every circle in a graph of edges (node -> set of nodes), as "KIND cycle: a -> b -> a"."""
    found = []
    state = {}
    stack = []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == "open":
                found.append(f"{kind} cycle: " + " -> ".join(stack[stack.index(nxt):] + [nxt]))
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
