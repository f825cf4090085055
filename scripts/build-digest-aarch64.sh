#!/usr/bin/env bash
# Cross-builds demo-digest for 64-bit ARM into DIR/aarch64 with Debian's cross compiler, libopenmpt
# compiled from its source fetched into DIR/deps; run it with
#   qemu-aarch64 -L /usr/aarch64-linux-gnu DIR/aarch64/digest/demo-digest
#   scripts/build-digest-aarch64.sh DIR [JOBS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$(realpath -m "$1")
tree=$("$root/scripts/fetch-libopenmpt.sh" "$dir/deps")
cmake -S "$root/tools/digest/cross" -B "$dir/aarch64" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" -DLIBOPENMPT_SOURCE_DIR="$tree" >/dev/null
cmake --build "$dir/aarch64" -j "${2:-8}"
