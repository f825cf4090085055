#!/usr/bin/env bash
# measure.sh [BUILD_DIR] [SECTION...]: the speed table, re-measured on this machine, each row beside
# what a program nobody here wrote does with the same work where there is one.
#   bench    every effect's whole frame and each per-pixel pass, the triangle fills' rates on large
#            and small triangles (Mpix/s), and the window's scaling at four sizes, in microseconds
#            and in page copies (BM_CopyPage in the same run), medians of seven repetitions and
#            the best of them; on one core
#   capture  whole-show captures at 70 fps, at --scale 1 and 3, on one core, two and all of them:
#            wall time, processor time, peak memory (maximum resident set), bytes of the pictures;
#            ffmpeg's own PNG encoder on the same frames, raw, on as many cores (zlib level 1, no
#            filter); where a capture's processor time goes (perf, where it works); --mp4 of the
#            whole show
#   window   the demo under Xvfb at 960x720 and full screen at 1920x1440 and 1920x1080: the CPU
#            share of the program and of the X server over 20 s of the show (median of three
#            starts), and mpv's software output (--vo=x11) of a lossless video of the show at the
#            same sizes; exec to the first text in the window (median of 10); a key on standard
#            input while the window waits, to the program's answer (median of 12)
#   web      the web page (built by scripts/web.sh or scripts/build-web.sh into build-web, or
#            WEB_DIR) in headless Chromium: the wasm's size raw and gzipped, the first text after
#            navigation on localhost (median of 9 fresh loads), each effect's mean frame time
# Without section names, the first three. BUILD_DIR is a Release build (default build-release).
# Pinning: the work measured on one core, where one is asked for, is on the second processor this
# shell may use, a second core is the third; the X server runs on the third while the program runs on
# the second. MEASURE_CPUS="A B" names the two instead.
set -euo pipefail
cd "$(dirname "$0")/.."
here=$(pwd)
build=build-release
if [ $# -gt 0 ] && [ -d "$1" ]; then build=$1; shift; fi
build=$(realpath "$build")
sections=("$@")
[ ${#sections[@]} -gt 0 ] || sections=(bench capture window)
song_seconds=238
work=$(mktemp -d "${TMPDIR:-/tmp}/measure.XXXXXX")
trap 'rm -rf "$work"' EXIT

read -r -a allowed <<<"$(python3 -c 'import os; print(*sorted(os.sched_getaffinity(0)))')"
if [ -n "${MEASURE_CPUS:-}" ]; then
  read -r core_a core_b <<<"$MEASURE_CPUS"
else
  core_a=${allowed[1]:-${allowed[0]}}
  core_b=${allowed[2]:-$core_a}
fi
all_cores=$(IFS=,; echo "${allowed[*]}")

echo "machine: $(nproc) cores, $(uptime | sed 's/.*load average/load average/'); pinned to $core_a (and $core_b)"

bench() {
  local filter='^BM_(CopyPage|[A-Za-z]*Frame|LogoTunnelFrameOnTheBeat|Draw[A-Za-z]*|EmbossLogo|LandscapeMarch|ComposeTube|FrameTables|BlurInto|BlurInPlace|WindowScale/[0-9]+/[0-9]+|(Texture|Gouraud)Triangle/(small|frame))(/manual_time)?$'
  taskset -c "$core_a" "$build/tools/bench/demo-bench" --benchmark_filter="$filter" --benchmark_repetitions=7 \
    --benchmark_format=json >"$work/bench.json" 2>/dev/null
  python3 - "$work/bench.json" <<'EOF'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
def us(r):
    return r["real_time"] * {"ns": 1e-3, "us": 1, "ms": 1e3}[r["time_unit"]]
median, best, fill = {}, {}, {}
for r in runs:
    name = r["run_name"].replace("/manual_time", "")
    if r.get("aggregate_name") == "median":
        median[name] = us(r)
        if "Triangle/" in name:
            fill[name] = r["items_per_second"] / 1e6
    elif r.get("run_type") == "iteration":
        best[name] = min(best.get(name, 1e18), us(r))
copy, best_copy = median.pop("BM_CopyPage"), best.pop("BM_CopyPage")
print(f"page copy: {copy:.2f} us (best {best_copy:.2f}); medians, best of the repetitions in brackets")
def table(title, names, goal_us, goal_copies):
    print(f"{title} (goal{f' <= {goal_us} us and' if goal_us < 1e9 else ''} <= {goal_copies} page copies)")
    for n in names:
        t = median[n]
        ok = "ok" if t <= goal_us and t / copy <= goal_copies else "OVER"
        print(f"  {n[3:]:<28} {t:8.1f} us {t / copy:7.1f} copies  {ok:<4}  [{best[n]:7.1f} us {best[n] / best_copy:6.1f}]")
print("triangle fills, pixels written (2 triangles over the frame; 2000 of sides up to 12)")
for n in sorted(fill):
    print(f"  {n[3:]:<28} {fill.pop(n):8.1f} Mpix/s {median.pop(n):7.1f} us          [{best.pop(n):7.1f} us]")
frames = [n for n in median if n.endswith("Frame") or n.endswith("OnTheBeat")]
table("whole frames", frames, 200, 150)
table("map-lookup passes", ["BM_DrawLogoTunnel", "BM_DrawStripeTunnel", "BM_DrawWaveTunnel",
                            "BM_DrawRippledLight", "BM_EmbossLogo"], 1e9, 30)
print("other per-frame routines")
for n in ["BM_LandscapeMarch", "BM_BlurInPlace", "BM_BlurInto", "BM_ComposeTube", "BM_FrameTables"] + \
        sorted((n for n in median if n.startswith("BM_WindowScale")), key=lambda n: int(n.split("/")[1])):
    print(f"  {n[3:]:<28} {median[n]:8.1f} us {median[n] / copy:7.1f} copies        [{best[n]:7.1f} us {best[n] / best_copy:6.1f}]")
EOF
}

# The processors for a row: 1, 2 or all.
cores() {
  case $1 in
    1) echo "$core_a" ;;
    2) echo "$core_a,$core_b" ;;
    *) echo "$all_cores" ;;
  esac
}

