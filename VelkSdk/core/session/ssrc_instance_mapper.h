#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velksdk {

// Which instance each receive SSRC of a multi-stream session shows, the
// switches asked for and not yet answered, the SSRCs closed and those whose
// last switch went unanswered. Each call is atomic; callers that need several
// to agree hold their own lock around them. Tables are walked in ascending
// SSRC order.
class SsrcInstanceMapper {
 public:
  struct SwitchRequestItem {
    uint32_t ssrc = 0;
    std::string user;
    std::string status;  // "open" or "close"
    bool operator==(const SwitchRequestItem& o) const {
      return ssrc == o.ssrc && user == o.user && status == o.status;
    }
  };

  void UpdateMapping(uint32_t ssrc, const std::string& instanceId);
  std::optional<std::string> GetInstanceIdBySsrc(uint32_t ssrc) const;
  std::optional<uint32_t> GetSsrcByInstanceId(const std::string& instanceId) const;
  std::vector<std::string> GetAllInstanceIds() const;
  bool IsStreamingInstance(const std::string& instanceId) const;
  bool IsClosed(uint32_t ssrc) const;
  size_t GetMappingCount() const;
  std::string GetMappingString() const;

  std::vector<SwitchRequestItem> PrepareSwitch(const std::vector<std::string>& wanted);
  bool ConfirmSwitch(uint32_t ssrc);
  // The server refused the switch: the SSRC is as it was before it.
  std::optional<std::string> RejectSwitch(uint32_t ssrc);
  // No usable answer: the SSRC goes back to its old instance (closed when it
  // was), but the server may have applied the switch, so the next switch asks
  // for the SSRC again whatever it wants.
  std::optional<std::string> AbandonSwitch(uint32_t ssrc);
  bool HasPendingSwitch(uint32_t ssrc) const;
  std::optional<std::string> GetPendingInstanceId(uint32_t ssrc) const;
  void Clear();

 private:
  struct PendingInfo {
    std::string previous_instance_id;
    std::string target_instance_id;  // empty: the switch closes the SSRC
    bool previous_closed = false;
    bool previous_unsettled = false;
  };

  std::optional<std::string> RestoreLocked(uint32_t ssrc, bool answered);

  mutable std::mutex mutex_;
  std::map<uint32_t, std::string> ssrc_to_instance_;
  std::map<uint32_t, PendingInfo> pending_;
  std::set<uint32_t> closed_ssrcs_;
  // What the server shows on these is not known.
  std::set<uint32_t> unsettled_ssrcs_;
};

}  // namespace velksdk
