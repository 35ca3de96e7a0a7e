#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>

typedef struct _GstElement GstElement;

namespace rtc {

struct FeedbackCounts {
  uint64_t nack = 0;
  uint64_t pli = 0;
  uint64_t fir = 0;
};

// The key-frame requests and retransmission requests that the connection's
// RTP sessions receive, by the SSRC of the stream they ask about. webrtcbin
// 1.22 counts no FIR at all; counted here, all three agree.
class RtcpFeedbackCounts : public std::enable_shared_from_this<RtcpFeedbackCounts> {
 public:
  // Listens to rtpbin's sessions 0 .. sessions-1 (those not heard yet). On
  // the signalling thread; the feedback then comes on RTCP streaming threads.
  void watch(GstElement* webrtc, unsigned sessions);
  // One feedback message: RTCP packet type, its format (FMT), the media SSRC
  // of its header and its feedback control information.
  void note(unsigned type, unsigned format, uint32_t mediaSsrc, const uint8_t* fci, size_t size);
  std::map<uint32_t, FeedbackCounts> counts() const;

 private:
  mutable std::mutex mutex_;
  std::map<uint32_t, FeedbackCounts> counts_;
  std::set<unsigned> watched_;  // signalling thread
};

}  // namespace rtc
