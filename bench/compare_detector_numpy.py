#!/usr/bin/python3
"""What a user would write in numpy instead of the detector model, without dead time: draw
each pixel's photon times (Gaussian pulse + exponential decay + Gaussian jitter, folded into
the period), histogram them per pixel, and report photons per second. Compare with
bench_detector's recorded_per_s (its rows without dead time draw the same photons per pixel).

usage: compare_detector_numpy.py [--size N] [--bins T] [--photons P] [--repeat R]
"""

import argparse
import time

import numpy as np

WINDOW_NS, PERIOD_NS = 10.0, 12.19
DELAY_NS, FWHM_NS, TAU_NS, JITTER_FWHM_NS = 2.0, 0.15, 2.5, 0.1
SIGMA_PER_FWHM = 1.0 / 2.3548200450309493


def histograms(rng, size, bins, photons, rows_per_chunk=16):
    """The stack (size x size x bins) of Poisson(photons) photons per pixel."""
    stack = np.zeros((size, size, bins), dtype=np.float64)
    scale = bins / WINDOW_NS
    total = 0
    for y0 in range(0, size, rows_per_chunk):
        rows = min(rows_per_chunk, size - y0)
        counts = rng.poisson(photons, rows * size)
        n = int(counts.sum())
        pixel = np.repeat(np.arange(rows * size), counts)
        t = (DELAY_NS + rng.normal(0.0, FWHM_NS * SIGMA_PER_FWHM, n)
             + rng.exponential(TAU_NS, n) + rng.normal(0.0, JITTER_FWHM_NS * SIGMA_PER_FWHM, n))
        t = np.mod(t, PERIOD_NS)
        inside = t < WINDOW_NS
        b = (t[inside] * scale).astype(np.int64)
        flat = pixel[inside] * bins + b
        stack[y0:y0 + rows] = np.bincount(flat, minlength=rows * size * bins).reshape(rows, size, bins)
        total += int(inside.sum())
    return stack, total


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--size", type=int, default=256)
    ap.add_argument("--bins", type=int, default=256)
    ap.add_argument("--photons", type=float, default=1330.0)
    ap.add_argument("--repeat", type=int, default=3)
    a = ap.parse_args()
    rng = np.random.default_rng(5)
    best = None
    for _ in range(a.repeat):
        start = time.perf_counter()
        _, recorded = histograms(rng, a.size, a.bins, a.photons)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    print(f"numpy: {a.size}x{a.size}x{a.bins}, {recorded} photons in {best:.3f} s: "
          f"{recorded / best / 1e6:.1f} M photons/s")


main()
