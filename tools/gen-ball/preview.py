#!/usr/bin/python3
"""Preview of the ball object, for looking at the shape by eye.

    preview.py BALL.fen OUTDIR

Writes OUTDIR/ball-outside.png (the centred ball seen from outside, three turns,
flat shaded, faces whose outward side is turned to the eye) and OUTDIR/ball-inside.png
(the view of the last effect at a few moments: the eye inside the warped ball, the
faces its culling keeps, shaded by how squarely they face the eye).
"""
import math
import struct
import sys

from PIL import Image, ImageDraw


def read_ball(path):
    d = open(path, "rb").read()
    last_point, last_face = struct.unpack_from("<HH", d, 0)
    pts = [struct.unpack_from("<hhh", d, 4 + 6 * i) for i in range(last_point + 1)]
    base = 4 + 6 * (last_point + 1)
    faces = [struct.unpack_from("<HHH", d, base + 6 * f) for f in range(last_face + 1)]
    return pts, faces


def centred(pts):
    lo = [min(p[a] for p in pts) for a in range(3)]
    hi = [max(p[a] for p in pts) for a in range(3)]
    off = [-int((hi[a] + lo[a]) / 2) for a in range(3)]
    return [tuple(p[a] + off[a] for a in range(3)) for p in pts]


def warped(pts):
    return [(x + round(math.sin(y / 140 * math.pi) * 10), y + round(math.cos(z / 100 * math.pi) * 10),
             z + round(math.cos(x / 100 * math.pi) * 10)) for x, y, z in pts]


def rotation(a1, a2, a3):
    s1, c1, s2, c2, s3, c3 = (math.sin(a1), -math.cos(a1), math.sin(a2), -math.cos(a2),
                              math.sin(a3), -math.cos(a3))
    return [(c2 * c3 + s2 * s1 * s3, -c2 * s3 + c3 * s2 * s1, c1 * s2), (c1 * s3, c1 * c3, -s1),
            (-c3 * s2 + c2 * s1 * s3, s2 * s3 + c2 * c3 * s1, c2 * c1)]


def sub(a, b):
    return tuple(a[i] - b[i] for i in range(3))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def render(pts, faces, m, distance, keep_inner, size=(320, 200)):
    """Camera at the origin looking down -depth; focal length 256 as in the engine."""
    view = [tuple(dot(m[k], p) for k in range(2)) + (dot(m[2], p) + distance,) for p in pts]
    img = Image.new("RGB", size)
    draw = ImageDraw.Draw(img)
    queue = []
    for f in faces:
        a, b, c = (view[i] for i in f)
        if max(a[2], b[2], c[2]) > -10:
            continue
        n = cross(sub(b, a), sub(c, a))
        ln = math.sqrt(dot(n, n)) or 1
        facing = dot(n, a) / (ln * math.sqrt(dot(a, a)))  # > 0: outward side turned away from the eye
        if (facing > 0) != keep_inner:
            continue
        shade = int(40 + 215 * abs(facing))
        poly = [(size[0] / 2 + 256 * v[0] / v[2], size[1] / 2 + 256 * v[1] / v[2]) for v in (a, b, c)]
        queue.append((a[2] + b[2] + c[2], poly, shade))
    for _, poly, shade in sorted(queue):
        draw.polygon(poly, fill=(shade, shade // 2, shade // 3), outline=(shade // 3, shade // 6, 0))
    return img


def main():
    pts, faces = read_ball(sys.argv[1])
    out_dir = sys.argv[2]
    c = centred(pts)
    outside = Image.new("RGB", (960, 300))
    for k, angles in enumerate(((0.0, 0.0, 0.0), (0.6, 0.9, 0.3), (1.4, 0.2, 2.0))):
        outside.paste(render(c, faces, rotation(*angles), -600, False, (320, 300)), (320 * k, 0))
    outside.save(f"{out_dir}/ball-outside.png")

    w = warped(c)
    inside = Image.new("RGB", (640, 400))
    for k, t in enumerate((0, 300, 700, 1200)):
        a1 = 16 * round(340 * math.cos(math.pi * t / 412)) / 65536 * 2 * math.pi
        a2 = 16 * round(340 * math.cos(math.pi * t / 256)) / 65536 * 2 * math.pi
        a3 = (128 * t % 65536) / 65536 * 2 * math.pi
        dist = round(20 * math.sin(math.pi * t / 128)) - 50
        inside.paste(render(w, faces, rotation(a1, a2, a3), dist, True), (320 * (k % 2), 200 * (k // 2)))
    inside.save(f"{out_dir}/ball-inside.png")


if __name__ == "__main__":
    main()
