#!/usr/bin/env python3
"""Draws what a spectrogram cannot show: gain, panning and width.

    python3 scripts/draw-demo-pictures.py FXHOST DEMO_DIR

Reads the WAV files `fxhost demo` wrote into DEMO_DIR and writes, each titled
with the effect and the settings it ran with (the defaults, read from
`FXHOST params EFFECT`):
- Leveler-level.png and Leveler-Multi-level.png: level over time (RMS of
  10 ms windows, dBFS) of each channel, dry and wet, so the gain is the
  distance between the lines (none for the Leveler Multi's default 0 dB);
- AutoPanner-pan.png: the pan position over time (right minus left level over
  their sum, -1 hard left, +1 hard right) of the wet file;
- StereoExpander-width.png: the mid/side picture (every sample pair drawn at
  x = side, y = mid, a vertical line is mono, a round cloud wide) beside the
  correlation of left and right over time.
The data are worked out here; ImageMagick's convert draws them (fonts from
fonts-dejavu-core). Prints the name of every file it wrote.
"""

import json
import math
import os
import struct
import subprocess
import sys

WIDTH, HEIGHT = 900, 420
LEFT, RIGHT, TOP, BOTTOM = 70, 20, 50, 45
COLOURS = {"dry L": "#9db4d8", "dry R": "#e0b090", "wet L": "#1f4e9c", "wet R": "#c2561a"}


def read_wav(path):
    """(rate, [channel sample lists]) of a PCM 16-bit or float 32-bit WAV."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(path + ": not a WAV file")
    pos, fmt, body = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        chunk = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", chunk)
        elif tag == b"data":
            body = chunk
        pos += 8 + size + (size & 1)
    if fmt is None or body is None:
        raise ValueError(path + ": no fmt or data chunk")
    code, channels, rate, _, _, bits = fmt
    if code == 0xFFFE:
        code = struct.unpack_from("<H", data, data.find(b"fmt ") + 8 + 24)[0]
    if code == 3 and bits == 32:
        samples = struct.unpack("<%df" % (len(body) // 4), body[:len(body) // 4 * 4])
    elif code == 1 and bits == 16:
        samples = [s / 32768.0 for s in struct.unpack("<%dh" % (len(body) // 2), body[:len(body) // 2 * 2])]
    else:
        raise ValueError(path + ": format %d, %d bits not drawn" % (code, bits))
    return rate, [list(samples[c::channels]) for c in range(channels)]


def windows(channel, size):
    return [channel[i:i + size] for i in range(0, len(channel) - size + 1, size)]


def rms_db(block):
    power = sum(s * s for s in block) / max(1, len(block))
    return 10.0 * math.log10(power) if power > 1e-12 else -120.0


def settings(fxhost, effect):
    """'Name value unit, ...' of the effect's user parameters at their defaults."""
    out = subprocess.run([fxhost, "params", effect, "--json"], capture_output=True, text=True,
                         check=True).stdout
    words = []
    for p in json.loads(out)["parameters"]:
        if not p["user"]:
            continue
        if p["kindName"] == "number" and p["kind"] == 2:
            value = "%g %s" % (p["set"]["default"], p["unit"].strip())
        else:
            value = p["valueText"].strip().lower()
        words.append("%s %s" % (" ".join(p["name"].split()), value.strip()))
    return ", ".join(words)


