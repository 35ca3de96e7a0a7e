"""The edge's side of the weak-network protocol "__rtc_weak_v1" for one session.

The leg asks the edge ("sfu") to monitor; the edge then sends an evidence sample every second on the
"vorn-weak-evidence" channel: what it took from the phone's encoder and forwarded on the tier the leg
receives (counted on the media path) and what the leg reported back. The network between edge and leg is an
`identity` element per tier whose drop probability the `lossy` command sets. The leg's NACKs are its loss
reports (its receiver reports carry no blocks for these streams in this loop), and the share lost in an
interval is what the tier's send sequence missed, unless a receiver report gives it. A probe of the big
path passes while that path drops nothing. Trials are always ready; a transition answers "fresh_ready"
once the new tier's packets flow.
"""
import json
import time

from gi.repository import GLib, Gst

from .gst_states import PROBE_BUFFER as _PROBE_BUFFER, PROBE_OK as _PROBE_OK

EVIDENCE_PERIOD_MS = 1000
PROBE_TIME_MS = 200
PROBE_VALID_MS = 3000
PROFILE_VERSION = 1
TYPE = "__rtc_weak_v1"


def _compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


class TierCounts:
    """What one video tier carried: packets and bytes off its payloader, frames off its encoder."""

    def __init__(self, ssrc):
        self.ssrc = ssrc
        self.packets = 0
        self.bytes = 0
        self.frames = 0
        self.last_packet = 0.0
        self.lost = None        # (lost, sent) of the send sequence at the last sample
        self.loss_reports = 0   # NACKs the leg sent for this tier
        self.loss_at = None     # when the last one came
        self.fraction = None    # share lost in the last interval, 0..1
        self.rtt_ms = None


