#!/usr/bin/python3
"""The demo's window on a private X server (Xvfb, with openbox as the window manager).

Each scenario starts its own server on a free display number and ends everything it started,
whatever happens. Screenshots are read from the server and the window manager's close is sent with
python3-xlib, keys are typed with xdotool; what the window shows is compared with the frames
demo-capture writes for the same moments of the show.

  window_e2e.py key      --demo D --capture C --work W   show at 960x720, a key ends it (held, it
                                                         does not close the exit screen)
  window_e2e.py sizes    --demo D --capture C --work W   resized, full screen and back
  window_e2e.py close    --demo D --capture C --work W   --fullscreen, the close ends it
  window_e2e.py nodisplay --demo D --work W              no display: one line, nothing left
  window_e2e.py pixels   --probe P --work W              every VGA pixel the same size
  window_e2e.py desktop  --demo D --fonts F --work W [--wm-class C]
                                                         as a desktop entry starts it: all in the window,
                                                         whose WM_CLASS is C (the entry's StartupWMClass)
  window_e2e.py terminal --demo D --fonts F --work W     from a terminal (tmux): the window shows it too
  window_e2e.py lost     --demo D --work W              the display gone mid-show: a clean end
  window_e2e.py lostmidrow --demo D --work W             gone mid-row in a terminal: the line on its own
  window_e2e.py unmapped --demo D --work W              no window manager maps it: a clear end, soon
  window_e2e.py menuclose --demo D --work W             the window closed at the menu: a key there
  window_e2e.py placement --demo D --work W             a second instance not on top of the first
  window_e2e.py pointer  --demo D --work W              the pointer hidden at rest and in full screen
  window_e2e.py closequit --demo D --work W             the window closed before the show: a quit
  window_e2e.py background --demo D --work W            started with & from a shell: never stopped
"""
import argparse
import gzip
import os
import shutil
import pty
import signal
import socket
import subprocess
import sys
import struct
import threading
import time

from PIL import Image, ImageChops, ImageOps, ImageStat
from Xlib import X, Xatom, display as xdisplay, protocol

from children import die_with_parent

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
cleanups = []


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def spawn(cmd, **kwargs):
    child = subprocess.Popen(cmd, preexec_fn=die_with_parent, **kwargs)
    children.append(child)
    return child


def stop_children():
    """Ends what the scenario (or one of its cases) started."""
    while cleanups:
        try:
            cleanups.pop()()
        except OSError:
            pass
    while children:
        child = children.pop()
        if child.poll() is None:
            child.terminate()
            try:
                child.wait(3)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()


