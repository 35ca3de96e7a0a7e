"""The emulator's answerers that send a complete answer (cloud rendering, the Vorn edge) wait for their ICE
gathering: it must not wait for a port-mapping search that a loopback-only machine never answers."""
import gi
import pytest

gi.require_version("Gst", "1.0")
from gi.repository import Gst  # noqa: E402

from orvo_emulator import vorn_edge_media  # noqa: E402
from orvo_emulator import loopback_webrtcbin  # noqa: E402
from orvo_emulator.loopback_webrtcbin import make_loopback_webrtcbin  # noqa: E402

Gst.init(None)
# Held to the end, as the answerers hold theirs: their ICE agents' wrappers outlive them otherwise.
_HELD = []


def cloud_rendering_agent():
    pipeline = Gst.Pipeline.new("answerer")
    _HELD.append(pipeline)
    make_loopback_webrtcbin(pipeline)
    return loopback_webrtcbin._KEEP_ALIVE[-1]


def vorn_edge_agent():
    session = vorn_edge_media.EdgeSession("s1", "EMU0004", {})
    _HELD.append(session)
    session._restrict_ice()
    return session.agent


@pytest.mark.parametrize("agent_of", [cloud_rendering_agent, vorn_edge_agent], ids=["cloud rendering", "vorn edge"])
def test_answerer_gathers_without_a_port_mapping_search(agent_of):
    agent = agent_of()
    assert agent.get_property("upnp") is False, "the ICE agent would search for a port mapping (UPnP) first"
