"""An independent reader for the launcher's PNG files: checks the signature,
every chunk's CRC, the IHDR fields, the zlib stream (through Python's zlib)
and the filter bytes, then writes WIDTH HEIGHT and the raw RGBA rows.

usage: decode_png.py FILE OUT  ->  exit 0 and OUT holds "W H\n" + pixels
"""
import struct
import sys
import zlib


def fail(why):
    sys.stderr.write("bad png: %s\n" % why)
    sys.exit(1)


data = open(sys.argv[1], "rb").read()
if data[:8] != b"\x89PNG\r\n\x1a\n":
    fail("signature")
pos = 8
chunks = []
while pos < len(data):
    if pos + 8 > len(data):
        fail("truncated chunk header")
    length, ctype = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if len(body) != length or pos + 12 + length > len(data):
        fail("truncated chunk")
    (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
    if zlib.crc32(ctype + body) & 0xFFFFFFFF != crc:
        fail("crc of " + ctype.decode("latin-1"))
    chunks.append((ctype, body))
    pos += 12 + length
types = [c[0] for c in chunks]
if types[0] != b"IHDR" or types[-1] != b"IEND" or b"IDAT" not in types:
    fail("chunk order %r" % types)
w, h, depth, colour, comp, filt, inter = struct.unpack(">IIBBBBB", chunks[0][1])
if (depth, colour, comp, filt, inter) != (8, 6, 0, 0, 0):
    fail("ihdr fields")
raw = zlib.decompress(b"".join(b for t, b in chunks if t == b"IDAT"))
row = w * 4 + 1
if len(raw) != row * h:
    fail("data length %d, not %d" % (len(raw), row * h))
pixels = bytearray()
for y in range(h):
    if raw[y * row] != 0:
        fail("filter byte of row %d" % y)
    pixels += raw[y * row + 1:(y + 1) * row]
with open(sys.argv[2], "wb") as out:
    out.write(b"%d %d\n" % (w, h))
    out.write(pixels)
