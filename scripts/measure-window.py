#!/usr/bin/python3
"""The window's rows of scripts/measure.sh, each on a private Xvfb of its own.

  measure-window.py share --screen WxH [--program-cpu N] [--server-cpu N] -- PROGRAM ARGS...
      the CPU share of PROGRAM and of the X server over 20 s, 5 s after the show began (median of
      three starts). PROGRAM is the demo (its sound menu answered with 1) or any player.
  measure-window.py first-text --demo D [--program-cpu N] [--server-cpu N]
      from exec to the first text in the window, median of 10 starts
  measure-window.py stdin-key --demo D [--program-cpu N] [--server-cpu N]
      from a key written to the demo's standard input at a menu (-s) to the next menu's text on
      its standard output, while the window waits; median of 12 keys
Each prints one line. Needs Debian's python3-xlib (for the DAMAGE extension) and Xvfb.
"""
import argparse
import os
import select
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from Xlib import X, display as xdisplay
from Xlib.ext import damage

TITLE = "Quarzic Hollowgrind ZiNGoS"
TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User and system time of a process and all its threads."""
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def pinned(cpu):
    return (lambda: os.sched_setaffinity(0, {cpu})) if cpu is not None else None


class Server:
    """Xvfb on a display number it picks itself, no window manager."""

    def __init__(self, width, height, cpu):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp",
             "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=pinned(cpu))
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                sys.exit("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.name = ":" + number.decode().strip()
        self.x = xdisplay.Display(self.name)
        self.root = self.x.screen().root

    def window_size(self, title):
        """The size of the shown window of that title (or of the first top-level one), or None."""
        tops = [w for w in self.root.query_tree().children if w.get_attributes().map_state == X.IsViewable]
        for window in tops:
            if window.get_wm_name() == title or title is None:
                geometry = window.get_geometry()
                return geometry.width, geometry.height
        return None

    def stop(self):
        stop(self.process)


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def environment(server, work):
    env = {k: v for k, v in os.environ.items()
           if k not in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
                        "XDG_RUNTIME_DIR")}
    # The demo's temporary files in the work directory, which goes with everything in it.
    env.update(DISPLAY=server.name, SDL_AUDIODRIVER="dummy", TMPDIR=work)
    return env


def start(command, env, work, cpu):
    with open(os.path.join(work, "stderr.log"), "wb") as log:
        return subprocess.Popen(command, env=env, cwd=work, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=log, preexec_fn=pinned(cpu))


def ended(what, work):
    """Ends the row with what happened and the last lines the program wrote on standard error."""
    with open(os.path.join(work, "stderr.log"), errors="replace") as log:
        sys.exit(f"{what}: {' | '.join(log.read().splitlines()[-3:])}")


def share(opts, work):
    width, height = (int(v) for v in opts.screen.split("x"))
    is_demo = os.path.basename(opts.command[0]) in ("demo", "zingos")
    results = []
    for _ in range(3):
        server = Server(width, height, opts.server_cpu)
        try:
            p = start(opts.command, environment(server, work), work, opts.program_cpu)
            out = bytearray()
            threading.Thread(target=lambda: [out.extend(c) for c in iter(lambda: p.stdout.read1(4096), b"")],
                             daemon=True).start()
            if is_demo:
                deadline = time.monotonic() + 120
                while b"7. Nosound" not in out:
                    if p.poll() is not None or time.monotonic() > deadline:
                        ended("the demo did not show its sound menu", work)
                    time.sleep(0.05)
                p.stdin.write(b"1")  # one byte: a line end would be a key that ends the show
                p.stdin.flush()
            time.sleep(5)
            d0, x0, t0 = cpu_seconds(p.pid), cpu_seconds(server.process.pid), time.monotonic()
            time.sleep(20)
            d1, x1, t1 = cpu_seconds(p.pid), cpu_seconds(server.process.pid), time.monotonic()
            if p.poll() is not None:
                ended(f"{opts.command[0]} ended during the sampling", work)
            size = server.window_size(TITLE if is_demo else None)
            stop(p)
        finally:
            server.stop()
        results.append((100 * (d1 - d0) / (t1 - t0), 100 * (x1 - x0) / (t1 - t0), size))
    results.sort()
    program, server_share, size = results[1]
    shown = f"{size[0]}x{size[1]}" if size else "none"
    print(f"program {program:5.1f} % + X server {server_share:5.1f} % = {program + server_share:5.1f} % of a core "
          f"(window {shown}; median of 3, the program {', '.join(f'{r[0]:.1f}' for r in results)})")


def first_text(opts, work):
    """The moment a damaged part of the screen first shows a pixel that is not black: the window's
    first picture with text in it (its map and the black it starts with do not count)."""
    server = Server(1280, 1024, opts.server_cpu)
    try:
        env = environment(server, work)
        x, root = server.x, server.root
        x.damage_query_version()
        times = []
        for _ in range(10):
            report = root.damage_create(damage.DamageReportRawRectangles)
            x.sync()
            while x.pending_events():
                x.next_event()
            begin = time.monotonic()
            p = start([opts.demo], env, work, opts.program_cpu)
            seen = None
            while seen is None and time.monotonic() < begin + 10:
                select.select([x.fileno()], [], [], 0.05)
                while seen is None and x.pending_events():
                    event = x.next_event()
                    now = time.monotonic()
                    a = event.area
                    if root.get_image(a.x, a.y, a.width, a.height, X.ZPixmap, 0xFFFFFFFF).data.strip(b"\0"):
                        seen = now - begin
            stop(p)
            x.damage_destroy(report)
            if seen is None:
                sys.exit("the demo showed no text within 10 s")
            times.append(seen)
            # The server lets go of the last client's window and shared memory before the next start.
            time.sleep(0.4)
    finally:
        server.stop()
    times.sort()
    print(f"{1000 * statistics.median(times):6.1f} ms (median of {len(times)}; "
          f"{1000 * times[0]:.1f} to {1000 * times[-1]:.1f})")


def stdin_key(opts, work):
    server = Server(1280, 1024, opts.server_cpu)
    latencies = []
    try:
        env = environment(server, work)
        for _ in range(4):
            p = start([opts.demo, "-s"], env, work, opts.program_cpu)
            fd = p.stdout.fileno()
            out = b""
            while b"7. Nosound" not in out:
                chunk = os.read(fd, 4096)
                if not chunk:
                    sys.exit("the demo ended before its sound menu")
                out += chunk
            # The card, then the port and the IRQ by auto-detection; each answer shows the next menu.
            for key in b"1xx":
                # At a varying moment of the window's wait, which wakes for the cursor's blink.
                time.sleep(0.2 + 0.0071 * len(latencies))
                while select.select([fd], [], [], 0)[0]:
                    os.read(fd, 4096)
                written = time.monotonic()
                os.write(p.stdin.fileno(), bytes([key]))
                if not select.select([fd], [], [], 5)[0]:
                    sys.exit("the demo did not answer a key on standard input")
                latencies.append(time.monotonic() - written)
            stop(p)
    finally:
        server.stop()
    latencies.sort()
    print(f"{1000 * statistics.median(latencies):6.2f} ms (median of {len(latencies)}; "
          f"{1000 * latencies[0]:.2f} to {1000 * latencies[-1]:.2f})")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("row", choices=["share", "first-text", "stdin-key"])
    parser.add_argument("--demo")
    parser.add_argument("--screen", default="1280x1024")
    parser.add_argument("--program-cpu", type=int)
    parser.add_argument("--server-cpu", type=int)
    args = sys.argv[1:]
    split = args.index("--") if "--" in args else len(args)
    opts = parser.parse_args(args[:split])
    opts.command = args[split + 1:]
    if opts.demo:
        opts.demo = os.path.abspath(opts.demo)
    with tempfile.TemporaryDirectory(prefix="measure-window.") as work:
        {"share": share, "first-text": first_text, "stdin-key": stdin_key}[opts.row](opts, work)


if __name__ == "__main__":
    main()
