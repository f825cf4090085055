#!/usr/bin/env bash
# Runs every fuzz target at once, one core each, for SECONDS (default 600), on the corpus kept in
# tests/fuzz/corpus/NAME and its seeds; then adds to tests/fuzz/corpus/NAME those of the run's finds
# that add coverage to the seeds' and the corpus's (-merge=1). What the corpus holds stays as it is,
# so a run changes it only by what it found.
# A target that finds a fault stops there and leaves the input in BUILD_DIR/fuzz-NAME/; the script
# then ends 1.
# Usage: tools/fuzz/run.sh BUILD_DIR [SECONDS]   (BUILD_DIR configured with -DDEMO_FUZZ=ON)
# With CPUS="8 9 10 11 12" each target is pinned to one of those cores, in order, so that a run
# leaves the other cores to whatever else the machine does.
set -uo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "$1")
seconds=${2:-600}
read -ra cpus <<<"${CPUS:-}"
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
  pin=()
  [ ${#cpus[@]} -gt ${#pids[@]} ] && pin=(taskset -c "${cpus[${#pids[@]}]}")
  "${pin[@]}" "$build/tools/fuzz/$target" -max_total_time="$seconds" -max_len="$len" -artifact_prefix="$work/" \
    "$work/found" "tests/fuzz/corpus/$name" ${seeds//,/ } >"$work/log.txt" 2>&1 &
  pids+=($!)
done <<<"$targets"
status=0
i=0
while read -r name target len seeds; do
  work=$build/fuzz-$name
  if wait "${pids[$i]}"; then
    # The seeds and the corpus go into the merge first, so that only finds that add to them come in.
    mkdir "$work/merged"
    for dir in ${seeds//,/ }; do
      for file in "$dir"/*; do cp "$file" "$work/merged/seed-$(basename "$file")"; done
    done
    cp "tests/fuzz/corpus/$name"/* "$work/merged/" 2>/dev/null
    "$build/tools/fuzz/$target" -merge=1 -max_len="$len" "$work/merged" "$work/found" >>"$work/log.txt" 2>&1 ||
      status=1
    added=0
    for file in "$work"/merged/*; do
      base=$(basename "$file")
      [[ $base == seed-* || -e tests/fuzz/corpus/$name/$base ]] && continue
      cp "$file" "tests/fuzz/corpus/$name/" && added=$((added + 1))
    done
    rm -rf "$work/merged"
    echo "$name: clean after $seconds s, $added inputs added, $(ls "tests/fuzz/corpus/$name" | wc -l) kept"
  else
    echo "$name: FAULT, see $work/log.txt and $(ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* 2>/dev/null | tr '\n' ' ')"
    status=1
  fi
  i=$((i + 1))
done <<<"$targets"
exit $status