class WeakEdge:
    def __init__(self, session, emit):
        self.session = session
        self.emit = emit          # journals an edge event
        self.tiers = {}           # tier -> TierCounts
        self.nets = {}            # tier -> identity element (the network to the leg)
        self.monitoring = False
        self.nonce = ""
        self.generation = 0
        self.peer = ""            # the leg's sender id
        self.sequence = 0
        self.timer = 0
        self.fresh_wanted = None  # (id, track) of a transition waiting for its packets

    # --- media path ----------------------------------------------------------------------------
    def attach(self, tier, ssrc, encoder, payloader, net, loss):
        counts = TierCounts(ssrc)
        self.tiers[tier] = counts
        self.nets[tier] = net
        net.set_property("drop-probability", float(loss))
        encoder.get_static_pad("src").add_probe(_PROBE_BUFFER, self._frame, counts)
        payloader.get_static_pad("src").add_probe(_PROBE_BUFFER, self._packet, (tier, counts))

    @staticmethod
    def _frame(_pad, _info, counts):
        counts.frames += 1
        return _PROBE_OK

    def _packet(self, _pad, info, data):
        tier, counts = data
        counts.packets += 1
        counts.bytes += info.get_buffer().get_size()
        counts.last_packet = time.monotonic()
        wanted = self.fresh_wanted
        if wanted is not None and wanted[1] == tier:
            self.fresh_wanted = None
            GLib.idle_add(self._reply, "fresh_ready", {"id": wanted[0], "track": tier})
        return _PROBE_OK

    def set_loss(self, tier, probability):
        net = self.nets.get(tier)
        if net is None:
            return False
        net.set_property("drop-probability", max(0.0, min(1.0, float(probability))))
        return True

    def _lossy(self, tier):
        net = self.nets.get(tier)
        return net is not None and net.get_property("drop-probability") > 0

    # --- the leg's messages --------------------------------------------------------------------
    def handle(self, sender, message):
        """One "__rtc_weak_v1" object the leg sent to "sfu"."""
        op = message.get("op")
        if op == "monitor":
            if message.get("enabled") is True:
                self.peer = sender
                self.nonce = str(message.get("nonce", ""))
                self.generation = message.get("generation", 0)
                self.monitoring = True
                if not self.timer:
                    self.timer = GLib.timeout_add(EVIDENCE_PERIOD_MS, self._evidence)
            else:
                self.monitoring = False
            return
        if not self.monitoring or message.get("nonce") != self.nonce or message.get("generation") != self.generation:
            return
        if op == "probe":
            verdict = "failed" if self._lossy("big") else "passed"
            result = {"id": message.get("id"), "verdict": verdict, "valid_for_ms": PROBE_VALID_MS,
                      "profile_version": PROFILE_VERSION}
            GLib.timeout_add(PROBE_TIME_MS, self._reply, "probe_result", {"result": result})
        elif op == "trial":
            self._reply("trial_ready", {"id": message.get("id")})
        elif op == "transition":
            track = str(message.get("track", ""))
            if track in self.tiers:
                self.session.set_active(track, True)
                self.fresh_wanted = (message.get("id"), track)

    def _reply(self, op, fields):
        if self.monitoring:
            payload = dict(fields, type=TYPE, op=op, nonce=self.nonce, generation=self.generation)
            self.session.send(self._frame_text(payload))
        return False

    def _frame_text(self, payload):
        return _compact({"kind": "user", "from": "sfu", "to": self.peer, "mid": "sfu-%d" % time.monotonic_ns(),
                         "ts": int(time.time() * 1000), "payload": payload})

    # --- evidence ------------------------------------------------------------------------------
    def _evidence(self):
        if self.session.closed:
            self.timer = 0
            return False
        if not self.monitoring:
            return True
        track = next((t for t in ("big", "weak") if t in self.tiers and self.session.is_active(t)), None)
        if track is None:
            return True
        promise = Gst.Promise.new_with_change_func(self._on_stats, track)
        self.session.webrtc.emit("get-stats", None, promise)
        return True

    def _on_stats(self, promise, track):
        GLib.idle_add(self._digest, promise, track)

    def _digest(self, promise, track):
        reply = promise.get_reply()
        if reply is not None:
            reports = []
            reply.foreach(lambda _field, value: reports.append(value) or True)
            for stats in reports:
                if isinstance(stats, Gst.Structure) and stats.get_name() == "outbound-rtp":
                    self._note_sender(stats)
            for stats in reports:
                if isinstance(stats, Gst.Structure) and stats.get_name() == "remote-inbound-rtp":
                    self._note_receiver_report(stats)
        if self.monitoring and not self.session.closed:
            self._send_evidence(track)
        return False

    def _counts_of(self, stats):
        ok, ssrc = stats.get_uint("ssrc")
        return next((c for c in self.tiers.values() if ok and c.ssrc == ssrc), None)

    def _note_sender(self, stats):
        """The leg's NACKs are its loss reports; the share lost is what the send sequence missed."""
        counts = self._counts_of(stats)
        source = stats.get_value("gst-rtpsource-stats") if stats.has_field("gst-rtpsource-stats") else None
        if counts is None or not isinstance(source, Gst.Structure):
            return
        ok, nacks = source.get_uint("recv-nack-count")
        if ok:
            if nacks > counts.loss_reports:
                counts.loss_at = time.monotonic()
            counts.loss_reports = nacks
        ok_lost, lost = source.get_int("packets-lost")
        ok_sent, sent = source.get_uint64("packets-sent")
        if ok_lost and ok_sent:
            if counts.lost is not None:
                lost_now, sent_now = max(0, lost - counts.lost[0]), max(0, sent - counts.lost[1])
                counts.fraction = lost_now / (lost_now + sent_now) if lost_now + sent_now else 0.0
            counts.lost = (lost, sent)

    def _note_receiver_report(self, stats):
        counts = self._counts_of(stats)
        if counts is None:
            return
        ok, lost = stats.get_int64("packets-lost")
        ok_fraction, fraction = stats.get_double("fraction-lost")
        if ok and lost >= 0 and ok_fraction:
            counts.fraction = fraction
        ok, rtt = stats.get_double("round-trip-time")
        if ok and rtt > 0:
            counts.rtt_ms = int(rtt * 1000)

    def _send_evidence(self, track):
        counts = self.tiers[track]
        now = time.monotonic()
        self.sequence += 1
        loss_bp = None if counts.fraction is None else int(round(counts.fraction * 10000))
        sample = {
            "sequence": self.sequence, "source_id": "src-" + self.session.pad_code, "track": track,
            "weak_available": "weak" in self.tiers, "recovery_check": True,
            "source_packets": counts.packets, "source_bytes": counts.bytes, "source_frames": counts.frames,
            "source_age_ms": int((now - counts.last_packet) * 1000) if counts.last_packet else None,
            "forwarded_packets": counts.packets, "forwarded_bytes": counts.bytes,
            "source_loss_bp": 0, "loss_bp": loss_bp, "loss_reports": counts.loss_reports,
            "loss_age_ms": int((now - counts.loss_at) * 1000) if counts.loss_at else None,
            "local_drops": 0, "rtt_ms": counts.rtt_ms or 1, "copies": 1,
            "profile": {"version": PROFILE_VERSION, "video_bitrate_bps": 2_000_000, "audio_bitrate_bps": 32_000,
                        "fps": 30},
        }
        payload = {"type": TYPE, "op": "evidence", "nonce": self.nonce, "generation": self.generation,
                   "sample": sample}
        if self.session.send(self._frame_text(payload), label="vorn-weak-evidence"):
            self.emit({"event": "evidence", "session": self.session.id, "track": track, "sequence": self.sequence})
