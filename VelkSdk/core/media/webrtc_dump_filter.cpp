/*
 * Decides per ssrc whether to dump, from an atomic switch plus a mode and its set under one mutex;
 * the setters empty the set they do not use, so only the current mode's set can hold entries.
 */
#include "core/media/webrtc_dump_filter.h"

namespace velksdk {

WebRtcDumpFilter& WebRtcDumpFilter::GetInstance() {
  static WebRtcDumpFilter* filter = new WebRtcDumpFilter();  // never destroyed: streams may ask late
  return *filter;
}

void WebRtcDumpFilter::SetDumpWhitelist(const std::set<uint32_t>& ssrcs) {
  std::lock_guard<std::mutex> lock(mutex_);
  whitelist_ = ssrcs;
  blacklist_.clear();
  mode_ = kWhitelist;
}

void WebRtcDumpFilter::SetDumpBlacklist(const std::set<uint32_t>& ssrcs) {
  std::lock_guard<std::mutex> lock(mutex_);
  blacklist_ = ssrcs;
  whitelist_.clear();
  mode_ = kBlacklist;
}

// Leaving another mode drops its set: after the blacklist {7}, adding 9 gives the whitelist {9},
// and 8, admitted until then, is refused.
void WebRtcDumpFilter::AddDumpSsrc(uint32_t ssrc) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (mode_ != kWhitelist) {
    whitelist_.clear();
    blacklist_.clear();
    mode_ = kWhitelist;
  }
  whitelist_.insert(ssrc);
}

void WebRtcDumpFilter::RemoveDumpSsrc(uint32_t ssrc) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Removing the last ssrc leaves kWhitelist in force, so every stream is refused until an ssrc is
  // added or the mode changes.
  whitelist_.erase(ssrc);
}

void WebRtcDumpFilter::ResetFilter() {
  std::lock_guard<std::mutex> lock(mutex_);
  whitelist_.clear();
  blacklist_.clear();
  mode_ = kNoFilter;
}

bool WebRtcDumpFilter::ShouldDump(uint32_t ssrc) const {
  if (!enabled_) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  switch (mode_) {
    case kBlacklist: return blacklist_.count(ssrc) == 0;
    case kWhitelist: return whitelist_.count(ssrc) != 0;
    default: return true;
  }
}

bool WebRtcDumpFilter::IsFilterActive() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mode_ != kNoFilter;
}

}  // namespace velksdk
