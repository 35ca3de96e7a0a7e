"""The service's side of the Vorn media edge over stand-in media processes: how sessions are spread over
processes, what reaches a process when a session ends or its answer does not come, and when a process
ends."""
import asyncio
import json
import os
import sys
import tempfile

import pytest

from orvo_emulator import vorn_edge

# A media process that answers every offer except a room named MUTE's, ends a room named GONE's session by
# itself right after its answer (as on a peer that never comes), and writes down each command.
STAND_IN = r"""
import json, os, sys
log = open(os.path.join(sys.argv[1], "commands-%d" % os.getpid()), "a", buffering=1)
def say(event):
    sys.stdout.write(json.dumps(event) + "\n")
    sys.stdout.flush()
for line in sys.stdin:
    command = json.loads(line)
    log.write(line)
    if command.get("cmd") == "offer" and command.get("padCode") != "MUTE":
        say({"event": "answer", "session": command["session"], "sdp": "v=0"})
        if command.get("padCode") == "GONE":
            say({"event": "closed", "session": command["session"], "reason": "idle"})
    if command.get("cmd") == "quit":
        break
"""


class Journal:
    def record(self, *_args, **_fields):
        pass


def edge_telling(ended):
    """An edge whose ended sessions are written down in `ended`."""
    edge = vorn_edge.VornEdge(Journal())
    edge.ended = ended.append
    return edge


def commands(folder):
    """Per stand-in process, the commands it got."""
    out = []
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name)) as log:
            out.append([json.loads(line) for line in log])
    return out


async def until(predicate, timeout=10.0):
    deadline = asyncio.get_running_loop().time() + timeout
    while not predicate():
        if asyncio.get_running_loop().time() > deadline:
            return False
        await asyncio.sleep(0.02)
    return True


@pytest.fixture
def stand_in(monkeypatch):
    folder = tempfile.mkdtemp(prefix="orvo-vorn-edge-pool-")
    real = asyncio.create_subprocess_exec

    async def spawn(*_args, **kwargs):
        return await real(sys.executable, "-c", STAND_IN, folder, **kwargs)

    monkeypatch.setattr(vorn_edge.asyncio, "create_subprocess_exec", spawn)
    monkeypatch.setattr(vorn_edge, "SESSIONS_PER_PROCESS", 2)
    monkeypatch.setattr(vorn_edge, "ANSWER_TIMEOUT_S", 0.5)
    return folder


def test_sessions_fill_a_process_before_the_next_one_starts(stand_in):
    async def run():
        edge = vorn_edge.VornEdge(Journal())
        answers = await asyncio.gather(*(edge.answer("s%d" % i, "R%d" % i, "v=0", {}) for i in range(5)))
        assert answers == ["v=0"] * 5
        offers = [[c["session"] for c in log if c["cmd"] == "offer"] for log in commands(stand_in)]
        assert sorted(len(each) for each in offers) == [1, 2, 2], f"five sessions at two a process: {offers}"
        await edge.stop()
    asyncio.run(run())


def test_commands_reach_only_the_process_that_holds_the_session(stand_in):
    async def run():
        edge = vorn_edge.VornEdge(Journal())
        for i in range(3):
            await edge.answer("s%d" % i, "R%d" % i, "v=0", {})
        assert edge.for_room("R2", {"cmd": "send", "text": "hello"})
        edge.close("s2")
        edge.close("s2")  # closed twice: the process hears of it once
        assert not edge.for_room("R2", {"cmd": "send", "text": "late"}), "a closed session takes no command"
        await edge.stop()
        logs = commands(stand_in)
        holders = [log for log in logs if any(c.get("session") == "s2" for c in log)]
        assert len(holders) == 1, f"s2's commands went to {len(holders)} processes: {logs}"
        got = [c["cmd"] for c in holders[0] if c.get("session") == "s2"]
        assert got == ["offer", "send", "close"], f"the holder of s2 got {got}"
    asyncio.run(run())


def test_a_session_whose_answer_does_not_come_is_closed_on_the_edge(stand_in):
    async def run():
        edge = vorn_edge.VornEdge(Journal())
        assert await edge.answer("quiet", "MUTE", "v=0", {}) is None
        await edge.stop()
        got = [c["cmd"] for log in commands(stand_in) for c in log if c.get("session") == "quiet"]
        assert got == ["offer", "close"], f"the edge should stop encoding for a session nobody waits for: {got}"
    asyncio.run(run())


def test_a_create_whose_client_goes_away_closes_its_session(stand_in):
    async def run():
        ended = []
        edge = edge_telling(ended)
        waiting = asyncio.ensure_future(edge.answer("left", "MUTE", "v=0", {}))
        assert await until(lambda: any(c["cmd"] == "offer" for log in commands(stand_in) for c in log))
        waiting.cancel()
        with pytest.raises(asyncio.CancelledError):
            await waiting

        def got():
            return [c["cmd"] for log in commands(stand_in) for c in log if c.get("session") == "left"]
        assert await until(lambda: got() == ["offer", "close"]), \
            f"nobody can delete a session whose create was given up, yet the edge got only {got()}"
        assert ended == ["left"], f"the service should forget it too, it was told of {ended}"
        assert edge.holdings()[0]["sessions"] == [], f"the edge still holds {edge.holdings()}"
        await edge.stop()
    asyncio.run(run())


def test_a_session_the_process_ends_by_itself_is_forgotten(stand_in):
    async def run():
        ended = []
        edge = edge_telling(ended)
        assert await edge.answer("s1", "GONE", "v=0", {}) == "v=0"
        assert await until(lambda: ended == ["s1"]), f"the service was told of {ended}"
        assert not edge.for_room("GONE", {"cmd": "send", "text": "late"}), "an ended session takes no command"
        assert all(not m["sessions"] for m in edge.holdings()), f"the edge still holds {edge.holdings()}"
        await edge.stop()
        got = [c["cmd"] for log in commands(stand_in) for c in log if c.get("session") == "s1"]
        assert got == ["offer"], f"the process ended s1 itself, it needs no close: {got}"
    asyncio.run(run())


@pytest.mark.parametrize("life, grace, sessions, processes_at_end", [
    # one after the other: each process takes two sessions in all, then ends with its last one
    (2, 60.0, 6, 0),
    # a process that is left empty ends after the grace
    (100, 0.2, 3, 0),
])
def test_a_process_ends_when_spent_or_left_empty(stand_in, monkeypatch, life, grace, sessions, processes_at_end):
    monkeypatch.setattr(vorn_edge, "SESSIONS_PER_LIFE", life)
    monkeypatch.setattr(vorn_edge, "EMPTY_GRACE_S", grace)

    async def run():
        edge = vorn_edge.VornEdge(Journal())
        pids = set()
        for i in range(sessions):
            assert await edge.answer("s%d" % i, "R%d" % i, "v=0", {}) == "v=0"
            pids |= {m["pid"] for m in edge.holdings()}
            edge.close("s%d" % i)
        assert len(pids) == -(-sessions // life), f"{sessions} sessions at {life} a process went to {len(pids)}"
        assert await until(lambda: len(edge.holdings()) == processes_at_end), \
            f"{len(edge.holdings())} processes still run, {processes_at_end} should: {edge.holdings()}"
        await edge.stop()
    asyncio.run(run())