class Plot:
    """An MVG drawing of one picture; convert renders it."""

    def __init__(self, title, subtitle):
        self.ops = ["font-size 16", "fill black", "text %d 22 %s" % (LEFT, quote(title)),
                    "font-size 12", "fill #444444", "text %d 40 %s" % (LEFT, quote(subtitle))]

    def frame(self, x0, y0, x1, y1):
        self.ops += ["fill none", "stroke #888888", "stroke-width 1",
                     "rectangle %d,%d %d,%d" % (x0, y0, x1, y1), "stroke none"]

    def hline(self, x0, x1, y, colour="#dddddd", label=None):
        self.ops += ["stroke %s" % colour, "line %d,%.1f %d,%.1f" % (x0, y, x1, y), "stroke none"]
        if label is not None:
            self.ops += ["fill #444444", "font-size 11", "text %d %.1f %s" % (x0 - 50, y + 4, quote(label))]

    def vline(self, x, y0, y1, colour="#dddddd", label=None):
        self.ops += ["stroke %s" % colour, "line %.1f,%d %.1f,%d" % (x, y0, x, y1), "stroke none"]
        if label is not None:
            self.ops += ["fill #444444", "font-size 11", "text %.1f %d %s" % (x - 8, y1 + 15, quote(label))]

    def polyline(self, points, colour, width=1.5):
        if len(points) < 2:
            return
        coords = " ".join("%.1f,%.1f" % p for p in points)
        self.ops += ["fill none", "stroke %s" % colour, "stroke-width %.1f" % width,
                     "polyline " + coords, "stroke none", "stroke-width 1"]

    def dots(self, points, colour):
        self.ops += ["fill %s" % colour] + ["point %.1f,%.1f" % p for p in points]

    def text(self, x, y, words, colour="#444444", size=12):
        self.ops += ["fill %s" % colour, "font-size %d" % size, "text %.1f %.1f %s" % (x, y, quote(words))]

    def legend(self, entries, x, y):
        for i, (name, colour) in enumerate(entries):
            yy = y + 16 * i
            self.ops += ["stroke %s" % colour, "stroke-width 3", "line %d,%d %d,%d" % (x, yy, x + 22, yy),
                         "stroke none", "stroke-width 1"]
            self.text(x + 28, yy + 4, name)

    def write(self, path):
        # MVG on standard input: Debian's ImageMagick policy refuses "@file" arguments.
        head = ["viewbox 0 0 %d %d" % (WIDTH, HEIGHT), "fill white",
                "rectangle 0,0 %d,%d" % (WIDTH, HEIGHT)]
        subprocess.run(["convert", "-font", "DejaVu-Sans", "mvg:-", "-strip", path],
                       input="\n".join(head + self.ops) + "\n", text=True, check=True)
        print(path)


def quote(words):
    return "'" + words.replace("\\", "\\\\").replace("'", "\\'") + "'"


def time_axis(plot, seconds, x0, x1, y0, y1):
    step = 1 if seconds <= 12 else 2
    t = 0
    while t <= seconds:
        plot.vline(x0 + (x1 - x0) * t / seconds, y0, y1, label="%d s" % t)
        t += step


def level_picture(fxhost, directory, effect, file):
    rate, dry = read_wav(os.path.join(directory, "dry-stereo.wav"))
    _, wet = read_wav(os.path.join(directory, file + ".wav"))
    size = rate // 100
    seconds = max(len(dry[0]), len(wet[0])) / rate
    x0, x1, y0, y1 = LEFT, WIDTH - RIGHT - 110, TOP + 10, HEIGHT - BOTTOM
    lo, hi = -60.0, 0.0
    plot = Plot(effect + ": level over time per channel, dry and wet",
                "settings: " + settings(fxhost, effect) + "; RMS of 10 ms windows")
    for db in range(int(lo), int(hi) + 1, 6):
        plot.hline(x0, x1, y1 - (db - lo) / (hi - lo) * (y1 - y0), label="%d dB" % db)
    time_axis(plot, seconds, x0, x1, y0, y1)
    for name, channels in (("dry", dry), ("wet", wet)):
        for c, side in enumerate("LR"):
            if c >= len(channels):
                continue
            points = []
            for i, block in enumerate(windows(channels[c], size)):
                db = min(hi, max(lo, rms_db(block)))
                points.append((x0 + (x1 - x0) * (i + 0.5) * size / rate / seconds,
                               y1 - (db - lo) / (hi - lo) * (y1 - y0)))
            plot.polyline(points, COLOURS["%s %s" % (name, side)], 2.0 if name == "wet" else 1.2)
    plot.frame(x0, y0, x1, y1)
    plot.legend([(k, v) for k, v in COLOURS.items()], x1 + 14, y0 + 10)
    plot.text(x1 + 14, y0 + 90, "gain = wet - dry", size=11)
    plot.write(os.path.join(directory, file + "-level.png"))


