#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "core/monitoring/perf_value.h"
#include "core/network/cancellable_task.h"

namespace velksdk {

// Watches, for a while after a switch, whether each opened stream delivers a
// picture; diagnostics only. Runs on the session's worker thread.
class SwitchFrameWatches {
 public:
  static constexpr int kTimeoutMs = 5000;
  struct Host {
    std::function<std::shared_ptr<CancellableTaskHandle>(std::function<void()>, int)> post_delayed;
    std::function<void(uint32_t)> arm_watch;
    // Outcome JSON and the no-data count of a watch that ended with a blank stream.
    std::function<void(const std::string&, int)> report_no_data;
    std::function<std::shared_ptr<const PerfValueSnapshot>()> last_snapshot;
    std::function<int64_t()> now_ms;
  };

  SwitchFrameWatches(Host host, std::string logTag);
  ~SwitchFrameWatches();

  void RegisterSwitchFrameWatch(uint32_t seq, const std::vector<std::pair<std::string, uint32_t>>& opens);
  void HandleSwitchFirstFrame(uint32_t ssrc, int64_t atMs);
  void MarkFromSnapshot(const PerfValueSnapshot& snapshot);
  void SettleSwitchFrameWatch(uint32_t seq);
  void ClearSwitchFrameWatches();
  size_t OpenCount() const { return switch_frame_watches_.size(); }

 private:
  struct Item {
    std::string instance_id;
    uint32_t ssrc = 0;
    bool got_packet = false;
    bool got_frame = false;
    int64_t first_frame_ms = 0;
    bool superseded = false;
  };
  struct Watch {
    uint32_t seq = 0;
    int64_t start_ms = 0;
    std::vector<Item> items;
    std::shared_ptr<CancellableTaskHandle> timeout;
  };

  Host host_;
  const std::string log_tag_;
  std::map<uint32_t, Watch> switch_frame_watches_;
  std::map<uint32_t, uint32_t> ssrc_watch_seq_;
};

}  // namespace velksdk
