#!/usr/bin/env bash
# Installs the Debian packages the build and the demo need; with --test, also what the tests, the
# benchmarks and the package check need; with --web, what the web page's build and its browser
# tests need (--test includes them); with --measure, what scripts/measure.sh needs beside the build.
#   scripts/deps.sh [--test | --web | --measure]
set -euo pipefail
# Building and running: the compiler, the build tools, and the libraries the programs link.
packages=(
  g++ cmake ninja-build pkg-config
  libsdl2-dev libopenmpt-dev libpng-dev libdeflate-dev libpulse-dev
)
if [ "${1:-}" = --test ]; then
  packages+=(
    # the unit tests and demo-bench
    libgtest-dev libbenchmark-dev
    # players and readers nobody here wrote, and the sanitizer and fuzz builds
    openmpt123 libxmp-dev python3-pil python3-xlib imagemagick clang libclang-rt-14-dev
    # the extended-precision tests on 64-bit ARM: a cross compiler and qemu's user mode
    g++-aarch64-linux-gnu qemu-user
    # the window on a private X server, the terminal, the video, a private sound server
    xvfb xauth xdotool openbox ffmpeg tmux pulseaudio pulseaudio-utils
    # dbus-launch, which libdbus runs to start a session bus for a display that has none
    dbus-x11
    # which system call a wait for a key ends in
    strace
    # the package: cpack's dependency list, Debian's checkers, a fresh Debian to install it on
    dpkg-dev lintian desktop-file-utils appstream man-db debootstrap
    # the same show and the extended-precision tests on 64-bit ARM (cross compiler, qemu's user mode),
    # and the core for WebAssembly
    g++-aarch64-linux-gnu qemu-user emscripten
  )
fi
# scripts/measure.sh: mpv's software output beside the window's, perf for the capture's profile, the
# X server, ffmpeg and the benchmarks.
# Kept out of --test: mpv brings libpipewire, whose presence changes what SDL's audio tries.
if [ "${1:-}" = --measure ]; then
  packages+=(mpv linux-perf xvfb ffmpeg python3-xlib libbenchmark-dev)
fi
# The web page: Debian's emscripten, and Chromium with node and npm for its tests (playwright-core
# comes from npm, tests/web/package-lock.json). A node that brings its own npm is kept.
if [ "${1:-}" = --test ] || [ "${1:-}" = --web ]; then
  packages+=(emscripten chromium zlib1g-dev)
  command -v npm >/dev/null || packages+=(nodejs npm)
fi
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi
