#!/usr/bin/env python3
"""The live program on a real sound server: a private PulseAudio with a null sink, the show played
into it through the program's own audio path, the sink's monitor recorded, and demo-sync-check
comparing the heard accents with the frames the program presented for them.

  sync_e2e.py DEMO SYNC_CHECK [--seconds S] [--client-latency MS] [--speaker-latency MS]
              [--audio-delay MS] [--expect-median MS] [--max-median MS] [--max-p95 MS] [--sdl]
              [--loaded N]
  sync_e2e.py DEMO SYNC_CHECK --no-server
  sync_e2e.py DEMO SYNC_CHECK --case CASE [--capture DEMO_CAPTURE]

--client-latency asks the server for that much buffering in the program's stream (the server
reports it); --speaker-latency puts a delay after the sink that nobody reports, like a wireless
speaker; --sdl plays through SDL's own pulseaudio driver instead. --no-server: with no sound
server and no sound device, key 1 ends with the driver's message for a device that does not
respond. --loaded N keeps the program on one core with N busy loops beside it: its frames and its
mixing ask for the processor first, which a system that grants it (root, a nice limit) lets them have.

--case plays the sound server's faults (see CASES): a server that accepts and never answers
(a bare listening socket, or PulseAudio stopped with SIGSTOP), the same with a Ctrl-C during the
attempt, a Ctrl-C mid-show, a server stopped as the show ends, one killed or stopped mid-show, and
too little address space for it; and the show with no server and no device (no-device, which
compares its music position with that of demo-capture, named by --capture)."""
import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

from children import die_with_parent


def stop_recorder(recorder, keep, files):
    """Ends the recording, and copies its files into KEEP when that is given; False when the
    recorder failed."""
    recorder.send_signal(signal.SIGTERM)
    if recorder.wait(timeout=30) != 0:
        print("the recorder failed")
        return False
    if keep:
        os.makedirs(keep, exist_ok=True)
        for f in files:
            shutil.copy(f, keep)
    return True


def wait_for(predicate, seconds, what):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return
        time.sleep(0.05)
    raise RuntimeError("timed out waiting for " + what)


def clean_env(tmp):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("PULSE_", "SDL_", "DBUS_", "PIPEWIRE_"))}
    for d in ("run", "home"):
        os.mkdir(os.path.join(tmp, d), 0o700)
    env.update(XDG_RUNTIME_DIR=os.path.join(tmp, "run"), HOME=os.path.join(tmp, "home"), TMPDIR=tmp)
    return env


def start_server(tmp, procs, extra=()):
    """A private PulseAudio with a null sink "show" (and the extra lines of its script), answering
    on a socket in tmp; returns the process and the environment that reaches it."""
    path = os.path.join(tmp, "s")  # short: a socket path has room for 107 bytes
    conf = os.path.join(tmp, "server.pa")
    lines = ["load-module module-native-protocol-unix auth-anonymous=1 socket=" + path,
             "load-module module-null-sink sink_name=show rate=48000"] + list(extra)
    lines.append("set-default-sink show")
    with open(conf, "w") as f:
        f.write("\n".join(lines) + "\n")
    env = dict(clean_env(tmp), PULSE_SERVER="unix:" + path)
    log = open(os.path.join(tmp, "server.log"), "w")
    # In a session of its own: a stopped server in the run's process group would be continued by
    # the kernel when that group is orphaned (the shell that started the run ending).
    server = start(["pulseaudio", "-n", "-F", conf, "--daemonize=no", "--exit-idle-time=-1",
                    "--use-pid-file=no", "--log-target=stderr"],
                   env=env, stdout=log, stderr=log, start_new_session=True)
    procs.append(server)

    def server_up():
        if server.poll() is not None:
            raise RuntimeError("the sound server did not start:\n" + open(log.name).read())
        return subprocess.run(["pactl", "info"], env=env, capture_output=True).returncode == 0

    wait_for(server_up, 20, "the sound server")
    return server, env


def may_raise_priority():
    """Whether this user may lower a thread's nice value to -10 (as root, or by the nice limit)."""
    import resource
    return os.geteuid() == 0 or resource.getrlimit(resource.RLIMIT_NICE)[0] >= 30


def start(cmd, core=None, **kwargs):
    """Starts a helper process that dies with this script and, given a core, runs on it alone."""
    def prepare():
        die_with_parent()
        if core is not None:
            os.sched_setaffinity(0, {core})
    return subprocess.Popen(cmd, preexec_fn=prepare, **kwargs)


def has_sound_device():
    return any(n.startswith("pcm") for n in (os.listdir("/dev/snd") if os.path.isdir("/dev/snd") else []))


