#!/usr/bin/env bash
# Fetches and unpacks the source of libopenmpt 0.6.9 from Debian's archive into DIR (default
# build-deps), for the builds that compile it themselves (cmake/libopenmpt.cmake); prints the tree's
# path. The archive is the one this machine's apt uses, asked through a private configuration:
# nothing of the system's apt setup changes. A tree already there is kept.
#   scripts/fetch-libopenmpt.sh [DIR]
set -euo pipefail
version=0.6.9
dir=$(realpath -m "${1:-build-deps}")
tree=$dir/libopenmpt-$version
if [ -f "$tree/Makefile.am" ]; then
  echo "$tree"
  exit 0
fi
mkdir -p "$dir"
work=$(mktemp -d "$dir/.fetch-XXXXXX")
trap 'rm -rf "$work"' EXIT
# The system's Debian sources, as source entries in a private list (deb822 and one-line forms).
mkdir -p "$work/parts" "$work/lists/partial" "$work/cache/archives/partial"
for f in /etc/apt/sources.list.d/*.sources; do
  [ -e "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" > "$work/parts/$(basename "$f")"
done
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -e "$f" ] && grep -E '^deb ' "$f" | sed 's/^deb /deb-src /' >> "$work/parts/system.list" || true
done
apt=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/parts" -o Dir::State::Lists="$work/lists"
     -o Dir::Cache="$work/cache" -o APT::Sandbox::User="$(id -un)" -q)
apt-get "${apt[@]}" update >&2
(cd "$work" && apt-get "${apt[@]}" source --download-only "libopenmpt=$version-1" >&2)
dpkg-source -x "$work/libopenmpt_$version-1.dsc" "$work/tree" >&2
mv "$work/tree" "$tree"
echo "$tree"
