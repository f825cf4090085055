#!/usr/bin/env bash
# Builds the Debian package from a finished build directory and checks it as a user's machine would
# see it: Debian's own tools on the package (dpkg-deb, lintian), then `apt-get install ./FILE.deb` on
# a fresh Debian made with debootstrap from this machine's mirror, which must pull every library the
# programs need; then the validators on the installed desktop entry and metainfo, both man pages, and
# the installed programs themselves, the menu entry's Exec line under Xvfb among them. Last, the
# README's run command on that Debian, and before it the core and its unit tests built there
# with no library's development files.
#   scripts/package-test.sh BUILD_DIR
# Without root (debootstrap and chroot need it) the package is only unpacked and checked there.
set -euo pipefail
build=$(cd "${1:?usage: package-test.sh BUILD_DIR}" && pwd)
source_tree=$(cd "$(dirname "$0")/.." && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/package-test.XXXXXX")
cleanup() {
    # Nothing is ever mounted in the chroot, so removing it touches only its own files.
    if findmnt -rn -o TARGET | grep -q "^$work/"; then
        echo "package-test: something is mounted under $work; left in place" >&2
        return
    fi
    rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
check() {  # check NAME COMMAND...: runs the command, its output kept for a failure
    local name=$1
    shift
    if "$@" >"$work/out" 2>&1; then
        passed=$((passed + 1))
        echo "ok: $name"
    else
        failed=$((failed + 1))
        echo "FAILED: $name"
        sed 's/^/    /' "$work/out"
    fi
}

echo "== package (from $build)"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out-deb" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out-deb/*.deb)
echo "built $(basename "$deb") ($(stat -c %s "$deb") bytes)"

app=net.vembry.zingos
expected_files=(
    usr/games/zingos usr/games/zingos-capture
    usr/share/applications/$app.desktop usr/share/metainfo/$app.metainfo.xml
    usr/share/man/man6/zingos.6.gz usr/share/man/man1/zingos-capture.1.gz
    usr/share/doc/zingos/copyright usr/share/doc/zingos/changelog.gz
)
for size in 16 22 24 32 48 64 128 256; do
    expected_files+=(usr/share/icons/hicolor/${size}x$size/apps/$app.png)
done

contents_as_expected() {
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {sub(/^\.\//, "", $6); print $6}' | sort >"$work/files"
    printf '%s\n' "${expected_files[@]}" | sort | diff - "$work/files"
}
depends_on_the_libraries() {
    local depends
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    for lib in libsdl2-2.0-0 libpulse0 libopenmpt0 libdeflate0 libstdc++6 libc6; do
        grep -q "\b$lib\b" <<<"$depends" || { echo "no $lib"; return 1; }
    done
}
check "dpkg-deb -c: the files it ships" contents_as_expected
check "dpkg-deb -I: Depends names the runtime libraries" depends_on_the_libraries
check "dpkg-deb -I: Section games" test "$(dpkg-deb -f "$deb" Section)" = games
# lintian leaves a temporary file of its own behind: it goes with the work directory.
check "lintian: no error or warning" env TMPDIR="$work" lintian --allow-root --fail-on error,warning "$deb"

# A fresh Debian of this machine's release, from the mirror this machine installs from.
root=$work/root
if [ "$(id -u)" -eq 0 ] && command -v debootstrap >/dev/null; then
    . /etc/os-release
    mirror=$(apt-get indextargets --format '$(RELEASE) $(REPO_URI)' | awk -v r="$VERSION_CODENAME" '$1 == r {print $2; exit}')
    echo "debootstrap $VERSION_CODENAME from ${mirror:-?}"
    debootstrap --variant=minbase "$VERSION_CODENAME" "$root" "${mirror:-http://deb.debian.org/debian}" \
        >"$work/debootstrap.log" 2>&1 || { tail -20 "$work/debootstrap.log"; exit 1; }
    cp "$deb" "$root/tmp/"
    in_chroot=1
    in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }
    apt_install() {
        in_root apt-get update -q &&
            in_root sh -c "cd /tmp && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends ./$(basename "$deb")"
    }
    check "apt-get install ./$(basename "$deb") on a fresh $VERSION_CODENAME" apt_install
    grep -h 'newly installed' "$work/out" || true
    libraries_found() { in_root ldd /usr/games/zingos /usr/games/zingos-capture | tee /dev/stderr | { ! grep -q 'not found'; }; }
    check "every library of both programs is installed" libraries_found
else
    echo "not root: the package is unpacked, not installed"
    mkdir -p "$root"
    dpkg-deb -x "$deb" "$root"
    in_root() { env LD_LIBRARY_PATH= "$root$1" "${@:2}"; }
fi

check "desktop-file-validate" desktop-file-validate "$root/usr/share/applications/$app.desktop"
check "appstreamcli validate" appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/$app.metainfo.xml"
desktop_entry_as_meant() {
    local entry=$root/usr/share/applications/$app.desktop
    grep -qx 'Exec=zingos' "$entry" && grep -qx 'Terminal=false' "$entry" &&
        grep -qx 'Name=Quarzic Hollowgrind ZiNGoS' "$entry" && grep -qx "Icon=$app" "$entry" &&
        grep -qx 'StartupWMClass=zingos' "$entry"
}
check "desktop entry: Exec=zingos, no terminal, the show's name, icon and window class" desktop_entry_as_meant
licence_stated() {
    local metainfo=$root/usr/share/metainfo/$app.metainfo.xml copyright=$root/usr/share/doc/zingos/copyright
    grep -qx '  <project_license>MIT AND X11</project_license>' "$metainfo" &&
        grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" &&
        grep -qx 'License: Expat' "$copyright" && grep -qx 'License: X11' "$copyright"
}
check "the licence in the metainfo and the machine-readable copyright file" licence_stated
icons_are_their_size() {
    /usr/bin/python3 - "$root/usr/share/icons/hicolor" "$app" <<'EOF'
import sys
from PIL import Image, ImageStat
for size in (16, 22, 24, 32, 48, 64, 128, 256):
    with Image.open(f"{sys.argv[1]}/{size}x{size}/apps/{sys.argv[2]}.png") as icon:
        assert icon.format == "PNG" and icon.size == (size, size), (size, icon.format, icon.size)
        # A bright Z on a dark opaque square, at every size: bright across the top and the bottom
        # and through the middle, dark left of the diagonal above the middle and right of it below
        # (an S, an N or a blot would fail one of them).
        rgba = icon.convert("RGBA")
        grey = rgba.convert("L")
        def mean(x, y):  # of the pixel at (x, y), in sixteenths of the size, and those within a 32nd
            px, py, r = int(x * size / 16), int(y * size / 16), size // 32
            return ImageStat.Stat(grey.crop((px - r, py - r, px + r + 1, py + r + 1))).mean[0]
        bright = {"top bar": mean(8, 3.5), "bottom bar": mean(8, 12.5), "middle": mean(8, 8)}
        dark = {"left of the diagonal": mean(4, 6.5), "right of the diagonal": mean(12, 9.5)}
        assert min(bright.values()) > 180 and max(dark.values()) < 90, (size, bright, dark)
        assert rgba.getpixel((size // 2, size // 2))[3] == 255, (size, "not opaque")
EOF
}
check "icons: PNG of every size, a bright Z on a dark square" icons_are_their_size
man_page_tells() {  # man_page_tells PAGE TEXT...: the page renders and holds every text
    local page=$1 text
    shift
    MANWIDTH=100 man -l "$root/usr/share/man/$page" >"$work/man.txt" 2>"$work/man.err" || return 1
    [ ! -s "$work/man.err" ] || { cat "$work/man.err"; return 1; }
    for text in "$@"; do grep -qF -- "$text" "$work/man.txt" || { echo "missing: $text"; return 1; }; done
}
check "man -l zingos.6: options, keys, files, exit codes" man_page_tells man6/zingos.6.gz \
    "zingos - Quarzic Hollowgrind ZiNGoS" "OPTIONS" "-d dir" "--timeline file" "--audio-delay ms" "KEYS" \
    "Alt+Enter" "FILES" "module.tmp" "zingos-XXXXXX" "EXIT STATUS" "200" "203" "zingos-capture(1)"
check "man -l zingos-capture.1" man_page_tells man1/zingos-capture.1.gz "zingos-capture --out dir" \
    "timeline.csv" "EXIT STATUS" "zingos(6)"
version_answers() { [ "$(in_root /usr/games/zingos --version)" = "zingos $(dpkg-deb -f "$deb" Version)" ]; }
check "installed zingos --version" version_answers
check "installed zingos-capture --help" in_root /usr/games/zingos-capture --help

if [ -n "${in_chroot:-}" ]; then
    answers_without_display() {
        local out code=0
        out=$(in_root /usr/games/zingos /GuBo) || code=$?
        [ "$code" -eq 0 ] && [ "$(tail -1 <<<"$out")" = "GuBo77 sends his LoVe" ] || { echo "/GuBo: $code"; echo "$out"; return 1; }
        code=0
        in_root /usr/games/zingos -d >/dev/null || code=$?
        [ "$code" -eq 100 ] || { echo "-d alone: exit $code"; return 1; }
    }
    check "installed zingos /GuBo and a lone -d without a display" answers_without_display
    # The window tests' desktop scenario, on the installed menu entry's Exec line run in that Debian
    # with the PATH a user logging in there gets (login.defs), its window of the entry's class.
    exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/$app.desktop")
    wm_class=$(sed -n 's/^StartupWMClass=//p' "$root/usr/share/applications/$app.desktop")
    user_path=$(sed -n 's/^ENV_PATH[[:space:]]*PATH=//p' "$root/etc/login.defs")
    echo "Exec=$exec_line, StartupWMClass=$wm_class, a user's PATH=$user_path"
    cat >"$work/menu-entry" <<EOF
#!/bin/sh
exec chroot "$root" env TMPDIR="\${TMPDIR#$root}" PATH="$user_path" $exec_line "\$@"
EOF
    chmod +x "$work/menu-entry"
    check "the menu entry's Exec line plays under Xvfb (no terminal, stdin /dev/null), its window of class $wm_class" \
        /usr/bin/python3 "$source_tree/tests/window_e2e.py" desktop --demo "$work/menu-entry" \
        --fonts "$source_tree/fonts" --wm-class "$wm_class" --work "$root/tmp/menu-entry"

    # The repository's tracked files, for the two builds that follow.
    mkdir "$root/src"
    git -C "$source_tree" ls-files -z | (cd "$source_tree" && tar --null -T - -cf -) | tar -x -C "$root/src"

    # The core and its unit tests with the compiler, CMake, Ninja and GoogleTest alone: no
    # pkg-config, no library's development files, no Python. What needs one is left out and says
    # so. The tests see /proc, /sys and the terminals through mounts made in a mount namespace of
    # their own, which go with it: nothing stays mounted in the chroot.
    jobs=${JOBS:-$(nproc)}
    core_builds_bare() {
        in_root sh -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends g++ cmake ninja-build libgtest-dev' >"$work/bare.log" 2>&1 ||
            { tail -20 "$work/bare.log"; return 1; }
        for missing in pkg-config python3 libsdl2-dev libx11-dev libpulse-dev libopenmpt-dev libpng-dev libdeflate-dev zlib1g-dev; do
            ! in_root dpkg-query -W -f='${Status}' "$missing" 2>/dev/null | grep -q "install ok installed" ||
                { echo "$missing is installed"; return 1; }
        done
        in_root sh -c "cd /src && cmake -S . -B build-bare -G Ninja && cmake --build build-bare -j $jobs" >>"$work/bare.log" 2>&1 ||
            { tail -30 "$work/bare.log"; return 1; }
        grep '^-- Not built:' "$work/bare.log"
        unshare --mount --propagation private sh -c "mount -t proc proc '$root/proc' && mount --bind /dev/pts '$root/dev/pts' &&
            mount --bind /sys '$root/sys' && exec chroot '$root' env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
            sh -c 'cd /src && ctest --test-dir build-bare -j $jobs --output-on-failure'" >"$work/bare-ctest.log" 2>&1 ||
            { grep -v '^ *\(Start\|[0-9]*/[0-9]* Test.*Passed\)' "$work/bare-ctest.log" | tail -60; return 1; }
        grep "tests passed" "$work/bare-ctest.log"
    }
    check "the core and its unit tests build and pass on a fresh $VERSION_CODENAME with no library's -dev package" \
        core_builds_bare
    grep -h '^-- Not built:\|tests passed' "$work/out" | sed 's/^/    /' || true

    # Last, as it installs the build tools into that Debian: the README's run command on the
    # repository's tracked files, with nothing but the packages it installs itself.
    run_command_builds() {
        in_root sh -c 'cd /src && ./scripts/demo.sh --version' >"$work/demo-sh.log" 2>&1 ||
            { tail -30 "$work/demo-sh.log"; return 1; }
        grep -E 'newly installed' "$work/demo-sh.log"
        [ "$(tail -1 "$work/demo-sh.log")" = "demo $(dpkg-deb -f "$deb" Version)" ]
    }
    check "./scripts/demo.sh on a fresh $VERSION_CODENAME: installs its own packages, builds, runs" run_command_builds
fi

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
