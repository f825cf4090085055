#!/usr/bin/env python3
"""The page in step with its music, on a real sound server: a private PulseAudio with a null sink
(started as tests/sync_e2e.py starts it for the native program), headless Chromium playing the
whole show into it, the sink's monitor recorded, and demo-sync-check comparing the heard accents
with the frames the page presented for them (its requestAnimationFrame times, on the monotonic
clock the recording is timed by).

  page_sync.py SYNC_CHECK PAGE_TEST.js PAGE_DIR [--node NODE] [--max-median MS] [--max-p95 MS] [--keep DIR]"""
import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from sync_e2e import end_all, start, start_server, stop_recorder, wait_for  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("check")
    ap.add_argument("page_test")
    ap.add_argument("page")
    ap.add_argument("--max-median", type=float, default=10)
    ap.add_argument("--max-p95", type=float, default=20)
    ap.add_argument("--node", default="node")
    ap.add_argument("--keep", help="copy the recording and the timeline into this directory")
    a = ap.parse_args()
    tmp = tempfile.mkdtemp(prefix="page-sync-")
    procs = []
    try:
        env = start_server(tmp, procs)[1]
        # The browser and node keep what they were given to find their own parts.
        for name in ("NODE_PATH", "CHROMIUM"):
            if name in os.environ:
                env[name] = os.environ[name]
        rec = os.path.join(tmp, "monitor.wav")
        recorder = start([os.path.abspath(a.check), "record", "--out", rec, "--source", "show.monitor"], env=env)
        procs.append(recorder)

        def recording():
            if recorder.poll() is not None:
                raise RuntimeError("the recorder ended before the show")
            listed = subprocess.run(["pactl", "list", "short", "source-outputs"], env=env, capture_output=True)
            return bool(listed.stdout.strip())

        # The song must begin after the recording does: on a loaded machine the recorder can take
        # longer to reach the server than the page takes to start its sound.
        wait_for(recording, 30, "the recorder")
        timeline = os.path.join(tmp, "timeline.csv")
        page = subprocess.run([a.node, os.path.abspath(a.page_test), "sync", os.path.abspath(a.page), timeline], env=env, cwd=tmp,
                              timeout=900)
        if page.returncode != 0:
            return 1
        if not stop_recorder(recorder, a.keep, (rec, rec + ".start", timeline)):
            return 1
        return subprocess.run([os.path.abspath(a.check), "measure", "--recording", rec, "--timeline", timeline, "--max-median",
                               str(a.max_median), "--max-p95", str(a.max_p95)]).returncode
    finally:
        end_all(procs, tmp)


if __name__ == "__main__":
    sys.exit(main())
