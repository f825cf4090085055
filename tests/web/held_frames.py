#!/usr/bin/env python3
"""One held frame of every effect in the page against demo-capture's picture of it.

  held_frames.py --lines NATIVE_LINES --capture DEMO_CAPTURE --page-test PAGE_TEST.js --page DIR
                 --work DIR [--seed N]

From demo-digest's native lines (seed N, 70 fps) the frame in the middle of each effect's run;
demo-capture writes those pictures (every EVERY-th frame, EVERY chosen so that each effect has one),
the page holds the same frames on its canvas, and each canvas picture, read back from the browser,
must be demo-capture's PNG as PIL reads it, pixel for pixel."""
import argparse
import os
import subprocess
import sys

from PIL import Image

EVERY = 250


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--lines", required=True)
    ap.add_argument("--capture", required=True)
    ap.add_argument("--page-test", required=True)
    ap.add_argument("--page", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--seed", default="1")
    a = ap.parse_args()
    runs = {}
    with open(a.lines) as f:
        for line in f:
            fields = line.split()
            if fields[0] != "block":
                runs.setdefault(fields[2], []).append(int(fields[0]))
    # For each effect, the captured frame nearest the middle of its run.
    frames = {}
    for part, numbers in runs.items():
        inside = [n for n in numbers if n % EVERY == 0]
        if not inside:
            sys.exit(f"{part} has no frame that is a multiple of {EVERY}")
        middle = numbers[len(numbers) // 2]
        frames[part] = min(inside, key=lambda n: abs(n - middle))
    wanted = sorted(frames.values())
    pictures = os.path.join(a.work, "capture")
    subprocess.run([a.capture, "--out", pictures, "--seed", a.seed, "--fps", "70", "--every", str(EVERY)],
                   check=True, stdout=subprocess.DEVNULL)
    held = os.path.join(a.work, "held")
    subprocess.run(["node", a.page_test, "hold", a.page, a.seed, "70", held, ",".join(map(str, wanted))],
                   check=True)
    failed = 0
    for part, n in sorted(frames.items(), key=lambda kv: kv[1]):
        want = Image.open(os.path.join(pictures, f"frame-{n:06d}.png")).convert("RGB").tobytes()
        with open(os.path.join(held, f"frame-{n}.rgba"), "rb") as f:
            rgba = f.read()
        got = bytes(b for i, b in enumerate(rgba) if i % 4 != 3)
        same = got == want
        failed += not same
        print(("ok" if same else "DIFFERENT") + f": {part} frame {n} in the page and demo-capture's PNG")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
