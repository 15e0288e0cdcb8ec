"""An independent PTU reader for the tests: the header's typed tags and the T3 records of an
image scan or of a point measurement, decoded with numpy from PicoQuant's public record
layouts into per-pixel histograms, or the one histogram of a point. It shares nothing with the
writer but the published format."""

import struct

import numpy as np

TY_EMPTY8, TY_BOOL8, TY_INT8, TY_BITSET64, TY_COLOR8 = (
    0xFFFF0008, 0x00000008, 0x10000008, 0x11000008, 0x12000008)
TY_FLOAT8, TY_TDATETIME = 0x20000008, 0x21000008
TY_FLOAT8ARRAY, TY_ANSISTRING, TY_WIDESTRING, TY_BINARYBLOB = (
    0x2001FFFF, 0x4001FFFF, 0x4002FFFF, 0xFFFFFFFF)

PICOHARP_T3, HYDRAHARP2_T3, GENERIC_T3 = 0x00010303, 0x01010304, 0x00010307


def read_header(data):
    """Tags as {ident: value} ({ident: {index: value}} for lists) and the records' offset."""
    if data[:8] != b"PQTTTR\0\0":
        raise ValueError("not a PTU file")
    pos, tags = 16, {}
    while True:
        ident = data[pos:pos + 32].split(b"\0")[0].decode()
        index, kind = struct.unpack_from("<iI", data, pos + 32)
        raw = data[pos + 40:pos + 48]
        pos += 48
        if kind == TY_EMPTY8:
            value = None
        elif kind == TY_BOOL8:
            value = struct.unpack("<q", raw)[0] != 0
        elif kind in (TY_INT8, TY_BITSET64, TY_COLOR8):
            value = struct.unpack("<q", raw)[0]
        elif kind in (TY_FLOAT8, TY_TDATETIME):
            value = struct.unpack("<d", raw)[0]
        elif kind in (TY_FLOAT8ARRAY, TY_ANSISTRING, TY_WIDESTRING, TY_BINARYBLOB):
            length = struct.unpack("<q", raw)[0]
            blob = data[pos:pos + length]
            pos += length
            value = blob.split(b"\0")[0].decode() if kind == TY_ANSISTRING else blob
        else:
            raise ValueError("unknown tag type %#x" % kind)
        if index >= 0:
            tags.setdefault(ident, {})[index] = value
        else:
            tags[ident] = value
        if ident == "Header_End":
            return tags, pos


def decode_records(records, rectype):
    """Per record: absolute sync, dtime, kind (0 photon, 1 overflow, 2 marker), marker bits."""
    r = records.astype(np.uint64)
    if rectype == PICOHARP_T3:
        channel = r >> np.uint64(28)
        dtime = (r >> np.uint64(16)) & np.uint64(0xFFF)
        nsync = r & np.uint64(0xFFFF)
        special = channel == 15
        overflow = special & (dtime == 0)
        marker = special & (dtime != 0)
        wraps = np.where(overflow, np.uint64(65536), np.uint64(0))
        bits = np.where(marker, dtime, 0)
    elif rectype in (HYDRAHARP2_T3, GENERIC_T3):
        special = (r >> np.uint64(31)) == 1
        channel = (r >> np.uint64(25)) & np.uint64(63)
        dtime = (r >> np.uint64(10)) & np.uint64(0x7FFF)
        nsync = r & np.uint64(0x3FF)
        overflow = special & (channel == 63)
        marker = special & (channel >= 1) & (channel <= 15)
        count = np.where(nsync == 0, np.uint64(1), nsync)
        wraps = np.where(overflow, count * np.uint64(1024), np.uint64(0))
        bits = np.where(marker, channel, 0)
    else:
        raise ValueError("record type %#x" % rectype)
    sync = np.cumsum(wraps) + nsync
    kind = np.where(overflow, 1, np.where(marker, 2, 0))
    return sync, dtime, kind, bits


