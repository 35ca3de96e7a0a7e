import asyncio
import json
import os
import subprocess
import threading

import pytest

from conftest import until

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


def offered_media(seen):
    offer = next(e for e in seen if e["event"] == "sdp")
    assert offer["type"] == "offer"
    return [line.split()[0] for line in offer["sdp"].split("\r\n") if line.startswith("m=")]


def test_a_phone_on_standby_waits_built_then_starts_and_offers_as_any_other():
    env = dict(os.environ, ORVO_ICE_LOCAL_ADDRESSES="127.0.0.1")
    process = subprocess.Popen([PHONE_MEDIA, "--pad-code", "EMU0001", "--standby"], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True, env=env)
    try:
        waiting = events_until(process, lambda s: s[-1]["event"] == "standby", timeout=30)
        assert [e["event"] for e in waiting] == ["standby"], f"a phone on standby said {waiting}"
        process.stdin.write('{"cmd":"start"}\n{"cmd":"offer"}\n')
        process.stdin.flush()
        seen = events_until(process, lambda s: s[-1]["event"] == "candidate", timeout=30)
        assert seen[0]["event"] == "ready", f"the phone did not start first: {seen}"
        assert offered_media(seen) == ["m=video", "m=audio", "m=application"]
    finally:
        process.stdin.close()
        assert process.wait(10) == 0


def test_a_phones_next_session_takes_its_spare_and_spares_stay_bounded():
    from orvo_emulator.phones import PhoneMedia, PhoneSpares

    async def run():
        spares = PhoneSpares()
        signals = []

        def phone(pad="EMU0001"):
            return PhoneMedia(PHONE_MEDIA, pad, None, {}, lambda key, _value: signals.append(key),
                              lambda *_: None, spares)

        try:
            first = phone()
            await first.start()
            key = tuple(first.arguments())
            assert await until(lambda: spares.spares[key][1].done(), 30), "no spare came on standby"
            spare = spares.spares[key][0]
            await first.stop()
            second = phone()
            await second.start()
            assert second.process is spare, "the next session started a phone of its own beside the spare"
            second.command({"cmd": "offer"})
            assert await until(lambda: "offer" in signals, 30), "the phone taken from standby did not offer"
            assert key in spares.spares and spares.spares[key][0] is not spare, "no new spare for the next one"
            await second.stop()
            for pad in ("EMU0002", "EMU0003", "EMU0004", "EMU0005"):
                spares.prepare(phone(pad).arguments())
            assert len(spares.spares) == PhoneSpares.LIMIT
            assert key not in spares.spares, "the oldest spare outlived the limit"
        finally:
            await spares.close_all()
        assert not spares.spares

    asyncio.run(run())
