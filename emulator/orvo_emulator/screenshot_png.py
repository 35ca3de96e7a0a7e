"""A phone screenshot as a real PNG: a picture of its own for every device code."""
import hashlib
import struct
import zlib


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def device_picture(pad_code, width=288, height=512):
    """RGB picture: a colour and a lighter band, both chosen by the device code."""
    digest = hashlib.sha256(pad_code.encode("utf-8")).digest()
    base = bytes((64 + digest[0] % 128, 64 + digest[1] % 128, 64 + digest[2] % 128))
    band = bytes(min(255, c + 80) for c in base)
    top = digest[3] % max(1, height - height // 8)
    rows = []
    plain, light = b"\x00" + base * width, b"\x00" + band * width
    for y in range(height):
        rows.append(light if top <= y < top + height // 8 else plain)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header) + _chunk(b"IDAT", zlib.compress(b"".join(rows), 6))
            + _chunk(b"IEND", b""))
