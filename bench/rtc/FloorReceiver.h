#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "rtc/RtcTypes.h"

typedef struct _GstElement GstElement;

namespace rtc::bench {

// The floor: a bare webrtcbin pipeline (webrtcbin ! rtph264depay ! avdec_h264 !
// fakesink, as gst-launch-1.0 would build it) answering one offer, with no
// layer of ours in the media path. Runs alone: it initialises GStreamer itself.
class FloorReceiver {
 public:
  FloorReceiver();
  ~FloorReceiver();
  // The full answer (candidates included) for an offer, or empty on failure.
  std::string answer(const std::string& offer);
  long frames() const { return frames_.load(); }
  // RTP bytes that arrived (after SRTP).
  long long bytes() const { return bytes_.load(); }

 private:
  static void onPadAdded(GstElement* webrtc, void* pad, void* self);
  static void onCandidate(GstElement* webrtc, unsigned mline, char* text, void* self);
  GstElement* pipeline_;
  GstElement* webrtc_;
  std::atomic<long> frames_{0};
  std::atomic<long long> bytes_{0};
  std::mutex candidatesMutex_;
  std::vector<IceCandidate> candidates_;
};

}  // namespace rtc::bench
