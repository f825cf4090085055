#!/usr/bin/env bash
# Builds the web page and serves it on this machine: installs what the build needs, fetches
# libopenmpt's source, builds the folder (build-web/page: index.html, demo.js, demo.wasm) and the
# single file (build-web/demo.html, which plays when opened from the file system), then serves the
# folder on 127.0.0.1 and prints its address. Ctrl-C stops the server.
#   scripts/web.sh [PORT]        (default 8000; --build-only to build without serving)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
port=${1:-8000}
bash scripts/deps.sh --web
scripts/build-web.sh "$root/build-web" "${JOBS:-$(nproc)}"
echo "The folder: $root/build-web/page"
echo "One file:   $root/build-web/demo.html (opens from the file system)"
[ "$port" = --build-only ] && exit 0
echo "Serving the page at http://127.0.0.1:$port/"
cd build-web/page
exec python3 -m http.server "$port" --bind 127.0.0.1
