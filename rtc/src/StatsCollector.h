#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RtcpFeedbackCounts.h"
#include "rtc/RtcTypes.h"
#include "rtc/StatsReport.h"

typedef struct _GstStructure GstStructure;

namespace rtc {

class RtpTransceiver;

// What the connection knows beside webrtcbin's statistics.
struct StatsContext {
  std::string negotiatedSdp;  // the answer, once there is one
  std::string remoteSdp;      // its a=ssrc-group:FID lines name the senders' rtx SSRCs
  IceConnectionState iceState = IceConnectionState::kNew;
  std::map<uint32_t, FeedbackCounts> feedback;  // what the receivers asked of each local SSRC
};

// Turns webrtcbin's statistics into a report with the standard names and
// adds what the layer counts itself (frames, decode time, freezes, mid) and
// what the negotiated description says (each stream's kind, mid and codec).
class StatsCollector {
 public:
  static std::shared_ptr<StatsReport> build(const GstStructure* gstStats,
                                            const std::vector<std::shared_ptr<RtpTransceiver>>& transceivers,
                                            const StatsContext& context = {});
  // "packets-received" -> "packetsReceived".
  static std::string camelCase(const char* name);
};

}  // namespace rtc
