/*
 * Keeps freeze totals by instance across reconnections. Apply adds what earlier connections left
 * behind to a report's streams, and EndConnection folds the ending connection's last figures into
 * that remainder. Apply changes the streams in place, so it needs freshly filled fields each time;
 * a second pass over the same ones would add the totals twice.
 */
#include "core/monitoring/session_freezes.h"

namespace velksdk {

void SessionFreezes::Apply(PerfValueFields& fields, int64_t nowMs) {
  for (auto& [ssrc, stream] : fields.videoStreams_) {
    const std::string& id = stream.instance_id;
    current_[id] = {stream.freeze_count, stream.total_freezes_duration};
    // Moved since the last report; a connection's first report counts what it decoded before.
    uint64_t& seen = decoded_seen_[id];
    const bool moved = stream.frames_decoded > 0 && stream.frames_decoded != seen;
    seen = stream.frames_decoded;
    if (moved) {
      auto across = frozen_across_.find(id);
      if (across != frozen_across_.end()) {
        Totals& earlier = earlier_[id];
        ++earlier.count;
        // A picture last moving at 1000 ms and again at 4500 ms adds one freeze of 3.5 seconds.
        earlier.seconds += static_cast<double>(nowMs - last_moved_ms_[id]) / 1000.0;
        frozen_across_.erase(across);
      }
      last_moved_ms_[id] = nowMs;
    }
    auto earlier = earlier_.find(id);
    if (earlier == earlier_.end()) continue;
    stream.freeze_count += earlier->second.count;
    stream.total_freezes_duration += earlier->second.seconds;
  }
}

void SessionFreezes::EndConnection() {
  for (const auto& [id, totals] : current_) {
    Totals& earlier = earlier_[id];
    earlier.count += totals.count;
    earlier.seconds += totals.seconds;
  }
  current_.clear();
  // Without this, a new connection whose frame count equalled the old one's would look still.
  decoded_seen_.clear();
  // last_moved_ms_ is kept, so two reconnections with no picture in between count as one freeze,
  // measured from the last movement.
  for (const auto& [id, ms] : last_moved_ms_) frozen_across_[id] = true;
}

}  // namespace velksdk
