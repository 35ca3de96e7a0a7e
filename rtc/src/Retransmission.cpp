#include "Retransmission.h"

#include <gst/gst.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <sstream>

#include "GstDescriptions.h"
#include "NackResender.h"
#include "TransceiverList.h"

namespace rtc {

namespace {

struct Context {
  std::shared_ptr<TransceiverList> transceivers;
  guint waitMs;
  static void destroy(gpointer data, GClosure*) { delete static_cast<Context*>(data); }
};

// A transceiver webrtcbin makes for a remote offer is born with do-nack off,
// and its answer then drops the offer's nack feedback and its rtx payload
// types. Ours set do-nack from their codec list after this.
void onNewTransceiver(GstElement*, GstWebRTCRTPTransceiver* transceiver, gpointer) {
  GstWebRTCKind kind = GST_WEBRTC_KIND_UNKNOWN;
  g_object_get(transceiver, "kind", &kind, nullptr);
  if (kind != GST_WEBRTC_KIND_AUDIO) g_object_set(transceiver, "do-nack", TRUE, nullptr);
}

// The session paces its RTCP by a share of its bandwidth, which it starts
// at 64 kbit/s and learns from the stream only seconds later; until then the
// feedback rules let one NACK out every ~0.65 s, past the jitter buffer's
// wait, so the first seconds on a lossy link lose packets for good. A fixed
// RTCP budget (bit/s; what a 1.5 Mbit/s session gets) lets them out at once.
constexpr double kFeedbackRtcpBandwidth = 75'000;

// Consecutive packets after which a jitter buffer starts handing packets on
// (by default it holds the first one for its whole latency).
constexpr guint kFaststartPackets = 2;

// Asked of the signalling thread: from a streaming thread, which holds a
// session's lock, rtpbin's own lock would be taken in the wrong order.
void giveFeedbackItsBandwidth(GstElement* webrtc, guint sessions) {
  GstElement* rtpbin = gst_bin_get_by_name(GST_BIN(webrtc), "rtpbin");
  if (!rtpbin) return;
  for (guint id = 0; id < sessions; ++id) {
    GObject* internal = nullptr;
    g_signal_emit_by_name(rtpbin, "get-internal-session", id, &internal);
    if (!internal) continue;
    // A fraction above 1 is an absolute bandwidth.
    g_object_set(internal, "rtcp-fraction", kFeedbackRtcpBandwidth, nullptr);
    g_object_unref(internal);
  }
  gst_object_unref(rtpbin);
}

// webrtcbin takes do-retransmission of a bundle's jitter buffers from one
// transceiver for all of them, so audio would ask for packets it never
// negotiated. A buffer that asks waits past a retransmission's round trip;
// packets in order still leave at once, only a gap waits.
void onNewJitterBuffer(GstElement*, GstElement* jitterBuffer, guint, guint ssrc, gpointer data) {
  auto* context = static_cast<Context*>(data);
  std::shared_ptr<RtpTransceiver> owner;
  bool anyVideoNack = false;
  for (const auto& transceiver : context->transceivers->all()) {
    if (transceiver->remoteSsrc() == ssrc) owner = transceiver;
    anyVideoNack = anyVideoNack || (transceiver->kind() == MediaKind::kVideo && transceiver->nackNegotiated());
  }
  // An SSRC the descriptions do not name is taken for video when any video NACKs.
  const bool retransmission =
      owner ? owner->kind() == MediaKind::kVideo && owner->nackNegotiated() : anyVideoNack;
  g_object_set(jitterBuffer, "do-retransmission", retransmission, nullptr);
  // Only a gap asks: guessing when the next packet is due, the buffer gives
  // up on the first packet of every picture of a slow stream (a preview's
  // one picture a second) before it comes, and drops it as late.
  if (retransmission) g_object_set(jitterBuffer, "rtx-next-seqnum", FALSE, nullptr);
  // A new stream starts with its first packets in order, not after a whole
  // latency: the buffer's wait only ever covers gaps.
  g_object_set(jitterBuffer, "faststart-min-packets", kFaststartPackets, nullptr);
  guint latency = 0;
  g_object_get(jitterBuffer, "latency", &latency, nullptr);
  if (retransmission && latency < context->waitMs) g_object_set(jitterBuffer, "latency", context->waitMs, nullptr);
}

}  // namespace

namespace {

// Whether a line of the m-section of this mid passes the test.
template <typename Test>
bool sectionHas(const std::string& sdp, const std::string& mid, Test test) {
  std::istringstream lines(sdp);
  bool inSection = false, found = false;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("m=", 0) == 0) {
      if (inSection) return found;
      found = false;
      inSection = false;
    } else if (line == "a=mid:" + mid) {
      inSection = true;
    } else if (test(line)) {
      found = true;
    }
  }
  return inSection && found;
}

bool hasRtx(const std::string& sdp, const std::string& mid) {
  return sectionHas(sdp, mid, [](const std::string& line) {
    return line.rfind("a=rtpmap:", 0) == 0 && line.find(" rtx/") != std::string::npos;
  });
}

}  // namespace

bool Retransmission::hasNack(const std::string& sdp, const std::string& mid) {
  return sectionHas(sdp, mid, [](const std::string& line) {
    return line.rfind("a=rtcp-fb:", 0) == 0 && line.size() > 5 && line.compare(line.size() - 5, 5, " nack") == 0;
  });
}

void Retransmission::learnNegotiated(GstElement* webrtc, TransceiverList& transceivers) {
  auto local = GstDescriptions::read(webrtc, "current-local-description");
  if (!local) local = GstDescriptions::read(webrtc, "pending-local-description");
  auto remote = GstDescriptions::read(webrtc, "current-remote-description");
  if (!remote) remote = GstDescriptions::read(webrtc, "pending-remote-description");
  bool videoNack = false;
  for (const auto& transceiver : transceivers.all()) {
    auto mid = transceiver->mid();
    transceiver->setNackNegotiated(mid && local && remote && hasNack(local->sdp, *mid) &&
                                   hasNack(remote->sdp, *mid));
    transceiver->setRtxNegotiated(mid && local && remote && hasRtx(local->sdp, *mid) && hasRtx(remote->sdp, *mid));
    videoNack = videoNack || (transceiver->kind() == MediaKind::kVideo && transceiver->nackNegotiated());
  }
  // A bundle is session 0; unbundled m-lines have one each.
  if (videoNack) giveFeedbackItsBandwidth(webrtc, static_cast<guint>(transceivers.all().size()));
}

void Retransmission::watch(GstElement* webrtc, std::shared_ptr<TransceiverList> transceivers, int waitMs) {
  g_signal_connect(webrtc, "on-new-transceiver", G_CALLBACK(onNewTransceiver), nullptr);
  GstElement* rtpbin = gst_bin_get_by_name(GST_BIN(webrtc), "rtpbin");
  if (!rtpbin) return;
  auto* context = new Context{std::move(transceivers), static_cast<guint>(waitMs > 0 ? waitMs : 0)};
  NackResender::watch(rtpbin, [weak = std::weak_ptr<TransceiverList>(context->transceivers)](unsigned ssrc) {
    auto list = weak.lock();
    if (!list) return false;
    for (const auto& transceiver : list->all())
      if (transceiver->localSsrc() == ssrc) return transceiver->nackNegotiated() && !transceiver->rtxNegotiated();
    return false;
  });
  g_signal_connect_data(rtpbin, "new-jitterbuffer", G_CALLBACK(onNewJitterBuffer), context, Context::destroy,
                        GConnectFlags(0));
  gst_object_unref(rtpbin);
}

}  // namespace rtc
