#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "rtc/RtcTypes.h"

typedef struct _GstElement GstElement;

namespace rtc {

class TaskThread;

// Watches what the ICE transport receives. libnice keeps a silent pair
// "connected" for tens of seconds (its keepalives go out every 25 s, and
// consent freshness cannot be switched on through webrtcbin), so a path whose
// far side went away looks alive. A connected path that receives nothing for
// the receiving timeout reads disconnected, for the inactive timeout failed;
// traffic before failed makes it connected again. Failed stays.
//
// Lives on the signalling thread: its ticks are posted there and report a
// change through `changed`. The streaming threads only stamp an atomic time.
class PathWatchdog : public std::enable_shared_from_this<PathWatchdog> {
 public:
  enum class Verdict { kAlive, kSilent, kDead };

  // Null when both timeouts are 0 (off). Must come before the pipeline starts.
  static std::shared_ptr<PathWatchdog> watch(GstElement* pipeline, std::shared_ptr<TaskThread> thread,
                                             int receivingTimeoutMs, int inactiveTimeoutMs,
                                             std::function<void()> changed);

  // The states to report for what webrtcbin says: rewritten while the path
  // is silent or dead. Arms the watch once webrtcbin says connected.
  void adjust(IceConnectionState& ice, PeerConnectionState& connection);
  Verdict verdict() const { return verdict_; }
  void stop();

  struct Clock;

 private:
  PathWatchdog(std::shared_ptr<TaskThread> thread, std::shared_ptr<Clock> clock, int receivingTimeoutMs,
               int inactiveTimeoutMs, std::function<void()> changed);
  void scheduleTick();
  void tick();
  Verdict judge(int64_t silentMs) const;

  std::shared_ptr<TaskThread> thread_;
  std::shared_ptr<Clock> clock_;
  int receivingTimeoutMs_;
  int inactiveTimeoutMs_;
  int tickMs_;
  std::function<void()> changed_;
  bool armed_ = false;
  bool stopped_ = false;
  Verdict verdict_ = Verdict::kAlive;
};

}  // namespace rtc
