"""Disc images a hostile peer could put into a shared folder, written by hand
(byte by byte) so that they stay the same whatever the program's own readers do.

    loop_udf(path, entries)   a UDF volume whose root folder holds `entries`
                              entries that all point back to the root itself
    bad_lengths_udf(path)     a UDF volume with HUGE.M2TS (length 2^63, one
                              2048-byte extent) and BEYOND.M2TS (length 10 MB,
                              one 4096-byte extent)
    big_iso(path, entries)    an ISO 9660 image whose VIDEO_TS folder holds
                              `entries` files
"""
import struct

SECTOR = 2048


def _put(image, at, data):
    image[at:at + len(data)] = data


def _tag(ident, location):
    # Tag identifier, version 3, checksum and CRC left zero (not checked).
    return struct.pack('<HHBBHHHI', ident, 3, 0, 0, 0, 0, 0, location)


def _long_ad(length, block, partition=0):
    return struct.pack('<IIH6x', length, block, partition)


def _fid(name, icb_block, location, directory=False):
    ident = (b'\x08' + name.encode()) if name is not None else b''
    fid = bytearray(_tag(257, location))
    fid += struct.pack('<HBB', 1, 2 if directory else 0, len(ident))
    fid += _long_ad(SECTOR, icb_block)
    fid += struct.pack('<H', 0) + ident
    while len(fid) % 4:
        fid += b'\0'
    return bytes(fid)


def _efe(block, file_type, length, extents):
    """An Extended File Entry with long allocation descriptors."""
    e = bytearray(SECTOR)
    _put(e, 0, _tag(266, block))
    _put(e, 16, struct.pack('<IHHHBBB', 0, 4, 0, 1, 0, 0, 0))  # ICB tag
    e[27] = file_type
    _put(e, 34, struct.pack('<H', 1))  # long allocation descriptors
    _put(e, 56, struct.pack('<Q', length))
    _put(e, 92, struct.pack('<HHBBBBBB', 0x1000, 2020, 1, 2, 3, 4, 5, 0))
    ads = b''.join(_long_ad(n, b) for n, b in extents)
    _put(e, 208, struct.pack('<II', 0, len(ads)))
    _put(e, 216, ads)
    return e


def _udf_volume(partition_blocks):
    """Recognition, anchor, descriptor sequence and file set; the partition
    starts at sector 288 and its block 0 holds the File Set Descriptor, whose
    root is block 1. Returns the image and the partition's byte offset."""
    start = 288
    image = bytearray((start + partition_blocks) * SECTOR)
    _put(image, 16 * SECTOR, b'\0BEA01\x01')
    _put(image, 17 * SECTOR, b'\0NSR03\x01')
    _put(image, 18 * SECTOR, b'\0TEA01\x01')
    anchor = _tag(2, 256) + struct.pack('<IIII', 16 * SECTOR, 32, 16 * SECTOR, 48)
    _put(image, 256 * SECTOR, anchor)
    for base in (32, 48):
        pd = bytearray(SECTOR)
        _put(pd, 0, _tag(5, base))
        _put(pd, 22, struct.pack('<H', 0))
        _put(pd, 25, b'+NSR03')
        _put(pd, 188, struct.pack('<II', start, partition_blocks))
        _put(image, base * SECTOR, pd)
        lvd = bytearray(SECTOR)
        _put(lvd, 0, _tag(6, base + 1))
        _put(lvd, 212, struct.pack('<I', SECTOR))
        _put(lvd, 248, _long_ad(SECTOR, 0))
        _put(lvd, 264, struct.pack('<II', 6, 1))
        _put(lvd, 440, struct.pack('<BBHH', 1, 6, 1, 0))
        _put(image, (base + 1) * SECTOR, lvd)
        _put(image, (base + 2) * SECTOR, _tag(8, base + 2))
    part = start * SECTOR
    fsd = bytearray(SECTOR)
    _put(fsd, 0, _tag(256, 0))
    _put(fsd, 400, _long_ad(SECTOR, 1))
    _put(image, part, fsd)
    return image, part


