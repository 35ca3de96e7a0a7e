/*
 * Keeps the SSRC-to-instance table of a multi-stream session consistent while switches are in
 * flight. PrepareSwitch plans the requests and records a pending entry per SSRC, leaving the table
 * untouched; ConfirmSwitch then applies the entry, while RejectSwitch and AbandonSwitch restore
 * the earlier state through RestoreLocked. The public methods take the one mutex, which is not
 * recursive, so they must not call each other.
 */
#include "core/session/ssrc_instance_mapper.h"

namespace velksdk {

void SsrcInstanceMapper::UpdateMapping(uint32_t ssrc, const std::string& instanceId) {
  std::lock_guard<std::mutex> lock(mutex_);
  ssrc_to_instance_[ssrc] = instanceId;
}

std::optional<std::string> SsrcInstanceMapper::GetInstanceIdBySsrc(uint32_t ssrc) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = ssrc_to_instance_.find(ssrc);
  if (it == ssrc_to_instance_.end()) return std::nullopt;
  return it->second;
}

// With several SSRCs on one instance the lowest wins, and a closed SSRC can be returned too.
std::optional<uint32_t> SsrcInstanceMapper::GetSsrcByInstanceId(const std::string& instanceId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [ssrc, id] : ssrc_to_instance_)
    if (id == instanceId) return ssrc;
  return std::nullopt;
}

// Lists each instance once, by its lowest SSRC, including those whose SSRC is closed.
std::vector<std::string> SsrcInstanceMapper::GetAllInstanceIds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::set<std::string> seen;
  std::vector<std::string> ids;
  for (const auto& entry : ssrc_to_instance_)
    if (seen.insert(entry.second).second) ids.push_back(entry.second);
  return ids;
}

// True as soon as one open SSRC shows the instance, even if another one for it is closed.
bool SsrcInstanceMapper::IsStreamingInstance(const std::string& instanceId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [ssrc, id] : ssrc_to_instance_)
    if (id == instanceId && !closed_ssrcs_.count(ssrc)) return true;
  return false;
}

bool SsrcInstanceMapper::IsClosed(uint32_t ssrc) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_ssrcs_.count(ssrc) > 0;
}

size_t SsrcInstanceMapper::GetMappingCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ssrc_to_instance_.size();
}

std::string SsrcInstanceMapper::GetMappingString() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (ssrc_to_instance_.empty()) return "(empty)";
  std::string text;
  for (const auto& [ssrc, id] : ssrc_to_instance_) {
    if (!text.empty()) text += ", ";
    text += std::to_string(ssrc) + "->" + id;
  }
  return text;
}

// Keeps open, settled SSRCs that already show a wanted instance and reuses the others. With 1->a,
// 2->b, 3->c and wanted {b, d}, SSRC 2 stays, 1 is asked to open d and 3 to close c. Wanted
// instances beyond the free SSRCs get no request.
std::vector<SsrcInstanceMapper::SwitchRequestItem> SsrcInstanceMapper::PrepareSwitch(
    const std::vector<std::string>& wanted) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::set<std::string> wanted_set(wanted.begin(), wanted.end());
  std::set<std::string> kept;
  std::vector<uint32_t> free;
  for (const auto& [ssrc, id] : ssrc_to_instance_) {
    // An unsettled SSRC is never kept, even if its recorded instance is wanted, so it is requested
    // again.
    if (!closed_ssrcs_.count(ssrc) && !unsettled_ssrcs_.count(ssrc) && wanted_set.count(id)) {
      kept.insert(id);
    } else {
      free.push_back(ssrc);
    }
  }
  std::vector<std::string> fresh;
  for (const auto& id : wanted)
    if (!kept.count(id)) fresh.push_back(id);
  std::vector<SwitchRequestItem> items;
  for (size_t i = 0; i < free.size(); ++i) {
    const uint32_t ssrc = free[i];
    const std::string previous = ssrc_to_instance_[ssrc];
    // A switch still pending here may be applied by the server while its
    // answer no longer counts for this SSRC.
    PendingInfo info{previous, i < fresh.size() ? fresh[i] : "", closed_ssrcs_.count(ssrc) > 0,
                     unsettled_ssrcs_.count(ssrc) > 0 || pending_.count(ssrc) > 0};
    items.push_back({ssrc, i < fresh.size() ? fresh[i] : previous, i < fresh.size() ? "open" : "close"});
    pending_[ssrc] = std::move(info);
  }
  return items;
}

// Returns false when nothing is pending, for example on a repeated answer, and changes nothing
// then.
bool SsrcInstanceMapper::ConfirmSwitch(uint32_t ssrc) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = pending_.find(ssrc);
  if (it == pending_.end()) return false;
  if (!it->second.target_instance_id.empty()) {
    ssrc_to_instance_[ssrc] = it->second.target_instance_id;
    closed_ssrcs_.erase(ssrc);
  } else {
    // A closed SSRC keeps its instance in the table, so a later switch can still find and reuse
    // it.
    closed_ssrcs_.insert(ssrc);
  }
  unsettled_ssrcs_.erase(ssrc);
  pending_.erase(it);
  return true;
}

std::optional<std::string> SsrcInstanceMapper::RejectSwitch(uint32_t ssrc) {
  std::lock_guard<std::mutex> lock(mutex_);
  return RestoreLocked(ssrc, true);
}

std::optional<std::string> SsrcInstanceMapper::AbandonSwitch(uint32_t ssrc) {
  std::lock_guard<std::mutex> lock(mutex_);
  return RestoreLocked(ssrc, false);
}

// The caller must hold mutex_. Returns the restored instance, or nullopt if nothing was pending.
std::optional<std::string> SsrcInstanceMapper::RestoreLocked(uint32_t ssrc, bool answered) {
  auto it = pending_.find(ssrc);
  if (it == pending_.end()) return std::nullopt;
  // A copy is needed because the erase below destroys the entry.
  const PendingInfo info = it->second;
  pending_.erase(it);
  ssrc_to_instance_[ssrc] = info.previous_instance_id;
  if (info.previous_closed) closed_ssrcs_.insert(ssrc);
  else closed_ssrcs_.erase(ssrc);
  // A refusal settles the SSRC only if it was certain before the switch; otherwise the older doubt
  // remains.
  if (!answered || info.previous_unsettled) unsettled_ssrcs_.insert(ssrc);
  else unsettled_ssrcs_.erase(ssrc);
  return info.previous_instance_id;
}

bool SsrcInstanceMapper::HasPendingSwitch(uint32_t ssrc) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.count(ssrc) > 0;
}

// Gives nullopt both for no pending switch and for a pending close; HasPendingSwitch tells them
// apart.
std::optional<std::string> SsrcInstanceMapper::GetPendingInstanceId(uint32_t ssrc) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = pending_.find(ssrc);
  if (it == pending_.end() || it->second.target_instance_id.empty()) return std::nullopt;
  return it->second.target_instance_id;
}

void SsrcInstanceMapper::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  ssrc_to_instance_.clear();
  pending_.clear();
  closed_ssrcs_.clear();
  unsettled_ssrcs_.clear();
}

}  // namespace velksdk
