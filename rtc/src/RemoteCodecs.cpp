/*
 * Copies the codecs of the remote description into webrtcbin's transceivers that have no codec
 * preferences yet. The current remote description is used, or the pending one if there is none,
 * and each transceiver is matched to its media section by m-line index.
 */
#include "RemoteCodecs.h"

#define GST_USE_UNSTABLE_API

#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <cstdlib>
#include <cstring>

namespace rtc {

namespace {

// Returns caps the caller must release, one structure per usable payload type in the section's
// order, and possibly empty.
GstCaps* codecsOf(const GstSDPMedia* media) {
  GstCaps* all = gst_caps_new_empty();
  for (guint i = 0; i < gst_sdp_media_formats_len(media); ++i) {
    const int payload = std::atoi(gst_sdp_media_get_format(media, i));
    GstCaps* caps = gst_sdp_media_get_caps_from_media(media, payload);
    if (!caps) continue;
    GstStructure* s = gst_caps_get_structure(caps, 0);
    const gchar* name = gst_structure_get_string(s, "encoding-name");
    const bool helper = name && (g_ascii_strcasecmp(name, "RTX") == 0 || g_ascii_strcasecmp(name, "RED") == 0 ||
                                 g_ascii_strcasecmp(name, "ULPFEC") == 0);
    if (!helper) {
      // The SDP helper names its structure application/x-unknown, which would not match RTP caps.
      gst_structure_set_name(s, "application/x-rtp");
      // Appending takes ownership of caps, so only the other branch releases them.
      gst_caps_append(all, caps);
    } else {
      gst_caps_unref(caps);
    }
  }
  return all;
}

}  // namespace

void adoptRemoteCodecs(GstElement* webrtc) {
  GstWebRTCSessionDescription* remote = nullptr;
  g_object_get(webrtc, "current-remote-description", &remote, nullptr);
  if (!remote) g_object_get(webrtc, "pending-remote-description", &remote, nullptr);
  if (!remote) return;
  GArray* transceivers = nullptr;
  g_signal_emit_by_name(webrtc, "get-transceivers", &transceivers);
  for (guint i = 0; transceivers && i < transceivers->len; ++i) {
    GstWebRTCRTPTransceiver* transceiver = g_array_index(transceivers, GstWebRTCRTPTransceiver*, i);
    GstCaps* preferences = nullptr;
    // A transceiver without an m-line keeps a huge index and fails the range check below.
    guint mline = G_MAXUINT;
    g_object_get(transceiver, "codec-preferences", &preferences, "mlineindex", &mline, nullptr);
    if (preferences) {
      gst_caps_unref(preferences);
      continue;
    }
    if (mline >= gst_sdp_message_medias_len(remote->sdp)) continue;
    const GstSDPMedia* media = gst_sdp_message_get_media(remote->sdp, mline);
    const gchar* kind = gst_sdp_media_get_media(media);
    if (!kind || (std::strcmp(kind, "audio") != 0 && std::strcmp(kind, "video") != 0)) continue;
    GstCaps* codecs = codecsOf(media);
    // Empty caps would allow no codec at all, so the property is then left unset.
    if (!gst_caps_is_empty(codecs)) g_object_set(transceiver, "codec-preferences", codecs, nullptr);
    gst_caps_unref(codecs);
  }
  if (transceivers) g_array_unref(transceivers);
  gst_webrtc_session_description_free(remote);
}

}  // namespace rtc
