"""Reads the marks a simulated phone draws into its pictures (phone-media/CaptureStamp.h) back from a screenshot
of the item that shows them, saved as PPM by the driver (`grabToImage` → `saveToFile("….ppm")`).

The picture is fitted into the item, centred, keeping its proportions; the marks sit at fixed fractions of it
whatever the tier, so a screenshot of any size can be read as long as a block stays a few pixels wide.
"""
from dataclasses import dataclass

BITS = 40
DARK, LIGHT = 16, 235


def identity_of(pad_code):
    """FNV-1a of the code, low 16 bits: as CaptureStamp::identityOf."""
    value = 2166136261
    for byte in pad_code.encode():
        value = ((value ^ byte) * 16777619) & 0xFFFFFFFF
    return value & 0xFFFF


def _check(value):
    return (value ^ (value >> 8) ^ (value >> 16) ^ (value >> 24) ^ 0xA5) & 0xFF


def _block(width):
    if width >= BITS * 16:
        return 16
    return 8 if width >= BITS * 8 else 4


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError(f"{path} is not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:pos + 1 + width * height * 3]


@dataclass
class Marks:
    time: object         # microseconds, or None when the row did not check out
    number: object       # the picture's number (16 bits, counting on from 0), or None
    identity: object     # the phone's 16 bits, or None
    reference_ok: bool   # the reference column came through


class Screenshot:
    def __init__(self, path, source_width=720, source_height=1280):
        self.width, self.height, self.pixels = read_ppm(path)
        scale = min(self.width / source_width, self.height / source_height)
        self.pw, self.ph = source_width * scale, source_height * scale
        self.px, self.py = (self.width - self.pw) / 2, (self.height - self.ph) / 2
        block = _block(source_width)
        self.bw = self.pw * block / source_width
        self.bh = self.ph * block / source_height
        rows = source_height // block
        self.time_top = self.py + (rows - 2) * self.bh
        self.frame_top = self.time_top - self.bh
        self.reference_left = self.px + (source_width // block - 1) * self.bw
        self.reference_rows = rows - 3

    def _luma(self, x, y):
        i = (int(y) * self.width + int(x)) * 3
        r, g, b = self.pixels[i], self.pixels[i + 1], self.pixels[i + 2]
        return 0.299 * r + 0.587 * g + 0.114 * b

    def _mean(self, left, top):
        """The middle of a block: a few pixels about its centre."""
        cx, cy = left + self.bw / 2, top + self.bh / 2
        reach_x, reach_y = max(self.bw / 4, 0.5), max(self.bh / 4, 0.5)
        samples = [self._luma(min(max(cx + dx * reach_x, 0), self.width - 1), min(max(cy + dy * reach_y, 0), self.height - 1))
                   for dx in (-1, 0, 1) for dy in (-1, 0, 1)]
        return sum(samples) / len(samples)

    def _word(self, top):
        bits = 0
        for bit in range(BITS):
            bits = (bits << 1) | (1 if self._mean(self.px + bit * self.bw, top) > 128 else 0)
        value = bits >> 8
        return value if (bits & 0xFF) == _check(value) else None

    def marks(self):
        time = self._word(self.time_top)
        frame = self._word(self.frame_top)
        # Levels drawn in studio range, shown in full range: 235 → 255, 16 → 0, 128 → about 130.
        expected = (255, 0, 130)
        reference_ok = all(abs(self._mean(self.reference_left, row * self.bh + self.py) - expected[row % 3]) <= 50
                           for row in range(self.reference_rows))
        return Marks(time, None if frame is None else frame >> 16, None if frame is None else frame & 0xFFFF,
                     reference_ok)


# The sizes a phone may send (its screen, and the preview levels of the service); a screenshot does not say
# which one it shows, so each is tried: a wrong guess does not pass the check bits.
SOURCE_SIZES = ((720, 1280), (360, 640), (180, 320), (144, 256), (216, 384), (288, 512), (480, 848), (540, 960),
                (600, 1024), (320, 240))


def read_marks(path, source=None):
    """The marks of a screenshot, read at the given source size or at the first of SOURCE_SIZES that checks out."""
    sizes = [source] if source else SOURCE_SIZES
    first = None
    for width, height in sizes:
        marks = Screenshot(path, width, height).marks()
        if marks.time is not None and marks.number is not None:
            return marks
        first = first or marks
    return first


def check_pictures(paths, pad_code, source=None):
    """What is wrong with a series of screenshots of one phone's picture, in words; empty when nothing is."""
    problems = []
    identity = identity_of(pad_code)
    numbers = []
    for path in paths:
        marks = read_marks(path, source)
        if marks.time is None or marks.number is None:
            problems.append(f"{path}: the stamp does not check out")
            continue
        if marks.identity != identity:
            problems.append(f"{path}: the picture carries identity {marks.identity}, not {pad_code}'s {identity}")
        if not marks.reference_ok:
            problems.append(f"{path}: the reference column is damaged")
        numbers.append(marks.number)
    steps = [(b - a) & 0xFFFF for a, b in zip(numbers, numbers[1:])]
    if len(numbers) >= 2 and not any(steps):
        problems.append(f"the picture number did not advance: {numbers}")
    if any(step > 0x8000 for step in steps):
        problems.append(f"the picture number went back: {numbers}")
    return problems
