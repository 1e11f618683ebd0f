#!/usr/bin/python3
"""Draws Corvel's brand images into assets/brand/.

The mark is a five-pointed star made of five kite-shaped segments, one per point, meeting at
the centre. segment_1.png .. segment_5.png each hold one segment on a full-size transparent
canvas, so stacking them unshifted gives star.png exactly. star.png is white (views tint it);
the segments carry the brand's blue-violet gradient for the splash, which shows them on black.
background.png is a soft abstract backdrop that views veil with the page colour.

Run with Debian's python3 (numpy): /usr/bin/python3 tools/brand/draw_brand.py
"""

import math
import os
import struct
import zlib

import numpy as np

SIZE = 512
SUPERSAMPLE = 4
OUT = os.path.join(os.path.dirname(__file__), "..", "..", "assets", "brand")


def write_png(path, rgba):
    """Writes an RGBA uint8 array (h, w, 4) as a PNG file."""
    h, w, _ = rgba.shape
    raw = b"".join(b"\x00" + rgba[y].tobytes() for y in range(h))

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def kite_coverage(index, size):
    """Anti-aliased coverage (0..1) of one point of the star, by supersampling: the kite of
    centre, inner vertex, tip and inner vertex, less a thin seam along both of its shared
    edges so the five pieces read as separate segments."""
    n = size * SUPERSAMPLE
    ys, xs = np.mgrid[0:n, 0:n].astype(np.float64)
    xs = (xs + 0.5) / SUPERSAMPLE
    ys = (ys + 0.5) / SUPERSAMPLE
    c = size / 2
    outer = size * 0.46
    inner = size * 0.19
    half_seam = size * 0.008
    a = index * 2 * math.pi / 5 - math.pi / 2
    points = [(c, c)]
    for angle, radius in ((a - math.pi / 5, inner), (a, outer), (a + math.pi / 5, inner)):
        points.append((c + radius * math.cos(angle), c + radius * math.sin(angle)))
    inside = np.zeros((n, n), dtype=bool)
    for i in range(4):
        x1, y1 = points[i]
        x2, y2 = points[(i + 1) % 4]
        crosses = (y1 > ys) != (y2 > ys)
        with np.errstate(divide="ignore", invalid="ignore"):
            x_at = (x2 - x1) * (ys - y1) / (y2 - y1) + x1
        inside ^= crosses & (xs < x_at)
    # Keep clear of each shared edge (the rays from the centre to the inner vertices).
    for angle in (a - math.pi / 5, a + math.pi / 5):
        dx, dy = math.cos(angle), math.sin(angle)
        distance = np.abs((xs - c) * dy - (ys - c) * dx)
        inside &= distance > half_seam
    return inside.reshape(size, SUPERSAMPLE, size, SUPERSAMPLE).mean(axis=(1, 3))


def gradient(size):
    """Blue at the top left to violet at the bottom right, with a light centre."""
    ys, xs = np.mgrid[0:size, 0:size].astype(np.float64) / (size - 1)
    t = (xs + ys) / 2
    top = np.array([150, 200, 255], dtype=np.float64)
    bottom = np.array([170, 120, 255], dtype=np.float64)
    rgb = top[None, None, :] * (1 - t[..., None]) + bottom[None, None, :] * t[..., None]
    r = np.hypot(xs - 0.5, ys - 0.5)
    glow = np.clip(1 - r * 2.2, 0, 1)[..., None]
    rgb = rgb * (1 - glow * 0.6) + 255 * glow * 0.6
    return rgb


def rgba(rgb, alpha):
    out = np.zeros(alpha.shape + (4,), dtype=np.uint8)
    out[..., :3] = np.clip(np.round(rgb), 0, 255).astype(np.uint8)
    out[..., 3] = np.clip(np.round(alpha * 255), 0, 255).astype(np.uint8)
    return out


def background(width, height):
    ys, xs = np.mgrid[0:height, 0:width].astype(np.float64)
    u = xs / width
    v = ys / height
    base = np.array([40, 56, 110], dtype=np.float64)
    wave1 = 0.5 + 0.5 * np.sin(6.0 * u + 3.0 * np.sin(2.5 * v) + 1.0)
    wave2 = 0.5 + 0.5 * np.sin(5.0 * v - 2.0 * np.cos(3.0 * u))
    blend = (wave1 * 0.6 + wave2 * 0.4)[..., None]
    violet = np.array([120, 90, 200], dtype=np.float64)
    teal = np.array([60, 150, 190], dtype=np.float64)
    rgb = base * (1 - blend) + (violet * wave1[..., None] + teal * (1 - wave1[..., None])) * blend
    # A bright soft spot towards the upper right.
    spot = np.exp(-(((u - 0.72) / 0.25) ** 2 + ((v - 0.3) / 0.3) ** 2))[..., None]
    rgb = rgb * (1 - spot * 0.5) + np.array([230, 220, 255]) * spot * 0.5
    return rgba(rgb, np.ones((height, width)))


def main():
    os.makedirs(OUT, exist_ok=True)
    colours = gradient(SIZE)
    total = np.zeros((SIZE, SIZE))
    for i in range(5):
        cov = kite_coverage(i, SIZE)
        total = np.maximum(total, cov)
        write_png(os.path.join(OUT, "segment_%d.png" % (i + 1)), rgba(colours, cov))
    white = np.full((SIZE, SIZE, 3), 255.0)
    write_png(os.path.join(OUT, "star.png"), rgba(white, total))
    write_png(os.path.join(OUT, "background.png"), background(1600, 1000))


if __name__ == "__main__":
    main()
