#!/usr/bin/python3
"""Times short numpy scripts beside `morvane-cli stack` with each noise engine, in one run,
and prints the ratios.

The numpy scripts are what a user would write instead of the program:
  plain:    one noise-free curve, Generator.poisson over the whole stack, tofile;
  gradient: a curve per pixel (a1 along x, tau1 down y) convolved with the pulse by FFT, then
            Generator.poisson, tofile.
Each is timed for generation alone and end to end (file written). The program is timed end
to end (`morvane-cli stack ... --output`), as a user runs it.

usage: compare_numpy.py [--cli PATH] [--size N] [--bins T] [--repeat R] [--threads K]
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

WINDOW_NS = 10.0
A1, TAU1, BACKGROUND = 1000.0, 2.5, 15.0
DELAY_NS, FWHM_NS, PERIOD_NS = 2.0, 0.15, 12.19


def pulse(t_step, n):
    """The Gaussian pulse on 2n samples, normalised to a sum of 1."""
    sigma = FWHM_NS / 2.3548200450309493
    x = (np.arange(2 * n) - n) * t_step
    p = np.exp(-0.5 * (x / sigma) ** 2)
    return p / p.sum()


def repeated_decay(t, a1, tau):
    """The steady state of the pulse train (the curve the program images), plus background."""
    d = t - DELAY_NS
    m = (d / PERIOD_NS - np.floor(d / PERIOD_NS)) * PERIOD_NS
    f = 1.0 / (np.exp(PERIOD_NS / tau) - 1.0) + 1.0
    return a1 * f * np.exp(-m / tau) + BACKGROUND


def numpy_plain(n, bins, path):
    t0 = time.perf_counter()
    step = WINDOW_NS / bins
    t = (np.arange(2 * bins) - bins // 2) * step
    curve = np.convolve(repeated_decay(t, A1, TAU1), pulse(step, bins), mode="same")
    window = curve[bins // 2: bins // 2 + bins]
    rng = np.random.default_rng(5)
    stack = rng.poisson(window, size=(n, n, bins)).astype(np.float64)
    t1 = time.perf_counter()
    stack.tofile(path)
    t2 = time.perf_counter()
    return t1 - t0, t2 - t0


def numpy_gradient(n, bins, path):
    t0 = time.perf_counter()
    step = WINDOW_NS / bins
    t = (np.arange(2 * bins) - bins // 2) * step
    kernel = np.fft.rfft(pulse(step, bins), 4 * bins)
    rng = np.random.default_rng(5)
    stack = np.empty((n, n, bins))
    a1 = np.arange(n) * (A1 / n)
    for y in range(n):
        tau = max(y * (TAU1 / n), 0.02)
        curves = repeated_decay(t[None, :], a1[:, None], tau)            # (n, 2T)
        conv = np.fft.irfft(np.fft.rfft(curves, 4 * bins) * kernel, 4 * bins)
        shift = bins                                                       # the pulse's centre
        window = conv[:, shift + bins // 2: shift + bins // 2 + bins]
        stack[y] = rng.poisson(np.maximum(window, 0.0))
    t1 = time.perf_counter()
    stack.tofile(path)
    t2 = time.perf_counter()
    return t1 - t0, t2 - t0


def cli_stack(cli, form, n, bins, engine, threads, path):
    args = [cli, "stack", "--form", form, "--image-size", str(n), "--bins", str(bins),
            "--engine", engine, "--output", path, "--quiet"]
    if engine == "fast" and threads:
        args += ["--threads", str(threads)]
    t0 = time.perf_counter()
    subprocess.run(args, check=True)
    return time.perf_counter() - t0


def best(fn, repeat):
    """The fastest of `repeat` runs (a tuple of times is compared by its first entry)."""
    return min((fn() for _ in range(repeat)), key=lambda r: r if isinstance(r, float) else r[0])


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--cli", default=os.path.join(here, "..", "build", "release", "cli",
                                                  "morvane-cli"))
    ap.add_argument("--size", type=int, default=256)
    ap.add_argument("--bins", type=int, default=256)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--threads", type=int, default=0, help="fast engine workers (0: all)")
    a = ap.parse_args()
    if not os.access(a.cli, os.X_OK):
        sys.exit(f"compare_numpy.py: no morvane-cli at {a.cli} (build the release tree first)")

    n, bins = a.size, a.bins
    samples = n * n * bins
    print(f"{n} x {n} pixels x {bins} bins = {samples / 1e6:.1f} M samples, best of {a.repeat}")
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "numpy.raw")
        ics = os.path.join(tmp, "stack.ics")
        rows = []
        for label, form, script in (("plain", "plain", numpy_plain),
                                    ("gradient", "grad-a1tau1", numpy_gradient)):
            gen, e2e = best(lambda: script(n, bins, raw), a.repeat)
            ref = best(lambda: cli_stack(a.cli, form, n, bins, "reference", 0, ics), a.repeat)
            fast = best(lambda: cli_stack(a.cli, form, n, bins, "fast", a.threads, ics),
                        a.repeat)
            rows.append((label, gen, e2e, ref, fast))
        print(f"{'form':9} {'numpy gen':>10} {'numpy e2e':>10} {'ref e2e':>9} {'fast e2e':>9}"
              f" {'numpy/ref':>10} {'numpy/fast':>11} {'fast Msamples/s':>16}")
        for label, gen, e2e, ref, fast in rows:
            print(f"{label:9} {gen:9.3f}s {e2e:9.3f}s {ref:8.3f}s {fast:8.3f}s"
                  f" {e2e / ref:9.2f}x {e2e / fast:10.2f}x {samples / fast / 1e6:16.1f}")
        print("ratios: numpy end to end / morvane-cli end to end (above 1: the program is faster)")


if __name__ == "__main__":
    main()
