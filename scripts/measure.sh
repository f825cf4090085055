#!/usr/bin/env bash
# measure.sh [BUILD_DIR] [bench] [capture] [window]: the speed table, re-measured on this machine.
#   bench    every effect's whole frame and each per-pixel pass, the triangle fills' rates on large
#            and small triangles (Mpix/s), and the window's scaling at three sizes, in microseconds
#            and in page copies (BM_CopyPage in the same run), medians of seven repetitions and
#            the best of them
#   capture  whole-show captures at 70 fps and at --scale 3 on 1 core, 2 cores and all (taskset):
#            wall time, real-time factor against the 238 s song, bytes, peak memory; ffmpeg's PNG
#            encoder on the same frames beside them; the --mp4 of the whole show
#   window   the demo in its window under Xvfb: CPU share of the demo and of the X server over 20 s
#            of the show (median of three starts), and the start-up time to the first line of
#            text (median of five starts)
#   web      the web page (built by scripts/web.sh or scripts/build-web.sh into build-web, or
#            WEB_DIR) in headless Chromium: the wasm's size raw and gzipped, the first text after
#            navigation on localhost (median of 9 fresh loads), each effect's mean frame time
# Without section names, the first three. BUILD_DIR is a Release build (default build-release).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-release
if [ $# -gt 0 ] && [ -d "$1" ]; then build=$1; shift; fi
build=$(realpath "$build")
sections=("$@")
[ ${#sections[@]} -gt 0 ] || sections=(bench capture window)
song_seconds=238
work=$(mktemp -d "${TMPDIR:-/tmp}/measure.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "machine: $(nproc) cores, $(uptime | sed 's/.*load average/load average/')"

bench() {
  local filter='^BM_(CopyPage|[A-Za-z]*Frame|LogoTunnelFrameOnTheBeat|Draw[A-Za-z]*|EmbossLogo|LandscapeMarch|ComposeTube|FrameTables|BlurInto|BlurInPlace|WindowScale/[0-9]+/[0-9]+|(Texture|Gouraud)Triangle/(small|frame))(/manual_time)?$'
  "$build/tools/bench/demo-bench" --benchmark_filter="$filter" --benchmark_repetitions=7 --benchmark_format=json \
    >"$work/bench.json" 2>/dev/null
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

# The processors a row runs on: the last one, the last two, all of them.
cores=$(nproc)
declare -A pinned=([1]=$((cores - 1)) [2]=$((cores - 2)),$((cores - 1)) [all]=0-$((cores - 1)))
core_label() { [ "$1" = all ] && echo "all $cores cores" || echo "$1 core$([ "$1" = 1 ] || echo s)"; }

# One run pinned to the processors of $1, its wall seconds and peak memory in $work/time.txt; the
# rest of the arguments are the command. False (with the reason said) when it fails.
pinned_run() {
  local on=$1; shift
  /usr/bin/time -f '%e %M' -o "$work/time.txt" taskset -c "${pinned[$on]}" "$@" >/dev/null 2>"$work/run.err" ||
    { echo "  failed: $(tail -1 "$work/run.err")"; return 1; }
}

# The median of three whole-show captures at 70 fps pinned to $1 (1, 2 or all), with the bytes of
# their pictures and the largest peak memory; the rest of the arguments go to demo-capture.
capture() {
  local on=$1 label=$2; shift 2
  local times=() kib=0 t k bytes
  for _ in 1 2 3; do
    rm -rf "$work/capture"
    pinned_run "$on" "$build/tools/capture/demo-capture" --out "$work/capture" --fps 70 "$@" || return 0
    read -r t k <"$work/time.txt"
    times+=("$t")
    [ "$k" -gt "$kib" ] && kib=$k
  done
  bytes=$(find "$work/capture" -name 'frame-*.png' -printf '%s\n' | awk '{ s += $1 } END { print s }')
  rm -rf "$work/capture"
  printf '%s\n' "${times[@]}" | sort -n | awk -v l="$label" -v c="$(core_label "$on")" -v k="$kib" -v b="$bytes" \
    -v song="$song_seconds" 'NR == 2 { printf "  %-26s %-12s %7.2f s  %6.1fx real time  %5.0f MB  peak %5.1f MiB\n",
      l, c, $1, song / $1, b / 1e6, k / 1024 }'
}

# ffmpeg's own PNG encoder on the same frames: the show's pictures as raw RGB, made once, then
# encoded as PNG files by ffmpeg pinned as the captures are; scaled by ffmpeg's neighbour filter,
# which picks the same rows, for --scale 3.
peer() {
  local on=$1 label=$2 filter=$3 t k bytes
  rm -rf "$work/peer" && mkdir "$work/peer"
  pinned_run "$on" ffmpeg -v error -f rawvideo -pix_fmt rgb24 -video_size 320x200 -framerate 70 -i "$work/frames.rgb" \
    ${filter:+-vf "$filter"} -c:v png -f image2 "$work/peer/frame-%06d.png" || return 0
  read -r t k <"$work/time.txt"
  bytes=$(du -sb "$work/peer" | cut -f1)
  rm -rf "$work/peer"
  awk -v l="$label" -v c="$(core_label "$on")" -v t="$t" -v k="$k" -v b="$bytes" -v song="$song_seconds" \
    'BEGIN { printf "  %-26s %-12s %7.2f s  %6.1fx real time  %5.0f MB  peak %5.1f MiB\n", l, c, t, song / t, b / 1e6, k / 1024 }'
}

captures() {
  echo "whole-show capture at 70 fps: median of 3, bytes of the pictures, largest peak memory"
  echo "(goal against 3eb283e: >= 1.5x faster on 1 and 2 cores, >= 1.3x on all, <= 65 % of its bytes, peak < 32 MiB)"
  for on in 1 2 all; do
    capture "$on" "demo-capture" || true
    capture "$on" "demo-capture --scale 3" --scale 3 || true
  done
  echo "ffmpeg's PNG encoder on the same frames (the peer; goal: demo-capture ahead on 1 core)"
  "$build/tools/capture/demo-capture" --out "$work/capture" --fps 70 >/dev/null 2>&1
  ffmpeg -v error -f image2 -framerate 70 -i "$work/capture/frame-%06d.png" -f rawvideo -pix_fmt rgb24 "$work/frames.rgb"
  rm -rf "$work/capture"
  for on in 1 2 all; do
    peer "$on" "ffmpeg -c:v png" "" || true
    peer "$on" "ffmpeg -c:v png, scale 3" "scale=960:720:flags=neighbor" || true
  done
  rm -f "$work/frames.rgb"
  echo "--mp4 of the whole show (sharp, scale 5), all cores (goal: >= 2x faster than 3eb283e)"
  pinned_run all "$build/tools/capture/demo-capture" --out "$work/capture" --fps 70 --mp4 "$work/show.mp4" &&
    read -r t k <"$work/time.txt" &&
    awk -v t="$t" -v k="$k" -v b="$(stat -c %s "$work/show.mp4")" \
      'BEGIN { printf "  --mp4                      all cores    %7.2f s  MP4 %5.0f MB  peak with ffmpeg %6.1f MiB\n", t, b / 1e6, k / 1024 }'
  rm -rf "$work/capture" "$work/show.mp4"
}

window() {
  python3 - "$build/demo" "$work" <<'EOF'
import os, signal, subprocess, sys, threading, time
demo, work = sys.argv[1], sys.argv[2]
tick = os.sysconf("SC_CLK_TCK")

def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / tick  # utime + stime

def start_x():
    r, w = os.pipe()
    x = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                         pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            sys.exit("Xvfb did not start")
        number += chunk
    os.close(r)
    return x, ":" + number.decode().strip()

def start_demo(env):
    p = subprocess.Popen([demo], env=env, cwd=work, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL)
    return p

def stop(p):
    if p.poll() is None:
        p.terminate()
        try:
            p.wait(5)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()

x, display = start_x()
env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XAUTHORITY")}
# The demo's temporary files in the work directory, which goes with everything in it even when a
# stopped demo could not remove them.
env.update(DISPLAY=display, SDL_AUDIODRIVER="dummy", TMPDIR=work)
try:
    # Start-up: from the start of the program to its first line of text.
    startups = []
    for _ in range(5):
        begin = time.monotonic()
        p = start_demo(env)
        p.stdout.readline()
        startups.append(time.monotonic() - begin)
        stop(p)
    startups.sort()
    # CPU while the show plays: sound device 1, then 20 s sampled after 5 s of the show; three
    # starts, since the share moves by a few tenths from one to the next on a shared machine.
    def show_cpu():
        p = start_demo(env)
        out = bytearray()
        threading.Thread(target=lambda: [out.extend(c) for c in iter(lambda: p.stdout.read1(4096), b"")],
                         daemon=True).start()
        deadline = time.monotonic() + 120
        while b"7. Nosound" not in out:
            if p.poll() is not None or time.monotonic() > deadline:
                sys.exit("the demo did not show its sound menu")
            time.sleep(0.05)
        p.stdin.write(b"1")  # one byte: a line end would be a key that ends the show
        p.stdin.flush()
        time.sleep(5)
        d0, x0, t0 = cpu_seconds(p.pid), cpu_seconds(x.pid), time.monotonic()
        time.sleep(20)
        d1, x1, t1 = cpu_seconds(p.pid), cpu_seconds(x.pid), time.monotonic()
        if p.poll() is not None:
            sys.exit("the demo ended during the sampling")
        stop(p)
        return 100 * (d1 - d0) / (t1 - t0), 100 * (x1 - x0) / (t1 - t0)
    shares = sorted(show_cpu() for _ in range(3))
    demo_shares = ", ".join(f"{d:.1f}" for d, _ in shares)
    print("the demo in its window under Xvfb (goal <= 5 % of a core, start-up <= 100 ms)")
    print(f"  demo CPU {shares[1][0]:5.1f} % of a core, X server {shares[1][1]:5.1f} % "
          f"(median of 3 starts; the demo {demo_shares})")
    print(f"  start-up to the first text {1000 * startups[2]:6.1f} ms (median of 5; "
          f"{1000 * startups[0]:.1f} to {1000 * startups[-1]:.1f})")
finally:
    stop(x)
EOF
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
