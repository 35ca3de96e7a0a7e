#pragma once

#include <functional>
#include <memory>
#include <string>

#include "corvane/Export.h"
#include "rtc/PeerConnection.h"

namespace corvane {

// The diagnostic probes of a Vorn leg that only write the log: the
// first-frame probe after the control channel opens (12 ticks a second for
// every leg with VORN_FIRST_FRAME_PROBE=1 and no frame yet, 90 for the pad in
// VORN_FRAME_HEALTH_PAD) and the link-quality sample of a preview leg.
class CORVANE_API VornLinkProbes : public std::enable_shared_from_this<VornLinkProbes> {
 public:
  // How the probes reach their leg. Every function is called only while
  // `owner` can be locked, so they may use the leg directly.
  struct Leg {
    std::weak_ptr<void> owner;
    std::string padCode;
    std::function<void(int delayMs, std::function<void()> task)> addTimerTask;  // one shot, SDK timer
    std::function<void(std::function<void()> task)> post;                         // the leg's task thread
    std::function<bool()> firstFrameArrived;
    std::function<bool()> stoppedOrTerminated;
    std::function<bool()> terminatedOrDestroying;
    // Takes the peer connection under the leg's lock and asks it; false without one.
    std::function<bool(rtc::StatsCallback done)> requestStats;
  };

  static std::shared_ptr<VornLinkProbes> create(Leg leg);

  // The environment is read at every call.
  static int firstFrameProbeTicks(const std::string& padCode, bool firstFrameArrived);
  static bool healthPad(const std::string& padCode);
  static bool linkProbeEnabled();

  void startFirstFrameProbe();
  void firstFrameProbeTick(int tick);  // on the leg's task thread
  void probeLinkQuality();

 private:
  explicit VornLinkProbes(Leg leg) : leg_(std::move(leg)) {}
  const Leg leg_;
};

}  // namespace corvane
