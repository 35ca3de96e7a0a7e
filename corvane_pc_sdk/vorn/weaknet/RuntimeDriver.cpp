/*
 * Brings calls from outside onto the scheduler's task thread and supplies the runtime with time,
 * generation, nonce and a regular sample. Public operations post closures that hold a weak
 * pointer, so work still queued when the driver dies is dropped. Each restart and stop raises the
 * generation.
 */
#include "weaknet/RuntimeDriver.h"

#include <utility>

#include "VornAccessInfo.h"
#include "weaknet/TaskBoundary.h"

namespace corvane::weaknet {
namespace {
constexpr int kTickMs = 1000;
}

// The driver must be owned by a shared_ptr: without one weak_from_this() is empty and posted work
// would silently do nothing.
std::shared_ptr<RuntimeDriver> RuntimeDriver::create(RuntimeHost host, Scheduler& scheduler,
                                                     const Clock& clock, TickSource source) {
  return std::shared_ptr<RuntimeDriver>(
      new RuntimeDriver(std::move(host), scheduler, clock, std::move(source)));
}

RuntimeDriver::RuntimeDriver(RuntimeHost host, Scheduler& scheduler, const Clock& clock,
                             TickSource source)
    : runtime_(std::move(host)), scheduler_(scheduler), clock_(clock), source_(std::move(source)) {}

RuntimeDriver::~RuntimeDriver() {
  // A negative id means that no timer is registered.
  if (tickTask_ >= 0) scheduler_.removeTask(tickTask_);
}

void RuntimeDriver::post(const char* what, std::function<void(RuntimeDriver&)> body) {
  std::weak_ptr<RuntimeDriver> weak = weak_from_this();
  scheduler_.post([weak, what, body = std::move(body)] {
    // The locked pointer keeps the driver alive until the body returns.
    if (auto self = weak.lock()) taskBoundary(what, [&] { body(*self); });
  });
}

void RuntimeDriver::restart(std::string requestedTier, std::string effectiveTier,
                            bool hasRenderer, bool pathChanged) {
  post("restart", [=](RuntimeDriver& d) {
    ++d.generation_;
    const bool big = requestedTier == "big";
    d.runtime_.start(d.generation_, requestedTier, effectiveTier, hasRenderer, 1,
                     d.clock_.steadyMs(), VornGenerateUuidV4(), pathChanged);
    // One timer serves all restarts until stop(). It keeps running after a restart that asks for
    // another tier, where sample() returns early because monitoring is off.
    if (d.tickTask_ < 0 && big) {
      std::weak_ptr<RuntimeDriver> weak = d.weak_from_this();
      // The timer only posts; the sample runs on the task thread.
      d.tickTask_ = d.scheduler_.addTask(
          kTickMs,
          [weak] {
            if (auto self = weak.lock()) self->post("tick", [](RuntimeDriver& t) { t.tick(); });
          },
          kTickMs);
    }
  });
}

void RuntimeDriver::stop() {
  post("stop", [](RuntimeDriver& d) {
    if (d.tickTask_ >= 0) {
      d.scheduler_.removeTask(d.tickTask_);
      d.tickTask_ = -1;
    }
    d.runtime_.stop();
    // Raised after the runtime has stopped, so frames handled before the next restart carry a
    // generation it does not hold.
    ++d.generation_;
  });
}

void RuntimeDriver::message(std::string sender, Json::Value message) {
  post("message", [sender = std::move(sender), message = std::move(message)](RuntimeDriver& d) {
    d.runtime_.handle(sender, message, d.clock_.steadyMs());
  });
}

void RuntimeDriver::frame(std::string track) {
  post("frame", [track = std::move(track)](RuntimeDriver& d) {
    d.runtime_.frame(track, d.generation_, d.clock_.steadyMs());
  });
}

void RuntimeDriver::channelOpen() {
  post("channel open", [](RuntimeDriver& d) { d.runtime_.channelOpen(); });
}

void RuntimeDriver::tick() {
  // Without a source, the pass runs on a default Tick.
  Tick t = source_ ? source_() : Tick{};
  runtime_.sample(t.stats, clock_.steadyMs(), t.lastFrameAt, t.rendererActive);
}

}  // namespace corvane::weaknet