def run_test(work, body, label=""):
    """Runs body() in a fresh work folder and stops what it started; prints PASS or FAIL, gives the
    exit code."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    tag = f" ({label})" if label else ""
    try:
        body()
    except Failure as failure:
        print(f"FAIL{tag}: {failure}\n(screenshots and logs in {work})", flush=True)
        return 1
    finally:
        stop_children()
    print(f"PASS{tag}")
    return 0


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
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
                 "XDG_RUNTIME_DIR"):
        env.pop(name, None)
    env["SDL_AUDIODRIVER"] = "dummy"
    return env


def titled(window, title):
    """The window has the title, or the title with the hint that a key is waited for."""
    name = window.get_wm_name()
    return name is not None and (name == title or name.startswith(title + " - press a key"))


class Desktop:
    """Xvfb on a display number it picks itself, and openbox on it (or no window manager)."""

    def __init__(self, work, width, height, window_manager=True):
        self.work = work
        self.size = (width, height)
        read_end, write_end = os.pipe()
        with open(os.path.join(work, "xvfb.log"), "wb") as log:
            self.server = spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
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
        self.shots = 0
        self.window_manager = None
        if window_manager:
            self.start_openbox()

    def start_openbox(self):
        with open(os.path.join(self.work, "openbox.log"), "wb") as log:
            # In a session of its own, as a case stops it: a stopped process in the run's process
            # group makes the kernel send SIGHUP and SIGCONT to the whole group (every test of the
            # run) when the group is orphaned, as when the shell that started the run ends.
            self.window_manager = spawn(["openbox", "--sm-disable"], env=self.env, stdout=log, stderr=log,
                                        start_new_session=True)
        supporting = self.atom("_NET_SUPPORTING_WM_CHECK")
        wait_for(lambda: self.root.get_full_property(supporting, X.AnyPropertyType), 20,
                 "openbox to take the display")
        # openbox names itself a moment before it manages windows, and a window mapped in between is
        # never shown: ready is when a probe window is seen managed (a fresh probe each second, as
        # one can fall into that moment).
        wm_state = self.atom("WM_STATE")

        def probe_managed():
            probe = self.root.create_window(0, 0, 16, 16, 0, self.x.screen().root_depth)
            probe.map()
            self.x.flush()
            deadline = time.monotonic() + 1
            try:
                while time.monotonic() < deadline:
                    if probe.get_full_property(wm_state, X.AnyPropertyType) is not None:
                        return True
                    time.sleep(0.02)
                return False
            finally:
                probe.destroy()
                self.x.sync()
        wait_for(probe_managed, 30, "openbox to manage a window")

    def processes_left(self):
        """Processes on this display that nobody here started: the demo's helpers, if any."""
        ours = {child.pid for child in children}
        mark = f"DISPLAY={self.name}".encode()
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) in ours:
                continue
            try:
                with open(f"/proc/{entry}/environ", "rb") as environ:
                    if mark not in environ.read().split(b"\0"):
                        continue
                with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                    found.append((int(entry), cmdline.read().replace(b"\0", b" ").decode(errors="replace")))
            except OSError:
                continue
        return found

    def atom(self, name):
        return self.x.intern_atom(name)

    def find_window(self, title):
        def walk(window):
            try:
                if titled(window, title) and window.get_attributes().map_state == X.IsViewable:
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

    def find_windows(self, title):
        """Every window shown with this title."""
        found = []

        def walk(window):
            try:
                if titled(window, title) and window.get_attributes().map_state == X.IsViewable:
                    found.append(window)
                children = window.query_tree().children
            except Exception:
                return
            for child in children:
                walk(child)
        walk(self.root)
        return found

    def rect(self, window):
        """The window's inside on the screen: x, y, width, height."""
        geometry = window.get_geometry()
        origin = window.translate_coords(self.root, 0, 0)
        return (-origin.x, -origin.y, geometry.width, geometry.height)

    def fullscreen_state(self, window):
        state = window.get_full_property(self.atom("_NET_WM_STATE"), Xatom.ATOM)
        return state is not None and self.atom("_NET_WM_STATE_FULLSCREEN") in state.value

    def screenshot(self, window, label):
        """The window's inside, taken from the screen as the server shows it (black beyond the
        screen's edges). One request to the server: a screenshot program started for each picture
        takes seconds on a loaded machine."""
        self.shots += 1
        x, y, w, h = self.rect(window)
        screen_w, screen_h = self.size
        left, top, right, bottom = max(x, 0), max(y, 0), min(x + w, screen_w), min(y + h, screen_h)
        picture = Image.new("RGB", (w, h))
        if right > left and bottom > top:
            pixels = self.root.get_image(left, top, right - left, bottom - top, X.ZPixmap, 0xFFFFFFFF)
            shown = Image.frombytes("RGB", (right - left, bottom - top), pixels.data, "raw", "BGRX")
            picture.paste(shown, (left - x, top - y))
        picture.save(os.path.join(self.work, f"shot-{self.shots:02d}-{label}.png"), compress_level=1)
        return picture

    def key(self, window, keys):
        subprocess.run(["xdotool", "windowactivate", "--sync", str(window.id), "key", keys],
                       env=self.env, check=True, timeout=20)

    def hold(self, window, key, until, seconds):
        """Holds the key down until `until()` holds and `seconds` after, as a user resting on it:
        the server repeats it from 660 ms on (as it does when a loaded machine delays the release)."""
        subprocess.run(["xdotool", "windowactivate", "--sync", str(window.id), "keydown", key],
                       env=self.env, check=True, timeout=20)
        try:
            wait_for(until, 60, f"the program while {key} is held")
            time.sleep(seconds)
        finally:
            subprocess.run(["xdotool", "keyup", key], env=self.env, check=True, timeout=20)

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

    def pointer_visible(self):
        """Whether the pointer the server draws now has any pixel that is not transparent."""
        image = self.x.xfixes_get_cursor_image(self.root)
        return any(argb >> 24 for argb in image.cursor_image)

    def move_pointer(self, window, x, y):
        subprocess.run(["xdotool", "mousemove", "--window", str(window.id), str(x), str(y)],
                       env=self.env, check=True, timeout=20)

    def resize(self, window, width, height):
        subprocess.run(["xdotool", "windowsize", "--sync", str(window.id), str(width), str(height)],
                       env=self.env, check=True, timeout=20)


