#!/usr/bin/env python3
"""Draws the module's own pictures: one logo bitmap per effect and icon 100.

    python3 scripts/draw-logos.py [OUTPUT_DIR]     (default: resources/)

Each logo is an 8-bit palette bitmap whose 256 colours run from a dark
background to the effect's accent colour, so the editor can build a palette
from it; every motif is an intensity field in 0..1 sampled four times per
pixel for soft edges. Output is deterministic: running the script again gives
the committed files byte for byte.
"""

import math
import os
import struct
import sys

LOGO_WIDTH = 64
LOGO_HEIGHT = 66   # two editor rows of 33 pixels

# resource id, file name, accent colour (r, g, b), motif
LOGOS = [
    (104, "autopanner", (80, 200, 255), "autopanner"),
    (105, "chorus", (120, 255, 160), "chorus"),
    (106, "echo", (255, 190, 70), "echo"),
    (107, "leveler", (255, 110, 90), "leveler"),
    (110, "reverb", (170, 140, 255), "reverb"),
    (112, "stereoexpander", (255, 120, 220), "stereoexpander"),
    (114, "levelermulti", (255, 150, 60), "levelermulti"),
]

BACKGROUND = (12, 14, 20)


def smooth_band(d, half_width):
    """1 inside a band of the given half width around d = 0, 0 outside."""
    return 1.0 if abs(d) <= half_width else 0.0


def in_rect(x, y, left, top, right, bottom):
    return 1.0 if left <= x < right and top <= y < bottom else 0.0


def frame(x, y, w, h):
    """A thin rounded frame one pixel inside the picture's edge."""
    if x < 1 or y < 1 or x >= w - 1 or y >= h - 1:
        return 0.0
    return 0.35 if x < 2 or y < 2 or x >= w - 2 or y >= h - 2 else 0.0


def motif_leveler(x, y, w, h):
    v = 0.0
    for i, level in enumerate((0.55, 0.8, 0.45)):
        left = 12 + i * 15
        top = h - 8 - level * (h - 20)
        if in_rect(x, y, left, top, left + 10, h - 8):
            # brighter towards the top of each bar, like a lit meter
            v = max(v, 0.45 + 0.55 * (1.0 - (y - top) / max(1.0, h - 8 - top)))
    v = max(v, smooth_band(y - 22, 0.8) * (0.9 if 6 <= x <= w - 6 else 0.0))
    return v


def motif_levelermulti(x, y, w, h):
    v = 0.0
    for i in range(6):
        left = 8 + i * 8.5
        if in_rect(x, y, left, 24, left + 5, h - 8):
            v = max(v, 0.5 + 0.5 * (1.0 - (y - 24) / (h - 32)))
    v = max(v, smooth_band(y - 18, 0.8) * (0.95 if 5 <= x <= w - 5 else 0.0))
    return v


def motif_reverb(x, y, w, h):
    cx, cy = 8.0, h - 8.0
    r = math.hypot(x - cx, y - cy)
    v = 0.0
    for k in range(1, 7):
        radius = 9.0 * k
        v = max(v, smooth_band(r - radius, 1.0) * (1.0 - 0.12 * (k - 1)))
    return v if x >= cx - 1 and y <= cy + 1 else 0.0


def motif_autopanner(x, y, w, h):
    mid = h / 2.0
    wave = mid + 16.0 * math.sin((x - 6) / (w - 12) * 2.0 * math.pi)
    v = smooth_band(y - wave, 1.2) if 6 <= x <= w - 6 else 0.0
    for dot_x in (10.0, w - 10.0):
        if math.hypot(x - dot_x, y - 10.0) <= 4.0:
            v = max(v, 0.8)
    ball_x = w * 0.25 + 3.0   # the pan position riding on the wave
    ball_y = mid + 16.0 * math.sin((ball_x - 6) / (w - 12) * 2.0 * math.pi)
    if math.hypot(x - ball_x, y - ball_y) <= 5.0:
        v = max(v, 1.0)
    return v


def motif_chorus(x, y, w, h):
    v = 0.0
    if not 5 <= x <= w - 5:
        return v
    for k, shift in enumerate((0.0, 0.35, 0.7)):
        wave = h / 2.0 + 14.0 * math.sin((x / (w - 10)) * 3.0 * math.pi + shift)
        v = max(v, smooth_band(y - wave, 1.1) * (1.0 - 0.25 * k))
    return v


