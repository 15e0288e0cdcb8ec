"""Instrument responses of morvane-cli written as PTU point measurements, read back by
ptu_decode.py (numpy, PicoQuant's public layouts): their histogram equals the ICS excitation
file of the same options (its 32-bit reals scaled to a peak of 65535 and rounded) and the SDT
one count for count; the header of a point; the seed; the refusals. Usage: ptu_irf_test.py CLI"""

import os
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import ptu_decode  # noqa: E402
import ptu_cli_checks  # noqa: E402
from ptu_cli_checks import check, records  # noqa: E402

CLI = sys.argv[1]
SDT_READER = os.path.join(HERE, "..", "cli", "sdt_reader.py")
def run(args, limit_bytes=None):
    return ptu_cli_checks.run(CLI, args, limit_bytes)


def expected_counts(folder, name, options):
    """The response as whole counts from the ICS excitation file on the stack's axis (xyt),
    rounded half away from zero as the SDT file's are; and the SDT file's own counts."""
    ics = os.path.join(folder, name + "-ics")
    r = run(["excitation", "--layout", "xyt", "--output", ics] + options)
    check(r.returncode == 0, "%s: ics exit %d %s" % (name, r.returncode, r.stderr))
    pulse, sizes = ptu_decode.read_ics_samples(ics + ".ics")
    pulse = pulse.astype(np.float64)
    counts = np.floor(np.maximum(pulse, 0.0) * 65535.0 / pulse.max() + 0.5).astype(np.int64)
    sdt = os.path.join(folder, name + "-sdt")
    r = run(["excitation", "--format", "sdt", "--output", sdt] + options)
    check(r.returncode == 0, "%s: sdt exit %d %s" % (name, r.returncode, r.stderr))
    raw = sdt + ".raw"
    r = subprocess.run(["/usr/bin/python3", SDT_READER, sdt + ".sdt", raw], capture_output=True,
                       text=True)
    check(r.returncode == 0, "%s: sdt reader %s" % (name, r.stderr))
    sdt_counts = np.fromfile(raw, "<f8").astype(np.int64) if r.returncode == 0 else None
    return counts, sdt_counts


