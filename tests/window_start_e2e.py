#!/usr/bin/python3
"""Standard input beside the window, and what a run leaves behind, on a private X server.

  window_start_e2e.py stdinkey --demo D --work W   keys on standard input end the window's wait
  window_start_e2e.py leftover --demo D --work W   nothing of the demo's or SDL's outlives a show

The server, the window manager and the demo's driving come from window_e2e.py.
"""
import argparse
import os
import re
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_e2e import TITLE, Demo, Desktop, check, run_test, wait_for  # noqa: E402

# The four menus of -s, and the key that answers each: a sound card, then auto-detection three times.
MENUS = ((" Select Your ZiNGoS Sound Card: ", "1"), (" Select Base I/O Address: ", "x"),
         (" Select your ZiNGoS IRQ: ", "x"), (" Select the ZiNGo DMA Channel: ", "x"))
# How long a menu stands before its key is typed: long enough that the demo is in its wait.
MENU_REST = 0.3
def show_began(timeline):
    """A frame of the show on the screen: a line under the timeline's heading."""
    try:
        with open(timeline) as lines:
            return len(lines.readlines()) > 1
    except FileNotFoundError:
        return False


SYSCALL = re.compile(r"^(\d+) +([\d.]+) (\w+)\((.*)$")


def traced_calls(path):
    """(thread, start time, call, arguments and result) for each call in an strace -f -ttt log,
    a call that another thread's line cut in two joined again."""
    calls, unfinished = [], {}
    with open(path, errors="replace") as log:
        for line in log:
            line = line.rstrip("\n")
            resumed = re.match(r"^(\d+) +[\d.]+ <\.\.\. \w+ resumed>(.*)$", line)
            if resumed:
                tid = int(resumed.group(1))
                if tid in unfinished:
                    start, call, head = unfinished.pop(tid)
                    calls.append((tid, start, call, head + resumed.group(2)))
                continue
            match = SYSCALL.match(line)
            if not match:
                continue
            tid, start, call, rest = int(match.group(1)), float(match.group(2)), match.group(3), match.group(4)
            if rest.endswith("<unfinished ...>"):
                unfinished[tid] = (start, call, rest[: -len("<unfinished ...>")])
            else:
                calls.append((tid, start, call, rest))
    return calls


def timed_wait(poll_call):
    """Whether a poll (or ppoll) waits for a while but not without end: the program's own waits, not
    a look whether input is there nor Xlib's wait for the server's answer."""
    timeout = re.search(r"\], \d+, (?:(-?\d+)|\{tv_sec=(\d+), tv_nsec=(\d+)\}|NULL)", poll_call)
    if not timeout or not (timeout.group(1) or timeout.group(2)):
        return False
    if timeout.group(1):
        return int(timeout.group(1)) > 0
    return int(timeout.group(2)) > 0 or int(timeout.group(3)) > 0


def scenario_stdinkey(opts):
    """The menus of -s answered on standard input while the window shows them. A wait for a key
    watches the window and standard input together, so that a key typed in the terminal is taken
    at once: the system call the demo waits in is seen ending because standard input became
    readable. A wait on the window alone could only end by its timeout, whatever the load."""
    desktop = Desktop(opts.work, 1280, 1024, window_manager=False)
    temp_dir = os.path.join(opts.work, "temp")
    os.mkdir(temp_dir)
    trace = os.path.join(opts.work, "strace.log")
    timeline = os.path.join(opts.work, "timeline.csv")
    demo = Demo("strace", ["-f", "-ttt", "-e", "trace=poll,ppoll,read", "-e", "signal=none", "-o", trace,
                           opts.demo, "-s", "-d", temp_dir + "/", "--timeline", timeline], desktop.env, opts.work)
    typed = []
    for title, key in MENUS:
        wait_for(lambda: title in demo.text() or not demo.running(), 120, f"the menu{title}")
        check(demo.running(), f"demo ended before the menu{title}:\n{demo.text()}")
        if not typed:
            wait_for(lambda: desktop.find_window(TITLE), 60, "the window")
        time.sleep(MENU_REST)
        typed.append(time.time())
        demo.process.stdin.write(key.encode())
        demo.process.stdin.flush()
    wait_for(lambda: show_began(timeline) or not demo.running(), 120, "the show after the last menu")
    check(demo.running(), "demo ended before the show:\n" + demo.text())
    # The show ends at a signal as at a key, and strace with it.
    with open(f"/proc/{demo.process.pid}/task/{demo.process.pid}/children") as children:
        os.kill(int(children.read().split()[0]), signal.SIGTERM)
    code = demo.wait_end(60)
    check(code == 0, f"exit code {code}")

    calls = traced_calls(trace)
    main_thread = calls[0][0]
    waits = []  # per key read: how its wait ended, and when the key was read
    last_wait = None
    for tid, start, call, rest in calls:
        if tid != main_thread:
            continue
        if call in ("poll", "ppoll") and timed_wait(rest):
            last_wait = rest
        elif call == "read" and rest.startswith("0, ") and rest.rstrip().endswith("= 1"):
            woken = last_wait is not None and re.search(r"\{fd=0, revents=POLLIN", last_wait.split(" = ", 1)[-1])
            waits.append((bool(woken), start))
    check(len(waits) == len(MENUS), f"{len(waits)} keys read from standard input, not {len(MENUS)}")
    for (woken, read_at), written_at in zip(waits, typed):
        print(f"key read {1000 * (read_at - written_at):6.2f} ms after it was typed, "
              f"{'its wait ended by standard input' if woken else 'its wait ended otherwise'}")
    # A key typed just as a wait ended by itself is read without one; most land in the wait.
    ended_by_input = sum(woken for woken, _ in waits)
    check(ended_by_input * 2 >= len(waits),
          f"only {ended_by_input} of {len(waits)} waits for a key ended as the key came on standard input")


def scenario_leftover(opts):
    """A whole run, from the sound menu through the show to the end after its exit screen, on a
    display without a session bus: once it has ended, no process it started is left (a session bus
    that libdbus would launch for the display, an accessibility bus, a sound server)."""
    desktop = Desktop(opts.work, 1280, 1024)
    temp_dir = os.path.join(opts.work, "temp")
    os.mkdir(temp_dir)
    timeline = os.path.join(opts.work, "timeline.csv")
    demo = Demo(opts.demo, ["-d", temp_dir + "/", "--timeline", timeline], desktop.env, opts.work)
    demo.answer_sound_menu()
    window = wait_for(lambda: desktop.find_window(TITLE) or not demo.running(), 60, "the window")
    check(window is not True, "demo ended before its window appeared:\n" + demo.text())
    wait_for(lambda: show_began(timeline) or not demo.running(), 120, "the show's first frame")
    check(demo.running(), "demo ended before the show:\n" + demo.text())
    demo.process.stdin.write(b"x")
    demo.process.stdin.flush()
    demo.check_normal_end(temp_dir, desktop, window)
    helpers = desktop.processes_left()
    for pid, _ in helpers:
        os.kill(pid, signal.SIGTERM)
    check(not helpers, "processes left after the demo ended: " + "; ".join(command for _, command in helpers))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=["stdinkey", "leftover"])
    parser.add_argument("--demo", required=True)
    parser.add_argument("--work", required=True)
    opts = parser.parse_args()
    opts.demo, opts.work = os.path.abspath(opts.demo), os.path.abspath(opts.work)
    return run_test(opts.work, lambda: globals()["scenario_" + opts.scenario](opts), opts.scenario)


if __name__ == "__main__":
    sys.exit(main())
