#!/usr/bin/env bash
# Installs what is needed, builds and runs every test: a normal build, then one under
# AddressSanitizer and UndefinedBehaviorSanitizer; then the Debian package of the normal build,
# installed on a fresh Debian.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --test
jobs=${JOBS:-$(nproc)}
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
