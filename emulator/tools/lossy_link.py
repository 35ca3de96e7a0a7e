"""A lossy, delaying UDP link between two peers on 127.0.0.1, for tests and benchmarks.

    /usr/bin/python3 lossy_link.py

Each real endpoint (a port a peer's ICE candidate names) gets a relay port of
its own; the other peer is given the relay port instead. A datagram reaching
the relay port of X from Y leaves the relay port of Y towards X, so each peer
sees the other only through the relay. Endpoints the relay has not been told
about (peer-reflexive sources) get a relay port on first sight, on the side
opposite the port they sent to.

JSON lines on stdin, each answered by {"event": "reply", "seq": ..., "ok": ...}:
    {"cmd": "endpoint", "side": "a"|"b", "port": P}   -> "port": relay port standing for P
    {"cmd": "shape", "to": "a"|"b"|"both", "loss": 5.0, "delayMs": 50, "burst": 1}
        loss in percent of datagrams on average; burst: datagrams lost together per loss
    {"cmd": "blackout", "seconds": N}                 every datagram both ways dropped for N s
    {"cmd": "dropStun", "to": "a"|"b", "class": "request"|"response", "seconds": N}
        every STUN binding request (or success response) towards that side dropped for N s
    {"cmd": "counts"}   -> "a"/"b": {"forwarded", "dropped", "payloadTypes", "droppedPayloadTypes",
                                 "droppedPadding"} of the datagrams towards that side
        payloadTypes: forwarded RTP packets by payload type (their headers are in the clear under SRTP);
        droppedPayloadTypes: dropped RTP packets by payload type, those of padding alone apart in droppedPadding
    {"cmd": "stop"} or the end of stdin ends it.
Prints {"event": "ready"} first.
"""
import asyncio
import json
import random
import sys

SIDES = ("a", "b")
STUN_CLASSES = {"request": 0, "response": 2}
STUN_MAGIC_COOKIE = b"\x21\x12\xa4\x42"


def stun_class(data):
    """The class of a STUN binding message (0 request, 2 success response), or None."""
    if len(data) < 20 or data[0] >> 6 != 0 or data[4:8] != STUN_MAGIC_COOKIE:
        return None
    kind = (data[0] << 8) | data[1]
    if kind & 0x3EEF != 0x0001:  # the method bits: binding
        return None
    return ((kind >> 7) & 2) | ((kind >> 4) & 1)


def emit(event):
    sys.stdout.write(json.dumps(event) + "\n")
    sys.stdout.flush()


class Shape:
    def __init__(self):
        self.loss = 0.0
        self.delay = 0.0
        self.burst = 1
        self.burst_left = 0
        self.forwarded = 0
        self.dropped = 0
        self.payload_types = {}
        self.stun_drops = {}  # STUN class -> loop time until which it is dropped
        self.dropped_payload_types = {}
        self.dropped_padding = {}

    def drops(self, rng):
        if self.burst_left > 0:
            self.burst_left -= 1
            return True
        # A loss event takes `burst` datagrams, so events come burst times rarer.
        if self.loss > 0 and rng.random() * 100.0 * self.burst < self.loss:
            self.burst_left = self.burst - 1
            return True
        return False


class Port(asyncio.DatagramProtocol):
    """The relay's socket standing for one real endpoint."""

    def __init__(self, link, side, real_port):
        self.link = link
        self.side = side
        self.real_port = real_port
        self.transport = None

    def connection_made(self, transport):
        self.transport = transport

    def datagram_received(self, data, source):
        self.link.forward(self, data, source)

    def error_received(self, exc):
        pass


