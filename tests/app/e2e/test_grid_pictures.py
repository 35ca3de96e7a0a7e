"""The device grid's live tiles, each read back by the marks its phone draws: every sampled tile shows
its own phone's picture (identity), whole (reference column) and moving on (picture number), for each
stream type of the fixture and for a phone that sends from Chromium. A tile that shows another phone,
a frozen, black or damaged picture fails."""
import json
import os
import sys
import tempfile

import picture_check
import program
from orvo_emulator.harness import EmulatorProcess

sys.path.insert(0, os.path.join(program.ROOT, "emulator", "tools"))
import generate_fixtures  # noqa: E402

PHONES = 40
# The first phones of the list, the grid's first rows: the stream types in turn (1, 2, 3, 4), and the
# second phone a browser phone (stream type 2 from Chromium).
SAMPLED = ["GEN%06d" % i for i in range(12)]
BROWSER_PAD = "GEN000001"
# The preview runs peer-to-peer phones at one picture a second: the shots of a tile span more than that.
SHOTS = 4
SHOTS_APART_MS = 600

BODY = r"""
        let main = null
        const grid = () => main.gridStreams.grid
        const tile = pad => Driver.find(main.contentItem, "tileVideo_" + pad)
        run([""" + program.sign_in_to_main_window() + r"""
            // Room for three rows of tiles on the test display (1920x1080).
            function () {
                main.width = 1900
                main.height = 1060
            },
            function () {
                const visible = grid().getVisibleItems()
                const dark = %(sampled)s.filter(pad => !tile(pad) || !tile(pad).hasVideo)
                result.waitingFor = { visible: visible, dark: dark }
                if (dark.length > 0) return 200
                main.contentItem.grabToImage(r => r.saveToFile(artifacts + "/grid-pictures.png"))
            },
%(samples)s
        ])"""


def _fixture():
    with open(os.path.join(program.ROOT, "emulator", "fixtures", "default.json"), encoding="utf-8") as f:
        base = json.load(f)
    fixture = generate_fixtures.generate(base, PHONES, 1, 10001, all_running=True, light_phones=True)
    for device in fixture["devices"]:
        if device["padCode"] == BROWSER_PAD:
            device["phoneMedia"] = dict(device["phoneMedia"], engine="browser")
    path = tempfile.mktemp(suffix=".json", prefix="orvo-grid-pictures-")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(fixture, f, ensure_ascii=False)
    return path, {d["padCode"]: d["streamType"] for d in fixture["devices"]}


def _shots(pad):
    return "grid-picture-" + pad


# Cloud-rendering phones send landscape pictures (320x240, scaled to the preview's asked width of 288), which a
# portrait tile shows turned a quarter clockwise (tileDrawingAngle): read back turned upright.
LANDSCAPE = {3: (288, 216)}


def _upright(path):
    """A copy of the screenshot turned a quarter anticlockwise."""
    width, height, pixels = picture_check.read_ppm(path)
    turned = bytearray()
    for y in range(width):
        for x in range(height):
            i = (x * width + width - 1 - y) * 3
            turned += pixels[i:i + 3]
    upright = path[:-len(".ppm")] + "-upright.ppm"
    with open(upright, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (height, width) + bytes(turned))
    return upright


def _problems(pad, stream_type):
    paths = program.sampled_pictures(_shots(pad), SHOTS)
    if stream_type in LANDSCAPE:
        return picture_check.check_pictures([_upright(p) for p in paths], pad, LANDSCAPE[stream_type])
    return picture_check.check_pictures(paths, pad)


def test_every_sampled_tile_shows_its_own_phone_whole_and_moving():
    fixture, stream_types = _fixture()
    samples = "".join(program.sample_pictures('tile("%s")' % pad, _shots(pad), SHOTS, SHOTS_APART_MS) for pad in SAMPLED)
    body = BODY % {"sampled": json.dumps(SAMPLED), "samples": samples}
    with EmulatorProcess(fixture=fixture) as emulator:
        home = tempfile.mkdtemp(prefix="orvo-grid-pictures-home-")
        result, output = program.run(emulator, body, timeout=240, home=home,
                                     extra_env={"ORVO_ICE_LOCAL_ADDRESSES": "127.0.0.1"})
    artifacts = os.environ.get("ORVO_ARTIFACTS", tempfile.gettempdir())
    with open(os.path.join(artifacts, "grid-pictures-program.log"), "w", encoding="utf-8") as f:
        f.write(output)
    assert "error" not in result, "the sampled tiles did not all go live: %s %s; logs in %s" % (
        json.dumps(result.get("waitingFor")), result.get("error", ""), home)
    problems = []
    for pad in SAMPLED:
        found = _problems(pad, stream_types[pad])
        kind = "browser phone" if pad == BROWSER_PAD else "stream type %d" % stream_types[pad]
        problems += ["%s (%s): %s" % (pad, kind, p) for p in found]
    assert not problems, "tiles that do not show their own phone's live picture:\n" + "\n".join(problems)
