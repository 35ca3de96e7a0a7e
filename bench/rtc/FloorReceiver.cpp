/*
 * Answers a WebRTC offer with a webrtcbin pipeline and counts the media that arrives. The
 * constructor builds and starts the pipeline; answer() applies the offer, creates the answer and
 * sets it as the local description, which starts candidate gathering. onCandidate collects the
 * candidates that answer() splices into the text it returns. When media shows up, onPadAdded
 * attaches a decoding chain whose probes raise the counters. Callbacks run on GStreamer's threads,
 * hence the mutex and the atomics.
 */
#include "FloorReceiver.h"

#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>
#include <nice/agent.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "SdpText.h"

namespace rtc::bench {
namespace {

// Emits one action signal and blocks until its promise is answered. Only a call without an input
// description reads a result, which the caller must free.
GstWebRTCSessionDescription* waitDescription(GstElement* webrtc, const char* action, GstWebRTCSessionDescription* in) {
  GstPromise* promise = gst_promise_new();
  if (in) g_signal_emit_by_name(webrtc, action, in, promise);
  else g_signal_emit_by_name(webrtc, action, nullptr, promise);
  gst_promise_wait(promise);
  GstWebRTCSessionDescription* out = nullptr;
  const GstStructure* reply = gst_promise_get_reply(promise);
  if (!in && reply) gst_structure_get(reply, "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &out, nullptr);
  // The reply belongs to the promise, so it has to be read before this; out is a separate copy.
  gst_promise_unref(promise);
  return out;
}
}  // namespace

FloorReceiver::FloorReceiver() {
  gst_init(nullptr, nullptr);
  pipeline_ = gst_pipeline_new("floor");
  webrtc_ = gst_element_factory_make("webrtcbin", nullptr);
  g_object_set(webrtc_, "latency", 20u, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
  gst_bin_add(GST_BIN(pipeline_), webrtc_);
  GstWebRTCICE* ice = nullptr;
  g_object_get(webrtc_, "ice-agent", &ice, nullptr);
  NiceAgent* agent = nullptr;
  g_object_get(ice, "agent", &agent, nullptr);
  NiceAddress address;
  nice_address_init(&address);
  nice_address_set_from_string(&address, "127.0.0.1");
  // With an address given by hand, libnice gathers on that one instead of on the interfaces it
  // would find itself.
  nice_agent_add_local_address(agent, &address);
  g_object_unref(agent);
  gst_object_unref(ice);
  // Both handlers are in place before PLAYING, so no early candidate or pad is missed.
  g_signal_connect(webrtc_, "on-ice-candidate", G_CALLBACK(onCandidate), this);
  g_signal_connect(webrtc_, "pad-added", G_CALLBACK(onPadAdded), this);
  gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

FloorReceiver::~FloorReceiver() {
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  gst_object_unref(pipeline_);
}

void FloorReceiver::onCandidate(GstElement*, unsigned mline, char* text, void* self) {
  auto* floor = static_cast<FloorReceiver*>(self);
  std::lock_guard<std::mutex> lock(floor->candidatesMutex_);
  floor->candidates_.push_back({"", static_cast<int>(mline), text});
}

void FloorReceiver::onPadAdded(GstElement*, void* padPointer, void* selfPointer) {
  auto* pad = static_cast<GstPad*>(padPointer);
  auto* self = static_cast<FloorReceiver*>(selfPointer);
  if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
  // TRUE exposes the depayloader's open input as the bin's own "sink" pad, linked below;
  // sync=false takes frames as soon as they are decoded.
  GstElement* bin = gst_parse_bin_from_description("rtph264depay ! avdec_h264 ! fakesink name=sink sync=false", TRUE, nullptr);
  gst_bin_add(GST_BIN(self->pipeline_), bin);
  GstElement* sink = gst_bin_get_by_name(GST_BIN(bin), "sink");
  GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
  gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_BUFFER,
                    [](GstPad*, GstPadProbeInfo*, gpointer data) {
                      ++static_cast<FloorReceiver*>(data)->frames_;
                      return GST_PAD_PROBE_OK;
                    },
                    self, nullptr);
  gst_object_unref(sinkPad);
  gst_object_unref(sink);
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER,
                    [](GstPad*, GstPadProbeInfo* info, gpointer data) {
                      static_cast<FloorReceiver*>(data)->bytes_ += gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info));
                      return GST_PAD_PROBE_OK;
                    },
                    self, nullptr);
  // A bin added to a running pipeline does not follow its state by itself; this must happen before
  // data reaches it.
  gst_element_sync_state_with_parent(bin);
  GstPad* binSink = gst_element_get_static_pad(bin, "sink");
  gst_pad_link(pad, binSink);
  gst_object_unref(binSink);
}

std::string FloorReceiver::answer(const std::string& offerText) {
  GstSDPMessage* sdp = nullptr;
  gst_sdp_message_new_from_text(offerText.c_str(), &sdp);
  // The description takes over sdp, so freeing offer frees both.
  GstWebRTCSessionDescription* offer = gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_OFFER, sdp);
  waitDescription(webrtc_, "set-remote-description", offer);
  gst_webrtc_session_description_free(offer);
  GstWebRTCSessionDescription* answer = waitDescription(webrtc_, "create-answer", nullptr);
  if (!answer) return {};
  gchar* text = gst_sdp_message_as_text(answer->sdp);
  std::string result = text;
  g_free(text);
  waitDescription(webrtc_, "set-local-description", answer);
  gst_webrtc_session_description_free(answer);
  // Polls for about 5 s at most (500 x 10 ms), then goes on with the candidates gathered so far.
  for (int i = 0; i < 500; ++i) {
    GstWebRTCICEGatheringState state;
    g_object_get(webrtc_, "ice-gathering-state", &state, nullptr);
    if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::lock_guard<std::mutex> lock(candidatesMutex_);
  return SdpText::spliceCandidates(result, candidates_, true);
}

}  // namespace rtc::bench