def main():
    folder = tempfile.mkdtemp(prefix="ptu_irf_")
    cases = [
        # name, options, record type, pulses (None: the default), window, bins, period
        ("default", [], None, None, 10.0, 256, 12.19),
        ("hydra", ["--bins", "1024", "--fwhm", "0.6", "--window", "12.5", "--rep-period",
                   "12.5", "--seed", "9"], "hydraharp2-t3", 5000000, 12.5, 1024, 12.5),
        ("generic", ["--bins", "64", "--delay", "4", "--seed", "2"], "generic-t3", 300000,
         10.0, 64, 12.19),
        ("long window", ["--window", "20", "--bins", "128"], "picoharp-t3", 20000000, 20.0, 128,
         20.0),
    ]
    for name, options, rectype, pulses, window, bins, period in cases:
        ptu = os.path.join(folder, name)
        extra = (["--record-type", rectype] if rectype else []) + \
            (["--pulses-per-pixel", str(pulses)] if pulses else [])
        r = run(["excitation", "--format", "ptu", "--output", ptu] + options + extra)
        check(r.returncode == 0, "%s: ptu exit %d %s" % (name, r.returncode, r.stderr))
        if r.returncode != 0:
            continue
        counts, sdt_counts = expected_counts(folder, name, options)
        tags, hist, figures = ptu_decode.decode_point(ptu + ".ptu")
        full = np.zeros(len(counts), np.int64)
        check(len(hist) <= len(counts), name + ": dtime within the bins")
        full[:min(len(hist), len(counts))] = hist[:len(counts)]
        check(np.array_equal(full, counts), "%s: PTU histogram differs from the ICS pulse "
              "(%d vs %d counts)" % (name, full.sum(), counts.sum()))
        if sdt_counts is not None:
            check(np.array_equal(full, sdt_counts), name + ": PTU histogram differs from the SDT")
        # The header of a point measurement: T3, submode 1, no scan.
        check(tags["Measurement_Mode"] == 3 and tags["Measurement_SubMode"] == 1,
              name + ": T3 point measurement")
        check(not any(k.startswith("ImgHdr_") for k in tags), name + ": no image tags")
        check(figures["markers"] == 0, name + ": no markers")
        check(abs(tags["MeasDesc_Resolution"] - window * 1e-9 / bins) < 1e-21, name + ": bin width")
        check(abs(tags["MeasDesc_GlobalResolution"] - period * 1e-9) < 1e-21, name + ": period")
        check(tags["TTResult_SyncRate"] == round(1e9 / period), name + ": sync rate")
        check(tags["TTResult_NumberOfRecords"] == figures["records"], name + ": record count")
        wanted = pulses if pulses else round(counts.sum() / 0.1)
        history = dict(v.split("\t", 1) for v in tags["Morvane_History"].values())
        check(history.get("ptu.pulses") == str(wanted), "%s: pulses %s, not %s"
              % (name, history.get("ptu.pulses"), wanted))
        check(history.get("bins") == str(bins) and history.get("scale", "").startswith(
            "counts: the pulse scaled to a peak of 65535"), name + ": history tags")
        check(0 <= figures["last_sync"] < wanted, name + ": photons within the measured periods")
        check(figures["photons"] * 4 > figures["records"] * 3 or figures["overflows"] > 0,
              name + ": records are photons and overflows")
        wrap = 65536 if rectype in (None, "picoharp-t3") else 1024
        per_overflow = 1 if wrap == 65536 else 1023
        check(figures["overflows"] >= (figures["last_sync"] // wrap) // per_overflow,
              name + ": overflows carry the sync counter")

    # The same seed writes the same records, another seed other periods of the same histogram.
    def irf(name, seed):
        path = os.path.join(folder, name)
        run(["excitation", "--format", "ptu", "--seed", str(seed), "--output", path,
             "--pulses-per-pixel", "1000000"])
        return path + ".ptu"
    a, b, c = irf("seed-a", 4), irf("seed-b", 4), irf("seed-c", 5)
    check(records(a) == records(b), "same seed, same records")
    check(records(a) != records(c), "another seed, other records")
    check(np.array_equal(ptu_decode.decode_point(a)[1], ptu_decode.decode_point(c)[1]),
          "another seed, the same histogram")

    # Refusals: exit 2, one line, no file.
    refusals = [
        ("too many bins", ["--bins", "5000"]),
        ("record type", ["--record-type", "t2"]),
        ("no pulses", ["--pulses-per-pixel", "0"]),
        ("compression", ["--compression", "fast"]),
        ("frames", ["--frames", "2"]),
        ("bidirectional", ["--bidirectional"]),
    ]
    for what, args in refusals:
        out = os.path.join(folder, "refused")
        r = run(["excitation", "--format", "ptu", "--output", out] + args)
        check(r.returncode == 2, "%s: exit %d %s" % (what, r.returncode, r.stderr))
        check(r.stderr.count("\n") == 1, "%s: one line, not %r" % (what, r.stderr))
        check(not os.path.exists(out + ".ptu"), what + ": no file")
    r = run(["excitation", "--record-type", "generic-t3", "--output",
             os.path.join(folder, "ics")])
    check(r.returncode == 2 and "--format ptu" in r.stderr, "--record-type without --format ptu")

    # A disk that fills while the records go out: exit 1 with the reason, the old file as it
    # was, nothing else.
    full = os.path.join(folder, "full")
    os.mkdir(full)
    old = os.path.join(full, "irf.ptu")
    with open(old, "wb") as f:
        f.write(b"the old response")
    r = run(["excitation", "--format", "ptu", "--bins", "1024", "--fwhm", "1", "--output", old],
            limit_bytes=256 * 1024)
    check(r.returncode == 1, "full disk: exit %d %s" % (r.returncode, r.stderr))
    check("space" in r.stderr or "too large" in r.stderr, "full disk: the reason: %r" % r.stderr)
    check(open(old, "rb").read() == b"the old response", "full disk: the old file is intact")
    check(os.listdir(full) == ["irf.ptu"], "full disk: nothing left behind: %s" % os.listdir(full))

    subprocess.run(["rm", "-rf", folder])
    ptu_cli_checks.finish("all PTU response checks passed")


main()
