"""The SDP text edits of the cloud-rendering answerer: what the client's offer asks for, and the answer as the
client reads it (each stream's SSRC named with its instance, the gathered candidates spliced in)."""
import re


def offered_h264_payload(offer):
    """The offer's first H.264 payload type with packetization-mode 1 (else its first H.264 one),
    with the profile-level-id offered for it."""
    types = re.findall(r"a=rtpmap:(\d+) H264/90000", offer)
    chosen = next((pt for pt in types if re.search(rf"a=fmtp:{pt} [^\r\n]*packetization-mode=1", offer)),
                  types[0] if types else "96")
    profile = re.search(rf"a=fmtp:{chosen} [^\r\n]*profile-level-id=([0-9a-fA-F]{{6}})", offer)
    return int(chosen), (profile.group(1).lower() if profile else "42e01f")


def offered_payload(offer, encoding):
    """The offer's first payload type of an encoding name ("H265", "opus"), or None."""
    found = re.search(rf"a=rtpmap:(\d+) {encoding}/", offer, re.IGNORECASE)
    return int(found.group(1)) if found else None


def h264_caps_profile(profile_level_id):
    """The encoder profile of an offered profile-level-id: baseline unless constrained (or another idc)."""
    idc, constraints = int(profile_level_id[0:2], 16), int(profile_level_id[2:4], 16)
    if idc == 0x42:
        return "constrained-baseline" if constraints & 0x40 else "baseline"
    return {0x4D: "main", 0x64: "high"}.get(idc, "constrained-baseline")


def splice_candidates(sdp, candidates):
    """Adds gathered candidates to their m-sections: the client does not trickle."""
    lines = sdp.replace("\r\n", "\n").split("\n")
    out, mline = [], -1
    for line in lines:
        if line.startswith("m="):
            if mline >= 0:
                out.extend("a=" + c for m, c in candidates if m == mline)
            mline += 1
        if line:
            out.append(line)
    out.extend("a=" + c for m, c in candidates if m == mline)
    return "\r\n".join(out) + "\r\n"


def foreign_ice_credentials(sdp):
    """The answer with ICE credentials that the answerer does not hold: every check the client makes
    is refused, so its ICE fails at once."""
    sdp = re.sub(r"a=ice-ufrag:[^\r\n]*", "a=ice-ufrag:nobodyhere", sdp)
    return re.sub(r"a=ice-pwd:[^\r\n]*", "a=ice-pwd:nobodyholdsthispassword0", sdp)


def label_ssrcs(sdp, ssrcs):
    """Names each video m-section's SSRC and its instance: the client binds streams by these lines."""
    out, video_index = [], -1

    def close_section():
        if 0 <= video_index < len(ssrcs):
            ssrc, instance = ssrcs[video_index]
            out.extend([f"a=ssrc:{ssrc} cname:velk-{instance}", f"a=ssrc:{ssrc} msid:{instance} video",
                        f"a=ssrc:{ssrc} label:{instance}"])

    video = False
    for line in sdp.split("\r\n"):
        if not line:
            continue
        if line.startswith("m="):
            close_section()
            video = line.startswith("m=video")
            # m-sections after a non-video one carry no stream of ours
            video_index = video_index + 1 if video and video_index < len(ssrcs) else len(ssrcs)
        # The audio section keeps its SSRC: the client binds the tone's packets to it by that line.
        if not (video and line.startswith("a=ssrc:")):
            out.append(line)
    close_section()
    return "\r\n".join(out) + "\r\n"
