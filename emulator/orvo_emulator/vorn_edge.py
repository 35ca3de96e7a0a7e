"""The service's side of the Vorn media edge: `vorn_edge_media` processes that answer the sessions, started
on the first real offer, and what the control API asks of a room's latest session.

A media process holds up to SESSIONS_PER_PROCESS sessions; a new session goes to the process with the
fewest, and another process starts when all are full, so one process's main loop and encoders do not fall
behind with many previews at once. A process takes SESSIONS_PER_LIFE sessions in all and then none more:
it ends with its last one (what a closed session leaves behind in it stays bounded), and a process that
holds no session for EMPTY_GRACE_S ends as well. A session ends when it is deleted, when its create's
client goes away before the answer, when no answer comes in ANSWER_TIMEOUT_S, and when the media process
ends it (its peer never came or has gone, a fault); the service then forgets it (`ended`).

Every edge event is journalled as kind "vornEdge" (service "vorn") with the room as `padCode`: the control
frames the leg sends ("message", with `label` and `text`), channel and connection states, and the media the
leg sends ("track": `media` (video, audio), `width`, `height`, `frames`, `fps`), "incoming" (a stream began),
and each weak-network evidence sample sent ("evidence": `track`, `sequence`).
"""
import asyncio
import json
import logging
import os
import sys

from .child_process import end_child

log = logging.getLogger("emulator.vorn_edge")

ANSWER_TIMEOUT_S = 10
SESSIONS_PER_PROCESS = int(os.environ.get("ORVO_VORN_EDGE_SESSIONS_PER_PROCESS", "12"))
SESSIONS_PER_LIFE = int(os.environ.get("ORVO_VORN_EDGE_SESSIONS_PER_LIFE", "36"))
EMPTY_GRACE_S = 10.0


class _MediaProcess:
    """One `vorn_edge_media` child and the sessions it holds."""

    def __init__(self):
        self.process = None
        self.reader = None
        self.sessions = set()
        self.taken = 0          # sessions placed here in all
        self.leaving = False    # takes no more sessions; quits when it holds none

    def running(self):
        return self.process is not None and self.process.returncode is None

    def open_to_more(self):
        return self.running() and not self.leaving and len(self.sessions) < SESSIONS_PER_PROCESS

    def command(self, cmd):
        if not self.running() or self.process.stdin is None:
            return False
        self.process.stdin.write((json.dumps(cmd) + "\n").encode())
        return True