def pan_picture(fxhost, directory):
    rate, wet = read_wav(os.path.join(directory, "AutoPanner.wav"))
    size = rate // 200
    seconds = len(wet[0]) / rate
    x0, x1, y0, y1 = LEFT, WIDTH - RIGHT, TOP + 10, HEIGHT - BOTTOM
    plot = Plot("AutoPanner: pan position over time (mono in, stereo out)",
                "settings: " + settings(fxhost, "AutoPanner") + "; 5 ms windows, quiet windows left out")
    for value, label in ((-1, "left"), (-0.5, ""), (0, "centre"), (0.5, ""), (1, "right")):
        plot.hline(x0, x1, y0 + (1 - value) / 2 * (y1 - y0), label=label)
    time_axis(plot, seconds, x0, x1, y0, y1)
    segment = []
    for i, (l, r) in enumerate(zip(windows(wet[0], size), windows(wet[1], size))):
        left = math.sqrt(sum(s * s for s in l) / size)
        right = math.sqrt(sum(s * s for s in r) / size)
        x = x0 + (x1 - x0) * (i + 0.5) * size / rate / seconds
        if left + right < 1e-3:
            plot.polyline(segment, "#1f4e9c", 2.0)
            segment = []
            continue
        segment.append((x, y0 + (1 - (right - left) / (right + left)) / 2 * (y1 - y0)))
    plot.polyline(segment, "#1f4e9c", 2.0)
    plot.frame(x0, y0, x1, y1)
    plot.write(os.path.join(directory, "AutoPanner-pan.png"))


def width_picture(fxhost, directory):
    rate, dry = read_wav(os.path.join(directory, "dry-mono.wav"))
    _, wet = read_wav(os.path.join(directory, "StereoExpander.wav"))
    plot = Plot("StereoExpander: mid/side picture and correlation (mono in, stereo out)",
                "settings: " + settings(fxhost, "StereoExpander"))
    # Left: x = side, y = mid, every 4th sample pair; dry mono would be the vertical line.
    size = HEIGHT - TOP - BOTTOM - 10
    cx0, cy0 = LEFT, TOP + 10
    cx, cy = cx0 + size / 2, cy0 + size / 2
    peak = max(1e-9, max(max(abs(s) for s in ch) for ch in wet))
    plot.hline(cx0, cx0 + size, cy)
    plot.vline(cx, cy0, cy0 + size)
    plot.text(cx0 + size - 34, cy - 6, "side", size=11)
    plot.text(cx + 4, cy0 + 12, "mid", size=11)
    plot.dots([(cx + (l - r) / 2 / peak * size / 2, cy - (l + r) / 2 / peak * size / 2)
               for l, r in zip(wet[0][::4], wet[1][::4])], "#1f4e9c")
    plot.frame(cx0, cy0, cx0 + size, cy0 + size)
    plot.text(cx0, cy0 + size + 16, "wet L/R pairs: a vertical line is mono, a round cloud wide", size=11)
    # Right: correlation of left and right over 50 ms windows (+1 mono, 0 unrelated, -1 opposite).
    x0, x1, y0, y1 = cx0 + size + 70, WIDTH - RIGHT, TOP + 10, HEIGHT - BOTTOM
    seconds = len(wet[0]) / rate
    for value in (-1, -0.5, 0, 0.5, 1):
        plot.hline(x0, x1, y0 + (1 - value) / 2 * (y1 - y0), label="%+.1f" % value)
    time_axis(plot, seconds, x0, x1, y0, y1)
    step = rate // 20
    segment = []
    for i, (l, r) in enumerate(zip(windows(wet[0], step), windows(wet[1], step))):
        ll, rr, lr = sum(a * a for a in l), sum(b * b for b in r), sum(a * b for a, b in zip(l, r))
        x = x0 + (x1 - x0) * (i + 0.5) * step / rate / seconds
        if ll < 1e-8 or rr < 1e-8:
            plot.polyline(segment, "#c2561a", 2.0)
            segment = []
            continue
        segment.append((x, y0 + (1 - lr / math.sqrt(ll * rr)) / 2 * (y1 - y0)))
    plot.polyline(segment, "#c2561a", 2.0)
    plot.frame(x0, y0, x1, y1)
    plot.text(x0, y0 - 4, "correlation of L and R, 50 ms windows (+1: mono)", size=11)
    plot.write(os.path.join(directory, "StereoExpander-width.png"))


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    fxhost, directory = sys.argv[1], sys.argv[2]
    level_picture(fxhost, directory, "Leveler", "Leveler")
    level_picture(fxhost, directory, "Leveler Multi", "Leveler-Multi")
    pan_picture(fxhost, directory)
    width_picture(fxhost, directory)
    return 0


if __name__ == "__main__":
    sys.exit(main())
