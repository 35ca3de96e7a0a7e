"""A webrtcbin in its pipeline that gathers on 127.0.0.1 (libnice never gathers loopback by itself)."""
import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstWebRTC", "1.0")
gi.require_version("Nice", "0.1")
from gi.repository import Gst, GstWebRTC, Nice  # noqa: E402

# PyGObject drops one reference too many on objects read through get_property; keeping the
# wrappers alive for the life of the process keeps webrtcbin's ICE object from being freed.
_KEEP_ALIVE = []


def gather_only_on(webrtc, addresses):
    """Has webrtcbin's ICE agent gather on these addresses and look for no port mapping: with UPnP on, each
    agent's gathering completes only when its search times out (200 ms), and an answer that waits for the
    complete gathering waits that long. Returns the agent."""
    ice = webrtc.get_property("ice-agent")
    agent = ice.get_property("agent")
    _KEEP_ALIVE.extend([ice, agent])
    if agent.find_property("upnp") is not None:
        agent.set_property("upnp", False)
    for text in addresses:
        address = Nice.Address.new()
        if address.set_from_string(text):
            agent.add_local_address(address)
    return agent


def make_loopback_webrtcbin(pipeline, name="webrtc"):
    webrtc = Gst.ElementFactory.make("webrtcbin", name)
    webrtc.set_property("bundle-policy", GstWebRTC.WebRTCBundlePolicy.MAX_BUNDLE)
    pipeline.add(webrtc)
    gather_only_on(webrtc, ["127.0.0.1"])
    return webrtc
