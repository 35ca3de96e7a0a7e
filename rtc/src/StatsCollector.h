#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rtc/StatsReport.h"

typedef struct _GstStructure GstStructure;

namespace rtc {

class RtpTransceiver;

// Turns webrtcbin's statistics into a report with the standard names and
// adds what the layer counts itself (frames, decode time, freezes, mid).
class StatsCollector {
 public:
  static std::shared_ptr<StatsReport> build(const GstStructure* gstStats,
                                            const std::vector<std::shared_ptr<RtpTransceiver>>& transceivers);
  // "packets-received" -> "packetsReceived".
  static std::string camelCase(const char* name);
};

}  // namespace rtc
