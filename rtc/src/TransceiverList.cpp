/*
 * Maps webrtcbin transceivers to their wrappers by comparing pointers, in a list guarded by one
 * mutex. add appends without a duplicate check, while find and sync wrap what is not yet listed.
 */
#include "TransceiverList.h"

#include <gst/gst.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

namespace rtc {
namespace {
MediaKind kindOf(GstWebRTCRTPTransceiver* transceiver) {
  GstWebRTCKind kind = GST_WEBRTC_KIND_UNKNOWN;
  g_object_get(transceiver, "kind", &kind, nullptr);
  // An unknown kind counts as video too.
  return kind == GST_WEBRTC_KIND_AUDIO ? MediaKind::kAudio : MediaKind::kVideo;
}
}  // namespace

void TransceiverList::add(std::shared_ptr<RtpTransceiver> transceiver) {
  std::lock_guard<std::mutex> lock(mutex_);
  list_.push_back(std::move(transceiver));
}

std::shared_ptr<RtpTransceiver> TransceiverList::find(GstWebRTCRTPTransceiver* transceiver) {
  if (!transceiver) return nullptr;
  // Held from search to insertion, so two threads asking for the same new transceiver get one
  // wrapper.
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& known : list_)
    if (known->gst() == transceiver) return known;
  auto wrapped = std::make_shared<RtpTransceiver>(transceiver, kindOf(transceiver));
  list_.push_back(wrapped);
  return wrapped;
}

void TransceiverList::sync(GstElement* webrtc) {
  GArray* transceivers = nullptr;
  g_signal_emit_by_name(webrtc, "get-transceivers", &transceivers);
  if (!transceivers) return;
  // find locks mutex_ for each element, so holding it around this loop would deadlock.
  for (guint i = 0; i < transceivers->len; ++i)
    find(g_array_index(transceivers, GstWebRTCRTPTransceiver*, i));
  g_array_unref(transceivers);
}

std::vector<std::shared_ptr<RtpTransceiver>> TransceiverList::all() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A copy, so callers iterate without the lock.
  return list_;
}

void TransceiverList::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  list_.clear();
}

}  // namespace rtc
