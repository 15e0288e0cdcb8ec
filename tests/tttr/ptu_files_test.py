"""PTU stacks of morvane-cli read back by ptu_decode.py (numpy, PicoQuant's public layouts) and
compared count for count with the ICS stacks of the same parameters; the header's figures; the
refusals; a disk that fills while the records are written. Usage: ptu_files_test.py CLI"""

import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ptu_decode  # noqa: E402
import ptu_cli_checks  # noqa: E402
from ptu_cli_checks import FAILURES, check, records  # noqa: E402

CLI = sys.argv[1]
def run(args, limit_bytes=None):
    return ptu_cli_checks.run(CLI, args + ["--quiet"], limit_bytes)


def compare(folder, name, common, ptu_args, expect_overflows=0):
    """Writes the PTU and the ICS of `common`, decodes the PTU and compares."""
    ptu = os.path.join(folder, name)
    ics = os.path.join(folder, name + "-ics")
    before = len(FAILURES)
    r = run(["stack", "--format", "ptu", "--output", ptu] + common + ptu_args)
    check(r.returncode == 0, "%s: ptu exit %d %s" % (name, r.returncode, r.stderr))
    r = run(["stack", "--output", ics] + common)
    check(r.returncode == 0, "%s: ics exit %d %s" % (name, r.returncode, r.stderr))
    if len(FAILURES) > before:
        return None, None
    tags, hist, figures = ptu_decode.decode_image(ptu + ".ptu")
    stack = ptu_decode.read_ics_txy(ics + ".ics")
    check(np.all(stack == np.round(stack)), name + ": whole counts in the ICS stack")
    full = np.zeros(stack.shape, np.int64)
    full[:, :, :hist.shape[2]] = hist[:, :, :stack.shape[2]]
    check(hist.shape[2] <= stack.shape[2], name + ": dtime within the bins")
    check(np.array_equal(full, stack.astype(np.int64)),
          "%s: PTU histogram differs from the ICS stack (%d vs %d counts)"
          % (name, full.sum(), int(stack.sum())))
    check(figures["overflows"] >= expect_overflows,
          "%s: %d overflow records, expected at least %d"
          % (name, figures["overflows"], expect_overflows))
    return tags, figures