def motif_echo(x, y, w, h):
    v = 0.0
    base = h - 10
    for k in range(6):
        pos = 9 + k * 9.5
        height = (base - 10) * (0.78 ** k)
        if smooth_band(x - pos, 1.6) and base - height <= y <= base:
            v = max(v, 1.0 - 0.1 * k)
    v = max(v, smooth_band(y - base - 2, 0.7) * (0.5 if 5 <= x <= w - 5 else 0.0))
    return v


def motif_stereoexpander(x, y, w, h):
    cx, bottom = w / 2.0, h - 8.0
    v = 0.0
    if 10 <= y <= bottom:
        spread = (bottom - y) * 0.55
        for side in (-1.0, 1.0):
            v = max(v, smooth_band(x - (cx + side * spread), 1.3))
        if abs(x - cx) < spread - 2:
            v = max(v, 0.25 * (1.0 - (y - 10) / (bottom - 10)))
    if smooth_band(x - cx, 1.0) and bottom - 14 <= y <= bottom:
        v = max(v, 0.7)
    return v


MOTIFS = {
    "autopanner": motif_autopanner,
    "chorus": motif_chorus,
    "echo": motif_echo,
    "leveler": motif_leveler,
    "levelermulti": motif_levelermulti,
    "reverb": motif_reverb,
    "stereoexpander": motif_stereoexpander,
}


def sample(fn, x, y, w, h):
    """Intensity of a pixel: the mean of four sub-pixel samples."""
    total = 0.0
    for dx in (0.25, 0.75):
        for dy in (0.25, 0.75):
            total += max(fn(x + dx, y + dy, w, h), frame(x + dx, y + dy, w, h))
    return min(1.0, total / 4.0)


def gradient_palette(accent):
    return [tuple(int(round(BACKGROUND[c] + (accent[c] - BACKGROUND[c]) * i / 255.0))
                  for c in range(3)) for i in range(256)]


def bmp_8bit(width, height, indices, palette):
    """A bottom-up 8-bit BMP with a full 256-entry colour table."""
    stride = (width + 3) & ~3
    pixels = bytearray()
    for row in range(height - 1, -1, -1):
        line = bytes(indices[row * width:(row + 1) * width])
        pixels += line + b"\0" * (stride - width)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(pixels),
                         2835, 2835, 256, 0)
    offset = 14 + len(header) + len(table)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return file_header + header + table + bytes(pixels)


def draw_logo(motif, accent):
    fn = MOTIFS[motif]
    indices = []
    for y in range(LOGO_HEIGHT):
        for x in range(LOGO_WIDTH):
            indices.append(int(round(sample(fn, x, y, LOGO_WIDTH, LOGO_HEIGHT) * 255)))
    return bmp_8bit(LOGO_WIDTH, LOGO_HEIGHT, indices, gradient_palette(accent))


def icon_pixels(size):
    """BGRA rows, top-down: a round dark badge with a light sine wave."""
    rows = []
    c = (size - 1) / 2.0
    radius = size / 2.0 - 0.5
    for y in range(size):
        row = []
        for x in range(size):
            d = math.hypot(x - c, y - c)
            if d > radius:
                row.append((0, 0, 0, 0))
                continue
            wave = c + size * 0.22 * math.sin((x / (size - 1)) * 2.0 * math.pi)
            line = abs(y - wave) <= max(0.8, size / 20.0)
            ring = d >= radius - max(1.0, size / 16.0)
            if line:
                row.append((250, 220, 120, 255))
            elif ring:
                row.append((200, 160, 60, 255))
            else:
                row.append((40, 24, 16, 255))
        rows.append(row)
    return rows


def icon_image(size):
    """One icon image: BITMAPINFOHEADER (double height), 32-bit colours, AND mask."""
    rows = icon_pixels(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colours = bytearray()
    for row in reversed(rows):
        for (b, g, r, a) in row:
            colours += struct.pack("<BBBB", b, g, r, a)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(colours) + bytes(mask)


def ico(sizes):
    images = [icon_image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    logo_dir = os.path.join(out_dir, "logos")
    os.makedirs(logo_dir, exist_ok=True)
    for _, name, accent, motif in LOGOS:
        write(os.path.join(logo_dir, name + ".bmp"), draw_logo(motif, accent))
    write(os.path.join(out_dir, "module.ico"), ico([32, 16]))


if __name__ == "__main__":
    main()
