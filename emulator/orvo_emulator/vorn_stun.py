"""The Vorn edge's STUN responder on 127.0.0.1 (UDP), for the edge round-trip probes.

Binding requests carry USERNAME = user prefix + ufrag + user suffix and MESSAGE-INTEGRITY keyed by
password prefix + ufrag; the three texts are the SDK's own unless the environment names others
(VORN_EDGE_PROBE_USER_PREFIX, _USER_SUFFIX, _PASSWORD_PREFIX), as some tests do. A request
whose integrity checks gets a Binding Success with XOR-MAPPED-ADDRESS, MESSAGE-INTEGRITY and
FINGERPRINT. Scenario member `stun` (PUT /vorn/scenario): "ok" (the default) answers, "silent"
answers nothing. Every verified request is counted (GET /vorn/stun).
"""
import asyncio
import hashlib
import hmac
import os
import struct
import threading
import zlib

MAGIC = 0x2112A442
BINDING_REQUEST = 0x0001
BINDING_SUCCESS = 0x0101
USERNAME = 0x0006
MESSAGE_INTEGRITY = 0x0008
XOR_MAPPED_ADDRESS = 0x0020
FINGERPRINT = 0x8028
FINGERPRINT_XOR = 0x5354554E


def _attributes(message):
    """(type, value, offset of the attribute) in order; None when the framing is broken."""
    out, at = [], 20
    while at + 4 <= len(message):
        kind, length = struct.unpack_from("!HH", message, at)
        if at + 4 + length > len(message):
            return None
        out.append((kind, message[at + 4:at + 4 + length], at))
        at += 4 + length + (-length % 4)
    return out if at == len(message) else None


def _integrity(message, until, password):
    # The length field counts everything up to and including MESSAGE-INTEGRITY.
    head = message[:2] + struct.pack("!H", until + 24 - 20) + message[4:until]
    return hmac.new(password.encode(), head, hashlib.sha1).digest()


def verify(message, password):
    if len(message) < 20 or struct.unpack_from("!I", message, 4)[0] != MAGIC:
        return False
    attributes = _attributes(message)
    if attributes is None:
        return False
    for kind, value, offset in attributes:
        if kind == MESSAGE_INTEGRITY:
            return hmac.compare_digest(value, _integrity(message, offset, password))
    return False


def encode(kind, transaction, attributes, password):
    body = b"".join(struct.pack("!HH", t, len(v)) + v + b"\0" * (-len(v) % 4) for t, v in attributes)
    message = struct.pack("!HHI", kind, len(body), MAGIC) + transaction + body
    message += struct.pack("!HH", MESSAGE_INTEGRITY, 20) + _integrity(message, len(message), password)
    message = message[:2] + struct.pack("!H", len(message) + 8 - 20) + message[4:]
    crc = (zlib.crc32(message) ^ FINGERPRINT_XOR) & 0xFFFFFFFF
    return message + struct.pack("!HHI", FINGERPRINT, 4, crc)


def _xor_mapped(host, port):
    address = bytes(int(part) for part in host.split("."))
    xored = bytes(a ^ b for a, b in zip(address, struct.pack("!I", MAGIC)))
    return struct.pack("!BBH", 0, 1, port ^ (MAGIC >> 16)) + xored


def password_for(username):
    """The integrity key of a request's USERNAME; None when it is not one of ours."""
    prefix = os.environ.get("VORN_EDGE_PROBE_USER_PREFIX") or "vrnprobe"
    suffix = os.environ.get("VORN_EDGE_PROBE_USER_SUFFIX") or "-rtt01"
    password_prefix = os.environ.get("VORN_EDGE_PROBE_PASSWORD_PREFIX") or "vorn-edge-probe/"
    if not (prefix and suffix and password_prefix):
        return None
    if not (username.startswith(prefix) and username.endswith(suffix)) or len(username) <= len(prefix) + len(suffix):
        return None
    return password_prefix + username[len(prefix):len(username) - len(suffix)]


class StunResponder(asyncio.DatagramProtocol):
    def __init__(self, vorn_state):
        self._vorn = vorn_state
        self._lock = threading.Lock()
        self.requests = 0
        self.transport = None

    def connection_made(self, transport):
        self.transport = transport

    def datagram_received(self, data, addr):
        if len(data) < 20 or struct.unpack_from("!H", data, 0)[0] != BINDING_REQUEST:
            return
        attributes = _attributes(data) or []
        username = next((v for t, v, _ in attributes if t == USERNAME), b"").decode("utf-8", "replace")
        password = password_for(username)
        if password is None or not verify(data, password):
            return
        with self._lock:
            self.requests += 1
        if self._vorn.scenario.get("stun", "ok") == "silent":
            return
        reply = encode(BINDING_SUCCESS, data[8:20], [(XOR_MAPPED_ADDRESS, _xor_mapped(addr[0], addr[1]))], password)
        self.transport.sendto(reply, addr)

    def counts(self):
        with self._lock:
            return {"requests": self.requests}


async def start(host, vorn_state):
    loop = asyncio.get_running_loop()
    transport, protocol = await loop.create_datagram_endpoint(lambda: StunResponder(vorn_state),
                                                              local_addr=(host, 0))
    return transport, protocol