def main():
    folder = tempfile.mkdtemp(prefix="ptu_files_")
    # A cell stack of 8 x 8 pixels and 64 bins: W 10 ns, period 12.19 ns.
    common = ["--form", "cell", "--image-size", "8", "--bins", "64", "--seed", "3",
              "--region", "a1=20,tau1=1", "--region", "a1=300,tau1=3",
              "--region", "a1=150,tau1=0.8"]
    cases = [
        ("pico", "picoharp-t3", ["--frames", "3", "--bidirectional",
                                 "--pulses-per-pixel", "600000"], 3 * 64 * 3),
        ("hydra", "hydraharp2-t3", ["--frames", "2", "--pulses-per-pixel", "300000"], 64 * 2),
        ("generic", "generic-t3", ["--bidirectional", "--pulses-per-pixel", "90000"], 64),
        ("default", None, [], 0),
    ]
    for name, rectype, args, overflows in cases:
        extra = (["--record-type", rectype] if rectype else []) + args
        tags, figures = compare(folder, name, common, extra, overflows)
        if tags is None:
            continue
        frames = int(args[args.index("--frames") + 1]) if "--frames" in args else 1
        check(figures["frames"] == frames, name + ": frames")
        check(tags["Measurement_Mode"] == 3 and tags["Measurement_SubMode"] == 3, name + ": T3 image")
        check(abs(tags["MeasDesc_Resolution"] - 10e-9 / 64) < 1e-20, name + ": bin width")
        check(tags["TTResult_SyncRate"] == round(1e9 / 12.19), name + ": sync rate")
        check(abs(tags["MeasDesc_GlobalResolution"] - 12.19e-9) < 1e-20, name + ": sync period")
        check(tags["ImgHdr_PixX"] == 8 and tags["ImgHdr_PixY"] == 8, name + ": pixels")
        check(tags["TTResult_NumberOfRecords"] == figures["records"], name + ": record count")
        history = dict(v.split("\t", 1) for v in tags["Morvane_History"].values())
        check(history.get("bins") == "64" and history.get("ptu.frames") == str(frames),
              name + ": history tags")

    # The same seed makes the same records; another seed other periods.
    again = os.path.join(folder, "again")
    run(["stack", "--format", "ptu", "--output", again] + common +
        ["--record-type", "generic-t3", "--bidirectional", "--pulses-per-pixel", "90000"])
    check(records(again + ".ptu") == records(os.path.join(folder, "generic.ptu")),
          "same seed, same records")
    # The rows are encoded on --threads workers: any number writes the same records.
    by_threads = []
    for threads in ("1", "2", "7"):
        path = os.path.join(folder, "threads" + threads)
        r = run(["stack", "--format", "ptu", "--output", path, "--threads", threads] + common +
                ["--frames", "2", "--pulses-per-pixel", "90000"])
        check(r.returncode == 0, "--threads %s: exit %d %s" % (threads, r.returncode, r.stderr))
        by_threads.append(records(path + ".ptu") if r.returncode == 0 else threads)
    check(by_threads[0] == by_threads[1] == by_threads[2], "1, 2 and 7 threads, the same records")
    # --like on a PTU file makes its records again.
    like = os.path.join(folder, "like")
    r = run(["stack", "--like", os.path.join(folder, "pico.ptu"), "--output", like])
    check(r.returncode == 0, "--like exit %d %s" % (r.returncode, r.stderr))
    if r.returncode == 0:
        check(records(like + ".ptu") == records(os.path.join(folder, "pico.ptu")),
              "--like makes the same records")

    # The detector's recorded events against its ICS stack, with dead time and jitter.
    detector = ["--detector", "pulses=40000,dead-time=30,jitter=80,dark=2000"]
    compare(folder, "detector", common + detector, ["--frames", "2", "--bidirectional",
                                                    "--record-type", "hydraharp2-t3"], 40)

    # Refusals: exit 2, one line, no file.
    refusals = [
        ("too many bins", ["--bins", "5000"]),
        ("gaussian noise", ["--noise", "0.5"]),
        ("noise-free", ["--noise", "0"]),
        ("noise down the rows", ["--form", "grad-a1noise"]),
        ("frames 0", ["--frames", "0"]),
        ("record type", ["--record-type", "t2"]),
        ("compression", ["--compression", "fast"]),
    ]
    for what, args in refusals:
        out = os.path.join(folder, "refused")
        r = run(["stack", "--format", "ptu", "--image-size", "4", "--output", out] + args)
        check(r.returncode == 2, "%s: exit %d" % (what, r.returncode))
        check(r.stderr.count("\n") == 1, "%s: one line, not %r" % (what, r.stderr))
        check(not os.path.exists(out + ".ptu"), what + ": no file")
    r = run(["stack", "--frames", "2", "--image-size", "4", "--output",
             os.path.join(folder, "ics")])
    check(r.returncode == 2 and "--format ptu" in r.stderr, "--frames without --format ptu")

    # A disk that fills while the records go out: exit 1, the old file as it was, nothing else.
    full = os.path.join(folder, "full")
    os.mkdir(full)
    old = os.path.join(full, "s.ptu")
    with open(old, "wb") as f:
        f.write(b"the old file")
    r = run(["stack", "--format", "ptu", "--image-size", "32", "--output", old],
            limit_bytes=256 * 1024)
    check(r.returncode == 1, "full disk: exit %d %s" % (r.returncode, r.stderr))
    check("No space" in r.stderr or "too large" in r.stderr or "space" in r.stderr,
          "full disk: the reason is given: %r" % r.stderr)
    check(open(old, "rb").read() == b"the old file", "full disk: the old file is intact")
    check(os.listdir(full) == ["s.ptu"], "full disk: nothing left behind: %s" % os.listdir(full))

    subprocess.run(["rm", "-rf", folder])
    ptu_cli_checks.finish("all PTU checks passed")


main()