class DisplayProxy:
    """A display of its own that hands every connection on to the desktop's X server, as a
    network between them would. It can answer slowly, stop taking what the program sends (the
    program's next write meets a broken pipe, as when the server dies between libxcb's poll and its
    write), or cut every connection; when the server ends one, it ends it too."""

    def __init__(self, desktop):
        self.server_path = f"/tmp/.X11-unix/X{desktop.name[1:]}"
        self.delay = 0
        self.connections = []
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        # A display number no X server takes: its lock file, made as the servers make theirs.
        for number in range(400, 1000):
            lock = f"/tmp/.X{number}-lock"
            try:
                fd = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
            except FileExistsError:
                continue
            os.write(fd, b"%10d\n" % os.getpid())
            os.close(fd)
            try:
                self.listener.bind(f"\0/tmp/.X11-unix/X{number}")
                break
            except OSError:
                os.unlink(lock)
        else:
            raise Failure("no free display number for the proxy")
        cleanups.append(lambda: (self.cut(), self.listener.close(), os.unlink(lock)))
        self.name = f":{number}"
        self.listener.listen(8)
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                server.connect(self.server_path)
            except OSError:
                client.close()
                continue
            self.connections.append((client, server))
            threading.Thread(target=self.pump, args=(client, server, False), daemon=True).start()
            threading.Thread(target=self.pump, args=(server, client, True), daemon=True).start()

    def pump(self, source, sink, answers):
        while True:
            try:
                data = source.recv(65536)
            except OSError:
                break
            if not data:
                break
            if answers and self.delay:
                time.sleep(self.delay)
            try:
                sink.sendall(data)
            except OSError:
                break
        if answers:
            self.close(sink)

    @staticmethod
    def close(sock, how=socket.SHUT_RDWR):
        try:
            sock.shutdown(how)
        except OSError:
            pass

    def refuse_requests(self):
        for client, _ in self.connections:
            self.close(client, socket.SHUT_RD)

    def cut(self):
        for client, server in self.connections:
            self.close(client)
            self.close(server)


