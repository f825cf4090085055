#!/usr/bin/env python3
"""Runs demo-digest and keeps or compares its lines.

  digest_lines.py --write FILE -- COMMAND...    the lines into FILE
  digest_lines.py --expect FILE -- COMMAND...   the lines must equal FILE's: otherwise the frames
                                                that differ are counted by part and the first shown
  digest_lines.py --pictures FILE --capture DEMO_CAPTURE --work DIR --seed N
      every 1111th frame of demo-capture's pictures, read as RGB by PIL and hashed here, and its
      timeline and dumped blocks, must agree with FILE's lines"""
import argparse
import collections
import os
import shutil
import subprocess
import sys


def run(command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.exit(f"{' '.join(command)} failed with {result.returncode}: {result.stderr.strip()}")
    return result.stdout.splitlines()


def compare(expected, found):
    if expected == found:
        print(f"the same {len(found)} lines")
        return 0
    if len(expected) != len(found):
        print(f"{len(found)} lines instead of {len(expected)}")
    differing = [(e, f) for e, f in zip(expected, found) if e != f]
    parts = collections.Counter(e.split()[2] if not e.startswith("block") else "blocks" for e, _ in differing)
    print(f"{len(differing)} lines differ: " + ", ".join(f"{part} {n}" for part, n in parts.most_common()))
    for e, f in differing[:5]:
        print(f"  expected {e}\n  found    {f}")
    return 1


def fnv1a(data):
    h = 0xCBF29CE484222325
    for b in data:
        h = ((h ^ b) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return f"{h:016x}"


def check_pictures(lines, capture, work, seed):
    from PIL import Image
    shutil.rmtree(work, ignore_errors=True)
    every = 1111
    subprocess.run([capture, "--out", work + "/show", "--seed", str(seed), "--every", str(every)], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([capture, "--dump-blocks", work + "/blocks", "--seed", str(seed)], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    expected = []
    for n in range(1, 13):
        with open(f"{work}/blocks/block{n:02d}.bin", "rb") as f:
            expected.append(f"block {n:02d} {fnv1a(f.read())}")
    with open(work + "/show/timeline.csv") as f:
        timeline = [row.strip().split(",") for row in f][1:]
    for frame, _, part, order, row, ticks in timeline:
        digest = "-" * 16
        if int(frame) % every == 0:
            with Image.open(f"{work}/show/frame-{int(frame):06d}.png") as picture:
                digest = fnv1a(picture.convert("RGB").tobytes())
        expected.append(f"{frame} {digest} {part} {order} {row} {ticks}")
    found = [line if line.startswith("block") or int(line.split()[0]) % every == 0
             else " ".join(line.split()[:1] + ["-" * 16] + line.split()[2:]) for line in lines]
    code = compare(expected, found)
    if code == 0:
        shutil.rmtree(work)
    return code


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--write")
    parser.add_argument("--expect")
    parser.add_argument("--pictures")
    parser.add_argument("--capture")
    parser.add_argument("--work")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("command", nargs="*")
    args = parser.parse_args()
    if args.pictures:
        with open(args.pictures) as f:
            return check_pictures(f.read().splitlines(), args.capture, args.work, args.seed)
    lines = run(args.command)
    if args.write:
        os.makedirs(os.path.dirname(os.path.abspath(args.write)), exist_ok=True)
        with open(args.write, "w") as f:
            f.write("\n".join(lines) + "\n")
        print(f"{len(lines)} lines")
        return 0
    with open(args.expect) as f:
        return compare(f.read().splitlines(), lines)


if __name__ == "__main__":
    sys.exit(main())
