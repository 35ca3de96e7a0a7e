"""Enum values the media processes' streaming threads compare against, read once here on import (the
main thread): PyGObject builds an enum's members on first use, and a first use from two threads at once
can find a member missing."""
import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstWebRTC", "1.0")
from gi.repository import Gst, GstWebRTC  # noqa: E402

GATHERING_COMPLETE = GstWebRTC.WebRTCICEGatheringState.COMPLETE
CHANNEL_OPEN = GstWebRTC.WebRTCDataChannelState.OPEN
CONNECTED = GstWebRTC.WebRTCPeerConnectionState.CONNECTED
SRC = Gst.PadDirection.SRC
PROBE_OK = Gst.PadProbeReturn.OK
PROBE_BUFFER = Gst.PadProbeType.BUFFER
BUS_DROP = Gst.BusSyncReply.DROP
