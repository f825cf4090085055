#!/usr/bin/env python3
"""The live program on a real sound server: a private PulseAudio with a null sink, the show played
into it through the program's own audio path, the sink's monitor recorded, and demo-sync-check
comparing the heard accents with the frames the program presented for them.

  sync_e2e.py DEMO SYNC_CHECK [--seconds S] [--client-latency MS] [--speaker-latency MS]
              [--audio-delay MS] [--expect-median MS] [--max-median MS] [--max-p95 MS] [--sdl]
  sync_e2e.py DEMO SYNC_CHECK --no-server

--client-latency asks the server for that much buffering in the program's stream (the server
reports it); --speaker-latency puts a delay after the sink that nobody reports, like a wireless
speaker; --sdl plays through SDL's own pulseaudio driver instead. --no-server: with no sound
server and no sound device, key 1 ends with the driver's message for a device that does not
respond."""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time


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


def no_server(demo):
    if any(n.startswith("pcm") for n in (os.listdir("/dev/snd") if os.path.isdir("/dev/snd") else [])):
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
    ap.add_argument("--keep", help="copy the recording and the timeline into this directory")
    ap.add_argument("--no-server", action="store_true")
    a = ap.parse_args()
    if a.no_server:
        return no_server(a.demo)

    tmp = tempfile.mkdtemp(prefix="sync-e2e-")
    procs = []
    try:
        socket = os.path.join(tmp, "s")  # short: a socket path has room for 107 bytes
        conf = os.path.join(tmp, "server.pa")
        source = "show.monitor"
        lines = ["load-module module-native-protocol-unix auth-anonymous=1 socket=" + socket,
                 "load-module module-null-sink sink_name=show rate=48000"]
        if a.speaker_latency:
            lines += ["load-module module-null-sink sink_name=speaker rate=48000",
                      "load-module module-loopback source=show.monitor sink=speaker latency_msec=%d "
                      "adjust_time=0" % a.speaker_latency]
            source = "speaker.monitor"
        lines.append("set-default-sink show")
        with open(conf, "w") as f:
            f.write("\n".join(lines) + "\n")
        env = dict(clean_env(tmp), PULSE_SERVER="unix:" + socket)
        log = open(os.path.join(tmp, "server.log"), "w")
        server = subprocess.Popen(["pulseaudio", "-n", "-F", conf, "--daemonize=no", "--exit-idle-time=-1",
                                   "--use-pid-file=no", "--log-target=stderr"],
                                  env=env, stdout=log, stderr=log)
        procs.append(server)

        def server_up():
            if server.poll() is not None:
                raise RuntimeError("the sound server did not start:\n" + open(log.name).read())
            return subprocess.run(["pactl", "info"], env=env, capture_output=True).returncode == 0

        wait_for(server_up, 20, "the sound server")

        rec = os.path.join(tmp, "monitor.wav")
        recorder = subprocess.Popen([a.check, "record", "--out", rec, "--source", source], env=env)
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
        demo = subprocess.Popen(args, env=demo_env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                cwd=tmp)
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
        recorder.send_signal(signal.SIGTERM)
        if recorder.wait(timeout=30) != 0:
            print("the recorder failed")
            return 1
        if a.keep:
            os.makedirs(a.keep, exist_ok=True)
            for f in (rec, rec + ".start", timeline):
                shutil.copy(f, a.keep)
        check = subprocess.run([a.check, "measure", "--recording", rec, "--timeline", timeline,
                                "--expect-median", str(a.expect_median), "--max-median", str(a.max_median),
                                "--max-p95", str(a.max_p95)])
        return check.returncode
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                p.kill()
                p.wait()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
