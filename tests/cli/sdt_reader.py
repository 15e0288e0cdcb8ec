#!/usr/bin/python3
"""Reads an SDT file from the format's public description alone: the file header and its
checksum, the info and setup sections, the first measurement description, the data block
header and its counts. Writes the counts as float64 to OUT and prints what it read as JSON.

usage: sdt_reader.py FILE.sdt OUT.raw
"""
import json
import sys

import numpy

HEADER = numpy.dtype([
    ('revision', '<i2'), ('info_offs', '<i4'), ('info_length', '<i2'),
    ('setup_offs', '<i4'), ('setup_length', '<u2'), ('data_block_offs', '<i4'),
    ('no_of_data_blocks', '<i2'), ('data_block_length', '<u4'),
    ('meas_desc_block_offs', '<i4'), ('no_of_meas_desc_blocks', '<i2'),
    ('meas_desc_block_length', '<i2'), ('header_valid', '<u2'), ('reserved1', '<u4'),
    ('reserved2', '<u2'), ('chksum', '<u2')])

# The measurement description up to the image sizes (packed, little-endian).
MEASURE = numpy.dtype([
    ('time', 'S9'), ('date', 'S11'), ('mod_ser_no', 'S16'), ('meas_mode', '<i2'),
    ('cfd', '<f4', 4), ('syn_zc', '<f4'), ('syn_fd', '<i2'), ('syn_hf', '<f4'),
    ('tac_r', '<f4'), ('tac_g', '<i2'), ('tac_of', '<f4'), ('tac_ll', '<f4'),
    ('tac_lh', '<f4'), ('adc_re', '<i2'), ('eal_de', '<i2'), ('ncx', '<i2'), ('ncy', '<i2'),
    ('page', '<u2'), ('col_t', '<f4'), ('rep_t', '<f4'), ('stopt', '<i2'), ('overfl', 'u1'),
    ('use_motor', '<i2'), ('steps', '<u2'), ('offset', '<f4'), ('dither', '<i2'),
    ('incr', '<i2'), ('mem_bank', '<i2'), ('mod_type', 'S16'), ('syn_th', '<f4'),
    ('dead_time_comp', '<i2'), ('polarity', '<i2', 3), ('linediv', '<i2'),
    ('accumulate', '<i2'), ('flbck_y', '<i4'), ('flbck_x', '<i4'), ('bord_u', '<i4'),
    ('bord_l', '<i4'), ('pix_time', '<f4'), ('pix_clk', '<i2'), ('trigger', '<i2'),
    ('scan_x', '<i4'), ('scan_y', '<i4'), ('scan_rx', '<i4'), ('scan_ry', '<i4'),
    ('fifo_typ', '<i2'), ('epx_div', '<i4'), ('mod_type_code', '<u2'),
    ('mod_fpga_ver', '<u2'), ('overflow_corr_factor', '<f4'), ('adc_zoom', '<i4'),
    ('cycles', '<i4'), ('stop_info', 'V60'), ('fcs_info', 'V38'), ('image_x', '<i4'),
    ('image_y', '<i4')])

# Revision 15 block header; the older one reads the same bytes when offsets stay below 4 GiB.
BLOCK = numpy.dtype([
    ('data_offs_ext', 'u1'), ('next_block_offs_ext', 'u1'), ('data_offs', '<u4'),
    ('next_block_offs', '<u4'), ('block_type', '<u2'), ('meas_desc_block_no', '<i2'),
    ('lblock_no', '<u4'), ('block_length', '<u4')])

DTYPES = {0x000: numpy.dtype('<u2'), 0x100: numpy.dtype('<u4'), 0x200: numpy.dtype('<f8')}


def main(path, out):
    raw = open(path, 'rb').read()
    words = numpy.frombuffer(raw[:42], dtype='<u2')
    header = numpy.frombuffer(raw[:42], dtype=HEADER)[0]
    checksum_ok = int(words.sum()) % 65536 == 0x55aa
    info = raw[header['info_offs']:header['info_offs'] + header['info_length']].decode('cp1250')
    setup = raw[header['setup_offs']:header['setup_offs'] + header['setup_length']].decode(
        'cp1250')
    ident = {}
    for line in info.replace('\r\n', '\n').splitlines()[1:-1]:
        if ':' in line:
            key, value = line.split(':', 1)
            ident[key.strip().lower()] = value.strip()
    at = header['meas_desc_block_offs']
    mi = numpy.frombuffer(raw[at:at + MEASURE.itemsize], dtype=MEASURE)[0]
    block = numpy.frombuffer(raw[header['data_block_offs']:header['data_block_offs'] + 22],
                             dtype=BLOCK)[0]
    dtype = DTYPES[block['block_type'] & 0xf00]
    count = block['block_length'] // dtype.itemsize
    data = numpy.frombuffer(raw, dtype=dtype, count=count, offset=int(block['data_offs']))
    adc_re, scan_x, scan_y = int(mi['adc_re']), int(mi['scan_x']), int(mi['scan_y'])
    if count == scan_x * scan_y * adc_re:
        data = data.reshape(scan_y, scan_x, adc_re)
    else:
        data = data.reshape(-1, adc_re)
    data.astype('<f8').tofile(out)
    print(json.dumps({
        'checksum_ok': checksum_ok,
        'header_valid': int(header['header_valid']),
        'blocks': int(header['no_of_data_blocks']),
        'id': ident.get('id', ''),
        'info_ends': info.strip().endswith('*END'),
        'setup_starts': setup.startswith('*SETUP'),
        'setup_ends': setup.strip().endswith('*END'),
        'setup_has_software': '#MV [software,S,Morvane' in setup,
        'meas_mode': int(mi['meas_mode']),
        'bin_width_s': float(mi['tac_r']) / (int(mi['tac_g']) * adc_re),
        'sync_rate_hz': float(numpy.frombuffer(mi['stop_info'].tobytes()[20:24], '<f4')[0]),
        'shape': list(data.shape),
        'dtype': dtype.str,
        'creation': int(block['block_type'] & 0xf),
        'contents': int(block['block_type'] & 0xf0),
        'data_end': int(block['data_offs']) + int(block['block_length']),
        'file_size': len(raw),
    }))


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
