#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>

namespace velksdk {

// Which receive streams write their encoded frames to a file. Process-wide;
// each stream asks once, when it is bound.
class WebRtcDumpFilter {
 public:
  enum Mode { kNoFilter = 0, kWhitelist = 1, kBlacklist = 2 };

  static WebRtcDumpFilter& GetInstance();

  void EnableDump() { enabled_ = true; }
  void DisableDump() { enabled_ = false; }
  bool IsEnabled() const { return enabled_; }

  void SetDumpWhitelist(const std::set<uint32_t>& ssrcs);
  void SetDumpBlacklist(const std::set<uint32_t>& ssrcs);
  void AddDumpSsrc(uint32_t ssrc);
  void RemoveDumpSsrc(uint32_t ssrc);
  void ResetFilter();
  bool ShouldDump(uint32_t ssrc) const;
  bool IsFilterActive() const;

 private:
  WebRtcDumpFilter() = default;

  // Read by stream set-up on other threads than the one that switches it.
  std::atomic<bool> enabled_{false};
  mutable std::mutex mutex_;
  std::set<uint32_t> whitelist_;
  std::set<uint32_t> blacklist_;
  Mode mode_ = kNoFilter;
};

}  // namespace velksdk