def loop_udf(path, entries):
    fids = bytearray()
    fids += _fid(None, 1, 2, directory=True)  # parent: the root itself
    for i in range(entries):
        fids += _fid('d%06d' % i, 1, 2, directory=True)
    blocks = 2 + (len(fids) + SECTOR - 1) // SECTOR
    image, part = _udf_volume(blocks)
    _put(image, part + SECTOR, _efe(1, 4, len(fids), [(len(fids), 2)]))
    _put(image, part + 2 * SECTOR, fids)
    with open(path, 'wb') as f:
        f.write(image)


def bad_lengths_udf(path):
    fids = _fid(None, 1, 2, directory=True) + _fid('HUGE.M2TS', 3, 2) + _fid('BEYOND.M2TS', 4, 2)
    image, part = _udf_volume(8)
    _put(image, part + SECTOR, _efe(1, 4, len(fids), [(len(fids), 2)]))
    _put(image, part + 2 * SECTOR, fids)
    _put(image, part + 3 * SECTOR, _efe(3, 5, 1 << 63, [(SECTOR, 5)]))
    _put(image, part + 4 * SECTOR, _efe(4, 5, 10_000_000, [(2 * SECTOR, 6)]))
    _put(image, part + 5 * SECTOR, b'h' * SECTOR)
    _put(image, part + 6 * SECTOR, b'b' * 2 * SECTOR)
    with open(path, 'wb') as f:
        f.write(image)


def _both32(v):
    return struct.pack('<I', v) + struct.pack('>I', v)


def _record(ident, sector, length, directory):
    n = len(ident)
    size = 33 + n + (1 if n % 2 == 0 else 0)
    r = bytearray(size)
    r[0] = size
    _put(r, 2, _both32(sector))
    _put(r, 10, _both32(length))
    _put(r, 18, bytes([120, 1, 2, 3, 4, 0, 0]))
    r[25] = 2 if directory else 0
    _put(r, 28, struct.pack('<HH', 1, 1 << 8))
    r[32] = n
    _put(r, 33, ident)
    return bytes(r)


def big_iso(path, entries):
    root, dir_sector = 19, 20
    # Files pack into sectors; a record never crosses a sector boundary.
    sectors, cur = [], bytearray()
    names = [b'F%06d.VOB;1' % i for i in range(entries)]
    first = True
    for name in names:
        rec = _record(name, 0, 0, False)
        if first:
            cur += _record(b'\0', dir_sector, 0, True) + _record(b'\1', root, SECTOR, True)
            first = False
        if len(cur) + len(rec) > SECTOR:
            sectors.append(bytes(cur) + bytes(SECTOR - len(cur)))
            cur = bytearray()
        cur += rec
    sectors.append(bytes(cur) + bytes(SECTOR - len(cur)))
    dir_bytes = bytearray(b''.join(sectors))
    dir_length = len(dir_bytes)
    _put(dir_bytes, 0, _record(b'\0', dir_sector, dir_length, True))

    image = bytearray((dir_sector + len(sectors) + 1) * SECTOR)
    pvd = bytearray(SECTOR)
    pvd[0] = 1
    _put(pvd, 1, b'CD001\x01')
    path_table = (struct.pack('<BBIH', 1, 0, root, 1) + b'\0\0' +
                  struct.pack('<BBIH', 8, 0, dir_sector, 1) + b'VIDEO_TS')
    _put(pvd, 132, _both32(len(path_table)))
    _put(pvd, 140, struct.pack('<I', 18))
    _put(pvd, 156, _record(b'\0', root, SECTOR, True))
    _put(image, 16 * SECTOR, pvd)
    _put(image, 17 * SECTOR, b'\xffCD001\x01')
    _put(image, 18 * SECTOR, path_table)
    root_dir = (_record(b'\0', root, SECTOR, True) + _record(b'\1', root, SECTOR, True) +
                _record(b'VIDEO_TS', dir_sector, dir_length, True))
    _put(image, root * SECTOR, root_dir)
    _put(image, dir_sector * SECTOR, dir_bytes)
    with open(path, 'wb') as f:
        f.write(image)
