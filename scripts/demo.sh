#!/usr/bin/env bash
# Installs what is needed, builds the demo and runs it (arguments go to the demo).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DDEMO_TESTS=OFF -DDEMO_BENCH=OFF >/dev/null
cmake --build build-release --target demo
exec ./build-release/demo "$@"
