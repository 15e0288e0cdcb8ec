#!/usr/bin/env python3
"""Remakes docs/detector-pileup.svg from morvane-cli's own files: the decay a counting
detector records at 0.01, 0.1 and 1 photons per pulse against the ideal (noise-free) one.
The detector is classic electronics: 95 ns of dead time after each event, longer than the
12.19 ns period, so only the first photon of a period is timed (pile-up).

    python3 docs/detector_plot.py [MORVANE_CLI] [OUTPUT_SVG]

Needs python3 with numpy; the files are read here, not by the program that wrote them.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np

CLI = sys.argv[1] if len(sys.argv) > 1 else "morvane-cli"
OUT = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__),
                                                         "detector-pileup.svg")
SHARED = ["--bins", "256", "--window", "10", "--rep-period", "12.19", "--background", "1",
          "--region", "a1=200,tau1=2.5", "--seed", "3", "--quiet"]
RATES = [0.01, 0.1, 1.0]
COLOURS = ["#1f77b4", "#2ca02c", "#d62728"]


def read_ics(path):
    """An uncompressed ICS 2.0 file of real64 samples: (sizes, scales, samples)."""
    with open(path, "rb") as f:
        raw = f.read()
    field, line = chr(raw[0]), chr(raw[1])
    # The header ends with its "end" line; the samples follow that line.
    stop = raw.index((line + "end").encode())
    end = raw.index(line.encode(), stop + 1) + 1
    header = {}
    for text in raw[2:stop].decode().split(line):
        parts = text.split(field)
        header.setdefault(tuple(parts[:2]), parts[2:])
    assert header[("representation", "format")] == ["real"]
    assert header[("representation", "compression")] == ["uncompressed"]
    sizes = [int(v) for v in header[("layout", "sizes")]][1:]  # bits first
    scales = [float(v) for v in header[("parameter", "scale")]][1:]
    samples = np.frombuffer(raw[end:], dtype="<f8", count=int(np.prod(sizes)))
    return sizes, scales, samples.reshape(sizes[::-1])  # [y][x][t]


def history(path, key):
    with open(path, "rb") as f:
        raw = f.read(1 << 16)
    for text in raw.decode(errors="replace").split(chr(raw[1])):
        parts = text.split(chr(raw[0]))
        if parts[:2] == ["history", key]:
            return parts[2]
    return None


def make(folder):
    """The ideal histogram and, per rate, the recorded one summed over the pixels."""
    ideal = os.path.join(folder, "ideal.ics")
    subprocess.run([CLI, "stack", "--image-size", "1", "--noise", "0", "--output", ideal] + SHARED,
                   check=True)
    sizes, scales, data = read_ics(ideal)
    t = np.arange(sizes[0]) * scales[0]
    curves = [("ideal (noise-free)", data.reshape(-1), None)]
    for rate in RATES:
        stack = os.path.join(folder, "rate-%g.ics" % rate)
        truth = os.path.join(folder, "rate-%g-truth.ics" % rate)
        subprocess.run([CLI, "stack", "--image-size", "16", "--photons-per-pulse", str(rate),
                        "--detector", "dead-time=95", "--output", stack, "--truth", truth]
                       + SHARED, check=True)
        _, _, d = read_ics(stack)
        channels = history(truth, "channels").split()
        _, _, planes = read_ics(truth)  # [channel][y][x]
        emitted = planes[channels.index("emitted")].sum()
        lost = planes[channels.index("lost")].sum()
        curves.append(("%g photons per pulse: %.0f %% of the photons lost" %
                       (rate, 100.0 * lost / emitted), d.sum(axis=(0, 1)), rate))
    return t, curves


def svg(t, curves):
    width, height, left, right, top, bottom = 760, 470, 70, 20, 20, 120
    plot_w, plot_h = width - left - right, height - top - bottom
    shapes = [c / c.sum() for _, c, _ in curves]
    positive = np.concatenate([s[s > 0] for s in shapes])
    lo = 10.0 ** np.floor(np.log10(positive.min()))
    hi = 10.0 ** np.ceil(np.log10(positive.max()))
    x_of = lambda v: left + plot_w * v / t[-1]
    y_of = lambda v: top + plot_h * (np.log10(hi) - np.log10(max(v, lo))) / np.log10(hi / lo)
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
           'font-family="sans-serif" font-size="13">' % (width, height),
           '<rect width="100%" height="100%" fill="white"/>']
    for e in range(int(np.log10(lo)), int(np.log10(hi)) + 1):
        y = y_of(10.0 ** e)
        out.append('<line x1="%d" x2="%d" y1="%.1f" y2="%.1f" stroke="#ddd"/>' %
                   (left, left + plot_w, y, y))
        out.append('<text x="%d" y="%.1f" text-anchor="end">1e%d</text>' % (left - 6, y + 4, e))
    for ns in range(0, int(t[-1]) + 1, 2):
        x = x_of(ns)
        out.append('<line x1="%.1f" x2="%.1f" y1="%d" y2="%d" stroke="#ddd"/>' %
                   (x, x, top, top + plot_h))
        out.append('<text x="%.1f" y="%d" text-anchor="middle">%d</text>' %
                   (x, top + plot_h + 16, ns))
    out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="none" stroke="black"/>' %
               (left, top, plot_w, plot_h))
    out.append('<text x="%d" y="%d" text-anchor="middle">time (ns)</text>' %
               (left + plot_w / 2, top + plot_h + 34))
    out.append('<text transform="translate(16 %d) rotate(-90)" text-anchor="middle">'
               'fraction of the counts per bin</text>' % (top + plot_h / 2))
    for i, ((name, _, rate), shape) in enumerate(zip(curves, shapes)):
        colour = "black" if rate is None else COLOURS[RATES.index(rate)]
        dash = ' stroke-dasharray="6 4"' if rate is None else ""
        points = " ".join("%.1f,%.1f" % (x_of(a), y_of(b)) for a, b in zip(t, shape))
        out.append('<polyline fill="none" stroke="%s" stroke-width="1.6"%s points="%s"/>' %
                   (colour, dash, points))
        y = top + plot_h + 56 + 16 * i
        out.append('<line x1="%d" x2="%d" y1="%d" y2="%d" stroke="%s" stroke-width="2"%s/>' %
                   (left, left + 30, y - 4, y - 4, colour, dash))
        out.append('<text x="%d" y="%d">%s</text>' % (left + 38, y, name))
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    with tempfile.TemporaryDirectory() as folder:
        t, curves = make(folder)
    with open(OUT, "w") as f:
        f.write(svg(t, curves))
    print("wrote", OUT)


if __name__ == "__main__":
    main()
