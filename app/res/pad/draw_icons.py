#!/usr/bin/python3
"""Draws the phone window's tool icons (48 x 48 PNG, strokes on a 24-unit grid) into this folder.
Run it again after changing a drawing; the PNGs are committed."""
import math
import os
import struct
import zlib

SIZE = 48
SAMPLES = 4
COLOUR = (0x5B, 0x7A, 0x99)
W = 1.8  # stroke width in grid units


def seg(x1, y1, x2, y2, w=W):
    return ("seg", x1, y1, x2, y2, w)


def ring(cx, cy, r, w=W, start=0, end=360):
    return ("ring", cx, cy, r, w, start, end)


def dot(cx, cy, r):
    return ("dot", cx, cy, r)


def poly(*pts):
    return ("poly", pts)


def box(x, y, w, h, sw=W):
    return [seg(x, y, x + w, y, sw), seg(x + w, y, x + w, y + h, sw), seg(x + w, y + h, x, y + h, sw), seg(x, y + h, x, y, sw)]


def path(*pts):
    return [seg(pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1]) for i in range(len(pts) - 1)]


SPEAKER = poly((3, 9), (7, 9), (12, 5), (12, 19), (7, 15), (3, 15))

ICONS = {
    "pad_upload": path((4, 15), (4, 20), (20, 20), (20, 15)) + path((7, 9), (12, 4), (17, 9)) + [seg(12, 4, 12, 16)],
    "pad_app": box(4, 4, 6.5, 6.5) + box(13.5, 4, 6.5, 6.5) + box(4, 13.5, 6.5, 6.5) + box(13.5, 13.5, 6.5, 6.5),
    "pad_audio_add": [SPEAKER, seg(15, 12, 21, 12), seg(18, 9, 18, 15)],
    "pad_audio_sub": [SPEAKER, seg(15, 12, 21, 12)],
    "pad_rotate": [ring(12, 12, 7.5, W, 40, 320), poly((17, 3), (20.5, 8.5), (14, 9))],
    "pad_live": [dot(12, 12, 3), ring(12, 12, 7.5, W, -50, 50), ring(12, 12, 7.5, W, 130, 230)],
    "pad_keymap": box(3, 7, 18, 10) + [dot(7, 10.5, 1), dot(10.5, 10.5, 1), dot(14, 10.5, 1), dot(17.5, 10.5, 1),
                                        seg(8, 14, 16, 14)],
    "pad_changemachine": box(3, 5, 7, 13) + box(14, 6, 7, 13) + path((10.5, 9), (13, 9)) + path((13.5, 15), (11, 15)),
    "pad_reset": [ring(12, 12, 7.5, W, 220, 500), poly((2.5, 8), (8, 5.5), (8.5, 11.5)), dot(12, 12, 1.5)],
    "pad_board": box(5.5, 5, 13, 16) + box(9, 3, 6, 4) + [seg(8.5, 12, 15.5, 12), seg(8.5, 16, 13.5, 16)],
    "pad_share": [dot(6, 12, 2.6), dot(17.5, 5.5, 2.6), dot(17.5, 18.5, 2.6), seg(6, 12, 17.5, 5.5), seg(6, 12, 17.5, 18.5)],
    "pad_relay": [seg(4, 9, 18, 9), poly((16, 5.5), (21, 9), (16, 12.5)), seg(20, 15, 6, 15), poly((8, 11.5), (3, 15), (8, 18.5))],
    "pad_screenshot": path((3, 8), (3, 3), (8, 3)) + path((16, 3), (21, 3), (21, 8)) + path((21, 16), (21, 21), (16, 21))
    + path((8, 21), (3, 21), (3, 16)) + [ring(12, 12, 4)],
    "pad_file": path((3, 6), (3, 19), (21, 19), (21, 8), (11, 8), (9, 5.5), (3, 5.5), (3, 6)),
    "pad_reboot": [ring(12, 13, 7.5, W, -235, 55), seg(12, 3, 12, 11)],
    "pad_onekey": [poly((13, 2.5), (5, 13.5), (11.5, 13.5), (10, 21.5), (19, 10), (12.5, 10), (13, 2.5))],
    "pad_adb": box(3, 4, 18, 16) + path((7, 9), (10.5, 12), (7, 15)) + [seg(12.5, 15.5, 17, 15.5)],
    "pad_blow": [seg(3, 8, 14, 8), ring(15, 5.5, 2.5, W, -90, 90), seg(3, 12, 19, 12), ring(19, 15, 3, W, -90, 90),
                 seg(3, 16, 11, 16)],
    "pad_shake": box(8, 3.5, 8, 17) + [seg(4, 8, 4, 16), seg(20, 8, 20, 16), dot(12, 17.5, 1)],
    "pad_navigationbar": box(3, 14, 18, 7) + [poly((6, 17.5), (9, 15.5), (9, 19.5)), ring(12, 17.5, 1.6, 1.2),
                                              seg(15, 16, 18, 16, 1.2), seg(18, 16, 18, 19, 1.2), seg(18, 19, 15, 19, 1.2),
                                              seg(15, 19, 15, 16, 1.2)],
    "pad_more": [dot(5, 12, 2), dot(12, 12, 2), dot(19, 12, 2)],
}


def flatten(shapes):
    out = []
    for s in shapes:
        if isinstance(s, list):
            out.extend(flatten(s))
        else:
            out.append(s)
    return out


def seg_distance(px, py, x1, y1, x2, y2):
    dx, dy = x2 - x1, y2 - y1
    length = dx * dx + dy * dy
    t = 0 if length == 0 else max(0, min(1, ((px - x1) * dx + (py - y1) * dy) / length))
    return math.hypot(px - x1 - t * dx, py - y1 - t * dy)


def inside_poly(px, py, pts):
    inside = False
    j = len(pts) - 1
    for i in range(len(pts)):
        (xi, yi), (xj, yj) = pts[i], pts[j]
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def covered(px, py, shapes):
    for s in shapes:
        kind = s[0]
        if kind == "seg" and seg_distance(px, py, *s[1:5]) <= s[5] / 2:
            return True
        if kind == "dot" and math.hypot(px - s[1], py - s[2]) <= s[3]:
            return True
        if kind == "poly" and inside_poly(px, py, s[1]):
            return True
        if kind == "ring":
            _, cx, cy, r, w, start, end = s
            if abs(math.hypot(px - cx, py - cy) - r) <= w / 2:
                angle = math.degrees(math.atan2(py - cy, px - cx)) % 360
                if end - start >= 360 or any(start <= a <= end for a in (angle, angle + 360, angle - 360)):
                    return True
    return False


def png(path, shapes):
    scale = 24 / SIZE
    rows = []
    for y in range(SIZE):
        row = bytearray([0])
        for x in range(SIZE):
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    if covered((x + (sx + 0.5) / SAMPLES) * scale, (y + (sy + 0.5) / SAMPLES) * scale, shapes):
                        hits += 1
            row.extend(COLOUR + (round(255 * hits / SAMPLES ** 2),))
        rows.append(bytes(row))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for name, shapes in ICONS.items():
        png(os.path.join(here, name + ".png"), flatten(shapes))
