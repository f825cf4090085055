#!/usr/bin/env bash
# Runs every fuzz target at once, one core each, for SECONDS (default 600), on the corpus kept in
# tests/fuzz/corpus/NAME and its seeds; then merges what the run found back into
# tests/fuzz/corpus/NAME, minimised: -merge=1 keeps only the inputs that add coverage to the seeds'.
# A target that finds a fault stops there and leaves the input in BUILD_DIR/fuzz-NAME/; the script
# then ends 1.
# Usage: tools/fuzz/run.sh BUILD_DIR [SECONDS]   (BUILD_DIR configured with -DDEMO_FUZZ=ON)
set -uo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "$1")
seconds=${2:-600}
# NAME TARGET MAX_LEN SEEDS: the picture wants 32768 to cross the loader's 10000-byte loads, the
# module targets 65536 for the embedded song. The four embedded files seed every target; the module
# file starts from what the kit's own target keeps too.
targets="object load-object-fuzz 8192 assets
pcx load-pcx-fuzz 32768 assets
driver read-driver-fuzz 4096 assets
module play-module-fuzz 65536 assets
module-file load-module-file-fuzz 65536 assets,tests/fuzz/corpus/module"

ninja -C "$build" fuzz-targets >/dev/null || exit 1
pids=()
while read -r name target len seeds; do
  work=$build/fuzz-$name
  rm -rf "$work" && mkdir -p "$work/found" "tests/fuzz/corpus/$name"
  "$build/tools/fuzz/$target" -max_total_time="$seconds" -max_len="$len" -artifact_prefix="$work/" \
    "$work/found" "tests/fuzz/corpus/$name" ${seeds//,/ } >"$work/log.txt" 2>&1 &
  pids+=($!)
done <<<"$targets"
status=0
i=0
while read -r name target len seeds; do
  work=$build/fuzz-$name
  if wait "${pids[$i]}"; then
    # The seeds go into the merge first, so that only what adds to them is kept, and out again.
    mkdir "$work/merged"
    for dir in ${seeds//,/ }; do
      for file in "$dir"/*; do cp "$file" "$work/merged/seed-$(basename "$file")"; done
    done
    "$build/tools/fuzz/$target" -merge=1 -max_len="$len" "$work/merged" "tests/fuzz/corpus/$name" "$work/found" \
      >>"$work/log.txt" 2>&1 || status=1
    rm -f "$work"/merged/seed-*
    rm -rf "tests/fuzz/corpus/$name" && mv "$work/merged" "tests/fuzz/corpus/$name"
    echo "$name: clean after $seconds s, $(ls "tests/fuzz/corpus/$name" | wc -l) inputs kept"
  else
    echo "$name: FAULT, see $work/log.txt and $(ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* 2>/dev/null | tr '\n' ' ')"
    status=1
  fi
  i=$((i + 1))
done <<<"$targets"
exit $status