class Demo:
    """demo with its standard streams on pipes, as a test drives it."""

    def __init__(self, program, args, env, work):
        self.out = bytearray()
        self.err = bytearray()
        # In a session of its own, as it may be stopped: see start_openbox.
        self.process = spawn([program, *args], env=env, cwd=work, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
        for stream, sink in ((self.process.stdout, self.out), (self.process.stderr, self.err)):
            threading.Thread(target=self.drain, args=(stream, sink), daemon=True).start()

    @staticmethod
    def drain(stream, sink):
        for chunk in iter(lambda: stream.read1(4096), b""):
            sink.extend(chunk)

    def text(self):
        return self.out.decode("utf-8", "replace")

    def answer_sound_menu(self, stopped=False):
        """Answers 1; stopped, the demo takes the answer only when it is continued."""
        wait_for(lambda: "7. Nosound" in self.text() or self.process.poll() is not None, 240,
                 "the sound menu")
        check(self.process.poll() is None, "demo ended before the sound menu:\n" + self.text())
        if stopped:
            self.process.send_signal(signal.SIGSTOP)
        # One byte and nothing after it: a line end would be a key press that ends the show.
        self.process.stdin.write(b"1")
        self.process.stdin.flush()

    def running(self):
        return self.process.poll() is None

    def check_running(self, what):
        """Fails with how the demo ended (code, stderr, the end of stdout) if it has."""
        if self.running():
            return
        time.sleep(0.2)  # the readers take the last bytes
        check(False, f"{what}: exit code {self.process.returncode}, stderr:\n{self.err.decode(errors='replace')}"
                     f"stdout ends:\n{self.text()[-400:]}")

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
        # Every frame of the show up to the end, by its part and the music order it is in (the
        # part clock starts again with each order), with the part clock's tick.
        self.parts = {}
        with open(os.path.join(self.dir, "timeline.csv")) as timeline:
            for line in timeline.read().split("\n")[1:]:
                if line:
                    _, seconds, part, order, _, ticks = line.split(",")
                    self.parts.setdefault((part, order), []).append((int(ticks), float(seconds)))

    def seconds_of(self, part, order, ticks):
        """When the capture drew this part in this order at this tick of its clock (infinity past
        the capture's end)."""
        frames = self.parts.get((part, order))
        if not frames:
            return float("inf")
        return min(frames, key=lambda frame: abs(frame[0] - ticks))[1]

    def frame(self, index):
        if index not in self.cache:
            path = os.path.join(self.dir, f"frame-{index:06d}.png")
            self.cache[index] = Image.open(path).convert("RGB") if os.path.exists(path) else None
        return self.cache[index]

    def best(self, picture, moments, before=1.0, after=0.5):
        """The closest frame among those from a little before the earliest to a little after the
        latest of the moments a screenshot may show."""
        earliest, latest = moments
        best = (float("inf"), -1)
        first = max(0, int((earliest - before) * CAPTURE_FPS))
        for index in range(first, int((latest + after) * CAPTURE_FPS) + 1):
            frame = self.frame(index)
            if frame is not None:
                best = min(best, (distance(picture, frame), index))
        return best


class ShowClock:
    """Where the show is, in the capture's seconds, from the demo's own --timeline: the part, music
    order and part clock tick of each frame it put on the screen, and when. However late the show runs
    against the test (a loaded machine), a screenshot is judged against the frames it can show."""

    def __init__(self, path, capture):
        self.path, self.capture = path, capture

    def frames(self):
        """(presented_ns, part, order, ticks) of every whole line so far."""
        try:
            with open(self.path) as timeline:
                lines = timeline.read().split("\n")[1:-1]
        except FileNotFoundError:
            return []
        frames = []
        for line in lines:
            fields = line.split(",")
            frames.append((int(fields[1]), fields[2], fields[3], int(fields[5])))
        return frames

    def seconds_at(self, ns, frames):
        """The capture's second for the last frame put on the screen by ns (monotonic); -1 before
        the first."""
        shown = [frame for frame in frames if frame[0] <= ns]
        if not shown:
            return -1.0
        return self.capture.seconds_of(*shown[-1][1:])

    def span(self, start, end, frames):
        """The capture's seconds of the frames the screen may show from start to end: from the
        last one put there by start to the first one stamped after end (it is on the screen a
        moment before the demo takes the time; with few frames a second, long before)."""
        later = [frame for frame in frames if frame[0] > end]
        latest = self.capture.seconds_of(*later[0][1:]) if later else self.seconds_at(end, frames)
        return self.seconds_at(start, frames), latest

    def now(self):
        return self.seconds_at(time.monotonic_ns(), self.frames())


def check_picture(burst, capture, label):
    """The window showed the show's frame: black bars, 4:3, the right palette, nothing shifted.

    A real-time run starts each part's clock a little later against the music than the capture
    does (by the time the step between parts takes), so a frame that follows both the clock and the
    music can fall between capture frames; of a short burst of screenshots, the one that matches
    best is judged. That one, taken eight VGA pixels off, a tenth too tall or too wide, or with red
    and blue swapped, must match far worse: the tolerance still sees those faults in this picture."""
    for picture, moments in burst:
        check_bars(picture, label)
        check(max(moments) < float("inf"),
              f"{label}: the burst came after the end of the capture (or the show left the logo tunnel early)")
    views = [(vga_view(picture, letterbox(*picture.size)), picture, moments) for picture, moments in burst]
    (score, index), right, picture, moments = min(
        (capture.best(view, moments), view, picture, moments) for view, picture, moments in views)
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
    shown = f"{moments[0]:.2f} to {moments[1]:.2f} s"
    print(f"{label}: {picture.size[0]}x{picture.size[1]} showing {shown} matches capture frame "
          f"{index} ({index / CAPTURE_FPS:.2f} s) at {score:.2f}", flush=True)
    check(score < 2.5, f"{label}: no capture frame near {shown} matches the window (best {score:.2f})")
    for name, variant in wrong.items():
        # A fault that leaves this very picture as it is (red and blue swapped in a grey or black
        # frame) cannot show in it; the other bursts judge it.
        if distance(variant, right) < 1:
            continue
        worse, _ = capture.best(variant, moments)
        check(worse > 2 * score + 1,
              f"{label}: the picture {name} matches nearly as well ({worse:.2f} against {score:.2f})")


class Screenshots:
    """Bursts of pictures of the window taken at moments of the show, compared once the show is
    over (the comparison takes longer than the moments the show leaves for it)."""

    def __init__(self, desktop, window, clock):
        self.desktop, self.window, self.clock = desktop, window, clock
        self.taken = []

    def take(self, label, at, count=5, spacing=0.15):
        """A burst once the show has reached `at` seconds; each picture with the time around it."""
        wait_for(lambda: self.clock.now() >= at, 120, f"the show at {at} s")
        burst = []
        for i in range(count):
            before = time.monotonic_ns()
            picture = self.desktop.screenshot(self.window, f"{label}-{i}")
            burst.append((picture, (before, time.monotonic_ns())))
            time.sleep(spacing)
        self.taken.append((burst, label))

    def check(self, capture):
        frames = self.clock.frames()
        for burst, label in self.taken:
            judged = [(picture, self.clock.span(*span, frames)) for picture, span in burst]
            check_picture(judged, capture, label)


def start_show(desktop, demo_program, work, extra_args=(), temp_dir=None, env=None, capture=None, stall=0):
    timeline = os.path.join(work, "timeline.csv")
    args = ["--timeline", timeline, *extra_args]
    if temp_dir:
        args = ["-d", temp_dir + "/"] + args
    demo = Demo(demo_program, args, env or desktop.env, work)
    demo.answer_sound_menu(stopped=stall > 0)
    window = wait_for(lambda: desktop.find_window(TITLE) or not demo.running(), 60, "the window to appear")
    check(window is not True, "demo ended before its window appeared:\n" + demo.text())
    check(titled(window, TITLE), "the window's title")
    if stall:
        # The show starts that much later, as a loaded machine may hold up the module and the sound.
        time.sleep(stall)
        demo.process.send_signal(signal.SIGCONT)
    return demo, window, Screenshots(desktop, window, ShowClock(timeline, capture))


# The logo over the tunnel from 16 s to 21 s of the show: it fills the picture, and frame for frame
# it follows the part clock more than the music, which a real-time run hears a little late. The
# captures go on to the end of the logo tunnel: on a loaded machine a burst can come seconds after
# its moment (each waits for the window to settle after a resize or full screen).
SHOW_STRETCH = (14, 38)


def scenario_key(opts):
    capture = Capture(opts.capture, opts.work, *SHOW_STRETCH)
    desktop = Desktop(opts.work, 1280, 1024)
    temp_dir = os.path.join(opts.work, "temp")
    os.mkdir(temp_dir)
    demo, window, shots = start_show(desktop, opts.demo, opts.work, temp_dir=temp_dir, capture=capture)
    _, _, width, height = desktop.rect(window)
    check((width, height) == (960, 720), f"the window opened at {width}x{height}, not 960x720")
    shots.take("default", at=18)
    demo.check_running("the show ended by itself")
    # The key that ends the show, held on: its repeats are not the new key the exit screen waits for.
    desktop.hold(window, "space", lambda: "GuBo says" in demo.text() or not demo.running(), 1.5)
    demo.check_running("the held key's repeats closed the exit screen")
    demo.check_normal_end(temp_dir, desktop, window)
    shots.check(capture)


def scenario_sizes(opts):
    capture = Capture(opts.capture, opts.work, *SHOW_STRETCH)
    desktop = Desktop(opts.work, 1280, 1024)
    temp_dir = os.path.join(opts.work, "temp")
    os.mkdir(temp_dir)
    demo, window, shots = start_show(desktop, opts.demo, opts.work, temp_dir=temp_dir, capture=capture, stall=3)
    for (width, height), moment in (((1000, 600), 16.5), ((700, 900), 18)):
        desktop.resize(window, width, height)
        check(desktop.rect(window)[2:] == (width, height), f"the window did not take {width}x{height}")
        desktop.settle(window)
        shots.take(f"{width}x{height}", at=moment)
    desktop.resize(window, 960, 720)
    # Both keys toggle full screen; neither is a key for the show.
    for toggle, moments in (("alt+Return", (19.5, 21)), ("F11", None)):
        desktop.key(window, toggle)
        wait_for(lambda: desktop.rect(window) == (0, 0, 1280, 1024), 30, f"full screen on {toggle}")
        check(desktop.fullscreen_state(window), "the window manager was not asked for full screen")
        if moments:
            desktop.settle(window)
            shots.take("fullscreen", at=moments[0])
        desktop.key(window, toggle)
        wait_for(lambda: desktop.rect(window)[2:] == (960, 720), 30, f"the window back from full screen ({toggle})")
        check(not desktop.fullscreen_state(window), "still marked full screen")
        if moments:
            shots.take("windowed-again", at=moments[1])
        demo.check_running(f"{toggle} ended the show")
    desktop.key(window, "Escape")
    demo.check_normal_end(temp_dir, desktop, window)
    shots.check(capture)


def scenario_close(opts):
    capture = Capture(opts.capture, opts.work, *SHOW_STRETCH)
    desktop = Desktop(opts.work, 1280, 1024)
    temp_base = os.path.join(opts.work, "tmpdir")
    os.mkdir(temp_base)
    desktop.env["TMPDIR"] = temp_base  # the private temporary directory is made in here
    demo, window, shots = start_show(desktop, opts.demo, opts.work, ["--fullscreen"], capture=capture)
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
    cases = (("no DISPLAY", None, "no display to show it on (neither DISPLAY nor WAYLAND_DISPLAY is set)"),
             ("an empty DISPLAY", "", "no display to show it on (DISPLAY is empty and WAYLAND_DISPLAY is not set)"),
             ("an unreachable display", f":{unreachable}", f"the display :{unreachable} cannot be reached"))
    for label, display, reason in cases:
        temp_dir = os.path.join(opts.work, "temp-" + label.replace(" ", "-"))
        os.mkdir(temp_dir)
        env = plain_env()
        if display is not None:
            env["DISPLAY"] = display
        result = subprocess.run([opts.demo, "-d", temp_dir + "/"], env=env, input=b"1",
                                capture_output=True, timeout=60)
        err = result.stderr.decode(errors="replace")
        print(f"{label}: exit {result.returncode}, stderr: {err.strip()}")
        check(result.returncode == 1, f"{label}: exit code {result.returncode}, not 1")
        check(err == f"demo: cannot open a window: {reason}\n", f"{label}: stderr is not the one line:\n{err}")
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


def scenario_background(opts):
    """Started as a background job from an interactive shell in a terminal (tmux, dash, with
    stty tostop): the job is never stopped, keys come from the window; after fg the terminal's
    keys work and the shell gets its modes back."""
    desktop = Desktop(opts.work, 1280, 1024)
    temp_base = os.path.join(opts.work, "tmpdir")
    os.mkdir(temp_base)
    pid_path, code_path = os.path.join(opts.work, "pid.txt"), os.path.join(opts.work, "code.txt")
    tmux = ["tmux", "-u", "-f", "/dev/null", "-L", f"window-e2e-{os.getpid()}"]
    env = dict(desktop.env, TMPDIR=temp_base, ENV="/dev/null", PS1="$ ")
    subprocess.run(tmux + ["new-session", "-d", "-x", "80", "-y", "30", "-s", "demo", "dash", "-i"], env=env,
                   check=True, timeout=20)

    def type_line(text):
        subprocess.run(tmux + ["send-keys", "-t", "demo", "-l", text], check=True, timeout=20)
        subprocess.run(tmux + ["send-keys", "-t", "demo", "Enter"], check=True, timeout=20)

    def job_state():
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0]
    try:
        modes_path = os.path.join(opts.work, "modes.txt")
        type_line(f"stty tostop; stty -g > {modes_path}")
        before = wait_for(lambda: os.path.exists(modes_path) and open(modes_path).read().strip(), 20, "the shell")
        type_line(f"{opts.demo} & echo $! > {pid_path}")
        pid = int(wait_for(lambda: os.path.exists(pid_path) and open(pid_path).read().strip(), 20, "the job"))
        window = wait_for(lambda: desktop.find_window(TITLE) or job_state() in "TtZ" and job_state(), 240,
                          "the window")
        check(not isinstance(window, str), f"the background job is in state {window} before its window")
        desktop.key(window, "1")
        check_show_shown(desktop, window, "show")
        check(job_state() not in "TtZ", f"the background job is in state {job_state()} in the show")
        type_line(f"fg; echo $? > {code_path}")
        time.sleep(1)
        subprocess.run(tmux + ["send-keys", "-t", "demo", "space"], check=True, timeout=20)
        wait_for(lambda: os.path.exists(code_path) and open(code_path).read().strip(), 60,
                 "a key in the terminal to end the show after fg")
        code = open(code_path).read().strip()
        check(code == "0", f"exit code {code}")
        os.unlink(modes_path)
        type_line(f"stty -g > {modes_path}")
        after = wait_for(lambda: os.path.exists(modes_path) and open(modes_path).read().strip(), 20, "the modes")
        check(after == before, f"the terminal's modes after the run: {after}, before: {before}")
    finally:
        subprocess.run(tmux + ["kill-server"], timeout=20)


