#!/usr/bin/env bash
# Installs what is needed, builds and runs every test: a normal build, then one under
# AddressSanitizer and UndefinedBehaviorSanitizer; then the Debian package of the normal build,
# installed on a fresh Debian.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --test
jobs=${JOBS:-$(nproc)}
# Whatever the tests write stays in the build directories: a temporary directory of this run's own
# under the caller's must be empty at the end, and the source tree as it was.
TMPDIR=$(mktemp -d "${TMPDIR:-/tmp}/demo-test.XXXXXX")
export TMPDIR
trap 'rmdir "$TMPDIR" 2>/dev/null || true' EXIT  # kept when something was left in it
tree_before=$(git status --porcelain 2>/dev/null || true)
for config in normal sanitize; do
  dir=build-test-$config
  flag=OFF
  [ "$config" = sanitize ] && flag=ON
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDEMO_SANITIZE=$flag >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== tests ($config build)"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done
bash scripts/package-test.sh build-test-normal
left=$(ls -A "$TMPDIR")
[ -z "$left" ] || { echo "left in $TMPDIR:" $left; exit 1; }
tree_after=$(git status --porcelain 2>/dev/null || true)
[ "$tree_after" = "$tree_before" ] || { echo "the tests changed the source tree:"; echo "$tree_after"; exit 1; }
