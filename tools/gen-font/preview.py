#!/usr/bin/python3
"""Preview of the font picture, for looking at the artwork by eye.

    preview.py FONT.pcx OUTDIR

Writes OUTDIR/font-sheet.png (the picture enlarged, cell windows outlined) and
OUTDIR/font-text.png (title-screen style text: trembled letters at an 18-pixel
advance, every string drawn twice, softened with the eight-neighbour blur and
shown through a blue ramp; above it the same text without the blur).
"""
import math
import random
import sys

from PIL import Image, ImageDraw

def cell_origin(ch):
    c = ord(ch)
    if c >= ord("U"):
        return 30 * (c - 85), 33
    if c >= ord("K"):
        return 30 * (c - 75), 15
    if c >= ord("A"):
        return 30 * (c - 65), 0
    return 30 * (c - 48), 49


def draw_text(font, page, s, x, y, colour, rng):
    for ch in s:
        jitter = rng.randrange(3)
        ch = ch.upper()
        if ch != " ":
            cx, cy = cell_origin(ch)
            for v in range(16):
                for u in range(32):
                    p = font[((cy + v) * 320 + cx + u) % 65536]
                    row, col = y + jitter + v, x + u
                    if p and 0 <= row < 199 and 0 <= col < 319:
                        page[row * 320 + col] = colour
        x += 18


def blur_in_place(page):
    for i in range(63680, 320, -1):
        s = (page[i - 1] + page[i + 1] + page[i - 320] + page[i + 320] +
             page[i + 2] + page[i - 2] + page[i + 319] + page[i - 319])
        page[i] = (s & 0xFFFF) >> 3


def blue_ramp():
    pal = [(0, 0, 0)] * 256
    for i in range(1, 128):
        s = min(63, round(63 * math.sin(i * math.pi / 255)))
        h = i // 2
        boost = (h + s) // 2
        pal[i] = (h, h, boost)
    return [tuple((c << 2) | (c >> 4) for c in rgb) for rgb in pal]


def to_image(page, pal, scale):
    img = Image.new("RGB", (320, 200))
    img.putdata([pal[b] for b in page[:64000]])
    return img.resize((320 * scale, 200 * scale), Image.NEAREST)


def main():
    font_path, out_dir = sys.argv[1], sys.argv[2]
    pic = Image.open(font_path)
    assert pic.size == (320, 80)
    font = bytearray(65536)
    font[:25600] = bytes(pic.getdata())

    scale = 4
    sheet = Image.new("RGB", (320, 80))
    sheet.putdata([(255, 255, 255) if p else (0, 0, 0) for p in font[:25600]])
    sheet = sheet.resize((320 * scale, 80 * scale), Image.NEAREST)
    d = ImageDraw.Draw(sheet)
    for top, colour in ((0, (255, 0, 0)), (15, (0, 200, 0)), (33, (0, 120, 255)), (49, (255, 160, 0))):
        for k in range(10):
            x0, y0 = 30 * k * scale, top * scale
            d.rectangle([x0, y0, x0 + 32 * scale - 1, y0 + 16 * scale - 1], outline=colour)
    sheet.save(f"{out_dir}/font-sheet.png")

    lines = [("  QUARZIC", 25, 20), ("VEMBRY Q7Z", 25, 45), ("ZINGOS", 25, 70),
             ("HOLLOWGRIND 77", 25, 95), ("ABCDEFGHIJKLM", 25, 120), ("NOPQRSTUVWXYZ", 25, 145),
             ("0123456789", 25, 170)]
    rng = random.Random(7)
    page = bytearray(65536)
    for s, x, y in lines:
        draw_text(font, page, s, x, y, 127, rng)
        draw_text(font, page, s, x, y, 127, rng)
    pal = blue_ramp()
    sharp = to_image(page, pal, 3)
    blur_in_place(page)
    soft = to_image(page, pal, 3)
    both = Image.new("RGB", (sharp.width, sharp.height * 2))
    both.paste(sharp, (0, 0))
    both.paste(soft, (0, sharp.height))
    both.save(f"{out_dir}/font-text.png")


if __name__ == "__main__":
    main()
