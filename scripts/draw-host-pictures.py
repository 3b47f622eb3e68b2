#!/usr/bin/env python3
"""Draws the pictures of the reference host's resource module.

    python3 scripts/draw-host-pictures.py [OUTPUT_DIR]   (default: tools/host/resources/)

The editor loads them by number from the host's resource module:
- 10000 to 10012: strip images, 34 x 56, four 14-row frames stacked
  vertically for the button states off, on, pressed from off, pressed from on.
  10010 (effect off), 10011 (preset) and 10012 (mute) carry a label; the others
  are plain variants. Every frame has its own background colour.
- 140: a parameter row's background, 349 x 33 (a row is 33 pixels high; the
  slider shows the part from x 168 to 348, y 2 to 30).
- 141: the slider knob, 11 x 24, a 24-bit picture: the editor's slider set
  starts with it and so carries no palette.

The others are 8-bit palette bitmaps, so the editor can build a palette from
the first picture of a set. Output is deterministic.
"""

import os
import struct
import sys

STRIP_WIDTH = 34
FRAME_ROWS = 14
FRAMES = 4

# 3 x 5 glyphs for the labels, rows top to bottom, "#" is ink.
GLYPHS = {
    "O": ["###", "#.#", "#.#", "#.#", "###"],
    "F": ["###", "#..", "##.", "#..", "#.."],
    "P": ["##.", "#.#", "##.", "#..", "#.."],
    "R": ["##.", "#.#", "##.", "#.#", "#.#"],
    "E": ["###", "#..", "##.", "#..", "###"],
    "S": ["###", "#..", "###", "..#", "###"],
    "T": ["###", ".#.", ".#.", ".#.", ".#."],
    "M": ["#.#", "###", "###", "#.#", "#.#"],
    "U": ["#.#", "#.#", "#.#", "#.#", "###"],
    "0": ["###", "#.#", "#.#", "#.#", "###"],
    "1": [".#.", "##.", ".#.", ".#.", "###"],
    "2": ["##.", "..#", ".#.", "#..", "###"],
    "3": ["##.", "..#", ".#.", "..#", "##."],
    "4": ["#.#", "#.#", "###", "..#", "..#"],
    "5": ["###", "#..", "##.", "..#", "##."],
    "6": [".##", "#..", "###", "#.#", "###"],
    "7": ["###", "..#", ".#.", ".#.", ".#."],
    "8": ["###", "#.#", "###", "#.#", "###"],
    "9": ["###", "#.#", "###", "..#", "##."],
}

# id: (label, accent colour of the "on" frame)
STRIP = {
    10010: ("OFF", (230, 70, 50)),
    10011: ("PRESET", (70, 140, 240)),
    10012: ("MUTE", (240, 200, 40)),
}


def write_bmp8(path, width, height, palette, pixels):
    """pixels[y][x] are palette indices, y = 0 at the top."""
    stride = (width + 3) & ~3
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    rows = []
    for y in range(height - 1, -1, -1):   # bottom-up
        row = bytes(pixels[y]) + b"\0" * (stride - width)
        rows.append(row)
    data = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(data), 2835, 2835,
                         len(palette), len(palette))
    offset = 14 + len(header) + len(table)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    with open(path, "wb") as f:
        f.write(file_header + header + table + data)


def write_bmp24(path, width, height, rgb_rows):
    """rgb_rows[y][x] are (r, g, b), y = 0 at the top."""
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):
        row = b"".join(struct.pack("<BBB", b, g, r) for (r, g, b) in rgb_rows[y])
        rows.append(row + b"\0" * (stride - width * 3))
    data = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    offset = 14 + len(header)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    with open(path, "wb") as f:
        f.write(file_header + header + data)


