#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvane::weaknet {

// Notices decoded frames that never reach the tier's sink: the decoded count
// grows while the sink's arrivals stand still.
class DecodedDeliveryWatchdog {
 public:
  // The stall duration in ms when one should be reported now.
  std::optional<uint64_t> observe(const std::string& key, uint64_t now,
                                  std::optional<uint64_t> decodedFrames, uint64_t arrivals,
                                  bool enabled);
  // Forgets the key, the last sample and the stall (the report hold-off stays).
  void reset();

 private:
  std::string key_;
  uint64_t lastAt_ = 0;
  uint64_t lastDecoded_ = 0;
  uint64_t lastArrivals_ = 0;
  bool hasLast_ = false;
  uint64_t stallSince_ = 0;
  bool stalled_ = false;
  uint64_t nextReportAt_ = 0;
};

}  // namespace corvane::weaknet
