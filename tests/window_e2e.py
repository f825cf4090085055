#!/usr/bin/python3
"""The demo's window on a private X server (Xvfb, with openbox as the window manager).

Each scenario starts its own server on a free display number and ends everything it started,
whatever happens. Screenshots are taken with ImageMagick's import, keys are typed with xdotool,
and the window manager's close is sent with python3-xlib; what the window shows is compared with
the frames demo-capture writes for the same moments of the show.

  window_e2e.py key      --demo D --capture C --work W   show at 960x720, a key ends it
  window_e2e.py sizes    --demo D --capture C --work W   resized, full screen and back
  window_e2e.py close    --demo D --capture C --work W   --fullscreen, the close ends it
  window_e2e.py nodisplay --demo D --work W              no display: one line, nothing left
  window_e2e.py pixels   --probe P --work W              every VGA pixel the same size
  window_e2e.py desktop  --demo D --fonts F --work W [--wm-class C]
                                                         as a desktop entry starts it: all in the window,
                                                         whose WM_CLASS is C (the entry's StartupWMClass)
  window_e2e.py terminal --demo D --fonts F --work W     from a terminal (tmux): the window shows it too
  window_e2e.py lost     --demo D --work W              the X server killed mid-show: a clean end
  window_e2e.py menuclose --demo D --work W             the window closed at the menu: a key there
"""
import argparse
import ctypes
import gzip
import os
import shutil
import signal
import subprocess
import sys
import struct
import threading
import time

from PIL import Image, ImageChops, ImageOps, ImageStat
from Xlib import X, Xatom, display as xdisplay, protocol

TITLE = "Quarzic Hollowgrind ZiNGoS"
EXIT_SCREEN = [
    "Quarzic Hollowgrind ZiNGoS" + " " * 44 + "Vembry-Q7Z",
    "",
    "",
    "ZiNGoS Quarzic bug at E034:4327    (ai ai ai)",
    "",
    "Debug information:",
    "x = 2",
    "ZiNG oS overflow",
    "",
    "",
    "",
    "",
    "GuBo says : 71 117 66 11  101 82  107 117 76 33 33 33 33",
]
CAPTURE_FPS = 70

children = []
libc = ctypes.CDLL("libc.so.6", use_errno=True)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def die_with_parent():
    libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG: nothing outlives a killed test


def spawn(cmd, **kwargs):
    child = subprocess.Popen(cmd, preexec_fn=die_with_parent, **kwargs)
    children.append(child)
    return child


def stop_children():
    for child in reversed(children):
        if child.poll() is None:
            child.terminate()
            try:
                child.wait(3)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()


def wait_for(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.05)


def plain_env():
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XAUTHORITY"):
        env.pop(name, None)
    env["SDL_AUDIODRIVER"] = "dummy"
    return env


