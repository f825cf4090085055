#!/usr/bin/env python3
"""Checks that every test of the suite runs where the suite thinks it does, as CTest itself reports
it (ctest --show-only=json-v1): each test has TMPDIR set to the suite's private directory and
requires the fixture that makes and checks that directory; the unit tests have besides the whole
environment of the unit binary.

Usage: suite_environment_check.py CTEST BUILD_DIR FIXTURE TMPDIR UNIT_BINARY VAR=VALUE...
prints every test that lacks something and exits 1 when there is one."""
import json
import os
import subprocess
import sys


def properties(test):
    return {p["name"]: p["value"] for p in test.get("properties", [])}


def main():
    ctest, build, fixture, tmpdir, unit_binary, *unit_env = sys.argv[1:]
    listing = subprocess.run([ctest, "--show-only=json-v1", "--test-dir", build],
                             check=True, capture_output=True, text=True).stdout
    tests = json.loads(listing)["tests"]
    unit_binary = os.path.realpath(unit_binary)
    breaches = []
    for test in tests:
        props = properties(test)
        # The fixture's own setup and cleanup make and check the directory from outside it.
        if fixture in props.get("FIXTURES_SETUP", []) or fixture in props.get("FIXTURES_CLEANUP", []):
            continue
        env = props.get("ENVIRONMENT", [])
        wanted = ["TMPDIR=" + tmpdir]
        command = test.get("command", [])
        if command and os.path.realpath(command[0]) == unit_binary:
            wanted += [v for v in unit_env if v not in wanted]
        missing = [v for v in wanted if v not in env]
        if missing:
            breaches.append(f"{test['name']}: ENVIRONMENT {env} lacks {missing}")
        if fixture not in props.get("FIXTURES_REQUIRED", []):
            breaches.append(f"{test['name']}: does not require the fixture {fixture}")
    for breach in breaches:
        print(breach)
    if not any(t.get("command") and os.path.realpath(t["command"][0]) == unit_binary for t in tests):
        breaches.append("no unit test listed")
        print(f"no test runs {unit_binary}")
    print(f"{len(tests)} tests listed, {len(breaches)} breaches")
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
