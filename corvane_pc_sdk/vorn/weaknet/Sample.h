#pragma once

#include <cstdint>

namespace corvane::weaknet {

// The classifier's verdict on one interval; every flag false is the neutral sample.
struct Sample {
  uint64_t generation = 0;
  uint64_t sequence = 0;
  uint64_t at = 0;
  uint64_t rttMs = 0;
  bool eligible = false;
  bool playbackBad = false;
  bool networkBad = false;
  bool decoderLimited = false;
  bool networkStalled = false;
  bool healthy = false;
  bool playbackOk = false;
};

}  // namespace corvane::weaknet
