#!/usr/bin/env bash
# Builds the web page into DIR (default build-web): libopenmpt's source fetched into DIR/deps, the
# console-font converter built natively, then the page with Debian's emscripten. Makes
# DIR/page/{index.html,demo.js,demo.wasm} and DIR/demo.html.
#   scripts/build-web.sh [DIR] [JOBS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$(realpath -m "${1:-$root/build-web}")
tree=$("$root/scripts/fetch-libopenmpt.sh" "$dir/deps")
# The optimiser emscripten runs in node at link time needs Debian's acorn.
export NODE_PATH=/usr/share/nodejs
cmake -S "$root/src/web" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/emscripten.cmake" -DLIBOPENMPT_SOURCE_DIR="$tree" >/dev/null
cmake --build "$dir" -j "${2:-$(nproc)}"