def decode_image(path):
    """The file's tags, its per-pixel histograms summed over frames ([y, x, bin]) and figures
    of the stream (frames, overflow and marker records)."""
    data = open(path, "rb").read()
    tags, offset = read_header(data)
    records = np.frombuffer(data, "<u4", offset=offset)
    assert len(records) == tags["TTResult_NumberOfRecords"], "record count"
    sync, dtime, kind, bits = decode_records(records, tags["TTResultFormat_TTTRRecType"])
    start_bit = 1 << (tags["ImgHdr_LineStart"] - 1)
    stop_bit = 1 << (tags["ImgHdr_LineStop"] - 1)
    frame_bit = 1 << (tags["ImgHdr_Frame"] - 1)
    nx, ny = tags["ImgHdr_PixX"], tags["ImgHdr_PixY"]
    dwell = round(tags["ImgHdr_TimePerPixel"] * 1e-3 / tags["MeasDesc_GlobalResolution"])
    # The lines, from the markers: start and stop syncs, and each line's row in its frame.
    starts, stops, rows = [], [], []
    y, frames = 0, 0
    for s, b in zip(sync[kind == 2], bits[kind == 2]):
        b = int(b)
        if b & start_bit:
            starts.append(int(s))
            rows.append(y)
            y += 1
        if b & stop_bit:
            stops.append(int(s))
        if b & frame_bit:
            assert y == ny, "a frame of %d lines" % y
            y, frames = 0, frames + 1
    starts, stops, rows = np.array(starts), np.array(stops), np.array(rows)
    assert len(starts) == len(stops) == frames * ny
    assert np.all(stops - starts == nx * dwell), "line length"
    photon = kind == 0
    ps, pd = sync[photon].astype(np.int64), dtime[photon].astype(np.int64)
    assert np.all(np.diff(sync[kind != 1].astype(np.int64)) >= 0), "records in time order"
    line = np.searchsorted(starts, ps, side="right") - 1
    assert np.all(line >= 0) and np.all(ps < stops[line]), "photons outside the lines"
    slot = (ps - starts[line]) // dwell
    y = rows[line]
    reversed_line = bool(tags.get("ImgHdr_BiDirect", False)) & (y % 2 == 1)
    x = np.where(reversed_line, nx - 1 - slot, slot)
    nbins = int(pd.max()) + 1 if len(pd) else 1
    hist = np.zeros((ny, nx, nbins), np.int64)
    np.add.at(hist, (y, x, pd), 1)
    figures = {"frames": frames, "overflows": int(np.sum(kind == 1)),
               "markers": int(np.sum(kind == 2)), "photons": int(np.sum(photon)),
               "records": len(records)}
    return tags, hist, figures


def decode_point(path):
    """A point measurement's tags, the histogram of all its photons ([bin]) and figures of the
    stream (overflow and marker records, photons, the last photon's sync)."""
    data = open(path, "rb").read()
    tags, offset = read_header(data)
    records = np.frombuffer(data, "<u4", offset=offset)
    assert len(records) == tags["TTResult_NumberOfRecords"], "record count"
    sync, dtime, kind, _ = decode_records(records, tags["TTResultFormat_TTTRRecType"])
    assert np.all(np.diff(sync[kind != 1].astype(np.int64)) >= 0), "records in time order"
    photon = kind == 0
    hist = np.bincount(dtime[photon].astype(np.int64), minlength=1)
    figures = {"overflows": int(np.sum(kind == 1)), "markers": int(np.sum(kind == 2)),
               "photons": int(np.sum(photon)), "records": len(records),
               "last_sync": int(sync[photon].max()) if np.any(photon) else -1}
    return tags, hist, figures


def read_ics_samples(path):
    """The samples of an uncompressed ICS file, in file order, as the header's type (real,
    32 or 64 bits) says, with its sizes."""
    data = open(path, "rb").read()
    sizes, bits = None, None
    for line in data.split(b"\n"):
        fields = line.split(b"\t")
        if fields[:2] == [b"layout", b"sizes"]:
            bits, sizes = int(fields[2]), [int(v) for v in fields[3:]]
        if line == b"end":
            break
    n = int(np.prod(sizes))
    kind = "<f4" if bits == 32 else "<f8"
    return np.frombuffer(data[len(data) - n * bits // 8:], kind), sizes


def read_ics_txy(path):
    """A txy ICS stack of 64-bit reals, uncompressed, as [y, x, bin]: the header's sizes and the
    data at the file's end."""
    data = open(path, "rb").read()
    sizes = None
    for line in data.split(b"\n"):
        fields = line.split(b"\t")
        if fields[:2] == [b"layout", b"sizes"]:
            sizes = [int(v) for v in fields[3:]]  # after the bits per sample
        if line == b"end":
            break
    t, nx, ny = sizes
    values = np.frombuffer(data[len(data) - t * nx * ny * 8:], "<f8")
    return values.reshape(ny, nx, t)
