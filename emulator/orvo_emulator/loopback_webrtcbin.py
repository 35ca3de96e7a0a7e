"""A webrtcbin in its pipeline that gathers on 127.0.0.1 (libnice never gathers loopback by itself)."""
import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstWebRTC", "1.0")
gi.require_version("Nice", "0.1")
from gi.repository import Gst, GstWebRTC, Nice  # noqa: E402

# PyGObject drops one reference too many on objects read through get_property; keeping the
# wrappers alive for the life of the process keeps webrtcbin's ICE object from being freed.
_KEEP_ALIVE = []


def make_loopback_webrtcbin(pipeline, name="webrtc"):
    webrtc = Gst.ElementFactory.make("webrtcbin", name)
    webrtc.set_property("bundle-policy", GstWebRTC.WebRTCBundlePolicy.MAX_BUNDLE)
    pipeline.add(webrtc)
    ice = webrtc.get_property("ice-agent")
    agent = ice.get_property("agent")
    _KEEP_ALIVE.extend([ice, agent])
    address = Nice.Address()
    address.set_from_string("127.0.0.1")
    agent.add_local_address(address)
    return webrtc
