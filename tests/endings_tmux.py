#!/usr/bin/env python3
"""The demo in a real terminal (tmux, with dash as the interactive shell): however it ends, the
terminal's modes (stty -g) and its scroll region are as they were before, and the private
temporary directory is gone; after Ctrl-Z and fg, single keys work again; keys that send escape
sequences answer one question each and leave nothing for the shell."""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import time

ROWS = 30  # more than the demo's 25, so that a scroll region left narrowed shows

RUN_SH = """echo $$ > "$W/shell"
env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TMPDIR="$W/tmp" "$DEMO" $ARGS
rc=$?
stty -g > "$W/after"
echo $rc > "$W/rc"
"""


class Terminal:
    def __init__(self, work):
        self.work = work
        self.tmux = ["tmux", "-u", "-f", "/dev/null", "-L", f"demo-endings-{os.getpid()}"]
        env = dict(os.environ, ENV="/dev/null", PS1="$ ")
        subprocess.run(self.tmux + ["new-session", "-d", "-x", "80", "-y", str(ROWS), "-s", "t", "dash", "-i"],
                       check=True, env=env)
        # The terminal's modes as the shell keeps them, before any run.
        self.baseline = os.path.join(work, "baseline")
        self.type(f"stty -g > '{self.baseline}'")
        self.keys("Enter")
        self.modes = wait("the modes before any run", lambda: read(self.baseline))

    def close(self):
        subprocess.run(self.tmux + ["kill-server"], stderr=subprocess.DEVNULL)

    def keys(self, *keys):
        subprocess.run(self.tmux + ["send-keys", "-t", "t"] + list(keys), check=True)

    def type(self, text):
        subprocess.run(self.tmux + ["send-keys", "-t", "t", "-l", text], check=True)

    def screen(self):
        return subprocess.run(self.tmux + ["capture-pane", "-p", "-t", "t"], check=True,
                              capture_output=True, text=True).stdout

    def region(self):
        return subprocess.run(self.tmux + ["display-message", "-p", "-t", "t",
                                           "#{scroll_region_upper},#{scroll_region_lower}"],
                              check=True, capture_output=True, text=True).stdout.strip()


WHOLE_SCREEN = f"0,{ROWS - 1}"


def wait(what, test, timeout=60.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = test()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


def read(path):
    try:
        with open(path) as f:
            return f.read().strip()
    except FileNotFoundError:
        return None


def demo_pid(work):
    shell = wait("the run script", lambda: read(os.path.join(work, "shell")))
    def child():
        out = subprocess.run(["ps", "-o", "pid=", "--ppid", shell], capture_output=True, text=True).stdout.split()
        return int(out[0]) if out else None
    return wait("the demo", child)


def state(pid):
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0]


class Run:
    """One demo run in the terminal's shell, in a fresh directory."""

    def __init__(self, term, demo, work, args=""):
        self.term, self.work = term, work
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(os.path.join(work, "tmp"))
        with open(os.path.join(work, "run.sh"), "w") as f:
            f.write(RUN_SH)
        term.keys("clear", "Enter")
        term.type(f"W='{work}' DEMO='{demo}' ARGS='{args}' sh '{work}/run.sh'")
        term.keys("Enter")
        self.pid = demo_pid(work)

    def at(self, phase):
        if phase == "bar":
            wait("the progress bar", lambda: "zingos inflation" in self.term.screen())
        else:
            wait("the sound menu", lambda: "7. Nosound" in self.term.screen())
        if phase == "show":
            self.term.type("1")
            time.sleep(1.5)  # the show is on

    def finish(self, timeout=60.0):
        code = int(wait("the end of the run", lambda: read(os.path.join(self.work, "rc")), timeout))
        problems = []
        after = read(os.path.join(self.work, "after"))
        if after != self.term.modes:
            problems.append(f"terminal modes differ: stty -g {after}, before {self.term.modes}")
            self.term.type(f"stty {self.term.modes}")  # so the next run starts as the first did
            self.term.keys("Enter")
        if self.term.region() != WHOLE_SCREEN:
            problems.append("scroll region " + self.term.region())
            self.term.type("printf '\\033[r'")
            self.term.keys("Enter")
        left = os.listdir(os.path.join(self.work, "tmp"))
        if left:
            problems.append("left in TMPDIR: " + " ".join(left))
        return code, problems


# What CI sends; --all sends every catchable signal whose default action ends the process.
SOME = ("QUIT", "PIPE", "ABRT", "USR1", "ALRM", "INT")
ALL = ("QUIT", "PIPE", "ABRT", "USR1", "USR2", "ALRM", "VTALRM", "PROF", "XCPU", "SYS", "TRAP", "IO",
       "PWR", "STKFLT", "SEGV", "BUS", "FPE", "ILL", "RTMIN", "RTMAX", "INT", "TERM", "HUP")