def no_server(demo):
    if has_sound_device():
        print("this machine has a sound device: nothing to test without one")
        return 0
    tmp = tempfile.mkdtemp(prefix="sync-e2e-")
    try:
        env = dict(clean_env(tmp), PULSE_SERVER="unix:" + os.path.join(tmp, "nobody"), SDL_VIDEODRIVER="dummy")
        run = subprocess.run([demo], env=env, input=b"1", capture_output=True, cwd=tmp, timeout=120)
        lines = run.stdout.decode("utf-8", "replace").splitlines()
        if run.returncode != 0 or lines[-2:] != ["", "Sound device does not respond"]:
            print("expected the message for code 6 and exit code 0, got %d:\n%s" % (run.returncode, "\n".join(lines[-5:])))
            return 1
        return 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


MENU_END = "   7. Nosound"
NOT_RESPONDING = ["", "Sound device does not respond"]
NOTE = "demo: the sound server went away; the show goes on without sound"


class Demo:
    """The demo with keys (key 1) typed ahead, its output in files that can be read while it runs."""

    def __init__(self, demo, env, tmp, procs, args=(), limit=None, keys=b"1"):
        self.out = os.path.join(tmp, "demo.out")
        self.err = os.path.join(tmp, "demo.err")
        cmd = [demo] + list(args)
        if limit:
            cmd = ["prlimit", "--as=%d" % limit, "--"] + cmd
        with open(self.out, "wb") as out, open(self.err, "wb") as err:
            self.proc = start(cmd, env=dict(env, SDL_VIDEODRIVER="dummy"), stdin=subprocess.PIPE,
                              stdout=out, stderr=err, cwd=tmp)
        procs.append(self.proc)
        self.key(keys)

    def lines(self):
        return open(self.out, "rb").read().decode("utf-8", "replace").splitlines()

    def errors(self):
        return open(self.err, "rb").read().decode("utf-8", "replace").splitlines()

    def wait_for_menu(self):
        wait_for(lambda: MENU_END in self.lines() or self.proc.poll() is not None, 120, "the sound menu")

    def key(self, key):
        self.proc.stdin.write(key)
        self.proc.stdin.flush()

    def wait(self, seconds):
        """The exit code (None when it did not end well after seconds), and how long it took."""
        start = time.monotonic()
        try:
            code = self.proc.wait(timeout=seconds + 120)
        except subprocess.TimeoutExpired:
            code = None
        return code, time.monotonic() - start


def unanswered(tmp, procs, kind):
    """A server that takes the connection and never answers: a bare listening socket (kept by the
    caller), or PulseAudio stopped."""
    if kind == "socket":
        path = os.path.join(tmp, "s")
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(path)
        listener.listen(64)
        return listener, dict(clean_env(tmp), PULSE_SERVER="unix:" + path)
    server, env = start_server(tmp, procs)
    server.send_signal(signal.SIGSTOP)
    return server, env


def show_started(demo, timeline):
    wait_for(lambda: demo.proc.poll() is not None or (os.path.exists(timeline) and os.path.getsize(timeline) > 100),
             120, "the show")


def read_timeline(path):
    """(presented_ns, order, row) of every frame shown."""
    with open(path) as f:
        next(f)
        return [(int(c[1]), int(c[3]), int(c[4])) for c in (line.split(",") for line in f) if len(c) >= 7]


# The bound the program keeps on its waits for the server is a couple of seconds; the limits here
# leave room for a loaded machine and stay far below the 30 s each attempt took without one.
PATIENCE = 20


def case_unanswered(demo, tmp, procs, kind):
    keep, env = unanswered(tmp, procs, kind)
    return unanswered_ends(demo, env, tmp, procs)


def unanswered_ends(demo, env, tmp, procs):
    d = Demo(demo, env, tmp, procs)
    d.wait_for_menu()
    code, took = d.wait(PATIENCE)
    if code != 0 or d.lines()[-2:] != NOT_RESPONDING or took > PATIENCE:
        return "expected the message for code 6 and code 0 within %d s, got %s after %.1f s:\n%s" % (
            PATIENCE, code, took, "\n".join(d.lines()[-3:] + d.errors()))
    return None


