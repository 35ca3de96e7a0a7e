"""The checkable marks the emulator's phones draw into their pictures (capture time, picture number, the
phone's identity, a reference column; see phone-media/CaptureStamp.h), through phone-media's GStreamer element
"orvostamp". The service points GStreamer at it (`plugin_path`); a phone started without it sends plain pictures.
"""
import os
import re

import gi

gi.require_version("Gst", "1.0")
from gi.repository import Gst  # noqa: E402


def plugin_path(phone_media_binary):
    """Where the element is built: beside phone-media."""
    return os.path.join(os.path.dirname(os.path.abspath(phone_media_binary)), "gst-plugins")


def share_plugin(phone_media_binary):
    """Makes the element reachable for the media processes the service starts."""
    path = plugin_path(phone_media_binary)
    if os.path.isdir(path):
        known = os.environ.get("GST_PLUGIN_PATH")
        os.environ["GST_PLUGIN_PATH"] = path + (os.pathsep + known if known else "")


def element(pad_code):
    """A pipeline fragment that stamps I420 pictures for that phone, or nothing when the element is missing."""
    if Gst.ElementFactory.find("orvostamp") is None:
        return ""
    # The code goes into a pipeline description: only harmless characters.
    safe = re.sub(r"[^A-Za-z0-9_-]", "", pad_code or "") or "PHONE"
    return f"orvostamp pad-code={safe} ! "
