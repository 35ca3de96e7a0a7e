"""The Vorn edge's statistics acknowledgements and its STUN responder."""
import json
import os
import socket
import struct
import zlib

import pytest

from orvo_emulator import vorn, vorn_stun
from orvo_emulator.harness import EmulatorProcess

# Made-up probe credentials; the real ones are service settings.
PROBE_ENV = {"VORN_EDGE_PROBE_USER_PREFIX": "tp-", "VORN_EDGE_PROBE_USER_SUFFIX": "-ts",
             "VORN_EDGE_PROBE_PASSWORD_PREFIX": "made-up-key-"}
UFRAG = "Ufrag42"


def broadcast(payload):
    return json.dumps({"kind": "broadcast", "from": "", "mid": "m", "ts": 1, "payload": payload})


@pytest.mark.parametrize("mode, answered", [(None, True), ("immediate", True), ("never", False)])
def test_statistics_reports_are_acknowledged_by_scenario(mode, answered):
    state = vorn.VornState()
    if mode:
        state.scenario["reportAck"] = mode
    ack = vorn.report_ack(state, broadcast({"__rtc_connect_stats": {"outcome": "ok"}, "__rtc_report_seq": 3}), "s7")
    assert (json.loads(ack) if ack else None) == ({"kind": "rtcReportAck", "payload": {"seq": 3}} if answered else None)
    assert state.reports == [{"seq": 3, "acked": answered, "session": "s7"}]


@pytest.mark.parametrize("frame", [
    broadcast({"__rtc_session_stats": {"sub": {}}}),          # session statistics are never acknowledged
    broadcast({"__rtc_report_seq": -1}),
    broadcast({"__rtc_report_seq": True}),
    json.dumps({"kind": "user", "payload": {"__rtc_report_seq": 1}}),
    "not json", "[1]",
])
def test_other_frames_get_no_acknowledgement(frame):
    state = vorn.VornState()
    assert vorn.report_ack(state, frame) is None
    assert state.reports == []


def binding_request(username, password):
    transaction = os.urandom(12)
    attributes = [(vorn_stun.USERNAME, username.encode()), (0x0024, struct.pack("!I", 1))]
    return transaction, vorn_stun.encode(vorn_stun.BINDING_REQUEST, transaction, attributes, password)


def test_stun_codec_against_the_rfc_5769_vectors():
    password = "VOkJxbRl1RmTxUk/WvJxBt"
    request = bytes.fromhex(
        "000100582112a442b7e7a701bc34d686fa87dfae802200105354554e207465737420636c69656e74"
        "002400046e0001ff80290008932ff9b151263b36000600096576746a3a68367659202020"
        "000800149aeaa70cbfd8cb56781ef2b5b2d3f249c1b571a280280004e57a3bcf")
    response = bytes.fromhex(
        "0101003c2112a442b7e7a701bc34d686fa87dfae8022000b7465737420766563746f7220"
        "002000080001a147e112a643000800142b91f599fd9e90c38c7489f92af9ba53f06be7d7"
        "80280004c07d4c96")
    assert vorn_stun.verify(request, password)
    assert vorn_stun.verify(response, password)
    assert not vorn_stun.verify(request, password[:-1] + "u")
    assert vorn_stun._xor_mapped("192.0.2.1", 32853) == bytes.fromhex("0001a147e112a643")
    # What we encode verifies, and its fingerprint is the CRC the RFC defines.
    transaction = bytes.fromhex("b7e7a701bc34d686fa87dfae")
    ours = vorn_stun.encode(vorn_stun.BINDING_SUCCESS, transaction,
                            [(vorn_stun.XOR_MAPPED_ADDRESS, vorn_stun._xor_mapped("192.0.2.1", 32853))], password)
    assert vorn_stun.verify(ours, password)
    assert struct.unpack("!I", ours[-4:])[0] == (zlib.crc32(ours[:-8]) ^ 0x5354554E) & 0xFFFFFFFF


@pytest.fixture(scope="module")
def probe_emulator():
    with EmulatorProcess(env=PROBE_ENV) as emu:
        yield emu


def exchange(emu, username, password, timeout=5.0):
    host, port = emu.addresses["vornStun"].split(":")
    transaction, request = binding_request(username, password)
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
        sock.settimeout(timeout)
        sock.sendto(request, (host, int(port)))
        try:
            reply, _ = sock.recvfrom(512)
        except socket.timeout:
            return transaction, None
    return transaction, reply


def test_stun_ok_answers_with_a_verified_success(probe_emulator):
    probe_emulator.control("DELETE", "/vorn/scenario")
    password = PROBE_ENV["VORN_EDGE_PROBE_PASSWORD_PREFIX"] + UFRAG
    transaction, reply = exchange(probe_emulator, "tp-" + UFRAG + "-ts", password)
    assert reply is not None
    assert struct.unpack_from("!H", reply, 0)[0] == vorn_stun.BINDING_SUCCESS
    assert reply[8:20] == transaction
    assert vorn_stun.verify(reply, password)


def test_stun_silent_and_unverified_requests_get_nothing(probe_emulator):
    before = probe_emulator.control("GET", "/vorn/stun")["requests"]
    probe_emulator.control("PUT", "/vorn/scenario", {"stun": "silent"})
    password = PROBE_ENV["VORN_EDGE_PROBE_PASSWORD_PREFIX"] + UFRAG
    assert exchange(probe_emulator, "tp-" + UFRAG + "-ts", password, timeout=1.0)[1] is None
    probe_emulator.control("DELETE", "/vorn/scenario")
    assert exchange(probe_emulator, "tp-" + UFRAG + "-ts", "wrong key", timeout=1.0)[1] is None
    assert exchange(probe_emulator, "other-" + UFRAG, password, timeout=1.0)[1] is None
    assert probe_emulator.control("GET", "/vorn/stun")["requests"] == before + 1
