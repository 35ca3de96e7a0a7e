#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <json/value.h>

#include "weaknet/LocalStats.h"
#include "weaknet/Runtime.h"
#include "weaknet/Scheduler.h"

namespace corvane::weaknet {

// Runs one Runtime on a scheduler's task thread: every entry posts, monitoring
// periods get a new generation and nonce, and a repeating 1000 ms tick feeds
// the runtime a local sample while big is requested.
class RuntimeDriver : public std::enable_shared_from_this<RuntimeDriver> {
 public:
  struct Tick {
    std::optional<LocalStats> stats;
    uint64_t lastFrameAt = 0;
    bool rendererActive = false;
  };
  // Called on the task thread at every tick.
  using TickSource = std::function<Tick()>;

  // The scheduler and the clock must outlive the driver.
  static std::shared_ptr<RuntimeDriver> create(RuntimeHost host, Scheduler& scheduler,
                                               const Clock& clock, TickSource source);
  ~RuntimeDriver();

  void restart(std::string requestedTier, std::string effectiveTier, bool hasRenderer,
               bool pathChanged);
  void stop();
  void message(std::string sender, Json::Value message);
  void frame(std::string track);
  void channelOpen();

  // Task thread only.
  const Runtime& runtime() const { return runtime_; }
  uint64_t generation() const { return generation_; }

 private:
  RuntimeDriver(RuntimeHost host, Scheduler& scheduler, const Clock& clock, TickSource source);
  void post(const char* what, std::function<void(RuntimeDriver&)> body);
  void tick();

  Runtime runtime_;
  Scheduler& scheduler_;
  const Clock& clock_;
  TickSource source_;
  uint64_t generation_ = 0;
  int tickTask_ = -1;
};

}  // namespace corvane::weaknet