class VornEdge:
    def __init__(self, journal):
        self.journal = journal
        self.media = []        # _MediaProcess, in start order
        self.waiting = {}      # session id -> future of the answer
        self.rooms = {}        # session id -> room
        self.latest = {}       # room -> its latest session id
        self.holder = {}       # session id -> the _MediaProcess that holds it
        self._starting = None
        self.reply = None      # (text, room, session) -> the edge's answer to a control frame, or None
        self.relay = None      # media_relay.MediaRelay: rewrites the candidates both ways while it runs
        self.ended = None      # session id -> None: told when a session ends, whoever ends it

    async def _place(self):
        """The running process with room for one more session, started when there is none."""
        while True:
            self.media = [m for m in self.media if m.running() or m.sessions]
            free = min((m for m in self.media if m.open_to_more()), key=lambda m: len(m.sessions), default=None)
            if free is not None:
                return free
            if self._starting is None:
                self._starting = asyncio.get_running_loop().create_task(self._spawn())
            try:
                await asyncio.shield(self._starting)
            finally:
                if self._starting is not None and self._starting.done():
                    self._starting = None

    async def _spawn(self):
        env = dict(os.environ)
        env.setdefault("ORVO_ICE_LOCAL_ADDRESSES", "127.0.0.1")
        root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        env["PYTHONPATH"] = root + os.pathsep + env.get("PYTHONPATH", "")
        python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
        media = _MediaProcess()
        media.process = await asyncio.create_subprocess_exec(
            python, "-m", "orvo_emulator.vorn_edge_media", stdin=asyncio.subprocess.PIPE,
            stdout=asyncio.subprocess.PIPE, env=env, limit=16 * 1024 * 1024)
        media.reader = asyncio.get_running_loop().create_task(self._read(media))
        self.media.append(media)

    def command(self, cmd):
        """Sends a command to the process that holds its session; False when none does."""
        media = self.holder.get(str(cmd.get("session", "")))
        return media is not None and media.command(cmd)

    async def answer(self, session_id, room, offer, options):
        """The edge's answer to a complete offer, or None when it gives none in time."""
        try:
            media = await self._place()
        except asyncio.CancelledError:
            self._forget(session_id)
            raise
        if self.relay is not None:
            offer = await self.relay.rewrite_sdp("client", offer)
        future = asyncio.get_running_loop().create_future()
        self.waiting[session_id] = future
        self.rooms[session_id] = room
        self.latest[room] = session_id
        self.holder[session_id] = media
        media.sessions.add(session_id)
        media.taken += 1
        if media.taken >= SESSIONS_PER_LIFE:
            media.leaving = True
        media.command({"cmd": "offer", "session": session_id, "sdp": offer, "padCode": room, "options": options})
        try:
            answer = await asyncio.wait_for(future, ANSWER_TIMEOUT_S)
        except asyncio.TimeoutError:
            answer = None
        except asyncio.CancelledError:
            # The create's client went away: nobody will ever learn this session's id to delete it.
            self.close(session_id)
            raise
        finally:
            self.waiting.pop(session_id, None)
        if answer is None:
            # The leg gives up on this session: its encoders must not go on beside the next try's.
            self.close(session_id)
            return None
        if self.relay is not None:
            answer = await self.relay.rewrite_sdp("phone", answer)
        return answer

    def close(self, session_id):
        media = self._forget(session_id)
        if media is not None:
            media.command({"cmd": "close", "session": session_id})
            self._leave_if_done(media)

    def _forget(self, session_id):
        """Drops the session here and at the service; the process that held it, if any."""
        room = self.rooms.pop(session_id, None)
        if room is not None and self.latest.get(room) == session_id:
            self.latest.pop(room, None)
        media = self.holder.pop(session_id, None)
        if media is not None:
            media.sessions.discard(session_id)
        if self.ended is not None:
            self.ended(session_id)
        return media

    def _leave_if_done(self, media):
        if media.sessions or not media.running():
            return
        if media.leaving:
            media.command({"cmd": "quit"})
            return
        taken = media.taken

        def still_empty():
            # not when a session came and went meanwhile: its own close looks again
            if not media.sessions and media.taken == taken and media.running() and not media.leaving:
                media.leaving = True
                media.command({"cmd": "quit"})
        asyncio.get_running_loop().call_later(EMPTY_GRACE_S, still_empty)

    def holdings(self):
        """Per running media process: its pid and the sessions it holds."""
        return [{"pid": m.process.pid, "sessions": sorted(m.sessions)} for m in self.media if m.running()]

    def for_room(self, room, cmd):
        """Sends a control command to the room's latest session; False when it has none."""
        session_id = self.latest.get(room)
        if session_id is None:
            return False
        return self.command(dict(cmd, session=session_id))

    async def _read(self, media):
        while True:
            line = await media.process.stdout.readline()
            if not line:
                media.leaving = True
                for session_id in list(media.sessions):
                    future = self.waiting.get(session_id)
                    if future is not None and not future.done():
                        future.set_result(None)
                    self._forget(session_id)
                await media.process.wait()
                return
            try:
                event = json.loads(line)
            except ValueError:
                continue
            session_id = str(event.get("session", ""))
            kind = event.get("event")
            if kind in ("answer", "error"):
                future = self.waiting.get(session_id)
                if future is not None and not future.done():
                    future.set_result(event.get("sdp") if kind == "answer" else None)
                if kind == "error":
                    log.warning("vorn edge session %s: %s", session_id, event.get("text"))
                continue
            if kind == "message" and self.reply is not None:
                answer = self.reply(str(event.get("text", "")), self.rooms.get(session_id), session_id)
                if answer is not None:
                    self.command({"cmd": "send", "session": session_id, "text": answer})  # unless closed meanwhile
            fields = {k: v for k, v in event.items() if k not in ("event", "session", "kind")}
            if "kind" in event:
                fields["media"] = event["kind"]  # "kind" names the journal entry itself
            self.journal.record("vornEdge", "vorn", padCode=self.rooms.get(session_id), session=session_id,
                                event=kind, **fields)
            if kind == "closed" and self.holder.get(session_id) is media:
                # the process ended it by itself (no peer, a fault)
                log.info("vorn edge session %s ended by the edge: %s", session_id, event.get("reason"))
                self._forget(session_id)
                self._leave_if_done(media)

    async def stop(self):
        media, self.media = self.media, []
        await asyncio.gather(*(end_child(m.process, m.reader, lambda m=m: m.command({"cmd": "quit"}), 3)
                               for m in media if m.process is not None))
