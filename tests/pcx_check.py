#!/usr/bin/python3
"""Checks the font picture with readers nobody here wrote.

    pcx_check.py FONT.pcx PIXELS.raw

PIXELS.raw is the generator's picture, 25600 bytes. Pillow (and ImageMagick, when
/usr/bin/convert is there) must decode FONT.pcx to exactly that picture; the file
layout and the glyph cells are checked too. Exits non-zero on the first failure.
"""
import os
import struct
import subprocess
import sys

from PIL import Image

WIDTH, HEIGHT = 320, 80
INK = 15
ROW_ORIGINS = (0, 15, 33, 49)   # A-J, K-T, U-Z, 0-9
GLYPHS_PER_ROW = (10, 10, 6, 10)

failures = []


def check(ok, what):
    print(("ok      " if ok else "FAILED  ") + what)
    if not ok:
        failures.append(what)


def check_layout(data):
    check(len(data) == 4274, f"file is 4274 bytes ({len(data)})")
    (maker, version, encoding, bits, xmin, ymin, xmax, ymax) = struct.unpack_from("<BBBBHHHH", data, 0)
    planes = data[65]
    (bytes_per_line, palette_info) = struct.unpack_from("<HH", data, 66)
    check((maker, version, encoding, bits) == (10, 5, 1, 8), "ZSoft PCX version 5, RLE, 8 bits")
    check((xmin, ymin, xmax, ymax) == (0, 0, WIDTH - 1, HEIGHT - 1), "window 0,0 to 319,79")
    check(planes == 1 and bytes_per_line == WIDTH and palette_info == 1, "one plane of 320 bytes per line")
    check(data[-769] == 0x0C, "palette marker 0Ch before the last 768 bytes")
    check(data[-768 + 3 * INK:-768 + 3 * INK + 3] == b"\xff\xff\xff", "palette entry 15 is white")


def decode_rle(stream):
    """The plain PCX rule; returns the pixels and whether a run crossed a line end."""
    out = bytearray()
    crossed = False
    i = 0
    while i < len(stream):
        b = stream[i]
        if b >= 0xC0:
            n = b & 0x3F
            if (len(out) % WIDTH) + n > WIDTH:
                crossed = True
            out += bytes([stream[i + 1]]) * n
            i += 2
        else:
            out.append(b)
            i += 1
    return bytes(out), crossed


def check_cells(pic):
    check(set(pic) <= {0, INK}, "pixel values are 0 and 15 only")
    inside = bytearray(len(pic))
    for r, top in enumerate(ROW_ORIGINS):
        for k in range(10):
            x0 = 30 * k
            ink = [(u, v) for v in range(16) for u in range(32) if pic[(top + v) * WIDTH + x0 + u]]
            name = f"cell {k} of the row at {top}"
            if k < GLYPHS_PER_ROW[r]:
                check(bool(ink), f"{name} holds a glyph")
                check(all(5 <= u <= 24 and 1 <= v <= 15 for u, v in ink),
                      f"{name}: all ink in its window lies in columns 5-24, rows 1-15")
                for v in range(1, 16):
                    for u in range(5, 25):
                        inside[(top + v) * WIDTH + x0 + u] = 1
            else:
                check(not ink, f"{name} is empty")
    check(all(inside[i] or not p for i, p in enumerate(pic)), "no ink outside the glyph cells")


def check_imagemagick(path, pic):
    convert = "/usr/bin/convert"
    if not os.path.exists(convert):
        print("skipped ImageMagick: /usr/bin/convert not installed")
        return
    gray = subprocess.run([convert, path, "-depth", "8", "gray:-"], check=True, capture_output=True).stdout
    check(gray == bytes(255 if p == INK else 0 for p in pic), "ImageMagick decodes the same picture")


def main():
    pcx_path, raw_path = sys.argv[1], sys.argv[2]
    data = open(pcx_path, "rb").read()
    pic = open(raw_path, "rb").read()
    check(len(pic) == WIDTH * HEIGHT, "the generator's picture is 25600 bytes")
    check_layout(data)

    stream = data[128:-769]
    check(len(stream) == 3377, f"3377 bytes of pixel data ({len(stream)})")
    decoded, crossed = decode_rle(stream)
    check(len(decoded) == WIDTH * HEIGHT, f"the pixel data decodes to 25600 bytes ({len(decoded)})")
    check(not crossed, "no run crosses a line end")

    img = Image.open(pcx_path)
    check(img.format == "PCX" and img.mode == "P" and img.size == (WIDTH, HEIGHT), "Pillow reads a 320x80 paletted PCX")
    img_pixels = bytes(img.getdata())
    check(img_pixels == pic, "Pillow decodes the generator's picture, pixel for pixel")
    check(img.getpalette()[3 * INK:3 * INK + 3] == [255, 255, 255], "Pillow finds entry 15 white")
    check_imagemagick(pcx_path, pic)
    check_cells(img_pixels)

    if failures:
        print(f"{len(failures)} check(s) failed")
        sys.exit(1)


if __name__ == "__main__":
    main()
