#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace rtc::fuzz {

// Mutations of SDP by whole lines: webrtcbin is not instrumented, so byte
// mutations alone seldom make the shapes it reads wrongly (a line twice, a
// line moved between the session and a section, a section without one).
class SdpLineMutator {
 public:
  explicit SdpLineMutator(unsigned seed) : random_(seed) {}
  // The mutated text, or empty when this mutation did not apply.
  std::string mutate(const std::string& sdp);

 private:
  size_t pick(size_t count) { return count ? random_() % count : 0; }

  std::mt19937 random_;
};

}  // namespace rtc::fuzz
