#pragma once

#include "corvane/BatchControlVideo.h"
#include "corvane/BatchRtcTokenGroup.h"

#include <cstdint>
#include <string>

namespace corvane {

// One back-end's batch as the mixed router drives it: a batch preview of its
// own (whose observer the router is), plus the two entries only the router
// uses. Every back-end plugs in through StandaloneBatchRoute.
class BatchRoute : public BatchControlVideo {
 public:
  // Starts config's pads with the credential the router's token request got
  // for them (ByteRTC room, Velk session); a route that asks for its own
  // tokens starts from config alone.
  virtual void startWithToken(const BatchPhoneConfig& config, const BatchRtcTokenGroup& group) = 0;
  // The time (wall-clock ms) a tile started wanting the pad's picture, 0 when
  // it no longer does; only the Vorn route uses it.
  virtual void setPreviewDemand(const std::string& pad, int64_t sinceMs) = 0;
};

}  // namespace corvane