def case_orphaned_stopped(demo, tmp, procs):
    """unanswered-stopped in a process group that is orphaned while the server is stopped, as when
    the shell that started a run in the background ends: the kernel then sends SIGHUP and SIGCONT
    to every process of the group, and a stopped server of the group's would answer after all."""
    result_r, result_w = os.pipe()
    go_r, go_w = os.pipe()
    leader = os.fork()
    if leader == 0:  # leads a group of its own in this session, and ends once the server is stopped
        os.setpgid(0, 0)
        if os.fork() == 0:
            signal.signal(signal.SIGHUP, signal.SIG_IGN)
            inner = []
            try:
                env = unanswered(tmp, inner, "stopped")[1]
                os.write(go_w, b"x")
                time.sleep(1)  # the leader has ended meanwhile
                signal.signal(signal.SIGHUP, signal.SIG_DFL)
                failure = unanswered_ends(demo, env, tmp, inner)
                os.write(result_w, (failure or "").encode()[:4000] or b"ok")
            finally:
                for p in reversed(inner):
                    if p.poll() is None:
                        p.kill()
                        p.wait()
                os._exit(0)
        os.read(go_r, 1)
        os._exit(0)
    os.close(result_w)
    os.waitpid(leader, 0)
    result = os.read(result_r, 4096).decode()
    return None if result == "ok" else result or "the case ended without a result"


def case_interrupted(demo, tmp, procs, kind):
    keep, env = unanswered(tmp, procs, kind)
    d = Demo(demo, env, tmp, procs)
    d.wait_for_menu()
    time.sleep(0.3)  # key 1 is read at once: the attempt to reach the server is under way
    d.proc.send_signal(signal.SIGINT)
    code, took = d.wait(PATIENCE)
    if code != 130 or NOT_RESPONDING[1] in d.lines():
        return "expected code 130 without a message, got %s after %.1f s:\n%s" % (
            code, took, "\n".join(d.lines()[-3:] + d.errors()))
    return None


def case_stalled_end(demo, tmp, procs):
    server, env = start_server(tmp, procs)
    timeline = os.path.join(tmp, "timeline.csv")
    d = Demo(demo, env, tmp, procs, ["--timeline", timeline])
    show_started(d, timeline)
    time.sleep(1)
    server.send_signal(signal.SIGSTOP)
    time.sleep(0.5)
    d.key(b"x")
    code, took = d.wait(PATIENCE)
    if code != 0 or took > PATIENCE:
        return "expected the show to end with code 0 within %d s of the key, got %s after %.1f s" % (
            PATIENCE, code, took)
    return None


def case_interrupted_show(demo, tmp, procs):
    """A Ctrl-C cuts the show short through its usual end, the sound server still there."""
    env = start_server(tmp, procs)[1]
    timeline = os.path.join(tmp, "timeline.csv")
    d = Demo(demo, env, tmp, procs, ["--timeline", timeline])
    show_started(d, timeline)
    time.sleep(1)
    d.proc.send_signal(signal.SIGINT)
    code, took = d.wait(PATIENCE)
    if code != 0 or d.errors():
        return "expected code 0 and nothing on stderr, got %s after %.1f s:\n%s" % (code, took, "\n".join(d.errors()))
    return None


# Tempo 125 and speed 6 throughout: a row lasts 6 ticks of 2.5/125 s.
SONG_ROWS_PER_SECOND = 125 / 2.5 / 6


def case_server_gone(demo, tmp, procs, how):
    """The server killed, or stopped, mid-show: the show goes on by the clock."""
    server, env = start_server(tmp, procs)
    timeline = os.path.join(tmp, "timeline.csv")
    d = Demo(demo, env, tmp, procs, ["--timeline", timeline])
    show_started(d, timeline)
    time.sleep(3)  # the music is under way (the show's first frames come before it is heard)
    killed = time.monotonic_ns()
    server.send_signal(how)
    time.sleep(4)
    d.key(b"x")
    code, took = d.wait(PATIENCE)
    if code != 0:
        return "expected code 0 after the key, got %s" % code
    frames = read_timeline(timeline)
    before = [f for f in frames if killed - 1_500_000_000 < f[0] < killed]
    after = [f for f in frames if f[0] > killed + 500_000_000]
    if len(before) < 2 or len(after) < 2:
        return "too few frames around the server's end: %d before, %d after" % (len(before), len(after))

    def rows_per_second(a, b):
        return ((b[1] * 64 + b[2]) - (a[1] * 64 + a[2])) * 1e9 / (b[0] - a[0])

    # The position carries on from where it was, at the song's own pace: by the clock. (The pace of
    # the frames before the end is no measure: the first of them may come before the music is heard.)
    went_back = [f for f in after if (f[1], f[2]) < (before[-1][1], before[-1][2])]
    pace, carried = SONG_ROWS_PER_SECOND, rows_per_second(before[-1], after[-1])
    if went_back or not 0.75 * pace < carried < 1.25 * pace:
        return ("expected the music's position to carry on from order %d row %d at %.2f rows/s, got %.2f "
                "rows/s, %d frames behind it (first: order %d row %d)" % (
                    before[-1][1], before[-1][2], pace, carried, len(went_back),
                    *(went_back[0][1:] if went_back else (0, 0))))
    if d.errors().count(NOTE) != 1:
        return "expected the note %r once on stderr, got:\n%s" % (NOTE, "\n".join(d.errors()))
    return None


