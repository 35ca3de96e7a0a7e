/*
 * Samples a leg's statistics and writes them to the log, in two forms. The first-frame probe arms
 * a row of one-shot timers; when one fires it posts to the leg's task thread, where the tick
 * checks again whether it is still wanted and only then asks for statistics. The link probe asks
 * once per call. Replies come back through a collector whose handler holds the owner weakly, so a
 * pending query does not keep the leg alive.
 */
#include "VornLinkProbes.h"

#include <cstdlib>

#include <fmt/format.h>

#include "FirstFrameProbeCollector.h"
#include "LinkProbeCollector.h"
#include "VornLog.h"

namespace corvane {
namespace {

constexpr int kGeneralTicks = 12;
constexpr int kHealthTicks = 90;

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

// The constructor is private, so make_shared cannot reach it. Shared ownership is required because
// startFirstFrameProbe calls weak_from_this.
std::shared_ptr<VornLinkProbes> VornLinkProbes::create(Leg leg) {
  return std::shared_ptr<VornLinkProbes>(new VornLinkProbes(std::move(leg)));
}

bool VornLinkProbes::healthPad(const std::string& padCode) {
  const std::string pad = environment("VORN_FRAME_HEALTH_PAD");
  return !pad.empty() && pad == padCode;
}

// The health pad is tested first, so it gets 90 ticks even when its first frame has already come.
int VornLinkProbes::firstFrameProbeTicks(const std::string& padCode, bool firstFrameArrived) {
  if (healthPad(padCode)) return kHealthTicks;
  if (environment("VORN_FIRST_FRAME_PROBE") == "1" && !firstFrameArrived) return kGeneralTicks;
  return 0;
}

bool VornLinkProbes::linkProbeEnabled() { return environment("VORN_LINK_PROBE") == "1"; }

void VornLinkProbes::startFirstFrameProbe() {
  auto owner = leg_.owner.lock();
  if (!owner) return;
  const int ticks = firstFrameProbeTicks(leg_.padCode, leg_.firstFrameArrived());
  std::weak_ptr<VornLinkProbes> weak = weak_from_this();
  // Every timer is armed at once, at 1000 ms, 2000 ms and so on, and none is cancelled later.
  // Stopping early is therefore left to the checks in firstFrameProbeTick.
  for (int tick = 1; tick <= ticks; ++tick) {
    leg_.addTimerTask(tick * 1000, [weak, tick] {
      auto self = weak.lock();
      if (!self) return;
      auto leg = self->leg_.owner.lock();
      if (!leg) return;
      self->leg_.post([weak, tick] {
        if (auto probes = weak.lock()) probes->firstFrameProbeTick(tick);
      });
    });
  }
}

void VornLinkProbes::firstFrameProbeTick(int tick) {
  auto owner = leg_.owner.lock();
  if (!owner) return;
  // The pad is compared again because the environment may have changed since the timers were
  // armed: a pad that no longer matches falls under the shorter limit and stops at tick 13.
  if (healthPad(leg_.padCode)) {
    if (tick > kHealthTicks) return;
  } else if (leg_.firstFrameArrived() || tick > kGeneralTicks) {
    return;
  }
  if (leg_.stoppedOrTerminated()) return;
  std::weak_ptr<void> legRef = leg_.owner;
  const std::string pad = leg_.padCode;
  auto collector = std::make_shared<FirstFrameProbeCollector>([legRef, pad, tick](const std::vector<std::string>& entries) {
    if (legRef.expired()) return;
    for (const std::string& entry : entries)
      vornLog(spdlog::level::warn, fmt::format("VORN first-frame probe t={}ms pad={} {}", tick * 1000, pad, entry));
  });
  leg_.requestStats(collector->callback());
}

void VornLinkProbes::probeLinkQuality() {
  auto owner = leg_.owner.lock();
  if (!owner || leg_.terminatedOrDestroying()) return;
  std::weak_ptr<void> legRef = leg_.owner;
  const std::string pad = leg_.padCode;
  auto collector = std::make_shared<LinkProbeCollector>([legRef, pad](const LinkProbeCollector::Link& link) {
    if (legRef.expired()) return;
    vornLog(spdlog::level::info, fmt::format("VORN LINK pad={} rtt={}ms lost={} nack={} jitter={}ms", pad,
                                             link.rttMs, link.packetsLost, link.nackCount, link.jitterMs));
  });
  leg_.requestStats(collector->callback());
}

}  // namespace corvane