# Runs a command pinned to CPUS; prints wall seconds, processor seconds and peak KiB.
timed() {
  local cpus=$1; shift
  /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" taskset -c "$cpus" "$@" >/dev/null 2>"$work/run.err" || {
    echo "failed: $(tail -1 "$work/run.err")"; return 1; }
  awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/time.txt"
}

bytes_of() { find "$1" -name '*.png' -printf '%s\n' | awk '{ s += $1 } END { printf "%.0f", s }'; }

row() {  # label, wall, cpu, kib, bytes
  awk -v l="$1" -v w="$2" -v c="$3" -v k="$4" -v b="$5" -v song="$song_seconds" 'BEGIN {
    printf "  %-34s %7.2f s %5.1fx real time, CPU %6.1f s, peak %6.1f MiB, %6.0f MB\n", l, w, song / w, c, k / 1024, b / 1e6 }'
}

# One whole-show capture on 1, 2 or all cores at a scale; the frames stay in $work/capture.
capture_row() {
  local n=$1 scale=$2 result
  rm -rf "$work/capture"
  result=$(timed "$(cores "$n")" "$build/tools/capture/demo-capture" --out "$work/capture" --fps 70 --scale "$scale") ||
    { echo "  capture --scale $scale on $n cores: $result"; return; }
  read -r wall cpu kib <<<"$result"
  row "demo-capture --scale $scale, $n cores" "$wall" "$cpu" "$kib" "$(bytes_of "$work/capture")"
}