def signal_cases(term, demo, work, names):
    """A signal at each phase: fatal ones end with their own status; an interrupt ends at the menu
    with 130 and ends the show through its exit screen."""
    failures = []
    interrupts = ("INT", "TERM", "HUP")
    cases = [(s, p) for p in ("bar", "menu", "show") for s in names]
    if names == SOME:
        cases += [("TERM", "show"), ("HUP", "menu")]
    for name, phase in cases:
        sig = getattr(signal, "SIG" + name)
        run = Run(term, demo, work)
        run.at(phase)
        os.kill(run.pid, sig)
        if name not in interrupts:
            expected = 128 + sig
        elif phase == "show":
            expected = 0  # counts as a key press: the show ends on its exit screen
        else:
            expected = 130  # the key asked for is never pressed
        code, problems = run.finish()
        if code != expected:
            problems.append(f"exit status {code}, expected {expected}")
        print(f"{name:5} at the {phase:4}: status {code}" + ("" if not problems else " -- " + "; ".join(problems)))
        failures += [f"{name} at the {phase}: {p}" for p in problems]
    return failures


def stop_cases(term, demo, work):
    """Ctrl-Z at the menu and in the show: the shell gets its terminal back while the demo is
    stopped, and after fg one key (no Enter) answers the menu or ends the show."""
    failures = []
    for phase, key in (("menu", "7"), ("show", "x")):
        run = Run(term, demo, work)
        run.at(phase)
        term.keys("C-z")
        wait("the stop", lambda: state(run.pid) == "T")
        stopped = os.path.join(work, "stopped")
        term.type(f"stty -g > '{stopped}'")
        term.keys("Enter")
        wait("stty while stopped", lambda: read(stopped))
        problems = []
        if read(stopped) != term.modes:
            problems.append("terminal not given back while stopped")
        if term.region() != WHOLE_SCREEN:
            problems.append("scroll region while stopped " + term.region())
        term.type("fg")
        term.keys("Enter")
        wait("the demo to go on", lambda: state(run.pid) != "T")
        if phase == "menu":
            wait("the menu drawn again", lambda: "7. Nosound" in term.screen(), 10)
        time.sleep(0.5)
        term.type(key)
        code, more = run.finish(timeout=30)
        problems += more
        if code != 0:
            problems.append(f"exit status {code}")
        if "GuBo says" not in term.screen():
            problems.append("no exit screen")
        print(f"Ctrl-Z at the {phase}, fg, then {key!r}: status {code}" + ("" if not problems else " -- " + "; ".join(problems)))
        failures += [f"Ctrl-Z at the {phase}: {p}" for p in problems]
    return failures


def escape_key_cases(term, demo, work):
    """The manual sound set-up (-s) answered with keys that send escape sequences, as tmux sends
    them: a cursor key for the port, another for the IRQ, F1 for the DMA channel (each "any other
    key"), then Escape alone ends the show. Each answers one menu, and the shell reads nothing of
    them after the run."""
    run = Run(term, demo, work, "-s")
    run.at("menu")
    term.type("1")
    wait("the port menu", lambda: "Select Base I/O Address" in term.screen())
    term.keys("Up")
    wait("the IRQ menu", lambda: "Select your ZiNGoS IRQ" in term.screen())
    time.sleep(0.5)  # time for the rest of the sequence to answer a menu, were it read as keys
    problems = []
    if "DMA Channel" in term.screen():
        problems.append("one cursor key answered more than one menu")
    term.keys("Left")
    wait("the DMA menu", lambda: "DMA Channel" in term.screen())
    term.keys("F1")
    time.sleep(1.5)  # the show is on
    term.keys("Escape")
    code, more = run.finish()
    problems += more
    if code != 0:
        problems.append(f"exit status {code}")
    screen = term.screen()
    if "GuBo says" not in screen:
        problems.append("no exit screen")
    prompt = [line for line in screen.splitlines() if line.strip()][-1]
    if prompt.strip() != "$":
        problems.append(f"the shell read {prompt!r}")
    print("Cursor keys, F1 and Escape: status " + str(code) + ("" if not problems else " -- " + "; ".join(problems)))
    return [f"escape sequences: {p}" for p in problems]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--demo", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--all", action="store_true", help="every fatal signal, not only a few")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    term = Terminal(args.work)
    try:
        failures = signal_cases(term, args.demo, os.path.join(args.work, "run"), ALL if args.all else SOME)
        failures += stop_cases(term, args.demo, os.path.join(args.work, "run"))
        failures += escape_key_cases(term, args.demo, os.path.join(args.work, "run"))
    except AssertionError as e:
        print(term.screen())
        failures = [str(e)]
    finally:
        term.close()
        shutil.rmtree(args.work, ignore_errors=True)
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
