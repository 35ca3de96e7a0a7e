/*
 * Samples a room's connection quality at a fixed period by a delayed task that posts its own
 * successor. The tasks hold the ticker weakly, so the chain ends when it is stopped or released.
 */
#include "QualityTicker.h"

namespace bytertc {

std::shared_ptr<QualityTicker> QualityTicker::start(std::shared_ptr<rtc::TaskThread> events,
                                                    std::weak_ptr<RoomMedia> media, Report report, int periodMs) {
  std::shared_ptr<QualityTicker> ticker(new QualityTicker(std::move(events), std::move(media), std::move(report),
                                                          periodMs));
  std::weak_ptr<QualityTicker> weak = ticker;
  ticker->events_->postDelayed([weak] {
    if (auto self = weak.lock()) self->tick();
  }, periodMs);
  return ticker;
}

void QualityTicker::tick() {
  if (stopped_) return;
  std::weak_ptr<QualityTicker> weak = weak_from_this();
  // The sample comes on the stream's signalling thread and is reported on ours.
  if (auto media = media_.lock()) {
    // The event thread is captured by itself, since the ticker may be gone when the sample
    // arrives.
    media->sampleQuality([weak, events = events_](int rttMs, double fractionLost) {
      events->post([weak, rttMs, fractionLost] {
        auto self = weak.lock();
        if (!self || self->stopped_) return;
        NetworkQualityStats remote;
        remote.rtt = rttMs;
        remote.fraction_lost = fractionLost;
        self->report_(remote);
      });
    });
  }
  // Set without waiting for the sample, so one that never comes does not end the ticking.
  events_->postDelayed([weak] {
    if (auto self = weak.lock()) self->tick();
  }, periodMs_);
}

}  // namespace bytertc
