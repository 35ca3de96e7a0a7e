/*
 * Counts the NACK, PLI and FIR feedback that rtpbin's sessions receive, keyed by media SSRC.
 * watch() hooks each session once, the signal handler passes the message to note() on a streaming
 * thread, and counts() returns a copy; a mutex guards the map between them.
 */
#include "RtcpFeedbackCounts.h"

#include <gst/gst.h>

namespace rtc {
namespace {

// RFC 4585 and RFC 5104.
constexpr unsigned kTransportFeedback = 205, kPayloadFeedback = 206;
// Formats 1 and 1 differ only by packet type, so note() tests both values together.
constexpr unsigned kGenericNack = 1, kPictureLoss = 1, kFullIntraRequest = 4;
constexpr size_t kFirEntry = 8;  // SSRC, sequence number, three reserved bytes

using Shared = std::shared_ptr<RtcpFeedbackCounts>;

// On an RTCP streaming thread: only counts.
void onFeedback(GObject*, guint type, guint format, guint, guint mediaSsrc, GstBuffer* fci, gpointer data) {
  GstMapInfo map;
  // NACK and PLI are counted even without readable control information; a FIR then adds nothing.
  if (fci && gst_buffer_map(fci, &map, GST_MAP_READ)) {
    (*static_cast<Shared*>(data))->note(type, format, mediaSsrc, map.data, map.size);
    gst_buffer_unmap(fci, &map);
  } else {
    (*static_cast<Shared*>(data))->note(type, format, mediaSsrc, nullptr, 0);
  }
}

}  // namespace

void RtcpFeedbackCounts::watch(GstElement* webrtc, unsigned sessions) {
  GstElement* rtpbin = gst_bin_get_by_name(GST_BIN(webrtc), "rtpbin");
  if (!rtpbin) return;
  for (unsigned id = 0; id < sessions; ++id) {
    if (watched_.count(id)) continue;
    GObject* session = nullptr;
    g_signal_emit_by_name(rtpbin, "get-internal-session", id, &session);
    // A session that does not exist yet is not marked as watched, so a later call tries it again.
    if (!session) continue;
    // The session keeps the counts as long as it can call.
    g_signal_connect_data(session, "on-feedback-rtcp", G_CALLBACK(onFeedback), new Shared(shared_from_this()),
                          [](gpointer data, GClosure*) { delete static_cast<Shared*>(data); }, GConnectFlags(0));
    watched_.insert(id);
    g_object_unref(session);
  }
  gst_object_unref(rtpbin);
}

void RtcpFeedbackCounts::note(unsigned type, unsigned format, uint32_t mediaSsrc, const uint8_t* fci, size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (type == kTransportFeedback && format == kGenericNack) {
    // One per message, however many lost packets it lists.
    ++counts_[mediaSsrc].nack;
  } else if (type == kPayloadFeedback && format == kPictureLoss) {
    ++counts_[mediaSsrc].pli;
  } else if (type == kPayloadFeedback && format == kFullIntraRequest) {
    // A FIR names its streams in its entries; the header's media SSRC is unused.
    for (size_t at = 0; fci && at + kFirEntry <= size; at += kFirEntry) {
      // The SSRC is big-endian: 00 00 04 D2 reads as 1234. With 20 bytes, entries at 0 and 8 count
      // and the last four are ignored.
      const uint32_t ssrc = uint32_t(fci[at]) << 24 | uint32_t(fci[at + 1]) << 16 | uint32_t(fci[at + 2]) << 8 | fci[at + 3];
      ++counts_[ssrc].fir;
    }
  }
}

std::map<uint32_t, FeedbackCounts> RtcpFeedbackCounts::counts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counts_;
}

}  // namespace rtc
