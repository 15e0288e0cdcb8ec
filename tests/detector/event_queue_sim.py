#!/usr/bin/python3
"""Independent event-by-event simulation of a photon-counting detector with a
non-paralysable dead time, for comparison with the detector model.

Usage: event_queue_sim.py CURVE_FILE PULSES WINDOW_NS PERIOD_NS DEAD_NS SEED WINDOW_BINS

CURVE_FILE holds one number per line: the ideal histogram over all pulses for the window's
bins, then the same curve's counts in the bins past the window up to the period's end (the
last cut short). Prints the recorded histogram of the window's bins on one line, then the
number of recorded events.

Every photon of every period goes through one time-ordered queue; a photon is recorded when
it arrives at or after the end of the last recorded one's dead time.
"""
import sys

import numpy as np


def main():
    curve = np.loadtxt(sys.argv[1], ndmin=1)
    pulses = int(sys.argv[2])
    window, period, dead = map(float, sys.argv[3:6])
    rng = np.random.default_rng(int(sys.argv[6]))
    cycle = max(window, period)
    bins = len(curve)
    window_bins = int(sys.argv[7])
    width = window / window_bins
    starts = np.arange(bins) * width
    widths = np.minimum(width, cycle - starts)

    per_period = curve.sum() / pulses
    counts = rng.poisson(per_period, pulses)
    n = counts.sum()
    period_of = np.repeat(np.arange(pulses), counts)
    b = rng.choice(bins, size=n, p=curve / curve.sum())
    t = starts[b] + rng.random(n) * widths[b]
    arrival = period_of * cycle + t
    order = np.argsort(arrival, kind="stable")

    hist = np.zeros(window_bins, dtype=np.int64)
    recorded = 0
    free_at = -np.inf
    for i in order:
        if arrival[i] >= free_at:
            recorded += 1
            free_at = arrival[i] + dead
            if b[i] < window_bins:
                hist[b[i]] += 1
    print(" ".join(str(v) for v in hist))
    print(recorded)


main()