# ffmpeg's PNG encoder on the capture's frames (--scale 1), decoded to raw RGB once beforehand; at
# the settings today's RGB frames were written with (zlib level 1, no filter), which give their size.
ffmpeg_png_row() {
  local n=$1 result threads
  threads=$n
  [ "$n" != all ] || threads=${#allowed[@]}
  rm -rf "$work/ffmpeg" && mkdir "$work/ffmpeg"
  result=$(timed "$(cores "$n")" ffmpeg -v error -f rawvideo -pix_fmt rgb24 -s 320x200 -framerate 70 -i "$work/frames.rgb" \
    -c:v png -compression_level 1 -pred none -threads "$threads" -f image2 "$work/ffmpeg/%06d.png") || { echo "  ffmpeg PNG on $n cores: $result"; return; }
  read -r wall cpu kib <<<"$result"
  row "ffmpeg -c:v png, $n cores" "$wall" "$cpu" "$kib" "$(bytes_of "$work/ffmpeg")"
}

# Where a capture on all cores spends its processor time: the libraries and the threads.
capture_profile() {
  if ! perf record -q -F 499 -o "$work/perf.data" -- "$build/tools/capture/demo-capture" --out "$work/profile" \
      --fps 70 >/dev/null 2>"$work/perf.err"; then
    echo "  (no profile: $(tail -1 "$work/perf.err"))"
    return
  fi
  echo "  where the processor time of a capture on all cores goes:"
  perf report -q -i "$work/perf.data" --sort dso --percent-limit 2 2>/dev/null | sed '/^ *$/d; s/^ */    /'
  echo "  by thread (the main thread has the lowest number):"
  perf report -q -i "$work/perf.data" --sort pid --percent-limit 2 2>/dev/null | sed '/^ *$/d; s/^ */    /'
  rm -rf "$work/profile" "$work/perf.data"
}

mp4_row() {
  local result
  result=$(timed "$all_cores" "$build/tools/capture/demo-capture" --out "$work/mp4" --fps 70 --mp4 "$work/show.mp4") ||
    { echo "  --mp4: $result"; return; }
  read -r wall cpu kib <<<"$result"
  awk -v w="$wall" -v c="$cpu" -v b="$(stat -c %s "$work/show.mp4")" \
    'BEGIN { printf "  %-34s %7.2f s, CPU %6.1f s, %6.1f MB\n", "demo-capture --mp4, all cores", w, c, b / 1e6 }'
  rm -rf "$work/mp4" "$work/show.mp4"
}

captures() {
  echo "whole-show capture at 70 fps (goal: 1.5x today on 1 and 2 cores, 1.3x on all, <= 65 % of the bytes, <= 32 MiB)"
  for scale in 1 3; do
    for n in 1 2 all; do capture_row "$n" "$scale"; done
    # The frames of the last capture at --scale 1 are the ones ffmpeg gets.
    if [ "$scale" = 1 ]; then
      ffmpeg -v error -framerate 70 -i "$work/capture/frame-%06d.png" -f rawvideo -pix_fmt rgb24 "$work/frames.rgb"
      for n in 1 2 all; do ffmpeg_png_row "$n"; done
      rm -rf "$work/ffmpeg" "$work/frames.rgb"
    fi
  done
  rm -rf "$work/capture"
  capture_profile
  mp4_row
}

measure_window() {
  /usr/bin/python3 "$here/scripts/measure-window.py" "$1" --program-cpu "$core_a" --server-cpu "$core_b" "${@:2}"
}

# The program's and the X server's share while the show plays, at one screen size.
window_row() {
  local label=$1 screen=$2; shift 2
  printf '  %-34s %s\n' "$label" "$(measure_window share --screen "$screen" -- "$build/demo" "$@" 2>&1)"
}

# mpv's software output of the same picture: a lossless video of the show's first 40 s at 320x200,
# shown at 4:3 in a window of that size, or covering the screen.
mpv_row() {
  local label=$1 screen=$2; shift 2
  printf '  %-34s %s\n' "$label" "$(measure_window share --screen "$screen" -- mpv --no-config --vo=x11 --hwdec=no \
    --no-audio --loop-file=inf --video-aspect-override=4:3 --no-osc --really-quiet "$@" "$work/show.mkv" 2>&1)"
}

first_text_row() { printf '  %-34s %s\n' "exec to the first text" "$(measure_window first-text --demo "$build/demo" 2>&1)"; }

stdin_key_row() { printf '  %-34s %s\n' "a key on standard input, answered" "$(measure_window stdin-key --demo "$build/demo" 2>&1)"; }

window() {
  "$build/tools/capture/demo-capture" --out "$work/frames" --fps 70 --to 40 >/dev/null 2>&1
  ffmpeg -v error -framerate 70 -i "$work/frames/frame-%06d.png" -c:v ffv1 -pix_fmt bgr0 "$work/show.mkv"
  rm -rf "$work/frames"
  echo "the window under Xvfb, the program on core $core_a, the X server on core $core_b"
  echo "  (goal: full screen <= 14 % together, 960x720 no cost moved to the X server; first text <= 40 ms)"
  window_row "demo, 960x720" 1280x1024
  mpv_row "mpv --vo=x11, 960x720" 1280x1024 --geometry=960x720
  for screen in 1920x1440 1920x1080; do
    window_row "demo --fullscreen, $screen" "$screen" --fullscreen
    mpv_row "mpv --vo=x11 --fs, $screen" "$screen" --fs
  done
  first_text_row
  stdin_key_row
  rm -f "$work/show.mkv"
}

web() {
  local page=${WEB_DIR:-build-web}/page
  [ -f "$page/demo.wasm" ] || { echo "web: no page in $page (scripts/web.sh --build-only builds it)"; return; }
  mkdir -p "$work/node"
  cp tests/web/package.json tests/web/package-lock.json "$work/node"
  (cd "$work/node" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  local size gz
  size=$(stat -c %s "$page/demo.wasm")
  gz=$(gzip -9 -c "$page/demo.wasm" | wc -c)
  echo "the web page in headless Chromium (goal: wasm <= 2 MB, first text <= 300 ms, frames < 2 ms)"
  awk -v s="$size" -v g="$gz" 'BEGIN { printf "  wasm %.2f MB, %.2f MB gzipped\n", s / 1e6, g / 1e6 }'
  NODE_PATH="$work/node/node_modules" node tests/web/page_test.js first-text "$page" 9 | tail -1 | sed 's/^/  /'
  NODE_PATH="$work/node/node_modules" node tests/web/page_test.js bench "$page" | grep '^bench' | sed 's/^/  /'
}

for s in "${sections[@]}"; do
  case $s in
    bench) bench ;;
    capture) captures ;;
    window) window ;;
    web) web ;;
    *) echo "unknown section '$s' (bench, capture, window, web)" >&2; exit 2 ;;
  esac
done