def first_rows(frames):
    """When each (order, row) was first shown, by the frames' (time, order, row)."""
    first = {}
    for t, order, row in frames:
        first.setdefault((order, row), t)
    return first


def case_no_device(demo, tmp, procs):
    """No sound server and no sound device: sound card 1 says the device does not respond, without a
    word from the libraries on stderr; with --no-sound-device the show plays, its music position on
    the clock as demo-capture's virtual clock has it."""
    env = dict(clean_env(tmp), PULSE_SERVER="unix:" + os.path.join(tmp, "nobody"))
    if has_sound_device():
        print("this machine has a sound device: only --no-sound-device is tried")
    else:
        d = Demo(demo, env, tmp, procs)
        code, took = d.wait(PATIENCE)
        if code != 0 or d.lines()[-2:] != NOT_RESPONDING or d.errors():
            return "expected the message for code 6, code 0 and nothing on stderr, got %s:\n%s" % (
                code, "\n".join(d.lines()[-3:] + d.errors()))
    timeline = os.path.join(tmp, "timeline.csv")
    d = Demo(demo, env, tmp, procs, ["--no-sound-device", "--timeline", timeline])
    show_started(d, timeline)
    time.sleep(6)
    d.key(b"x")
    code, took = d.wait(PATIENCE)
    if code != 0 or d.errors():
        return "expected code 0 and nothing on stderr, got %s:\n%s" % (code, "\n".join(d.errors()))
    shown = first_rows(read_timeline(timeline))
    out = os.path.join(tmp, "capture")
    subprocess.run([CAPTURE, "--out", out, "--to", "10", "--every", "100000"], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(os.path.join(out, "timeline.csv")) as f:
        next(f)
        heard = first_rows((round(float(c[1]) * 1e9), int(c[3]), int(c[4])) for c in (l.split(",") for l in f))
    rows = sorted(set(shown) & set(heard))
    if len(rows) < 40:
        return "expected the show to go through 6 s of rows, it showed %d" % len(rows)
    # Where the show's clock started against the song's; every row then comes when the song has it,
    # within a frame or two of a loaded machine.
    offsets = sorted(shown[r] - heard[r] for r in rows)
    start = offsets[len(offsets) // 2]
    late = [(r, (shown[r] - heard[r] - start) / 1e6) for r in rows if abs(shown[r] - heard[r] - start) > 100e6]
    if late:
        return "rows shown off the song's time: %s" % ", ".join("order %d row %d %+.0f ms" % (*r, ms)
                                                                 for r, ms in late[:8])
    return None


def vm_peak_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmPeak:"):
                return int(line.split()[1])
    raise RuntimeError("no VmPeak for %d" % pid)


def case_memory(demo, tmp, procs):
    """Address space for everything up to the sound menu and a little more, but not for the sound
    server's memory pool (64 MB): running out of memory says so."""
    env = start_server(tmp, procs)[1]
    probe = Demo(demo, env, tmp, procs, keys=b"")
    probe.wait_for_menu()
    peak = vm_peak_kb(probe.proc.pid)
    probe.proc.kill()
    probe.proc.wait()
    d = Demo(demo, env, tmp, procs, limit=(peak + 24 * 1024) * 1024)
    code, took = d.wait(PATIENCE)
    expected = ["", "Insufficient memory for mixing buffers"]
    if code != 0 or d.lines()[-2:] != expected:
        return "expected %r and code 0, got %s:\n%s" % (expected[1], code, "\n".join(d.lines()[-3:] + d.errors()))
    return None


CASES = {
    "unanswered-socket": lambda *a: case_unanswered(*a, "socket"),
    "unanswered-stopped": lambda *a: case_unanswered(*a, "stopped"),
    "orphaned-stopped": case_orphaned_stopped,
    "interrupted-socket": lambda *a: case_interrupted(*a, "socket"),
    "interrupted-stopped": lambda *a: case_interrupted(*a, "stopped"),
    "interrupted-show": case_interrupted_show,
    "stalled-end": case_stalled_end,
    "server-dies": lambda *a: case_server_gone(*a, signal.SIGKILL),
    "server-stops": lambda *a: case_server_gone(*a, signal.SIGSTOP),
    "memory": case_memory,
    "no-device": case_no_device,
}
CAPTURE = "demo-capture"  # --capture


def end_all(procs, tmp):
    """Kills what a run started, the last first, and removes its directory."""
    for p in reversed(procs):
        if p.poll() is None:
            p.kill()
            p.wait()
    shutil.rmtree(tmp, ignore_errors=True)


def run_case(demo, name):
    tmp = tempfile.mkdtemp(prefix="sync-e2e-")
    procs = []
    try:
        failure = CASES[name](demo, tmp, procs)
        if failure:
            print(name + ": " + failure)
            return 1
        return 0
    finally:
        end_all(procs, tmp)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("demo")
    ap.add_argument("check")
    ap.add_argument("--seconds", type=float, help="end the show after this long (default: the whole show)")
    ap.add_argument("--client-latency", type=int)
    ap.add_argument("--speaker-latency", type=int)
    ap.add_argument("--audio-delay", type=int)
    ap.add_argument("--expect-median", type=float, default=0)
    ap.add_argument("--max-median", type=float, default=10)
    ap.add_argument("--max-p95", type=float, default=20)
    ap.add_argument("--sdl", action="store_true")
    ap.add_argument("--loaded", type=int, help="busy loops on the program's one core")
    ap.add_argument("--keep", help="copy the recording and the timeline into this directory")
    ap.add_argument("--no-server", action="store_true")
    ap.add_argument("--case", choices=sorted(CASES))
    ap.add_argument("--capture", help="demo-capture, for the case no-device")
    a = ap.parse_args()
    global CAPTURE
    CAPTURE = a.capture or CAPTURE
    # The programs run in a directory of their own: a path to them holds from there too. A bare name
    # is looked up on PATH.
    a.demo, a.check, CAPTURE = (os.path.abspath(p) if os.sep in p else p for p in (a.demo, a.check, CAPTURE))
    if a.no_server:
        return no_server(a.demo)
    if a.case:
        return run_case(a.demo, a.case)
    if a.loaded and not may_raise_priority():
        print("this user may not raise a thread's priority: nothing to test under load")
        return 0

    tmp = tempfile.mkdtemp(prefix="sync-e2e-")
    procs = []
    try:
        source = "show.monitor"
        lines = []
        if a.speaker_latency:
            lines += ["load-module module-null-sink sink_name=speaker rate=48000",
                      "load-module module-loopback source=show.monitor sink=speaker latency_msec=%d "
                      "adjust_time=0" % a.speaker_latency]
            source = "speaker.monitor"
        env = start_server(tmp, procs, lines)[1]

        rec = os.path.join(tmp, "monitor.wav")
        recorder = start([a.check, "record", "--out", rec, "--source", source], env=env)
        procs.append(recorder)
        time.sleep(0.5)

        timeline = os.path.join(tmp, "timeline.csv")
        demo_env = dict(env, SDL_VIDEODRIVER="dummy")
        if a.sdl:
            demo_env["SDL_AUDIODRIVER"] = "pulseaudio"
        if a.client_latency:
            demo_env["PULSE_LATENCY_MSEC"] = str(a.client_latency)
        args = [a.demo, "--timeline", timeline]
        if a.audio_delay is not None:
            args += ["--audio-delay", str(a.audio_delay)]
        core = None
        if a.loaded:
            core = min(os.sched_getaffinity(0))
            for _ in range(a.loaded):
                procs.append(start([sys.executable, "-c", "while True: pass"], core))
        demo = start(args, core, env=demo_env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, cwd=tmp)
        procs.append(demo)
        demo.stdin.write(b"1")
        demo.stdin.flush()
        if a.seconds:
            # From the first presented frame on, so the precalculation does not eat the stretch.
            wait_for(lambda: os.path.exists(timeline) and os.path.getsize(timeline) > 100, 120, "the show")
            time.sleep(a.seconds)
            demo.stdin.write(b"x")
            demo.stdin.flush()
        demo.stdin.close()
        code = demo.wait(timeout=600)
        if code != 0:
            print("demo ended with code %d" % code)
            return 1
        if not stop_recorder(recorder, a.keep, (rec, rec + ".start", timeline)):
            return 1
        check = subprocess.run([a.check, "measure", "--recording", rec, "--timeline", timeline,
                                "--expect-median", str(a.expect_median), "--max-median", str(a.max_median),
                                "--max-p95", str(a.max_p95)])
        return check.returncode
    finally:
        end_all(procs, tmp)


if __name__ == "__main__":
    sys.exit(main())
