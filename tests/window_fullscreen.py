#!/usr/bin/python3
"""Full screen on an X server with no window manager (Xvfb alone), where nobody honours the
desktop's full-screen state: the window must cover the screen itself and go back after.

  window_fullscreen.py --demo D --capture C --work W

Two screens: 1920x1080, started with --fullscreen, then F11 and Alt+Enter; 1920x1440, started in
a window, then F11 twice. In each state the window's geometry is read from the server, and the
screen is taken with ImageMagick's import: in full screen all of it must be the whole picture at
4:3 (a crop of a larger picture matches no frame of the show), in a window the window's inside.
"""
import argparse
import os
import subprocess
import sys
import time

from PIL import Image

import window_e2e as e2e
from window_e2e import check, wait_for


class BareDesktop(e2e.Desktop):
    """Xvfb without a window manager: keys go to the window given the focus by the server itself
    (xdotool's windowactivate asks a window manager)."""

    def __init__(self, work, width, height):
        super().__init__(work, width, height, window_manager=False)

    def key(self, window, keys):
        subprocess.run(["xdotool", "windowfocus", "--sync", str(window.id), "key", keys],
                       env=self.env, check=True, timeout=20)


class ScreenShots(e2e.Screenshots):
    """Bursts of the screen as import takes it, cut to the window's place on it."""

    def take(self, label, at, count=4, spacing=0.1):
        wait_for(lambda: self.clock.now() >= at, 120, f"the show at {at} s")
        x, y, w, h = self.desktop.rect(self.window)
        burst = []
        for i in range(count):
            path = os.path.join(self.desktop.work, f"import-{label}-{i}.png")
            before = time.monotonic_ns()
            subprocess.run(["import", "-window", "root", path], env=self.desktop.env, check=True, timeout=60)
            after = time.monotonic_ns()
            burst.append((Image.open(path).convert("RGB").crop((x, y, x + w, y + h)), (before, after)))
            time.sleep(spacing)
        self.taken.append((burst, label))


def full_screen(desktop, window, what):
    width, height = desktop.size
    wait_for(lambda: desktop.rect(window) == (0, 0, width, height), 30, f"the window to cover the screen ({what})")


def windowed(desktop, window, place, what):
    if place:
        wait_for(lambda: desktop.rect(window) == place, 30, f"the window back at {place} ({what})")
    else:
        wait_for(lambda: desktop.rect(window)[2:] == (960, 720), 30, f"the window back at 960x720 ({what})")
    return desktop.rect(window)


def run_case(opts, capture, size, start_full, toggles):
    """toggles: (key, moment of the show for the screenshot after it)."""
    label = f"{size[0]}x{size[1]}"
    work = os.path.join(opts.work, label)
    os.makedirs(work)
    desktop = BareDesktop(work, *size)
    temp_dir = os.path.join(work, "temp")
    os.mkdir(temp_dir)
    demo, window, shots = e2e.start_show(desktop, opts.demo, work, ["--fullscreen"] if start_full else [],
                                         temp_dir=temp_dir, capture=capture)
    shots = ScreenShots(desktop, window, shots.clock)
    full, place = start_full, None
    if full:
        full_screen(desktop, window, "--fullscreen")
    else:
        place = windowed(desktop, window, None, "at the start")
    shots.take(f"{label}-start", at=16.5)
    for key, moment in toggles:
        desktop.key(window, key)
        full = not full
        if full:
            full_screen(desktop, window, key)
        else:
            place = windowed(desktop, window, place, key)
        print(f"{label}: after {key} the window is at {desktop.rect(window)}", flush=True)
        desktop.settle(window)
        shots.take(f"{label}-{key}", at=moment)
        check(demo.running(), f"{key} ended the show")
    desktop.key(window, "Escape")
    demo.check_normal_end(temp_dir, desktop, window)
    shots.check(capture)
    e2e.stop_children()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--demo", required=True)
    parser.add_argument("--capture", required=True)
    parser.add_argument("--work", required=True)
    opts = parser.parse_args()
    for name in ("demo", "capture", "work"):
        setattr(opts, name, os.path.abspath(getattr(opts, name)))
    def run():
        capture = e2e.Capture(opts.capture, opts.work, *e2e.SHOW_STRETCH)
        run_case(opts, capture, (1920, 1080), True, (("F11", 17.5), ("alt+Return", 19)))
        run_case(opts, capture, (1920, 1440), False, (("F11", 17.5), ("F11", 19)))

    return e2e.run_test(opts.work, run)


if __name__ == "__main__":
    sys.exit(main())
