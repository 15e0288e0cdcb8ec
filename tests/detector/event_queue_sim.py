#!/usr/bin/python3
"""Independent event-by-event simulation of a photon-counting detector with a
non-paralysable dead time, dark counts and afterpulses, for comparison with the detector
model.

Usage: event_queue_sim.py CURVE_FILE PULSES WINDOW_NS PERIOD_NS DEAD_NS SEED WINDOW_BINS
                          [DARK_CPS AFTERPULSE_P AFTERPULSE_DELAY_NS]

CURVE_FILE holds one number per line: the ideal histogram over all pulses for the window's
bins, then the same curve's counts in the bins past the window up to the period's end (the
last cut short). Prints the recorded histogram of the window's bins on one line, then the
numbers of recorded events, recorded photons in the window, recorded afterpulses and
recorded dark counts on the next.

Every photon of every period and every dark count goes through one time-ordered queue,
afterpulses join it as recorded events make them; an event is recorded when it arrives at or
after the end of the last recorded one's dead time.
"""
import heapq
import math
import sys

import numpy as np

PHOTON, DARK, AFTERPULSE = 0, 1, 2


def main():
    curve = np.loadtxt(sys.argv[1], ndmin=1)
    pulses = int(sys.argv[2])
    window, period, dead = map(float, sys.argv[3:6])
    rng = np.random.default_rng(int(sys.argv[6]))
    window_bins = int(sys.argv[7])
    dark_cps, ap_p, ap_delay = (map(float, sys.argv[8:11]) if len(sys.argv) > 8
                                else (0.0, 0.0, 50.0))
    cycle = max(window, period)
    end = pulses * cycle
    bins = len(curve)
    width = window / window_bins
    starts = np.arange(bins) * width
    widths = np.minimum(width, cycle - starts)

    per_period = curve.sum() / pulses
    counts = rng.poisson(per_period, pulses)
    n = counts.sum()
    period_of = np.repeat(np.arange(pulses), counts)
    b = rng.choice(bins, size=n, p=curve / curve.sum())
    t = starts[b] + rng.random(n) * widths[b]
    photon_times = period_of * cycle + t
    dark_times = rng.random(rng.poisson(dark_cps * 1e-9 * end)) * end
    times = np.concatenate([photon_times, dark_times])
    kinds = np.concatenate([np.full(n, PHOTON), np.full(len(dark_times), DARK)])
    order = np.argsort(times, kind="stable")
    queue = [(times[i], kinds[i]) for i in order]

    hist = np.zeros(window_bins, dtype=np.int64)
    recorded = photons = afterpulses = darks = 0
    free_at = -np.inf
    waiting = []  # afterpulses, earliest first
    i = 0
    while i < len(queue) or waiting:
        if waiting and (i == len(queue) or waiting[0] < queue[i][0]):
            when, kind = heapq.heappop(waiting), AFTERPULSE
        else:
            when, kind = queue[i]
            i += 1
        if when < free_at:
            continue
        recorded += 1
        free_at = when + dead
        phase = when - math.floor(when / cycle) * cycle
        if phase < window:
            hist[min(int(phase / width), window_bins - 1)] += 1
            photons += kind == PHOTON
        afterpulses += kind == AFTERPULSE
        darks += kind == DARK
        if kind != AFTERPULSE and rng.random() < ap_p:
            later = when + rng.exponential(ap_delay)
            if later < end:
                heapq.heappush(waiting, later)
    print(" ".join(str(v) for v in hist))
    print(recorded, photons, afterpulses, darks)


main()
