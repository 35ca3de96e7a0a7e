"""What a cloud-rendering phone sends for a client's stream profile, asked at access ("streamProfile") or later
by a "res_mode" message: as a phone does, never more than its own screen size and rate, scaled down to fit the
asked box keeping the picture's proportions (an unset side follows the picture), at a bitrate inside the asked
range. A "res_mode" names only what it changes; the rest of the profile stays."""

# What a "res_mode" may ask; beyond it a phone refuses the message.
RES_MODE_LIMITS = {"fps": (1, 60), "video_width": (0, 8192), "video_height": (0, 8192),
                   "min_bitrate": (1, 100000), "max_bitrate": (1, 100000)}


def _asked(profile, key):
    value = profile.get(key) if isinstance(profile, dict) else None
    return value if isinstance(value, int) and not isinstance(value, bool) and value > 0 else 0


def stream_shape(profile, size, fps):
    """(width, height, fps) a phone of that screen size and rate sends for a stream profile."""
    width, height = size
    asked_width, asked_height = _asked(profile, "video_width"), _asked(profile, "video_height")
    scales = [s for s in (asked_width / width if asked_width else 0, asked_height / height if asked_height else 0) if s]
    scale = min(scales + [1.0])
    even = lambda v: max(2, int(round(v * scale / 2)) * 2)  # noqa: E731 - I420 wants even sides
    asked_fps = _asked(profile, "fps")
    return (even(width), even(height), min(fps, asked_fps) if asked_fps else fps)


def stream_bitrate(profile, width, height):
    """Kbit/s: the phone's own for the picture's area, kept inside the asked min..max when both are asked."""
    own = 400 if width * height <= 320 * 240 else 2500
    low, high = _asked(profile, "min_bitrate"), _asked(profile, "max_bitrate")
    return min(max(own, low), high) if low and high and low <= high else own


def res_mode_change(data):
    """(the profile fields a "res_mode" message sets, None), or (None, why the message is refused)."""
    if not isinstance(data, dict):
        return None, "the message is not an object"
    change = {}
    for key, (low, high) in RES_MODE_LIMITS.items():
        if key not in data:
            continue
        value = data[key]
        if not isinstance(value, int) or isinstance(value, bool) or not low <= value <= high:
            return None, "%s %s is not a whole number from %d to %d" % (key, repr(value)[:40], low, high)
        change[key] = value
    if ("min_bitrate" in change) != ("max_bitrate" in change):
        return None, "a bitrate range needs both min_bitrate and max_bitrate"
    if change.get("min_bitrate", 0) > change.get("max_bitrate", 0):
        return None, "min_bitrate %d is above max_bitrate %d" % (change["min_bitrate"], change["max_bitrate"])
    return change, None
