#!/usr/bin/python3
"""The installed package's menu entry, started as a desktop starts it: the Exec line of the
installed desktop entry, run inside the Debian the package was installed on, with standard input
/dev/null and standard output not a terminal, its window on a private X server (Xvfb and openbox,
as the window tests set them up). Key 1 in the window at the sound menu, the logo's tunnel of rays
some seconds into the show, a key to end it, the exit screen kept in the window until another key,
then exit code 0 and nothing left in the temporary directory.

  package_exec_check.py ROOT WORK
"""
import os
import shlex
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from window_e2e import EXIT_SCREEN, TITLE, Desktop, Failure, check, spawn, stop_children, wait_for  # noqa: E402
from PIL import ImageStat  # noqa: E402

APP = "net.vembry.zingos"
# The title part ends about 16 s into the show; the logo over its golden rays follows.
LOGO_AT = 19


def exec_line(root):
    with open(os.path.join(root, "usr/share/applications", APP + ".desktop")) as entry:
        for line in entry:
            if line.startswith("Exec="):
                return shlex.split(line[len("Exec="):].strip())
    raise Failure("the desktop entry has no Exec line")


def private_dirs(root):
    return {name for name in os.listdir(os.path.join(root, "tmp")) if name.startswith("zingos-")}


def run(root, work):
    desktop = Desktop(work, 1280, 1024)
    env = dict(desktop.env, TMPDIR="/tmp", HOME="/root", PATH="/usr/sbin:/usr/bin:/sbin:/bin")
    command = exec_line(root)
    before = private_dirs(root)
    print("Exec:", " ".join(command))
    out_path = os.path.join(work, "stdout.txt")
    err_path = os.path.join(work, "stderr.txt")
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        demo = spawn(["chroot", root, *command], env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err)

    def text():
        with open(out_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def errors():
        with open(err_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def gone(what):
        return f"demo ended (exit {demo.returncode}) before {what}:\n{text()}\n{errors()}"

    window = wait_for(lambda: desktop.find_window(TITLE) or demo.poll() is not None, 60, "the window")
    check(demo.poll() is None, gone("its window appeared"))
    wait_for(lambda: "7. Nosound" in text() or demo.poll() is not None, 120, "the sound menu")
    check(demo.poll() is None, gone("the sound menu"))
    menu = desktop.screenshot(window, "menu").convert("L")
    lit = sum(1 for v in menu.getdata() if v > 128) / (menu.width * menu.height)
    check(0.002 < lit < 0.2, f"the menu in the window is not light text on black ({lit:.3f} lit)")

    desktop.key(window, "1")
    started = time.monotonic()
    time.sleep(max(0.0, started + LOGO_AT - time.monotonic()))
    check(demo.poll() is None, gone("the logo part"))
    red, green, blue = ImageStat.Stat(desktop.screenshot(window, "logo")).mean
    check(red > blue + 20 and green > blue, f"no golden rays {LOGO_AT} s into the show (mean {red:.0f} {green:.0f} {blue:.0f})")

    desktop.key(window, "space")
    wait_for(lambda: EXIT_SCREEN[-1] in text() or demo.poll() is not None, 30, "the exit screen")
    time.sleep(1)
    check(demo.poll() is None, "the exit screen did not stay in the window:\n" + text())
    desktop.screenshot(window, "exit-screen")
    desktop.key(window, "space")
    try:
        code = demo.wait(30)
    except subprocess.TimeoutExpired:
        raise Failure("demo did not end after the key on the exit screen")
    check(code == 0, f"exit code {code}:\n{errors()}")
    lines = text().rstrip("\n").split("\n")
    check(lines[-len(EXIT_SCREEN):] == EXIT_SCREEN, "stdout does not end with the exit screen")
    check(not errors(), "stderr is not empty:\n" + errors())
    left = private_dirs(root) - before
    check(not left, f"left in the installed system's /tmp: {sorted(left)}")


def main():
    root, work = sys.argv[1:3]
    os.makedirs(work, exist_ok=True)
    try:
        run(os.path.abspath(root), os.path.abspath(work))
    except Failure as failure:
        print(f"FAIL: {failure}\n(screenshots in {work})")
        return 1
    finally:
        stop_children()
    return 0


if __name__ == "__main__":
    sys.exit(main())
