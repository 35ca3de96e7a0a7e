/*
 * Turns webrtcbin's session descriptions and promise replies into the layer's own types. read()
 * fetches a description property, maps its type and lets textOf() serialise the SDP, while
 * errorOf() blocks on a promise and reduces its reply to an RtcError. What GLib hands over as a
 * copy is freed here, so callers hold plain values.
 */
#include "GstDescriptions.h"

#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

namespace rtc {

std::string GstDescriptions::textOf(const GstWebRTCSessionDescription* description) {
  if (!description || !description->sdp) return {};
  gchar* text = gst_sdp_message_as_text(description->sdp);
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

RtcError GstDescriptions::errorOf(GstPromise* promise, const char* action) {
  // Blocks until the promise is replied to, interrupted or expired, so it must not run on the
  // thread that has to reply.
  if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED)
    return RtcError::make(RtcError::Type::kInternal, std::string(action) + " got no reply");
  // The reply belongs to the promise and is not freed here.
  const GstStructure* reply = gst_promise_get_reply(promise);
  if (reply && gst_structure_has_field(reply, "error")) {
    GError* error = nullptr;
    gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
    std::string message = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return RtcError::make(RtcError::Type::kInvalidState, std::string(action) + ": " + message);
  }
  return {};
}

std::optional<SessionDescription> GstDescriptions::read(GstElement* webrtc, const char* property) {
  GstWebRTCSessionDescription* desc = nullptr;
  g_object_get(webrtc, property, &desc, nullptr);
  // A property with no description yet gives nullopt, which differs from a description with empty
  // text.
  if (!desc) return std::nullopt;
  SessionDescription result;
  switch (desc->type) {
    case GST_WEBRTC_SDP_TYPE_OFFER: result.type = SdpType::kOffer; break;
    case GST_WEBRTC_SDP_TYPE_PRANSWER: result.type = SdpType::kPrAnswer; break;
    case GST_WEBRTC_SDP_TYPE_ANSWER: result.type = SdpType::kAnswer; break;
    case GST_WEBRTC_SDP_TYPE_ROLLBACK: result.type = SdpType::kRollback; break;
  }
  result.sdp = textOf(desc);
  gst_webrtc_session_description_free(desc);
  return result;
}

}  // namespace rtc