def scenario_menuclose(opts):
    """Closing the window at the sound menu, with nothing on standard input, quits there as an
    interrupt does: no driver's message, the program's clean end, no helper left behind."""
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
    check(code == 130, f"exit code {code}")
    check(demo.text().endswith("   7. Nosound\n"), "more than the menu was written:\n" + demo.text()[-200:])
    left = sorted(os.listdir(temp_dir))
    check(left == ["font2.pcx", "gus.mse", "kule.fen", "module.tmp"], f"the files an end at the menu leaves: {left}")
    # The display has no session bus (plain_env): none may be started for it that stays.
    helpers = desktop.processes_left()
    for pid, _ in helpers:
        os.kill(pid, signal.SIGTERM)
    check(not helpers, "processes the demo left behind: " + "; ".join(command for _, command in helpers))


def scenario_placement(opts):
    """A second instance opens where the window manager puts it, not on top of the first."""
    desktop = Desktop(opts.work, 1280, 1024)
    for number in (1, 2):
        temp_dir = os.path.join(opts.work, f"temp{number}")
        os.mkdir(temp_dir)
        demo = Demo(opts.demo, ["-d", temp_dir + "/"], desktop.env, opts.work)
        wait_for(lambda: len(desktop.find_windows(TITLE)) == number or not demo.running(), 240, f"window {number}")
        check(demo.running(), f"demo {number} ended at the menu:\n" + demo.text())
    first, second = (desktop.rect(window) for window in desktop.find_windows(TITLE))
    check(first != second, f"both windows opened at {first}")


