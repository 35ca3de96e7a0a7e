#pragma once

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <mutex>
#include <string>

#include "TestPeer.h"

namespace rtc::test {

// The latest ICE and connection states of a peer and when each came.
class StateRecorder {
 public:
  using Clock = std::chrono::steady_clock;

  void record(IceConnectionState state) {
    waiter_.update([&] {
      ice_ = state;
      iceAt_ = Clock::now();
    });
  }
  void record(PeerConnectionState state) {
    waiter_.update([&] {
      connection_ = state;
      connectionAt_ = Clock::now();
    });
  }
  // Waits until the ICE state is one of `ice` and the connection state is
  // `connection`; at gets the later one's time.
  bool waitStates(std::initializer_list<IceConnectionState> ice, PeerConnectionState connection, int ms,
                  Clock::time_point* at) {
    bool reached = waiter_.waitFor(
        [&] { return std::find(ice.begin(), ice.end(), ice_) != ice.end() && connection_ == connection; }, ms);
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    if (at) *at = std::max(iceAt_, connectionAt_);
    return reached;
  }
  std::string states() {
    std::lock_guard<std::mutex> lock(waiter_.mutex());
    return std::string("ICE ") + toString(ice_) + ", connection " + toString(connection_);
  }

 private:
  Waiter waiter_;
  IceConnectionState ice_ = IceConnectionState::kNew;
  PeerConnectionState connection_ = PeerConnectionState::kNew;
  Clock::time_point iceAt_, connectionAt_;
};

inline int msBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

}  // namespace rtc::test
