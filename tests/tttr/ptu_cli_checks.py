"""What the PTU command tests share: checks that are counted instead of stopping at the first,
running the command line (under a file-size limit where a test fills the disk), the record
bytes of a PTU file, and the end: exit status 1 when any check failed."""

import resource
import signal
import subprocess
import sys

import ptu_decode

FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAIL:", what)


def run(cli, args, limit_bytes=None):
    """Runs `cli` with `args`; with `limit_bytes` no file it writes may grow past that many
    bytes, so its write fails as on a full disk."""
    def limit():
        if limit_bytes is not None:
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit_bytes, resource.RLIM_INFINITY))
    return subprocess.run([cli] + args, capture_output=True, text=True, preexec_fn=limit)


def records(path):
    """The bytes of the records that follow the header of the PTU file at `path`."""
    data = open(path, "rb").read()
    return data[ptu_decode.read_header(data)[1]:]


def finish(passed):
    """Exits with 1 when a check failed, else prints `passed`."""
    if FAILURES:
        print("%d failures" % len(FAILURES))
        sys.exit(1)
    print(passed)