def scenario_pointer(opts):
    """The pointer over the window hides once it rests and shows again on movement; full screen
    hides it too."""
    desktop = Desktop(opts.work, 1280, 1024)
    desktop.x.xfixes_query_version()
    temp_dir = os.path.join(opts.work, "temp")
    os.mkdir(temp_dir)
    demo = Demo(opts.demo, ["-d", temp_dir + "/"], desktop.env, opts.work)
    window = wait_for(lambda: desktop.find_window(TITLE) or not demo.running(), 240, "the window")
    check(window is not True, "demo ended at the menu:\n" + demo.text())
    for toggle, position in ((None, (100, 100)), ("F11", (300, 200))):
        if toggle:
            desktop.key(window, toggle)
            wait_for(lambda: desktop.fullscreen_state(window), 30, "full screen")
            wait_for(lambda: not desktop.pointer_visible(), 20, "the pointer hidden in full screen")
        desktop.move_pointer(window, *position)
        wait_for(desktop.pointer_visible, 20, f"the pointer shown after a move ({toggle or 'window'})")
        wait_for(lambda: not desktop.pointer_visible(), 20, f"the pointer hidden at rest ({toggle or 'window'})")
        desktop.move_pointer(window, position[0] + 40, position[1] + 30)
        wait_for(desktop.pointer_visible, 20, f"the pointer shown again on movement ({toggle or 'window'})")
    check(demo.running(), "the pointer's moves ended the program")


