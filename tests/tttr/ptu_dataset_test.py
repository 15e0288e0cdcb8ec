"""Data-set items written as PTU files, read back by ptu_decode.py (numpy, PicoQuant's public
layouts): each item's histogram equals, count for count, the ICS stack `stack --like ITEM.ptu`
makes, and `stack --like` makes its records again; the truth and excitation files lie beside it
as ICS and the manifest holds the PTU's SHA-256; the scan options are part of the request, so a
rerun with others remakes the items; items that hold no whole photons are refused before
anything is written. Usage: ptu_dataset_test.py CLI"""

import hashlib
import json
import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ptu_decode  # noqa: E402
import ptu_cli_checks  # noqa: E402
from ptu_cli_checks import check, records  # noqa: E402

CLI = sys.argv[1]
def run(args, limit_bytes=None):
    return ptu_cli_checks.run(CLI, args + ["--quiet"], limit_bytes)


def manifest_rows(folder):
    rows = {}
    for line in open(os.path.join(folder, "manifest-0-of-1.jsonl")):
        row = json.loads(line)
        rows[row["item"]] = row
    return rows


def check_items(folder, count, name):
    """Every item against the stack its history makes again; returns the forms seen."""
    rows = manifest_rows(folder)
    check(sorted(rows) == list(range(count)), name + ": a row per item")
    forms = set()
    remade = False
    for i in range(count):
        base = os.path.join(folder, "item-%06d" % i)
        files = [f["name"] for f in rows[i]["files"]]
        check(files == [os.path.basename(base) + e for e in (".ptu", "-truth.ics",
                                                             "-excitation.ics")],
              "%s item %d: files %s" % (name, i, files))
        digest = hashlib.sha256(open(base + ".ptu", "rb").read()).hexdigest()
        check(rows[i]["files"][0]["sha256"] == digest, "%s item %d: the PTU's hash" % (name, i))
        tags, hist, _ = ptu_decode.decode_image(base + ".ptu")
        history = dict(v.split("\t", 1) for v in tags["Morvane_History"].values())
        forms.add(history.get("form"))
        if history.get("form") == "maps":
            continue  # --like refuses a stack from maps drawn for the item, as for ICS
        again = os.path.join(folder, "..", "%s-again-%d" % (name, i))
        r = run(["stack", "--like", base + ".ptu", "--format", "ics", "--output", again])
        check(r.returncode == 0, "%s item %d: --like ics exit %d %s"
              % (name, i, r.returncode, r.stderr))
        if r.returncode != 0:
            continue
        stack = ptu_decode.read_ics_txy(again + ".ics")
        full = np.zeros(stack.shape, np.int64)
        check(hist.shape[2] <= stack.shape[2], "%s item %d: dtime within the bins" % (name, i))
        full[:, :, :hist.shape[2]] = hist[:, :, :stack.shape[2]]
        check(np.array_equal(full, stack.astype(np.int64)),
              "%s item %d: PTU histogram differs from the --like stack (%d vs %d counts)"
              % (name, i, full.sum(), int(stack.sum())))
        if not remade:  # the records again, once a set
            remade = True
            r = run(["stack", "--like", base + ".ptu", "--output", again])
            check(r.returncode == 0 and records(again + ".ptu") == records(base + ".ptu"),
                  "%s item %d: --like makes the same records" % (name, i))
    return forms


def main():
    top = tempfile.mkdtemp(prefix="ptu_dataset_")
    config = os.path.join(top, "c.json")

    def dataset(text, folder, extra, count=4):
        with open(config, "w") as f:
            f.write(text)
        return run(["dataset", "--config", config, "--output-dir", os.path.join(top, folder),
                    "--count", str(count), "--seed", "1", "--format", "ptu"] + extra)

    # Histogram items of every kind of form, PicoHarp records (the default).
    forms_config = json.dumps({
        "imageSize": 8, "bins": 32, "engine": "fast",
        "form": {"choice": ["plain", "cell", "grad-a1tau1", "maps"]},
        "background": {"uniform": [1, 20]},
        "regions": [{"amplitudes": [{"log-uniform": [50, 500]}, 0, 0, 0, 0],
                     "lifetimes": [{"uniform": [0.5, 5]}, 0, 0, 0, 0]},
                    {"amplitudes": [{"uniform": [100, 200]}, 0, 0, 0, 0]},
                    {"amplitudes": [300, 0, 0, 0, 0]}]})
    r = dataset(forms_config, "forms", [], count=6)
    check(r.returncode == 0, "forms: exit %d %s" % (r.returncode, r.stderr))
    if r.returncode == 0:
        forms = check_items(os.path.join(top, "forms"), 6, "forms")
        check(len(forms) == 4, "forms: the items are of several forms: %s" % forms)
        tags, _, _ = ptu_decode.decode_image(os.path.join(top, "forms", "item-000000.ptu"))
        check(tags["TTResultFormat_TTTRRecType"] == ptu_decode.PICOHARP_T3, "forms: PicoHarp")
        # Other scan options are another request: the rerun remakes every item in them.
        r = dataset(forms_config, "forms", ["--record-type", "generic-t3", "--frames", "2"],
                    count=6)
        check(r.returncode == 0, "rerun: exit %d %s" % (r.returncode, r.stderr))
        tags, _, figures = ptu_decode.decode_image(
            os.path.join(top, "forms", "item-000000.ptu"))
        check(tags["TTResultFormat_TTTRRecType"] == ptu_decode.GENERIC_T3 and
              figures["frames"] == 2, "rerun: the items take the new scan")

    # Items the detector records: its events go into the records, over two frames of
    # HydraHarp records with every second line reversed.
    detector_config = json.dumps({
        "imageSize": 8, "bins": 32, "form": {"choice": ["plain", "cell"]},
        "detector": {"on": True, "pulses": {"uniform": [2000, 8000]}, "dead-time": 30,
                     "jitter": 80, "dark": 2000}})
    r = dataset(detector_config, "detector",
                ["--record-type", "hydraharp2-t3", "--frames", "2", "--bidirectional"], count=3)
    check(r.returncode == 0, "detector: exit %d %s" % (r.returncode, r.stderr))
    if r.returncode == 0:
        check_items(os.path.join(top, "detector"), 3, "detector")

    # Refusals: exit 2, one line, nothing written.
    refusals = [
        ("gaussian noise", json.dumps({"imageSize": 4, "bins": 16,
                                       "noise": {"choice": [1, 0.5]}}), []),
        ("noise down the rows", json.dumps({"imageSize": 4, "bins": 16,
                                            "form": "grad-a1noise"}), []),
        ("too many bins", json.dumps({"imageSize": 4, "bins": 5000}), []),
        ("pulses with a detector", json.dumps({"imageSize": 4, "bins": 16,
                                               "detector": {"on": True}}),
         ["--pulses-per-pixel", "100"]),
    ]
    for what, text, extra in refusals:
        r = dataset(text, "refused", extra)
        check(r.returncode == 2, "%s: exit %d %s" % (what, r.returncode, r.stderr))
        check(r.stderr.count("\n") == 1, "%s: one line, not %r" % (what, r.stderr))
        check(not os.path.exists(os.path.join(top, "refused")), what + ": nothing written")

    subprocess.run(["rm", "-rf", top])
    ptu_cli_checks.finish("all PTU data-set checks passed")


main()
