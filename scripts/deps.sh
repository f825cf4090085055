#!/usr/bin/env bash
# Installs the Debian packages the build, the demo and the tests need.
set -euo pipefail
packages=(
  g++ cmake ninja-build pkg-config
  libsdl2-dev libopenmpt-dev libpng-dev libpulse-dev
  libgtest-dev libbenchmark-dev
  openmpt123 libxmp-dev python3-pil python3-xlib imagemagick xvfb xauth xdotool openbox ffmpeg tmux pulseaudio pulseaudio-utils clang libclang-rt-14-dev
)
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