def scenario_closequit(opts):
    """Closing the window before the show quits at once, as Ctrl-C there does: no menu answered,
    no driver's message, the code and the files left as after SIGINT at the same moment."""
    desktop = Desktop(opts.work, 1280, 1024)
    # label, options, what is on standard output when the window is closed
    cases = (("the sound menu", [], "7. Nosound"),
             ("the port question", ["-s"], "7. Nosound"))
    for label, args, stage in cases:
        ends = {}
        for how in ("SIGINT", "close"):
            temp_dir = os.path.join(opts.work, f"temp-{label.replace(' ', '-')}-{how}")
            os.mkdir(temp_dir)
            demo = Demo(opts.demo, ["-d", temp_dir + "/", *args], desktop.env, opts.work)
            window = wait_for(lambda: desktop.find_window(TITLE) or not demo.running(), 240, "the window")
            check(window is not True, f"demo ended before its window ({label}):\n" + demo.text())
            wait_for(lambda: stage in demo.text() or not demo.running(), 240, f"{label}")
            if args:
                demo.process.stdin.write(b"1")  # the sound card; the port is asked next
                demo.process.stdin.flush()
                wait_for(lambda: "Select Base I/O Address" in demo.text() or not demo.running(), 60, label)
            time.sleep(0.3)
            check(demo.running(), f"demo ended by itself at {label}:\n" + demo.text())
            if how == "close":
                desktop.close(window)
            else:
                demo.process.send_signal(signal.SIGINT)
            code = demo.wait_end(30)
            # The machine's speed is measured anew by each run.
            shown = [line for line in demo.text().split("\n") if "DeTecTeD" not in line]
            ends[how] = (code, sorted(os.listdir(temp_dir)), shown)
            check("failure" not in demo.text(), f"a driver's message after the {how} at {label}:\n"
                  + demo.text()[-200:])
            if how == "close":
                check(code == 130, f"exit code {code} after the close at {label}")
        check(ends["close"] == ends["SIGINT"], f"at {label} the close ended {ends['close']}, SIGINT {ends['SIGINT']}")


def scenario_lost(opts):
    """The display goes away under the show: the program ends through its own halt, saying so in
    one line, with code 1; it neither hangs nor dies inside Xlib, nor by SIGPIPE. The module was
    loaded (and so deleted); the other three files stay, as with any halt in the show. The demo
    reaches the server through a proxy, which can make its next write meet a broken pipe."""
    ways = (("the X server killed", lambda desktop, proxy: (desktop.server.kill(), desktop.server.wait())),
            ("the connection taking no more requests", lambda desktop, proxy: proxy.refuse_requests()))
    for label, take_away in ways:
        work = os.path.join(opts.work, label.replace(" ", "-"))
        os.mkdir(work)
        desktop = Desktop(work, 1280, 1024)
        proxy = DisplayProxy(desktop)
        temp_dir = os.path.join(work, "temp")
        os.mkdir(temp_dir)
        demo, window, _ = start_show(desktop, opts.demo, work, temp_dir=temp_dir,
                                     env=dict(desktop.env, DISPLAY=proxy.name))
        time.sleep(3)
        demo.check_running(f"{label}: the show ended by itself")
        take_away(desktop, proxy)
        code = demo.wait_end(30)
        err = demo.err.decode(errors="replace")
        print(f"{label}: exit {code}, stderr: {err.strip()}")
        check(code == 1, f"{label}: exit code {code}, not 1")
        check(err == "demo: the display went away; the show ends\n", f"{label}: stderr is not the one line:\n{err}")
        left = sorted(os.listdir(temp_dir))
        check(left == ["font2.pcx", "gus.mse", "kule.fen"], f"{label}: the files a halt in the show leaves: {left}")
        stop_children()


def scenario_lostmidrow(opts):
    """Started from a terminal, the display goes away while the progress bar is half drawn: the
    message starts on a line of its own. The proxy answers slowly from the line before the bar on,
    so that the bar is still being drawn when the connection is cut."""
    desktop = Desktop(opts.work, 1280, 1024)
    proxy = DisplayProxy(desktop)
    master, slave = pty.openpty()
    demo = spawn([opts.demo], env=dict(desktop.env, DISPLAY=proxy.name, TERM="xterm"), cwd=opts.work,
                 stdin=slave, stdout=slave, stderr=slave)
    os.close(slave)
    output = bytearray()
    cut = threading.Event()

    # Acted on as the text arrives: the demo draws the bar in a few milliseconds at full speed.
    def read():
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                return
            if not chunk:
                return
            output.extend(chunk)
            if b"machine has been DeTecTeD" in output:
                proxy.delay = 0.3
            if b"zingos inflation [" in output and not cut.is_set():
                proxy.cut()
                cut.set()
    threading.Thread(target=read, daemon=True).start()
    wait_for(lambda: cut.is_set() or demo.poll() is not None, 240, "the progress bar")
    try:
        code = demo.wait(30)
    except subprocess.TimeoutExpired:
        raise Failure("demo did not end after the display went away")
    time.sleep(0.2)
    text = bytes(output)
    at = text.find(b"demo: the display went away; the show ends")
    check(code == 1 and at > 0, f"exit code {code}, the terminal shows:\n{text[-300:]!r}")
    print(f"before the message: {text[max(0, at - 40):at]!r}")
    check(b"Select Your" not in text[:at], "the bar was whole before the display went away")
    check(text[at - 1:at] == b"\n", f"the message does not start a line:\n{text[max(0, at - 80):at + 50]!r}")
    os.close(master)


def scenario_unmapped(opts):
    """No window manager maps the window: one that takes the root's substructure redirection and
    never maps anything, and an openbox that is stopped. The program's text reaches standard output
    while it waits, it ends in a few seconds with one line and code 1, and Ctrl-C ends the wait."""
    def never_maps(desktop):
        client = xdisplay.Display(desktop.name)
        client.screen().root.change_attributes(event_mask=X.SubstructureRedirectMask)
        client.sync()
        cleanups.append(client.close)

    def stopped_openbox(desktop):
        desktop.start_openbox()
        desktop.window_manager.send_signal(signal.SIGSTOP)
        cleanups.append(lambda: desktop.window_manager.send_signal(signal.SIGCONT))

    message = "demo: cannot open a window: the window manager did not show it within 5 seconds\n"
    cases = (("a window manager that never maps", never_maps, None, 1, message),
             ("a stopped openbox", stopped_openbox, None, 1, message),
             ("Ctrl-C while the window manager is waited for", never_maps, signal.SIGINT, 130, ""))
    for label, window_manager, interrupt, expected_code, expected_err in cases:
        work = os.path.join(opts.work, label.replace(" ", "-"))
        os.mkdir(work)
        desktop = Desktop(work, 1280, 1024, window_manager=False)
        window_manager(desktop)
        temp_dir = os.path.join(work, "temp")
        os.mkdir(temp_dir)
        demo = Demo(opts.demo, ["-d", temp_dir + "/"], desktop.env, work)
        wait_for(lambda: "ZiNGoS 3D engine" in demo.text() or not demo.running(), 60, "the first line on stdout")
        check(demo.running(), f"{label}: the first line came only as the demo ended:\n{demo.text()}")
        if interrupt:
            demo.process.send_signal(interrupt)
        code = demo.wait_end(60)
        err = demo.err.decode(errors="replace")
        print(f"{label}: exit {code}, stderr: {err.strip()}")
        check(code == expected_code, f"{label}: exit code {code}, not {expected_code}")
        check(err == expected_err, f"{label}: stderr is\n{err}")
        check(demo.text().startswith("ZiNGoS 3D engine v1.0\n"), f"{label}: stdout is\n{demo.text()}")
        stop_children()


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
    parser.add_argument("scenario", choices=["key", "sizes", "close", "nodisplay", "pixels", "desktop", "terminal", "lost",
                                             "lostmidrow", "unmapped", "menuclose", "placement", "pointer", "closequit",
                                             "background"])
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
    return run_test(opts.work, lambda: globals()["scenario_" + opts.scenario](opts), opts.scenario)


if __name__ == "__main__":
    sys.exit(main())
