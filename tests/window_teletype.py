#!/usr/bin/python3
"""A module error in the window, on a private X server (Xvfb with openbox), as a launcher starts the
demo: no terminal. The module file is damaged (or taken away) while the sound menu waits; after
key 1 the message appears in graphics mode, drawn on the screen in the window in 8x8 cells, the
window's title says that a key closes it, and a key in the window ends the program with code 0.
Standard output still has the message. The title says a key is awaited at the menu too, and is
back to the plain title in the show.

  window_teletype.py --demo D --work W
"""
import argparse
import os
import subprocess
import sys
import time

from window_e2e import TITLE, Desktop, Failure, check, letterbox, run_test, spawn, vga_view, wait_for

MENU_TITLE = TITLE + " - press a key"
CLOSE_TITLE = TITLE + " - press a key to close"
GREY = 170  # colour 7 of the text colours, (42, 42, 42) widened to 8 bits


def title(desktop, window):
    """The title as the window manager reads it (_NET_WM_NAME, UTF-8)."""
    name = window.get_full_property(desktop.atom("_NET_WM_NAME"), desktop.atom("UTF8_STRING"))
    return name.value.decode() if name else None


def inked_cells(view, row):
    """For each of the 40 cells of a cell row, whether it holds light grey ink; and whether
    anything in the row is any other colour than black and that grey."""
    stray = False
    cells = []
    for column in range(40):
        ink = False
        for y in range(row * 8, row * 8 + 8):
            for x in range(column * 8, column * 8 + 8):
                r, g, b = view.getpixel((x, y))
                if min(r, g, b) > GREY - 40 and max(abs(r - g), abs(g - b)) < 12:
                    ink = True
                elif max(r, g, b) > 40 and not (r > 40 and g > 40 and b > 40):
                    stray = True
        cells.append(ink)
    return cells, stray


def check_message_shown(desktop, window, message, label):
    """The message in cell row 1 (after the empty line), exactly under its characters; the other
    rows black."""
    expected = [column < len(message) and message[column] != " " for column in range(40)]

    def shown():
        shot = desktop.screenshot(window, label)
        view = vga_view(shot, letterbox(*shot.size))
        rows = [inked_cells(view, row) for row in range(25)]
        return rows if rows[1][0] == expected else None
    rows = wait_for(shown, 20, f"'{message}' on the screen in the window")
    for row, (cells, stray) in enumerate(rows):
        check(not stray, f"{label}: cell row {row} holds a colour other than the text's")
        if row != 1:
            check(not any(cells), f"{label}: cell row {row} is not black")


def run_case(opts, desktop, name, damage, message):
    work = os.path.join(opts.work, name)
    temp_dir = os.path.join(work, "temp")
    os.makedirs(temp_dir)
    out_path = os.path.join(work, "stdout.txt")
    with open(out_path, "wb") as out, open(os.path.join(work, "stderr.txt"), "wb") as err:
        demo = spawn([opts.demo, "-d", temp_dir], env=desktop.env, cwd=work, stdin=subprocess.DEVNULL,
                     stdout=out, stderr=err)
    text = lambda: open(out_path, encoding="utf-8", errors="replace").read()
    wait_for(lambda: "7. Nosound" in text() or demo.poll() is not None, 240, "the sound menu")
    check(demo.poll() is None, f"{name}: demo ended at the menu with {demo.returncode}:\n{text()}")
    window = wait_for(lambda: desktop.find_window(TITLE), 20, "the window")
    wait_for(lambda: title(desktop, window) == MENU_TITLE, 20, "the title's hint at the menu")
    if damage:
        damage(os.path.join(temp_dir, "module.tmp"))
    desktop.key(window, "1")
    last = message or "GuBo says"
    if message:
        wait_for(lambda: message in text() or demo.poll() is not None, 60, f"'{message}' on standard output")
        check(demo.poll() is None, f"{name}: demo ended before a key ({demo.returncode})")
        check_message_shown(desktop, window, message, name)
    else:
        wait_for(lambda: title(desktop, window) == TITLE, 20, "the plain title in the show")
        desktop.key(window, "space")
        wait_for(lambda: last in text() or demo.poll() is not None, 60, "the exit screen")
    wait_for(lambda: title(desktop, window) == CLOSE_TITLE, 20, "the title's hint at the end")
    time.sleep(0.5)
    check(demo.poll() is None, f"{name}: demo ended before a key closed the last screen ({demo.returncode})")
    desktop.key(window, "x")
    try:
        code = demo.wait(20)
    except subprocess.TimeoutExpired:
        raise Failure(f"{name}: a key in the window did not end the program")
    check(code == 0, f"{name}: exit code {code}")
    if message:
        check(text().endswith("\n" + message + "\n"), f"{name}: standard output does not end with the message")


def damage_id(path):
    with open(path, "r+b") as module:
        module.write(b"MZ\x90\x00")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--demo", required=True)
    parser.add_argument("--work", required=True)
    opts = parser.parse_args()
    opts.demo, opts.work = os.path.abspath(opts.demo), os.path.abspath(opts.work)
    cases = [("damaged", damage_id, "Bad file format ID string"),
             ("missing", os.remove, "Module does not exist"),
             ("show", None, None)]

    def run():
        desktop = Desktop(opts.work, 1280, 1024)
        for name, damage, message in cases:
            run_case(opts, desktop, name, damage, message)

    return run_test(opts.work, run)


if __name__ == "__main__":
    sys.exit(main())
