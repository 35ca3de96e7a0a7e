#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "RoomMedia.h"
#include "bytertc/RTCRoom.h"
#include "rtc/TaskThread.h"

namespace bytertc {

// The framework's periodic network quality report of a joined room: every
// period, the round trip and loss its subscribed stream's connection measured.
class QualityTicker : public std::enable_shared_from_this<QualityTicker> {
 public:
  // On the events thread.
  using Report = std::function<void(const NetworkQualityStats& remote)>;
  static constexpr int kPeriodMs = 2000;

  static std::shared_ptr<QualityTicker> start(std::shared_ptr<rtc::TaskThread> events, std::weak_ptr<RoomMedia> media,
                                              Report report, int periodMs = kPeriodMs);
  // No report follows a stop made on the events thread; one made elsewhere
  // lets at most a report under way finish.
  void stop() { stopped_ = true; }

 private:
  QualityTicker(std::shared_ptr<rtc::TaskThread> events, std::weak_ptr<RoomMedia> media, Report report,
                int periodMs)
      : events_(std::move(events)), media_(std::move(media)), report_(std::move(report)), periodMs_(periodMs) {}
  void tick();

  const std::shared_ptr<rtc::TaskThread> events_;
  const std::weak_ptr<RoomMedia> media_;
  const Report report_;
  const int periodMs_;
  std::atomic<bool> stopped_{false};
};

}  // namespace bytertc