class Link:
    def __init__(self):
        self.loop = asyncio.get_running_loop()
        self.rng = random.Random()
        self.shapes = {side: Shape() for side in SIDES}
        self.ports = {}  # real port -> Port
        self.blackout_until = 0.0

    async def endpoint(self, side, real_port):
        port = self.ports.get(real_port)
        if port is None:
            _, port = await self.loop.create_datagram_endpoint(
                lambda: Port(self, side, real_port), local_addr=("127.0.0.1", 0))
            self.ports[real_port] = port
        return port.transport.get_extra_info("sockname")[1]

    def forward(self, to_port, data, source):
        if source[0] != "127.0.0.1":
            return
        sender = self.ports.get(source[1])
        if sender is None:
            other = "b" if to_port.side == "a" else "a"
            asyncio.ensure_future(self.learn(other, source[1], to_port, data))
            return
        self.shape_and_send(sender, to_port, data)

    async def learn(self, side, real_port, to_port, data):
        await self.endpoint(side, real_port)
        self.shape_and_send(self.ports[real_port], to_port, data)

    def shape_and_send(self, sender, to_port, data):
        shape = self.shapes[to_port.side]
        # RTP (version 2, not an RTCP packet type 200-207); STUN and DTLS start otherwise.
        rtp = len(data) >= 12 and data[0] >> 6 == 2 and not 200 <= data[1] <= 207
        pt = data[1] & 0x7F if rtp else None
        now = self.loop.time()
        if now < self.blackout_until or now < shape.stun_drops.get(stun_class(data), 0) or shape.drops(self.rng):
            shape.dropped += 1
            if rtp:
                # The padding bit: under SRTP a media packet never sets it (the
                # cipher needs none), a packet of padding alone does.
                counts = shape.dropped_padding if data[0] & 0x20 else shape.dropped_payload_types
                counts[pt] = counts.get(pt, 0) + 1
            return
        shape.forwarded += 1
        if rtp:
            shape.payload_types[pt] = shape.payload_types.get(pt, 0) + 1
        target = ("127.0.0.1", to_port.real_port)
        if shape.delay > 0:
            self.loop.call_later(shape.delay, sender.transport.sendto, data, target)
        else:
            sender.transport.sendto(data, target)

    def set_shape(self, to, command):
        for side in SIDES if to == "both" else (to,):
            shape = self.shapes[side]
            shape.loss = max(0.0, min(100.0, float(command.get("loss", shape.loss))))
            shape.delay = max(0.0, float(command.get("delayMs", shape.delay * 1000.0))) / 1000.0
            shape.burst = max(1, int(command.get("burst", shape.burst)))
            shape.burst_left = 0

    def counts(self):
        return {side: {"forwarded": s.forwarded, "dropped": s.dropped,
                       "payloadTypes": {str(pt): n for pt, n in s.payload_types.items()},
                       "droppedPayloadTypes": {str(pt): n for pt, n in s.dropped_payload_types.items()},
                       "droppedPadding": {str(pt): n for pt, n in s.dropped_padding.items()}}
                for side, s in self.shapes.items()}


async def run(link, command):
    name = command.get("cmd")
    if name == "endpoint":
        side, port = command.get("side"), command.get("port")
        if side not in SIDES or not isinstance(port, int) or not 0 < port < 65536:
            raise ValueError("endpoint wants side a or b and a port")
        return {"port": await link.endpoint(side, port)}
    if name == "shape":
        to = command.get("to", "both")
        if to not in SIDES + ("both",):
            raise ValueError("shape wants to a, b or both")
        link.set_shape(to, command)
        return {}
    if name == "blackout":
        link.blackout_until = link.loop.time() + max(0.0, float(command.get("seconds", 0)))
        return {}
    if name == "dropStun":
        to, kind = command.get("to"), command.get("class")
        if to not in SIDES or kind not in STUN_CLASSES:
            raise ValueError("dropStun wants to a or b and class request or response")
        link.shapes[to].stun_drops[STUN_CLASSES[kind]] = link.loop.time() + max(0.0, float(command.get("seconds", 0)))
        return {}
    if name == "counts":
        return link.counts()
    raise ValueError("unknown command %r" % name)


async def main():
    link = Link()
    reader = asyncio.StreamReader(limit=1024 * 1024)
    await link.loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    emit({"event": "ready"})
    while True:
        line = await reader.readline()
        if not line:
            break
        try:
            command = json.loads(line)
        except ValueError:
            continue
        if not isinstance(command, dict):
            continue
        if command.get("cmd") == "stop":
            break
        reply = {"event": "reply", "seq": command.get("seq"), "ok": True}
        try:
            reply.update(await run(link, command))
        except (ValueError, TypeError, OSError) as error:
            reply.update(ok=False, error=str(error))
        emit(reply)


if __name__ == "__main__":
    asyncio.run(main())