class Desktop:
    """Xvfb on a display number it picks itself, and openbox on it."""

    def __init__(self, work, width, height):
        self.work = work
        self.size = (width, height)
        read_end, write_end = os.pipe()
        with open(os.path.join(work, "xvfb.log"), "wb") as log:
            spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
                   "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,), stdout=log, stderr=log)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            check(time.monotonic() < deadline, "Xvfb did not say its display number")
            chunk = os.read(read_end, 16)
            check(chunk, "Xvfb ended before it said its display number")
            number += chunk
        os.close(read_end)
        self.name = ":" + number.decode().strip()
        self.env = plain_env()
        self.env["DISPLAY"] = self.name
        self.x = xdisplay.Display(self.name)
        self.root = self.x.screen().root
        with open(os.path.join(work, "openbox.log"), "wb") as log:
            spawn(["openbox", "--sm-disable"], env=self.env, stdout=log, stderr=log)
        supporting = self.x.intern_atom("_NET_SUPPORTING_WM_CHECK")
        wait_for(lambda: self.root.get_full_property(supporting, X.AnyPropertyType), 20,
                 "openbox to take the display")
        self.shots = 0

    def atom(self, name):
        return self.x.intern_atom(name)

    def find_window(self, title):
        def walk(window):
            try:
                if window.get_wm_name() == title and window.get_attributes().map_state == X.IsViewable:
                    return window
                children = window.query_tree().children
            except Exception:
                return None
            for child in children:
                found = walk(child)
                if found:
                    return found
            return None
        return walk(self.root)

    def rect(self, window):
        """The window's inside on the screen: x, y, width, height."""
        geometry = window.get_geometry()
        origin = window.translate_coords(self.root, 0, 0)
        return (-origin.x, -origin.y, geometry.width, geometry.height)

    def fullscreen_state(self, window):
        state = window.get_full_property(self.atom("_NET_WM_STATE"), Xatom.ATOM)
        return state is not None and self.atom("_NET_WM_STATE_FULLSCREEN") in state.value

    def screenshot(self, window, label):
        """The window's inside, taken from the whole screen as the server shows it."""
        self.shots += 1
        path = os.path.join(self.work, f"shot-{self.shots:02d}-{label}.png")
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True, timeout=30)
        x, y, w, h = self.rect(window)
        picture = Image.open(path).convert("RGB").crop((x, y, x + w, y + h))
        picture.save(path)
        return picture

    def key(self, window, keys):
        subprocess.run(["xdotool", "windowactivate", "--sync", str(window.id), "key", keys],
                       env=self.env, check=True, timeout=20)

    def close(self, window):
        """What a window manager sends when the user closes the window."""
        protocols = self.atom("WM_PROTOCOLS")
        message = protocol.event.ClientMessage(
            window=window, client_type=protocols,
            data=(32, [self.atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        window.send_event(message, event_mask=X.NoEventMask)
        self.x.flush()

    def settle(self, window):
        """Waits until the window shows a frame drawn for its present size (black bars where
        they belong): a resize or full screen reaches the picture some frames later."""
        def settled():
            try:
                check_bars(self.screenshot(window, "settle"), "settle")
                return True
            except Failure:
                return False
        wait_for(settled, 20, "a frame drawn at the window's new size")

    def resize(self, window, width, height):
        subprocess.run(["xdotool", "windowsize", "--sync", str(window.id), str(width), str(height)],
                       env=self.env, check=True, timeout=20)


class Demo:
    """demo with its standard streams on pipes, as a test drives it."""

    def __init__(self, program, args, env, work):
        self.out = bytearray()
        self.err = bytearray()
        self.process = spawn([program, *args], env=env, cwd=work, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        for stream, sink in ((self.process.stdout, self.out), (self.process.stderr, self.err)):
            threading.Thread(target=self.drain, args=(stream, sink), daemon=True).start()

    @staticmethod
    def drain(stream, sink):
        for chunk in iter(lambda: stream.read1(4096), b""):
            sink.extend(chunk)

    def text(self):
        return self.out.decode("utf-8", "replace")

    def answer_sound_menu(self):
        wait_for(lambda: "7. Nosound" in self.text() or self.process.poll() is not None, 240,
                 "the sound menu")
        check(self.process.poll() is None, "demo ended before the sound menu:\n" + self.text())
        # One byte and nothing after it: a line end would be a key press that ends the show.
        self.process.stdin.write(b"1")
        self.process.stdin.flush()

    def running(self):
        return self.process.poll() is None

    def wait_end(self, timeout=60):
        try:
            self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("demo did not end within %d s after the key" % timeout)
        time.sleep(0.2)  # the readers take the last bytes
        return self.process.returncode

    def check_normal_end(self, temp_dir, desktop=None, window=None):
        """Started without a terminal, the exit screen stays in the window until a key."""
        if desktop:
            wait_for(lambda: "GuBo says" in self.text() or not self.running(), 60, "the exit screen")
            time.sleep(0.5)
            check(self.running(), "demo ended before a key closed its exit screen")
            desktop.key(window, "x")
        code = self.wait_end()
        check(code == 0, f"exit code {code}, stderr:\n{self.err.decode(errors='replace')}")
        lines = self.text().split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        check(lines[-len(EXIT_SCREEN):] == EXIT_SCREEN,
              "the exit screen is not the end of stdout:\n" + "\n".join(lines[-16:]))
        check(not self.err, "stderr is not empty:\n" + self.err.decode(errors="replace"))
        check(not os.path.exists(temp_dir) or not os.listdir(temp_dir),
              f"temporary files left behind: {os.listdir(temp_dir) if os.path.exists(temp_dir) else ''}")


def letterbox(width, height):
    """The largest 4:3 rectangle in the middle: x, y, width, height."""
    if width * 3 > height * 4:
        w, h = height * 4 // 3, height
    else:
        w, h = width, width * 3 // 4
    return ((width - w) // 2, (height - h) // 2, w, h)


def check_bars(picture, label):
    """Everything outside the 4:3 picture is black; a rim of one pixel may share the edge."""
    width, height = picture.size
    x, y, w, h = letterbox(width, height)
    bars = [(0, 0, width, y - 1), (0, y + h + 1, width, height),
            (0, 0, x - 1, height), (x + w + 1, 0, width, height)]
    for left, top, right, bottom in bars:
        if right > left and bottom > top:
            extrema = picture.crop((left, top, right, bottom)).getextrema()
            check(all(high == 0 for _, high in extrema),
                  f"{label}: the bar {left},{top}-{right},{bottom} of a {width}x{height} window is not black")


def vga_view(picture, box, dx=0, dy=0):
    """The box, moved by dx, dy VGA pixels, brought back to 320x200 (black beyond the window)."""
    margin = 400
    padded = ImageOps.expand(picture, margin)
    x, y, w, h = box
    left, top = margin + x + dx * w / 320, margin + y + dy * h / 200
    return padded.resize((320, 200), Image.BOX, box=(left, top, left + w, top + h))


def distance(a, b):
    """Mean difference of 4x4 averages, 0..255: blind to the demo's random grain, not to the picture."""
    a = a.resize((80, 50), Image.BOX)
    b = b.resize((80, 50), Image.BOX)
    return sum(ImageStat.Stat(ImageChops.difference(a, b)).mean) / 3


class Capture:
    """Frames that demo-capture wrote for a stretch of the show."""

    def __init__(self, program, work, start, end):
        self.dir = os.path.join(work, "capture")
        self.start = start
        subprocess.run([program, "--out", self.dir, "--fps", str(CAPTURE_FPS), "--from", str(start),
                        "--to", str(end)], cwd=work, check=True, timeout=600, env=plain_env(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.cache = {}

    def frame(self, index):
        if index not in self.cache:
            path = os.path.join(self.dir, f"frame-{index:06d}.png")
            self.cache[index] = Image.open(path).convert("RGB") if os.path.exists(path) else None
        return self.cache[index]

    def best(self, picture, seconds, before=2.0, after=0.5):
        """The closest frame among those from a little before to a little after a moment."""
        best = (float("inf"), -1)
        first = max(0, int((seconds - before) * CAPTURE_FPS))
        for index in range(first, int((seconds + after) * CAPTURE_FPS) + 1):
            frame = self.frame(index)
            if frame is not None:
                best = min(best, (distance(picture, frame), index))
        return best


def check_picture(burst, capture, label):
    """The window showed the show's frame: black bars, 4:3, the right palette, nothing shifted.

    A real-time run starts each part's clock a little later against the music than the capture
    does (by the time the step between parts takes), so a frame that follows both the clock and the
    music can fall between capture frames; of a short burst of screenshots, the one that matches
    best is judged. That one, taken eight VGA pixels off, a tenth too tall or too wide, or with red
    and blue swapped, must match far worse: the tolerance still sees those faults in this picture."""
    for picture, _ in burst:
        check_bars(picture, label)
    views = [(vga_view(picture, letterbox(*picture.size)), picture, seconds) for picture, seconds in burst]
    (score, index), right, picture, seconds = min(
        (capture.best(view, seconds), view, picture, seconds) for view, picture, seconds in views)
    box = letterbox(*picture.size)
    x, y, w, h = box
    red, green, blue = right.split()
    wrong = {
        "shifted right": vga_view(picture, box, dx=8),
        "shifted down": vga_view(picture, box, dy=8),
        "a tenth too tall": vga_view(picture, (x, y, w, h * 11 // 10)),
        "a tenth too wide": vga_view(picture, (x, y, w * 11 // 10, h)),
        "red and blue swapped": Image.merge("RGB", (blue, green, red)),
    }
    print(f"{label}: {picture.size[0]}x{picture.size[1]} at {seconds:.1f} s matches capture frame "
          f"{index} ({index / CAPTURE_FPS:.2f} s) at {score:.2f}", flush=True)
    check(score < 2.5, f"{label}: no capture frame near {seconds:.1f} s matches the window (best {score:.2f})")
    for name, variant in wrong.items():
        # A fault that leaves this very picture as it is (red and blue swapped in a grey or black
        # frame) cannot show in it; the other bursts judge it.
        if distance(variant, right) < 1:
            continue
        worse, _ = capture.best(variant, seconds)
        check(worse > 2 * score + 1,
              f"{label}: the picture {name} matches nearly as well ({worse:.2f} against {score:.2f})")


class Screenshots:
    """Bursts of pictures of the window taken at moments of the show, compared once the show is
    over (the comparison takes longer than the moments the show leaves for it)."""

    def __init__(self, desktop, window, shown_at):
        self.desktop, self.window, self.shown_at = desktop, window, shown_at
        self.taken = []

    def take(self, label, at, count=5, spacing=0.15):
        burst = []
        for i in range(count):
            delay = self.shown_at + at + i * spacing - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            seconds = time.monotonic() - self.shown_at
            burst.append((self.desktop.screenshot(self.window, f"{label}-{i}"), seconds))
        self.taken.append((burst, label))

    def check(self, capture):
        for burst, label in self.taken:
            check_picture(burst, capture, label)


def start_show(desktop, demo_program, work, extra_args=(), temp_dir=None):
    args = list(extra_args)
    if temp_dir:
        args = ["-d", temp_dir + "/"] + args
    demo = Demo(demo_program, args, desktop.env, work)
    demo.answer_sound_menu()
    window = wait_for(lambda: desktop.find_window(TITLE) or not demo.running(), 60, "the window to appear")
    check(window is not True, "demo ended before its window appeared:\n" + demo.text())
    check(window.get_wm_name() == TITLE, "the window's title")
    return demo, window, Screenshots(desktop, window, time.monotonic())


# The logo over the tunnel from 16 s to 21 s of the show: it fills the picture, and frame for frame
# it follows the part clock more than the music, which a real-time run hears a little late.
def scenario_key(opts):
    capture = Capture(opts.capture, opts.work, 14, 22)
    desktop = Desktop(opts.work, 1280, 1024)
    temp_dir = os.path.join(opts.work, "temp")
    os.mkdir(temp_dir)
    demo, window, shots = start_show(desktop, opts.demo, opts.work, temp_dir=temp_dir)
    _, _, width, height = desktop.rect(window)
    check((width, height) == (960, 720), f"the window opened at {width}x{height}, not 960x720")
    shots.take("default", at=18)
    check(demo.running(), "the show ended by itself")
    desktop.key(window, "space")
    demo.check_normal_end(temp_dir, desktop, window)
    shots.check(capture)


def scenario_sizes(opts):
    capture = Capture(opts.capture, opts.work, 14, 26)
    desktop = Desktop(opts.work, 1280, 1024)
    temp_dir = os.path.join(opts.work, "temp")
    os.mkdir(temp_dir)
    demo, window, shots = start_show(desktop, opts.demo, opts.work, temp_dir=temp_dir)
    for (width, height), moment in (((1000, 600), 16.5), ((700, 900), 18)):
        desktop.resize(window, width, height)
        check(desktop.rect(window)[2:] == (width, height), f"the window did not take {width}x{height}")
        desktop.settle(window)
        shots.take(f"{width}x{height}", at=moment)
    desktop.resize(window, 960, 720)
    desktop.key(window, "alt+Return")
    wait_for(lambda: desktop.rect(window) == (0, 0, 1280, 1024), 30, "full screen on Alt+Enter")
    check(desktop.fullscreen_state(window), "the window manager was not asked for full screen")
    desktop.settle(window)
    shots.take("fullscreen", at=19.5)
    desktop.key(window, "alt+Return")
    wait_for(lambda: desktop.rect(window)[2:] == (960, 720), 30, "the window back from full screen")
    check(not desktop.fullscreen_state(window), "still marked full screen")
    shots.take("windowed-again", at=21)
    check(demo.running(), "Alt+Enter ended the show")
    desktop.key(window, "Escape")
    demo.check_normal_end(temp_dir, desktop, window)
    shots.check(capture)


def scenario_close(opts):
    capture = Capture(opts.capture, opts.work, 14, 22)
    desktop = Desktop(opts.work, 1280, 1024)
    temp_base = os.path.join(opts.work, "tmpdir")
    os.mkdir(temp_base)
    desktop.env["TMPDIR"] = temp_base  # the private temporary directory is made in here
    demo, window, shots = start_show(desktop, opts.demo, opts.work, ["--fullscreen"])
    check(len(os.listdir(temp_base)) == 1, "no private temporary directory while the show runs")
    wait_for(lambda: desktop.rect(window) == (0, 0, 1280, 1024), 30, "full screen from --fullscreen")
    check(desktop.fullscreen_state(window), "the window manager was not asked for full screen")
    desktop.settle(window)
    shots.take("fullscreen-option", at=18)
    desktop.close(window)
    demo.check_normal_end(temp_base)
    shots.check(capture)


def scenario_nodisplay(opts):
    unreachable = next(n for n in range(90, 200) if not os.path.exists(f"/tmp/.X11-unix/X{n}")
                       and not os.path.exists(f"/tmp/.X{n}-lock"))
    for label, display in (("no DISPLAY", None), ("an unreachable display", f":{unreachable}")):
        temp_dir = os.path.join(opts.work, "temp-" + label.replace(" ", "-"))
        os.mkdir(temp_dir)
        env = plain_env()
        if display:
            env["DISPLAY"] = display
        result = subprocess.run([opts.demo, "-d", temp_dir + "/"], env=env, input=b"1",
                                capture_output=True, timeout=60)
        err = result.stderr.decode(errors="replace")
        print(f"{label}: exit {result.returncode}, stderr: {err.strip()}")
        check(result.returncode != 0, f"{label}: exit code 0")
        check(err.count("\n") == 1 and err.startswith("demo: cannot open a window: "),
              f"{label}: stderr is not one clear line:\n{err}")
        check(not result.stdout, f"{label}: stdout is not empty:\n{result.stdout.decode(errors='replace')}")
        check(not os.listdir(temp_dir), f"{label}: files left in the temporary directory")
    # The answers that end the program before a show need no display at all.
    missing = os.path.join(opts.work, "missing")
    banner = "ZiNGoS 3D engine v1.0\n"
    for args, code, out in ((["/GuBo"], 0, banner + "1\nGuBo77 sends his LoVe\n"),
                            (["-d"], 100, banner + "1\nYou must spesify where temporary files should be stored!!\n"),
                            (["-d", missing], 200, banner + f"2\n{missing}/\nBiip.... wRoNg! that directory or drive does not exist!\n"),
                            (["--version"], 0, None), (["--help"], 0, None)):
        result = subprocess.run([opts.demo, *args], env=plain_env(), stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=60)
        text = result.stdout.decode(errors="replace")
        print(f"{' '.join(args)} without a display: exit {result.returncode}")
        check(result.returncode == code, f"{args}: exit code {result.returncode}, not {code}")
        check(not result.stderr, f"{args}: stderr {result.stderr!r}")
        check(text == out if out else text.startswith("demo " if "--version" in args else "usage: demo"),
              f"{args}: stdout is\n{text}")


# The text screen as the window must show it, drawn here from the console fonts themselves.
CONSOLE_FONTS = ("Uni2-VGA16.psf.gz", "FullGreek-VGA16.psf.gz")
TEXT_INK = (170, 170, 170)
MENU = [
    'If soundcard is not detected, please write "DEMO -S"',
    "",
    " Select Your ZiNGoS Sound Card: ",
    "   1. Gravis Ultrasound",
    "   2. Sound Bl\u00e6ster 1.0   (not in compo ver)",
    "   3. Sound Bl\u00e6ster 2.0   (not in compo ver)",
    "   4. Sound Bl\u00e6ster Pro   (not in compo ver)",
    "   5. Sound Bl\u00e6ster 16    (not in compo ver)",
    "   6. Pro Audio Spectrum  (not in compo ver, ai ai ai!)",
    "   7. Nosound",
]


def psf_glyphs(path):
    """Unicode code point -> 16 rows of 8 pixels (PSF1 or PSF2, with a Unicode table)."""
    data = gzip.open(path).read()
    glyphs = {}
    if data[:2] == b"\x36\x04":
        count, height, start = (512 if data[2] & 1 else 256), data[3], 4
        table, at = data[start + count * height:], 0
        for g in range(count):
            first = True
            while True:
                (value,) = struct.unpack_from("<H", table, at)
                at += 2
                if value == 0xFFFF:
                    break
                if value == 0xFFFE:
                    first = False
                elif first:
                    glyphs.setdefault(value, data[start + g * height:start + (g + 1) * height])
    else:
        _, _, start, _, count, size, height, width = struct.unpack_from("<8I", data)
        check(width == 8 and height == 16, f"{path} is not 8x16")
        entries = data[start + count * size:].split(b"\xff")
        for g in range(count):
            for char in entries[g].split(b"\xfe")[0].decode("utf-8"):
                glyphs.setdefault(ord(char), data[start + g * size:start + (g + 1) * size])
    return glyphs


class TextPicture:
    """Draws 80x25 rows of text as a VGA text mode does: 9x16 cells, the ninth column of the
    line-drawing characters repeating the eighth, the cursor an underline on scan lines 14-15."""

    def __init__(self, font_dir):
        self.fonts = [psf_glyphs(os.path.join(font_dir, name)) for name in CONSOLE_FONTS]

    def glyph(self, char):
        for font in self.fonts:
            if ord(char) in font:
                return font[ord(char)]
        raise Failure(f"no glyph for {char!r}")

    def draw(self, rows, cursor=None):
        picture = Image.new("RGB", (720, 400))
        pixels = picture.load()
        for r, text in enumerate(rows[:25]):
            for c, char in enumerate(text[:80]):
                glyph = self.glyph(char)
                code = char.encode("cp437")[0]
                for y in range(16):
                    bits = glyph[y] << 1 | (glyph[y] & 1 if 0xC0 <= code <= 0xDF else 0)
                    for x in range(9):
                        if bits >> (8 - x) & 1:
                            pixels[c * 9 + x, r * 16 + y] = TEXT_INK
        if cursor:
            column, row = cursor
            for y in (14, 15):
                for x in range(9):
                    pixels[(column - 1) * 9 + x, (row - 1) * 16 + y] = TEXT_INK
        return picture


def sharp_bilinear(picture, size):
    """The window's scaling: a whole factor with nearest-neighbour, then linear to the size."""
    w, h = size
    kx, ky = max(1, w // picture.size[0]), max(1, h // picture.size[1])
    widened = picture.resize((picture.size[0] * kx, picture.size[1] * ky), Image.NEAREST)
    return widened.resize(size, Image.BILINEAR)


def text_difference(shot, expected):
    """Mean difference, 0..255, of the window's 4:3 picture and the expected text picture."""
    x, y, w, h = letterbox(*shot.size)
    box = shot.crop((x, y, x + w, y + h))
    return sum(ImageStat.Stat(ImageChops.difference(box, sharp_bilinear(expected, (w, h)))).mean) / 3


def check_text_shown(desktop, window, font_dir, rows, cursor, label):
    """The window shows these rows, the cursor blinking at its place: some screenshot of a burst
    matches the drawing closely, and the same drawing one row lower or one column to the right, or
    with other text, matches far worse."""
    pictures = TextPicture(font_dir)
    shifted_down = [""] + rows
    shifted_right = [" " + row for row in rows]
    others = ["".join(chr(ord(c) + 1) if c.isalnum() else c for c in row) for row in rows]
    best = None
    for i in range(6):
        shot = desktop.screenshot(window, f"{label}-{i}")
        check_bars(shot, label)
        score = min(text_difference(shot, pictures.draw(rows, c)) for c in (cursor, None))
        if best is None or score < best[0]:
            best = (score, shot)
        time.sleep(0.05)
    score, shot = best
    print(f"{label}: the window's text differs from the drawing by {score:.2f}", flush=True)
    check(score < 3, f"{label}: the window does not show the text (difference {score:.2f})")
    for name, wrong in (("one row lower", shifted_down), ("one column right", shifted_right),
                        ("other letters", others)):
        worse = text_difference(shot, pictures.draw(wrong, None))
        check(worse > 2 * score + 0.5,
              f"{label}: the text {name} matches nearly as well ({worse:.2f} against {score:.2f})")


def menu_rows(stdout_text):
    """The screen at the sound menu: the machine line (its name drawn at random), an empty line,
    the full progress bar, then the menu."""
    machine = next(line for line in stdout_text.split("\n") if line.startswith("Yo FaNzY machine"))
    return [machine, "", "zingos inflation [" + "o" * 17 + "]"] + MENU


def check_show_shown(desktop, window, label):
    """Graphics, not text: the effects' colours (the text mode has only grey on black)."""
    def coloured():
        shot = desktop.screenshot(window, label)
        return any(abs(r - b) > 24 or abs(g - b) > 24 for r, g, b in shot.resize((160, 120)).getdata())
    wait_for(coloured, 20, "the show in the window")


def scenario_desktop(opts):
    """As the desktop entry starts it: standard input /dev/null, standard output no terminal."""
    desktop = Desktop(opts.work, 1280, 1024)
    temp_base = os.path.join(opts.work, "tmpdir")
    os.mkdir(temp_base)
    desktop.env["TMPDIR"] = temp_base
    out_path = os.path.join(opts.work, "stdout.txt")
    with open(out_path, "wb") as out, open(os.path.join(opts.work, "stderr.txt"), "wb") as err:
        demo = spawn([opts.demo], env=desktop.env, cwd=opts.work, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
    text = lambda: open(out_path, encoding="utf-8", errors="replace").read()
    wait_for(lambda: "7. Nosound" in text() or demo.poll() is not None, 240, "the sound menu")
    check(demo.poll() is None, f"demo ended at the menu with {demo.returncode}:\n{text()}")
    window = wait_for(lambda: desktop.find_window(TITLE), 20, "the window")
    if opts.wm_class:
        wm_class = window.get_wm_class()
        check(wm_class == (opts.wm_class, opts.wm_class), f"WM_CLASS is {wm_class}, not {opts.wm_class}")
    rows = menu_rows(text())
    check_text_shown(desktop, window, opts.fonts, rows, (1, len(rows) + 1), "menu")
    desktop.key(window, "1")
    check_show_shown(desktop, window, "show")
    check(demo.poll() is None, "the show ended by itself")
    desktop.key(window, "space")
    wait_for(lambda: "GuBo says" in text() or demo.poll() is not None, 60, "the exit screen")
    time.sleep(0.5)
    check(demo.poll() is None, f"demo ended before a key closed its exit screen ({demo.returncode})")
    check_text_shown(desktop, window, opts.fonts, EXIT_SCREEN, (1, len(EXIT_SCREEN) + 1), "exit-screen")
    desktop.key(window, "x")
    try:
        code = demo.wait(20)
    except subprocess.TimeoutExpired:
        raise Failure("a key in the window did not close the exit screen")
    check(code == 0, f"exit code {code}")
    check(not os.listdir(temp_base), f"left in TMPDIR: {os.listdir(temp_base)}")
    lines = text().split("\n")
    check(lines[-len(EXIT_SCREEN) - 1:-1] == EXIT_SCREEN, "the exit screen is not the end of stdout")


def scenario_terminal(opts):
    """From a terminal: tmux runs demo; the terminal shows what it always did, the window too."""
    desktop = Desktop(opts.work, 1280, 1024)
    temp_base = os.path.join(opts.work, "tmpdir")
    os.mkdir(temp_base)
    code_path = os.path.join(opts.work, "code.txt")
    tmux = ["tmux", "-u", "-f", "/dev/null", "-L", f"window-e2e-{os.getpid()}"]
    env = dict(desktop.env, TMPDIR=temp_base)
    command = f"{opts.demo}; echo $? > {code_path}; sleep 600"
    subprocess.run(tmux + ["new-session", "-d", "-x", "80", "-y", "25", "-s", "demo", command], env=env,
                   check=True, timeout=20)
    try:
        pane = lambda: subprocess.run(tmux + ["capture-pane", "-p", "-t", "demo"], capture_output=True,
                                      text=True, timeout=20).stdout.split("\n")[:25]
        wait_for(lambda: any("7. Nosound" in line for line in pane()), 240, "the menu in the terminal")
        window = wait_for(lambda: desktop.find_window(TITLE), 20, "the window")
        screen = pane()
        rows = menu_rows("\n".join(screen))
        check([line.rstrip() for line in screen[:len(rows)]] == [row.rstrip() for row in rows],
              "the terminal does not show the menu screen:\n" + "\n".join(screen))
        check_text_shown(desktop, window, opts.fonts, rows, (1, len(rows) + 1), "menu")
        subprocess.run(tmux + ["send-keys", "-t", "demo", "1"], check=True, timeout=20)
        check_show_shown(desktop, window, "show")
        desktop.key(window, "space")
        wait_for(lambda: os.path.exists(code_path) and open(code_path).read().strip(), 60, "the end")
        code = open(code_path).read().strip()
        check(code == "0", f"exit code {code}")
        check(desktop.find_window(TITLE) is None, "the window stayed after the end")
        screen = [line.rstrip() for line in pane()]
        check(screen[:len(EXIT_SCREEN)] == EXIT_SCREEN, "the exit screen is not in the terminal:\n" + "\n".join(screen))
        check(not os.listdir(temp_base), f"left in TMPDIR: {os.listdir(temp_base)}")
    finally:
        subprocess.run(tmux + ["kill-server"], timeout=20)


def scenario_menuclose(opts):
    """Closing the window at the sound menu, with nothing on standard input, is a key other than
    1 to 7: the driver's message, then the program's clean end, nothing left behind."""
    desktop = Desktop(opts.work, 1280, 1024)
    temp_dir = os.path.join(opts.work, "temp")
    os.mkdir(temp_dir)
    demo = Demo(opts.demo, ["-d", temp_dir + "/"], desktop.env, opts.work)
    wait_for(lambda: "7. Nosound" in demo.text() or not demo.running(), 240, "the sound menu")
    window = wait_for(lambda: desktop.find_window(TITLE) or not demo.running(), 20, "the window")
    check(window is not True, "demo ended at the menu:\n" + demo.text())
    time.sleep(0.5)
    check(demo.running(), "an empty standard input answered the menu")
    desktop.close(window)
    code = demo.wait_end(30)
    check(code == 0, f"exit code {code}")
    check(demo.text().endswith("   7. Nosound\n\nMSE disk read failure\n"), "not the driver's message:\n" + demo.text()[-200:])
    left = sorted(os.listdir(temp_dir))
    check(left == ["font2.pcx", "gus.mse", "kule.fen", "module.tmp"], f"the files an end at the driver leaves: {left}")


def scenario_lost(opts):
    """The display goes away under the show: the program ends through its own halt, saying so in
    one line, with code 1; it neither hangs nor dies inside Xlib. The module was loaded (and so
    deleted); the other three files stay, as with any halt in the show."""
    desktop = Desktop(opts.work, 1280, 1024)
    temp_dir = os.path.join(opts.work, "temp")
    os.mkdir(temp_dir)
    demo, window, _ = start_show(desktop, opts.demo, opts.work, temp_dir=temp_dir)
    time.sleep(3)
    check(demo.running(), "the show ended by itself")
    xvfb = children[0]
    xvfb.kill()
    xvfb.wait()
    code = demo.wait_end(30)
    err = demo.err.decode(errors="replace")
    print(f"display lost: exit {code}, stderr: {err.strip()}")
    check(code == 1, f"exit code {code}, not 1")
    check(err == "demo: the display went away; the show ends\n", f"stderr is not the one line:\n{err}")
    left = sorted(os.listdir(temp_dir))
    check(left == ["font2.pcx", "gus.mse", "kule.fen"], f"the files a halt in the show leaves: {left}")


def check_line(values, size, count, phase, label):
    """Light along one line across `count` VGA pixels of `size` screen pixels each, lit and dark in
    turn (VGA pixel j lit when j + phase is even): every lit VGA pixel carries the light of `size`
    screen pixels, and no edge is softened over more than two screen pixels (one on each side)."""
    soft = 0
    for value in values + [0.0]:
        if 0.03 < value < 0.97:
            soft += 1
            check(soft <= 2, f"{label}: an edge softened over more than two pixels")
        else:
            soft = 0
    weight = [0.0] * count
    for i, value in enumerate(values):
        position = (i + 0.5) / size
        j = int(position)
        if (j + phase) % 2:  # light inside a dark VGA pixel has spread from the nearer lit one
            j += -1 if position - j < 0.5 else 1
        if 0 <= j < count:
            weight[j] += value
    lit = weight[phase % 2::2]
    low, high = min(lit), max(lit)
    check(abs(low - size) < 0.35 and abs(high - size) < 0.35,
          f"{label}: lit VGA pixels are {low:.2f} to {high:.2f} screen pixels, not all {size:.3f}")


def check_pixel_sizes(picture, label):
    """A checkerboard of colour (255, 162, 40) on black, as the probe shows it: black bars, every
    VGA pixel the same size, sharp, in its DAC colour."""
    check_bars(picture, label)
    x0, y0, w, h = letterbox(*picture.size)
    pixels = picture.load()
    for vx in (0, 1, 160, 318, 319):  # down a VGA column: pixel (vx, y) is lit when vx + y is odd
        x = int(x0 + (vx + 0.5) * w / 320)
        line = [pixels[x, y0 + i][0] / 255 for i in range(h)]
        check_line(line, h / 200, 200, vx + 1, f"{label}, VGA column {vx}")
    for vy in (0, 1, 99, 198, 199):
        y = int(y0 + (vy + 0.5) * h / 200)
        line = [pixels[x0 + i, y][0] / 255 for i in range(w)]
        check_line(line, w / 320, 320, vy + 1, f"{label}, VGA row {vy}")
    lit = (255, 162, 40)
    for vy in range(0, 200, 7):
        for vx in range(0, 320, 5):
            colour = pixels[int(x0 + (vx + 0.5) * w / 320), int(y0 + (vy + 0.5) * h / 200)]
            expected = lit if (vx + vy) % 2 else (0, 0, 0)
            check(all(abs(a - b) <= 2 for a, b in zip(colour, expected)),
                  f"{label}: VGA pixel {vx},{vy} shows {colour}, not {expected}")


def check_probe(desktop, window, label):
    """The probe's picture, once the window has caught up with the last change (a resize or full
    screen takes effect some frames later, and the first frame on a fresh GL can take long)."""
    deadline = time.monotonic() + 20
    while True:
        try:
            return check_pixel_sizes(desktop.screenshot(window, "probe-" + label), label)
        except Failure:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.3)


def scenario_pixels(opts):
    desktop = Desktop(opts.work, 1280, 1024)
    env = desktop.env
    if opts.renderer:
        env = dict(env, SDL_RENDER_DRIVER=opts.renderer)
    probe = spawn([opts.probe], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    window = wait_for(lambda: desktop.find_window(TITLE) or probe.poll() is not None, 30, "the probe's window")
    if window is True:
        raise Failure("window-probe ended: " + probe.stderr.read().decode(errors="replace"))
    check(desktop.rect(window)[2:] == (960, 720), "the window did not open at 960x720")
    check_probe(desktop, window, "960x720")
    for width, height in ((1000, 600), (700, 900), (1234, 567), (660, 495)):
        desktop.resize(window, width, height)
        check_probe(desktop, window, f"{width}x{height}")
    desktop.resize(window, 960, 720)
    desktop.key(window, "alt+Return")
    wait_for(lambda: desktop.rect(window) == (0, 0, 1280, 1024), 30, "full screen on Alt+Enter")
    check_probe(desktop, window, "fullscreen")
    desktop.key(window, "alt+Return")
    wait_for(lambda: desktop.rect(window)[2:] == (960, 720), 30, "the window back from full screen")
    check(probe.poll() is None, "Alt+Enter counted as a key press")
    desktop.key(window, "shift+a")
    out, err = probe.communicate(timeout=20)
    check(probe.returncode == 0 and out.decode().split() == ["shown", "key", "97"],
          f"the probe ended with {probe.returncode}: {out.decode()} {err.decode()}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=["key", "sizes", "close", "nodisplay", "pixels", "desktop", "terminal", "lost", "menuclose"])
    parser.add_argument("--demo")
    parser.add_argument("--capture")
    parser.add_argument("--probe")
    parser.add_argument("--fonts", help="the folder of the console fonts")
    parser.add_argument("--wm-class", help="the window's WM_CLASS, both of its names, as a dock reads it")
    parser.add_argument("--renderer", help="SDL_RENDER_DRIVER for the probe")
    parser.add_argument("--work", required=True)
    opts = parser.parse_args()
    for name in ("demo", "capture", "probe", "fonts", "work"):
        if getattr(opts, name):
            setattr(opts, name, os.path.abspath(getattr(opts, name)))
    shutil.rmtree(opts.work, ignore_errors=True)
    os.makedirs(opts.work)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        globals()["scenario_" + opts.scenario](opts)
    except Failure as failure:
        print(f"FAIL ({opts.scenario}): {failure}\n(screenshots and logs in {opts.work})", flush=True)
        return 1
    finally:
        stop_children()
    print(f"PASS ({opts.scenario})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