class Canvas:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.palette = []
        self.pixels = [[0] * width for _ in range(height)]

    def colour(self, rgb):
        rgb = tuple(max(0, min(255, int(c))) for c in rgb)
        if rgb not in self.palette:
            self.palette.append(rgb)
        return self.palette.index(rgb)

    def fill(self, left, top, right, bottom, rgb):
        index = self.colour(rgb)
        for y in range(max(0, top), min(self.height, bottom)):
            for x in range(max(0, left), min(self.width, right)):
                self.pixels[y][x] = index

    def text(self, label, left, top, rgb):
        index = self.colour(rgb)
        for n, ch in enumerate(label):
            for gy, row in enumerate(GLYPHS[ch]):
                for gx, cell in enumerate(row):
                    if cell == "#":
                        x, y = left + n * 4 + gx, top + gy
                        if 0 <= x < self.width and 0 <= y < self.height:
                            self.pixels[y][x] = index

    def save(self, path):
        write_bmp8(path, self.width, self.height, self.palette, self.pixels)

    def save24(self, path):
        rows = [[self.palette[i] for i in row] for row in self.pixels]
        write_bmp24(path, self.width, self.height, rows)


def scale(rgb, k):
    return tuple(c * k for c in rgb)


def strip_image(image_id):
    label, accent = STRIP.get(image_id, (str(image_id - 10000), None))
    if accent is None:
        # plain variants: a hue per id so each image differs
        n = image_id - 10000
        accent = (60 + 15 * n, 180 - 10 * n, 90 + 12 * n)
    c = Canvas(STRIP_WIDTH, FRAME_ROWS * FRAMES)
    backgrounds = [(44, 44, 48), accent, (24, 24, 28), scale(accent, 0.6)]
    inks = [(150, 150, 150), (16, 16, 16), (110, 110, 110), (10, 10, 10)]
    text_width = len(label) * 4 - 1
    for frame in range(FRAMES):
        top = frame * FRAME_ROWS
        c.fill(0, top, STRIP_WIDTH, top + FRAME_ROWS, backgrounds[frame])
        # a one-pixel outline, lighter above and left, darker below and right
        light = scale(backgrounds[frame], 1.4)
        dark = scale(backgrounds[frame], 0.5)
        pressed = frame >= 2
        c.fill(0, top, STRIP_WIDTH, top + 1, dark if pressed else light)
        c.fill(0, top, 1, top + FRAME_ROWS, dark if pressed else light)
        c.fill(0, top + FRAME_ROWS - 1, STRIP_WIDTH, top + FRAME_ROWS, light if pressed else dark)
        c.fill(STRIP_WIDTH - 1, top, STRIP_WIDTH, top + FRAME_ROWS, light if pressed else dark)
        shift = 1 if pressed else 0
        c.text(label, (STRIP_WIDTH - text_width) // 2 + shift, top + 5 + shift, inks[frame])
    return c


def row_background():
    w, h = 349, 33
    c = Canvas(w, h)
    for y in range(h):
        shade = 18 + (y * 10) // h
        c.fill(0, y, w, y + 1, (shade, shade, shade + 6))
    c.fill(0, h - 1, w, h, (50, 50, 60))             # separator line between rows
    c.fill(168, 2, 348, 30, (26, 28, 36))            # the slider's field
    c.fill(174, 15, 342, 17, (90, 96, 120))          # its groove
    for x in range(174, 343, 21):                    # scale ticks
        c.fill(x, 21, x + 1, 25, (70, 74, 90))
    return c


def knob():
    w, h = 11, 24
    c = Canvas(w, h)
    for x in range(w):
        shade = 120 + 10 * min(x, w - 1 - x)
        c.fill(x, 0, x + 1, h, (shade, shade, shade + 10))
    c.fill(0, 0, w, 1, (230, 230, 240))
    c.fill(0, h - 1, w, h, (50, 50, 60))
    c.fill(w // 2, 3, w // 2 + 1, h - 3, (30, 30, 40))   # centre line
    return c


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "tools", "host", "resources")
    os.makedirs(out, exist_ok=True)
    for image_id in range(10000, 10013):
        strip_image(image_id).save(os.path.join(out, "strip%d.bmp" % image_id))
    row_background().save(os.path.join(out, "row140.bmp"))
    knob().save24(os.path.join(out, "knob141.bmp"))


if __name__ == "__main__":
    main()
