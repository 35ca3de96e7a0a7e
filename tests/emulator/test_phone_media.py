import json
import os
import subprocess
import threading

import pytest

PHONE_MEDIA = os.environ.get("ORVO_PHONE_MEDIA", "")
pytestmark = pytest.mark.skipif(not os.path.exists(PHONE_MEDIA), reason="phone-media not built")


def events_until(process, predicate, timeout=10):
    """Reads event lines until the predicate holds; a phone that stays silent past the timeout is killed."""
    # Blocking reads: select() on the buffered pipe misses lines that arrived together with the one read.
    seen = []
    watchdog = threading.Timer(timeout, process.kill)
    watchdog.start()
    try:
        for line in process.stdout:
            seen.append(json.loads(line))
            if predicate(seen):
                break
    finally:
        watchdog.cancel()
    return seen


def test_offer_carries_every_tier_sound_and_a_data_channel_and_gathers_only_loopback():
    env = dict(os.environ, ORVO_ICE_LOCAL_ADDRESSES="127.0.0.1")
    process = subprocess.Popen([PHONE_MEDIA, "--pad-code", "EMU0001", "--tiers", "3"], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True, env=env)
    try:
        process.stdin.write('{"cmd":"offer"}\n')
        process.stdin.flush()
        seen = events_until(process, lambda s: sum(e["event"] == "candidate" for e in s) >= 2, timeout=30)
        offer = next(e for e in seen if e["event"] == "sdp")
        assert offer["type"] == "offer"
        media = [line.split()[0] for line in offer["sdp"].split("\r\n") if line.startswith("m=")]
        assert media == ["m=video", "m=video", "m=video", "m=audio", "m=application"]
        assert offer["sdp"].count("H264/90000") >= 3
        candidates = [e for e in seen if e["event"] == "candidate"]
        assert candidates and all(" 127.0.0.1 " in c["candidate"] for c in candidates)
        assert candidates[0]["mid"] == "video0"
    finally:
        process.stdin.close()
        assert process.wait(10) == 0


@pytest.mark.parametrize("args", [[], ["--pad-code", "X", "--tiers", "9"], ["--bogus"]])
def test_bad_arguments_are_refused(args):
    assert subprocess.run([PHONE_MEDIA, *args], capture_output=True).returncode == 2
