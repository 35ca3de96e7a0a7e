#pragma once

#include <memory>

#include "rtc/DataChannel.h"

namespace corvane {

class VornRtcClient;

// The observer of "vorn-weak-evidence": evidence frames of the media server go
// the leg's inbound way; every other frame, and frames of a channel the leg no
// longer uses, are dropped.
class WeakEvidenceObserver : public rtc::DataChannelObserver {
 public:
  WeakEvidenceObserver(std::weak_ptr<VornRtcClient> leg, std::shared_ptr<rtc::DataChannel> channel)
      : leg_(std::move(leg)), channel_(channel.get()) {}

  void onStateChange() override {}
  void onMessage(const rtc::DataBuffer& buffer) override;
  const rtc::DataChannel* channel() const { return channel_; }

 private:
  const std::weak_ptr<VornRtcClient> leg_;
  const rtc::DataChannel* const channel_;  // identity only
};

}  // namespace corvane
